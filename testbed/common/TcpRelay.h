// A TCP forwarder on 127.0.0.1 that stands in for a network path which can break or stall:
// every connection it accepts is joined to a new connection to the target, and bytes are pumped
// both ways by one thread. Kill() closes joined pairs (bytes in flight are lost, as on a real
// break) while the relay keeps listening for the next connections; Pause() stops carrying a
// pair's bytes towards the target, so the target reads nothing more of that connection. The
// thread sleeps until a socket is ready, a request is asked for or the relay stops.
#pragma once

#include "wbase/WPollWaiter.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace testbed::common {

class TcpRelay
{
public:
    // Listens on `listenPort` (0: a free one); Port() is 0 when it could not.
    TcpRelay(uint32_t dwTargetIP, uint16_t wTargetPort, uint16_t listenPort = 0);
    ~TcpRelay();
    TcpRelay(const TcpRelay&) = delete;
    TcpRelay& operator=(const TcpRelay&) = delete;

    uint16_t Port() const { return m_port; }
    // Closes every joined pair; returns once they are closed.
    void Kill();
    // Closes the pair whose connection to the target leaves from local port `upstreamPort`
    // (the port the target sees as its peer's); returns once done, false when no pair had it.
    bool Kill(uint16_t upstreamPort);
    // Stops (or resumes) reading from the client of that pair, so its bytes wait in the
    // kernel's buffers and TCP holds the client back; returns once the relay thread reads no
    // more of them, false when no pair had the port.
    bool Pause(uint16_t upstreamPort, bool paused);
    // While set, every new connection is closed as soon as it is accepted, as a path that is
    // down would refuse it; joined pairs go on.
    void RefuseNew(bool refuse) { m_refusing.store(refuse); }
    int Accepted() const { return m_accepted.load(); }

private:
    struct Pair
    {
        int fd[2];
        std::vector<uint8_t> pending[2]; // bytes waiting to be written to fd[i]
        uint16_t upstreamPort = 0;
        bool paused = false; // the client side is not read
    };
    static constexpr int kAll = -1;
    struct Request
    {
        enum Action
        {
            kKill,
            kPause,
            kResume,
        } action;
        int port; // kAll, or one upstream port
        bool done = false;
        bool found = false;
    };

    // Hands the request to the relay thread and waits until it is served.
    bool Ask(Request::Action action, int port);
    void ServeRequests();
    void Run();
    void Join(int client);
    // False when the pair is finished.
    bool Pump(Pair& pair, int side, short revents);
    static void FlushPending(int fd, std::vector<uint8_t>& out);
    // Takes what a side that went away still has queued in its socket, up to the pending cap.
    static void TakeLeftovers(int fd, std::vector<uint8_t>& out);
    static void ClosePair(Pair& pair);

    uint32_t m_targetIP;
    uint16_t m_targetPort;
    int m_listen = -1;
    uint16_t m_port = 0;
    std::vector<Pair> m_pairs; // the relay thread's only
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_refusing{false};
    WBASELIB::WPollWaiter m_waiter;
    std::mutex m_requestMutex;
    std::deque<Request*> m_requests; // waiting for the relay thread
    std::atomic<int> m_accepted{0};
    std::thread m_thread;
};

} // namespace testbed::common
