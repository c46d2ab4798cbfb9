// One UDP socket: bound to an explicit address and port, with a bounded send queue of pooled
// datagrams, an event queue of received datagrams, the SOCKS5 relay when the library's proxy
// is SOCKS5, multicast membership and its options. The base class holds the state, the queue
// and the receive path's second half; CEventUdpSock adds the send modes and the receive loop.
#pragma once

#include "wnetwork/SimpleMsgQueue.h"
#include "wnetwork/iwsock.h"
#include "wnetwork/tcp/workerwake.h"
#include "wnetwork/udp/Socks5UdpHeader.h"
#include "wnetwork/udp/udppacket.h"
#include "wbase/WLock.h"
#include "wnetwork/wnetdefine.h"

#include <atomic>
#include <cstdint>
#include <mutex>

namespace WBASELIB {
class WBuffer;
}

namespace WNET_NETWORK {

class PacedSender;

class CUdpSock : public IWSock
{
public:
    static constexpr uint32_t kEventQueueCapacity = 8000;
    static constexpr uint32_t kDefaultSendLimit = 524288;
    static constexpr uint32_t kMaxDatagram = 1440;
    static constexpr uint32_t kRelayHeader = kSocks5UdpHeaderSize;
    static constexpr uint32_t kRecvBufferSize = 1500;
    static constexpr int kSocketBufferSize = 1048576;
    static constexpr uint32_t kLogIntervalMs = 60000;
    static constexpr uint32_t kRecvIdleMs = 5000;

    CUdpSock();
    ~CUdpSock() override;
    CUdpSock(const CUdpSock&) = delete;
    CUdpSock& operator=(const CUdpSock&) = delete;

    // IWSock
    int OnConnect() override { return 0; }
    int OnAccept() override { return 0; }
    int OnRead() override;
    int OnWrite() override;
    int OnClose() override;
    // The close step of OnClose without its notification: true, with the target to tell of
    // WNET_EVENT_UDP_CLOSED, when the event was queued. An undelivered announcement is
    // reported back through CloseUndelivered, so the timer raises it again.
    bool PrepareClose(WBASE_NOTIFY* pNotify);
    void CloseUndelivered() { m_bCloseNotified.store(false); }
    int GetSocket() override { return m_fd.load(std::memory_order_acquire); }
    void WaitSendDrain() override;
    uint32_t GetSockId() override { return m_nSockId.load(std::memory_order_relaxed); }
    uint32_t GetEventMask() override;
    void SetWorkerWake(WBASELIB::WWakeFd* wake) override { m_workerWake.Attach(wake); }
    // The wake-up of the paced send thread that drains this socket (null when none).
    void SetPacedWake(WBASELIB::WWakeFd* wake) { m_pacedWake.Attach(wake); }
    bool HasQueued() { return QueuedPackets() != 0; }

    virtual uint32_t SetUserData(void* user);
    // The oldest event with the current user pointer, or null.
    virtual WNET_EVENT* PopupMsg(uint32_t reserved);
    virtual uint32_t LeaveMulticast(uint32_t group);
    virtual uint32_t JoinMulticast(uint32_t group);
    virtual uint32_t GetBindIP() { return m_dwBindIP.load(std::memory_order_relaxed); }
    virtual uint16_t GetBindPort() { return m_wBindPort.load(std::memory_order_relaxed); }
    virtual void SetSockId(uint32_t id) { m_nSockId.store(id, std::memory_order_relaxed); }
    virtual uint32_t GetSockOpt(uint32_t option, void* value, int* length);
    virtual uint32_t SetSockOpt(uint32_t option, const void* value, int* length);
    // One sendto now, bypassing queue, relay and pacer: 0 when sent or dropped for would-block.
    virtual int SendToDirect(const void* data, uint32_t length, uint32_t ip, uint16_t port);
    // 0, 4 (no packet pool), 5, 6, 8 (queue over its limit) or 9.
    virtual uint32_t SendTo(const void* data, uint32_t length, uint32_t ip, uint16_t port);
    // Releases everything; no event is raised.
    virtual uint32_t Close();
    virtual uint32_t SetSockNotify(const WBASE_NOTIFY* notify);
    // SetSockNotify without its notification: *waiting is the oldest queued event's code, or 0
    // when none waits; its announcement to the new target, made once the caller's locks are
    // released, is reported through SetNotifyDelivered.
    uint32_t SetSockNotify(const WBASE_NOTIFY* notify, uint32_t* waiting);
    void SetNotifyDelivered(bool delivered) { m_bLastNotifyDelivered.store(delivered); }
    // Returns once no data announcement that may use the target replaced by SetSockNotify is
    // under way, so that an owner that has handed the socket on is told nothing more; at once
    // on the thread making the announcement. Never called under a lock of the network.
    void WaitAnnouncements();
    // Binds, opens the relay when the proxy is SOCKS5 and sets the options. 0, 1 or 5.
    virtual uint32_t Create(uint32_t ip, uint16_t port, bool bAsyncSend,
                            const WBASE_NOTIFY* notify, void* user);
    // The packet pool and, for a paced socket, the pacer; opens the event queue. 0 or 5.
    virtual uint32_t SetAllocator(CUdpPackAllocator* pool, PacedSender* pacer);
    virtual bool IsClosed() { return m_bClosed.load(std::memory_order_acquire); }
    virtual bool IsAsyncSend() { return m_bAsyncSend.load(std::memory_order_relaxed); }
    // Sends queued datagrams on the calling thread while the pacer allows.
    virtual void SendQueued() {}
    virtual void CheckRecvIdle() {}
    virtual void StopSendThread() {}
    virtual void StartSendThread() {}
    // Turns the received buffer into an event.
    // Called under the receive lock: the announcement it owes is made by AnnounceRecv.
    virtual void OnRecvFrom(uint32_t ip, uint16_t port);
    // Makes the data announcement the reads owe, once the receive lock is released, so that the
    // callback may call back into the network.
    void AnnounceRecv();
    virtual int OnRecvReady() { return 0; }
    virtual int OnSendReady() { return 0; }
    virtual int FlushSendQueue() { return 0; }
    virtual int RecvData() { return 0; }

    bool IsRelayActive() const { return m_bRelayActive.load(std::memory_order_acquire); }
    bool HasPacer() const { return m_pPacer.load(std::memory_order_acquire) != nullptr; }

protected:
    // Send queue, under the send lock. TakeFront asks the pacer first, when there is one.
    CUdpPacket* TakeFront();
    void PutBack(CUdpPacket* packet);
    uint32_t QueuedPackets();
    // Counts a failed sendto and logs at most once a minute.
    void NoteSendFailure(int error, const CUdpPacket* packet);
    // A sendto of a queued packet; true when it went out.
    bool SendPacket(CUdpPacket* packet, int* error);

    WBASELIB::WLock m_sendLock;
    WBASELIB::WLock m_recvLock;
    WBASELIB::WBuffer* m_pRecvBuffer = nullptr;
    std::atomic<uint32_t> m_nLastRecv{0};
    // The last inline flush stopped on would-block: wait for writability to try again.
    std::atomic<bool> m_bWaitWritable{false};
    CWorkerWake m_workerWake;
    CWorkerWake m_pacedWake;
    WBASELIB::SimpleMsgQueue<WNET_EVENT> m_events{kEventQueueCapacity};

private:
    WNET_EVENT2* MakeEvent(uint32_t code);
    WBASE_NOTIFY Notify();
    void OpenRelay(uint16_t port);
    void ReleaseQueue();
    uint32_t MulticastMembership(int option, uint32_t group);

    std::atomic<int> m_fd{-1};
    std::atomic<uint32_t> m_nSockId{0};
    std::atomic<bool> m_bClosed{true};
    std::atomic<bool> m_bCloseNotified{true};
    std::atomic<void*> m_pUser{nullptr};
    std::atomic<bool> m_bAsyncSend{false};
    std::mutex m_notifyMutex;
    WBASE_NOTIFY m_notify = {};
    std::atomic<uint32_t> m_dwBindIP{0};
    std::atomic<uint16_t> m_wBindPort{0};
    std::atomic<CUdpPackAllocator*> m_pPool{nullptr};
    std::atomic<PacedSender*> m_pPacer{nullptr};

    // Send queue, under the send lock.
    CUdpPacket* m_pSendHead = nullptr;
    CUdpPacket* m_pSendTail = nullptr;
    uint32_t m_nQueuedPackets = 0;
    std::atomic<int> m_nQueuedBytes{0};
    std::atomic<uint32_t> m_nSendLimit{kDefaultSendLimit};
    uint32_t m_nLastFullLog = 0;
    uint32_t m_nLastFailLog = 0;
    uint32_t m_nSendFailures = 0;

    std::atomic<bool> m_bRelayActive{false};
    int m_relayControl = -1;
    std::atomic<uint32_t> m_dwRelayIP{0};
    std::atomic<uint16_t> m_wRelayPort{0};
    std::atomic<bool> m_bLastNotifyDelivered{false};
    bool m_bRecvAnnounceOwed = false; // guarded by m_recvLock
    // Held while a data announcement reads its target and makes it (see WaitAnnouncements).
    std::mutex m_announceMutex;
};

} // namespace WNET_NETWORK
