// One TCP connection: its descriptor, its connect (direct or through the configured proxy), its
// send queue, its event queue and the notifications that tell its owner to drain that queue.
// The base class holds the state and the connection's life; CEventTcpSock adds the real send
// and receive paths.
#pragma once

#include "wnetwork/SimpleMsgQueue.h"
#include "wnetwork/ilistenmanager.h"
#include "wnetwork/iwsock.h"
#include "wnetwork/tcp/workerwake.h"
#include "wbase/WLock.h"
#include "wnetwork/wnetdefine.h"
#include "wnetwork/proxy/wnetproxy.h"

#include <sys/uio.h>

#include <atomic>
#include <cstdint>
#include <mutex>

namespace WBASELIB {
class WBuffer;
}

namespace WNET_NETWORK {

class CTcpSock : public IWSock
{
public:
    static constexpr uint32_t kEventQueueCapacity = 1000;
    // Writing waits while the owner leaves this many events untaken.
    static constexpr uint32_t kCongestedEvents = kEventQueueCapacity * 8 / 10;
    static constexpr uint32_t kDefaultSendLimit = 0x40000;
    static constexpr uint32_t kDefaultTimeoutMs = 900000;
    static constexpr uint32_t kNeverTimeout = 0xFFFFFFFF;
    // Largest single read, the pool's largest buffer: each system call costs far more than the
    // bytes it moves. Reads land in one buffer per worker thread, not per socket, and each
    // read's bytes reach the owner in a pooled buffer of their own size class.
    static constexpr uint32_t kRecvChunk = 0x20000;
    static constexpr uint32_t kMaxSendLength = 65535;
    // A gathered send may carry more: its pieces are written where they lie, and only what the
    // socket does not take at once is copied, into one pooled buffer.
    static constexpr uint32_t kMaxPiecesLength = WNET_MAX_PIECES_LENGTH;
    static constexpr uint32_t kMaxPieces = WNET_MAX_PIECES;
    // Messages smaller than kSmallMessage sent while the worker is in a pass on another thread
    // wait for it together, up to kCoalesceBytes in all (one loopback segment). A call for a message of
    // kSmallMessage or more costs little more per byte than a larger one, and such a message
    // leaves at once.
    static constexpr uint32_t kSmallMessage = 0x4000;
    static constexpr uint32_t kCoalesceBytes = 0x10000;

    CTcpSock();
    ~CTcpSock() override;
    CTcpSock(const CTcpSock&) = delete;
    CTcpSock& operator=(const CTcpSock&) = delete;

    // IWSock
    int OnConnect() override;
    int OnAccept() override { return 0; }
    int OnRead() override { return OnRecvReady(); }
    int OnWrite() override { return OnSendReady(); }
    int OnClose() override;
    int GetSocket() override { return m_fd.load(std::memory_order_acquire); }
    void WaitSendDrain() override;
    uint32_t GetSockId() override { return m_nSockId.load(std::memory_order_relaxed); }
    uint32_t GetEventMask() override;
    void SetWorkerWake(WBASELIB::WWakeFd* wake) override { m_workerWake.Attach(wake); }

    // Given once by the manager; the object keeps it for its life.
    void SetSockId(uint32_t id) { m_nSockId.store(id, std::memory_order_relaxed); }

    // Opens the connection. With a time-out of 0 the connect completes on the worker thread;
    // 0xFFFFFFFF connects blocking; any other value waits that long here. connected tells
    // whether the connection stands on return. 0, 1, 5 or 6.
    uint32_t Connect(uint32_t remoteIP, uint16_t remotePort, uint32_t timeoutMs,
                     const WBASE_NOTIFY* notify, void* user, bool* connected);
    // Adopts an accepted descriptor that the listen manager still holds back. 0 or 6.
    uint32_t Attach(const AcceptItem& item);

    // A notification the caller makes once its own locks are released.
    struct PendingNotify
    {
        uint32_t code = 0;
        WBASE_NOTIFY notify{};
    };
    // Gives a held-back connection to the listen slot's owner: true, with what to announce
    // once the caller's locks are released, when data already waits for the owner.
    bool HandOver(PendingNotify* pending);
    // The close step of OnClose without its notification: true, with what to announce, when
    // a close event was queued. An undelivered announcement is reported back through
    // CloseUndelivered, so a later sweep raises it again.
    bool PrepareClose(PendingNotify* pending);
    void CloseUndelivered() { m_bCloseNotified.store(false, std::memory_order_release); }

    uint32_t SetNotify(const WBASE_NOTIFY* notify);
    // Returns once no data announcement that may use the target replaced by SetNotify is under
    // way, so that an owner that has handed the socket on is told nothing more; at once on the
    // thread making the announcement. Never called under a lock of the network.
    void WaitAnnouncements();
    // SetNotify without its notification: true, with the oldest queued event to announce to
    // the new target, when one waits; its delivery is reported through SetDataNotifyDelivered.
    uint32_t SetNotify(const WBASE_NOTIFY* notify, PendingNotify* pending, bool* hasPending);
    // The send-complete announcement owed by the last send or write, taken for the caller to
    // make once its locks are released; an undelivered one is reported through
    // SendCompleteUndelivered, so that the next finished buffer raises it again.
    bool TakeSendComplete(PendingNotify* pending);
    void SendCompleteUndelivered() { m_bSendBlocked.store(true, std::memory_order_release); }
    void SetDataNotifyDelivered(bool delivered)
    {
        m_bLastDataNotifyDelivered.store(delivered, std::memory_order_release);
    }
    uint32_t SetUserData(void* user);
    uint32_t SetRecvPause(bool pause);
    // 0, 5, 6, 8 (queue over its limit: wait for WNET_EVENT_TCP_SEND_COMPLETE), 9 or 16.
    uint32_t Send(const void* data, uint32_t length);
    // The same for the pieces' bytes in order, at most kMaxPieces of them and
    // kMaxPiecesLength in all: taken whole (written now, the rest queued) or refused whole.
    uint32_t Send(const WNET_PIECE* pieces, uint32_t count);
    uint32_t SetOpt(uint32_t option, const void* value, int* length);
    uint32_t GetOpt(uint32_t option, void* value, int* length);
    // The oldest event with the current user pointer, or null. The caller frees it.
    WNET_EVENT* PopupMsg(uint32_t reserved);
    bool IsTimedOut();
    bool IsConnected() const { return m_bConnected.load(std::memory_order_acquire); }
    bool IsClosed() const { return m_bClosed.load(std::memory_order_acquire); }
    uint32_t CountUntakenEvents() { return m_events.GetCount(); }
    // Closes the descriptor and frees everything queued; the object can be used again.
    uint32_t Reset();

protected:
    // Hooks and send/receive paths; the base versions do nothing.
    virtual int SendDirect(const iovec* /*pieces*/, uint32_t /*count*/, uint32_t /*length*/) { return 0; }
    virtual void OnAttached() {}
    virtual void OnReset() {}
    virtual void OnHandedOver() {}
    virtual void OnConnectStarted(void* /*user*/) {}
    virtual void OnConnected() {}
    virtual int OnRecvReady() { return 0; }
    virtual int OnSendReady() { return 0; }
    // Writes what is queued; closing writes it also while the owner leaves events untaken, since
    // nothing the owner is told afterwards is delivered.
    virtual int FlushSendQueue(bool /*closing*/) { return 0; }
    virtual int RecvData() { return 0; }
    // Turns received bytes into a data event (the address is used by datagram sockets only).
    virtual void InternalOnRecvedData(const void* data, uint32_t length, uint32_t ip,
                                      uint16_t port);
    virtual void OnSendBufferDone();
    // Queues a data event that takes over the buffer (its data length set), or releases it.
    // Called under the receive lock: the announcement it owes is made by AnnounceRecv.
    void QueueRecvData(WBASELIB::WBuffer* buffer);
    // Makes the data announcement the reads owe, once the receive lock is released, so that the
    // callback may call back into the network.
    void AnnounceRecv();

    // Writes at most length bytes (the pieces' total) now, under the send lock. Bytes written
    // or -1.
    int SendNow(const iovec* pieces, uint32_t count, uint32_t length);
    // Writing stops while the owner has not taken 80 % of the event queue.
    bool IsCongested();
    // Queues a send-complete event under the send lock; the owner is told by whoever released
    // the lock (TakeSendComplete).
    void RaiseSendComplete();

    WBASELIB::WLock m_sendLock;
    WBASELIB::WBuffer* m_pSendHead = nullptr;
    WBASELIB::WBuffer* m_pSendTail = nullptr;
    std::atomic<int> m_nQueuedBytes{0};
    std::atomic<bool> m_bSendBlocked{false};
    bool m_bSendCompleteOwed = false; // guarded by m_sendLock

    WBASELIB::WLock m_recvLock;
    std::atomic<bool> m_bRecvPaused{false};
    CWorkerWake m_workerWake;
    // Held while a data announcement reads its target and makes it (see WaitAnnouncements).
    std::mutex m_announceMutex;
    // The announcement owed by reads under the receive lock (guarded by it).
    bool m_bRecvAnnounceOwed = false;
    bool m_bRecvAnnounceToOwner = false;

private:
    uint32_t SendPieces(const WNET_PIECE* pieces, uint32_t count, uint32_t maxLength);
    uint32_t ConnectDirect(uint32_t remoteIP, uint16_t remotePort, uint32_t timeoutMs,
                           bool* connected);
    uint32_t ConnectViaProxy(uint32_t remoteIP, uint16_t remotePort,
                             const WNET_PROXY_CONFIG& config);
    // Waits for a non-blocking connect to finish; true when it succeeded.
    bool WaitConnect(int fd, uint32_t timeoutMs, int* result);
    void UpdateLocalAddr();
    // Events own pooled copies of the bytes read: without the pool nothing can be received.
    bool HasRecvMemory();
    void ReleaseEvents();
    // An event of this socket (addresses, ports, user pointer filled), or null.
    WNET_EVENT2* MakeEvent(uint32_t code);
    WBASE_NOTIFY AppNotify();
    WBASE_NOTIFY ListenNotify();

    std::atomic<bool> m_bClosed{true};
    std::atomic<bool> m_bCloseNotified{true};
    std::atomic<bool> m_bConnected{false};
    std::atomic<bool> m_bAccepting{false};
    std::atomic<bool> m_bLastDataNotifyDelivered{false};
    std::atomic<int> m_fd{-1};
    std::atomic<uint32_t> m_nSockId{0};

    // Guards the two notify targets; never held while a target is called.
    std::mutex m_notifyMutex;
    WBASE_NOTIFY m_appNotify = {};
    WBASE_NOTIFY m_listenNotify = {};
    // Orders the connect and close transitions of the worker and the idle sweep.
    std::mutex m_stateMutex;
    uint32_t m_nCloseCode = 0; // settled by the first close, repeated by later ones

    std::atomic<void*> m_pUser{nullptr};
    std::atomic<uint32_t> m_nSendLimit{kDefaultSendLimit};
    std::atomic<uint32_t> m_nLastActivity{0};
    std::atomic<uint32_t> m_nTimeout{kDefaultTimeoutMs};
    std::atomic<uint32_t> m_dwRemoteIP{0};
    std::atomic<uint32_t> m_dwLocalIP{0};
    std::atomic<uint16_t> m_wRemotePort{0};
    std::atomic<uint16_t> m_wLocalPort{0};

protected:
    WBASELIB::SimpleMsgQueue<WNET_EVENT> m_events{kEventQueueCapacity};
};

} // namespace WNET_NETWORK
