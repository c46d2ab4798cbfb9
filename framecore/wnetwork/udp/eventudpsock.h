// The UDP socket the manager instantiates: the receive loop and the three send modes. A socket
// with a pacer is drained by a paced send thread; one created with bAsyncSend and no pacer by a
// thread of its own; any other on the thread that sends (or the worker, once writable).
#pragma once

#include "wnetwork/udp/udpsock.h"
#include "wbase/WThread.h"

#include <atomic>

namespace WNET_NETWORK {

class CEventUdpSock : public CUdpSock, public WBASELIB::WThread
{
public:
    static constexpr uint32_t kWakeMessage = 200;

    CEventUdpSock() = default;
    ~CEventUdpSock() override;

    // The socket's packet pool, not the thread's message pool.
    using CUdpSock::SetAllocator;

    void SendQueued() override;
    void CheckRecvIdle() override;
    void StopSendThread() override;
    void StartSendThread() override;
    int OnRecvReady() override { return RecvData(); }
    int OnSendReady() override { return FlushSendQueue(); }
    int FlushSendQueue() override;
    int RecvData() override;
    // Datagrams one wake-up of the worker takes from the socket.
    static constexpr uint32_t kMaxDatagramsPerWake = 256;

protected:
    virtual uint32_t SendThreadProc();
    // The receive loop under the receive lock; RecvData announces what it queued afterwards.
    int ReadDatagrams();
    uint32_t ThreadProc() override { return SendThreadProc(); }

private:
    bool UsesOwnThread() { return IsAsyncSend() && !HasPacer(); }
    // Drains the queue for the own thread: any failure marks the send blocked and stops.
    void DrainOwnQueue();

    std::atomic<bool> m_bSendThreadIdle{true};
    std::atomic<bool> m_bLastSendBlocked{false};
};

} // namespace WNET_NETWORK
