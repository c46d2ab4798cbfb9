// A stand-in for the session's idle inhibitor on the test's private session bus: it owns
// org.freedesktop.ScreenSaver, hands out cookies, and, as the real ones do, drops a cookie when
// the connection that took it leaves the bus.
#pragma once

#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>

typedef struct _GMainLoop GMainLoop;

class FakeScreenSaver
{
public:
    struct State
    {
        std::map<unsigned, std::string> holds; // cookie -> sender
        int inhibits = 0;
        int uninhibits = 0;
        int vanished = 0; // holds dropped because their sender left
        std::string lastApplication;
    };

    FakeScreenSaver();
    ~FakeScreenSaver();

    // True once the name is owned; false when the bus refused it.
    bool Ready() const { return m_ready; }

    // Waits until the state satisfies the predicate (the test's time-out bounds the wait).
    State WaitFor(const std::function<bool(const State&)>& predicate);

    // Called on the fake's own thread.
    void OnInhibit(const std::string& sender, const std::string& application, unsigned& cookie);
    void OnUnInhibit(unsigned cookie);
    void OnNameLost(const std::string& name);

private:
    void Run();

    std::mutex m_lock;
    std::condition_variable m_changed;
    State m_state;
    unsigned m_nextCookie = 1;
    bool m_ready = false;
    bool m_started = false;
    GMainLoop* m_loop = nullptr;
    std::thread m_thread;
};
