// A named notification of one object, for the windows that follow the profile store: observers
// subscribe, the owner posts. Main thread only; an observer may unsubscribe while it is called.
#pragma once

#include <functional>
#include <map>

namespace viewerprefs
{

class Notifier
{
public:
    using Observer = std::function<void()>;

    // A token for Unsubscribe.
    int Subscribe(Observer observer);
    void Unsubscribe(int token);
    void Post() const;

private:
    int m_nextToken = 1;
    std::map<int, Observer> m_observers;
};

} // namespace viewerprefs
