#include "viewerprefs/Notifier.h"

#include <vector>

namespace viewerprefs
{

int Notifier::Subscribe(Observer observer)
{
    const int token = m_nextToken++;
    m_observers.emplace(token, std::move(observer));
    return token;
}

void Notifier::Unsubscribe(int token)
{
    m_observers.erase(token);
}

void Notifier::Post() const
{
    // A copy: an observer that subscribes or unsubscribes does not disturb this walk.
    std::vector<Observer> observers;
    for (const auto& [token, observer] : m_observers)
        observers.push_back(observer);
    for (const auto& observer : observers)
        observer();
}

} // namespace viewerprefs
