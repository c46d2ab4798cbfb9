// A TCP forwarder on 127.0.0.1 that stands in for a network path which can break: every
// connection it accepts is joined to a new connection to the target, and bytes are pumped both
// ways by one thread. Kill() closes every joined pair at once (bytes in flight are lost, as on
// a real break) while the relay keeps listening for the next connections.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

class TcpRelay
{
public:
    TcpRelay(uint32_t dwTargetIP, uint16_t wTargetPort);
    ~TcpRelay();
    TcpRelay(const TcpRelay&) = delete;
    TcpRelay& operator=(const TcpRelay&) = delete;

    uint16_t Port() const { return m_port; }
    // Closes all joined pairs; returns once they are closed.
    void Kill();
    int Accepted() const { return m_accepted.load(); }

private:
    struct Pair
    {
        int fd[2];
        std::vector<uint8_t> pending[2]; // bytes waiting to be written to fd[i]
    };

    void Run();
    void Join(int client);
    // False when the pair is finished.
    bool Pump(Pair& pair, int side, short revents);
    static void ClosePair(Pair& pair);

    uint32_t m_targetIP;
    uint16_t m_targetPort;
    int m_listen = -1;
    uint16_t m_port = 0;
    std::vector<Pair> m_pairs; // the relay thread's only
    std::atomic<bool> m_stop{false};
    std::mutex m_killMutex;
    int m_killRequests = 0;
    int m_killsDone = 0;
    std::atomic<int> m_accepted{0};
    std::thread m_thread;
};
