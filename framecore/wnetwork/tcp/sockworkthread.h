// A thread that waits on up to 63 sockets and calls their handlers when their descriptors are
// ready. It waits with poll(), so descriptors of any number can be served, and without a
// time-out: nothing in it is timed. A change of its list, interest that a socket gains outside
// its handlers (IWSock::SetWorkerWake) and the stop request wake it.
//
// Handlers (and the owners' notifications they raise) run with no lock of the worker held, so
// an owner's callback may add, remove or close sockets on any thread. RemoveSock is what keeps
// a socket object alive meanwhile: once it returns, the worker no longer touches the socket.
// Called on another thread while that socket's handler runs, it waits for the handler to end;
// a callback must therefore not wait for a thread that is closing the callback's own socket.
#pragma once

#include "wnetwork/iwsock.h"
#include "wbase/WPollWaiter.h"
#include "wbase/WThread.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <poll.h>
#include <vector>

namespace WNET_NETWORK {

class CSockWorkThread : public WBASELIB::WThread
{
public:
    static constexpr uint32_t kSocksPerThread = 63;

    CSockWorkThread();
    ~CSockWorkThread() override;

    // position is the socket's place in its thread's id range, only range-checked. The mask
    // is not kept: the socket is asked for it on every cycle. 5 for bad arguments, else 0
    // (a descriptor that cannot be made non-blocking leaves the socket unserved).
    uint32_t AddSock(uint32_t position, IWSock* sock, uint32_t mask);
    // Takes the socket off the list; see above for the wait.
    uint32_t RemoveSock(uint32_t position, IWSock* sock);
    // 0 when running, non-zero when the thread could not start.
    uint32_t StartThread();
    // Joins the thread and empties the list without closing the sockets.
    void StopThread();

    uint32_t GetSockCount();
    // The thread's wait, for tests and diagnostics.
    const WBASELIB::WPollWaiter& Waiter() const { return m_waiter; }

protected:
    uint32_t ThreadProc() override;

private:
    // One cycle: poll the listed sockets, then run the handlers of the ready ones.
    void RunCycle(std::vector<pollfd>& fds, std::vector<IWSock*>& socks);
    // Runs the handlers of one ready socket; true when the socket has failed.
    static bool Serve(IWSock* sock, const pollfd& ready);
    // Marks the socket as served, if it is still listed with the descriptor polled.
    bool BeginServing(IWSock* sock, int fd);
    // Ends the serving; a failed socket still listed is taken off the list and closed.
    void EndServing(IWSock* sock, int fd, bool failed);
    bool IsListed(IWSock* sock) const;

    WBASELIB::WPollWaiter m_waiter;
    // Guards the list and the serving marks; never held while a handler runs.
    std::mutex m_listMutex;
    std::condition_variable m_servedChanged;
    std::vector<IWSock*> m_socks;
    IWSock* m_serving = nullptr;   // the socket whose handlers run now
    uint64_t m_servings = 0;       // counts servings, so that a waiter sees its one end
    bool m_servingRemoved = false; // RemoveSock took the served socket off meanwhile
};

} // namespace WNET_NETWORK
