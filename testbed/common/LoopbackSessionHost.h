#pragma once

// What every loopback test server holds on the session layer: its own session manager, the
// applications it registered, its loopback listens, and one worker thread woken by the notify
// callbacks. A server derives from it and supplies the worker's loop, which takes the sessions
// with pending work under the queue mutex.

#include "frameclient/IComponentFactory.h"
#include "sessionmanager/isessionmanager.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <set>
#include <thread>

namespace testbed::common {

class LoopbackSessionHost
{
public:
    LoopbackSessionHost(const LoopbackSessionHost&) = delete;
    LoopbackSessionHost& operator=(const LoopbackSessionHost&) = delete;

protected:
    LoopbackSessionHost() = default;
    // The server's own destructor stops the worker first: it runs the server's loop.
    virtual ~LoopbackSessionHost();

    // Creates the manager through the factory and starts it; false leaves no manager behind.
    bool OpenManager(IComponentFactory* factory);
    // Fills a notify that calls `proc` with `user`; `msgID` tells one application from another.
    static void CallbackNotify(WBASE_NOTIFY& notify, WBASE_NOTIFY_PROC proc, void* user, uint32_t msgID = 0);
    // A notify proc that queues the session for the worker and wakes it; `user` is the host.
    static bool QueueSession(uint32_t msgID, void* event, uint64_t session, uint32_t reserved, void* user);
    // The port listened on at 127.0.0.1, 0 when none: `port` itself, or with 0 the first free
    // one of a run from a random base.
    uint16_t ListenTcp(uint16_t port);
    // The first free UDP port of a run starting at `first`, 0 when none.
    uint16_t ListenUdp(uint16_t first);

    // Starts the worker on Run().
    void StartWorker();
    // Stops the worker, then the manager (after OnManagerStopping), and releases it.
    void StopHost();

    // The worker's loop: returns once m_quit is set.
    virtual void Run() = 0;
    // Last use of the manager before it stops.
    virtual void OnManagerStopping() {}

    ISessionManager2* m_manager = nullptr;
    std::mutex m_queueMutex; // what is waiting for the worker
    std::condition_variable m_cv;
    std::set<uint16_t> m_pending; // sessions with something to read
    bool m_quit = false;

private:
    std::thread m_thread;
};

} // namespace testbed::common
