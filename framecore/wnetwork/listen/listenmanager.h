// The library's listening TCP sockets. Accepted connections go to the TCP manager held back;
// a connection is announced to the listen socket's owner only once it has delivered data, and
// one that stays silent past the accept time-out is closed without the owner hearing of it.
//
// The thread sleeps in poll() until a listen is ready, a held-back socket reports, the next
// time-out scan is due or a resting listen may accept again; adding or removing a listen and a
// shorter scan interval wake it.
#pragma once

#include "wnetwork/SimpleMsgQueue.h"
#include "wnetwork/ilistenmanager.h"
#include "wbase/WLock.h"
#include "wbase/WPollWaiter.h"
#include "wbase/WThread.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace WNET_NETWORK {

struct tag_RecvedDataSock
{
    bool bNotified = false; // the accept notification reached the owner
    uint32_t nListenID = 0;
};

class CListenManager : public WBASELIB::WThread, public IListenManager
{
public:
    static constexpr uint32_t kDefaultAcceptTimeoutMs = 15000;
    static constexpr uint32_t kQueueCapacity = 1000;
    static constexpr int kBacklog = 128;
    // How long a listen rests when an accept finds no descriptor or buffer left.
    static constexpr uint32_t kResourcePauseMs = 100;
    // Thread message through which held-back sockets report (event code, socket id).
    static constexpr uint32_t kSockMessage = 200;

    CListenManager() { SetPostWake(m_waiter.WakeFd()); }
    ~CListenManager() override;

    uint32_t SetSockNotify(uint32_t listenId, const WBASE_NOTIFY* notify) override;
    WNET_EVENT* PopupMsg(uint32_t listenId, uint32_t waitTime) override;
    uint32_t GetSockOpt(uint32_t listenId, uint32_t option, int* value, int* length) override;
    uint32_t SetSockOpt(uint32_t listenId, uint32_t option, const int* value,
                        int* length) override;
    // Whether the listen rests for want of descriptors or buffers (for tests and diagnostics).
    bool IsAcceptPaused(uint32_t listenId);
    // Once it returns the listen's owner is told nothing more: a notification on its way ends
    // first, so the caller must not hold a lock that its notification target takes.
    uint32_t RemoveListen(uint32_t listenId) override;
    uint32_t AddListen(uint32_t localIP, uint16_t port, const WBASE_NOTIFY* notify) override;
    void Stop() override;
    uint32_t Start(IListenCallback* callback) override;

    uint32_t GetScanInterval() const { return m_nScanInterval.load(std::memory_order_relaxed); }
    // The thread's wait, for tests and diagnostics.
    const WBASELIB::WPollWaiter& Waiter() const { return m_waiter; }

protected:
    uint32_t ThreadProc() override;

private:
    // The thread's own start, for Start(callback) alone.
    bool Start(bool flag, long reserved) override { return WThread::Start(flag, reserved); }

    struct ListenSlot
    {
        std::atomic<int> socket{-1}; // -1: free
        WBASE_NOTIFY notify = {};
        uint32_t dwLocalIP = 0;
        uint16_t wLocalPort = 0;
        std::atomic<uint32_t> dwAcceptTimeout{kDefaultAcceptTimeoutMs};
        // Accepting rests until this tick while the process is out of descriptors or buffers;
        // 0 while it does not.
        uint32_t dwPausedUntil = 0;
        WBASELIB::SimpleMsgQueue<WNET_EVENT> queue{kQueueCapacity};
    };

    // The used slot of a listen id, or null. Lock held.
    ListenSlot* UsedSlot(uint32_t listenId);
    // Accepts every waiting connection of a slot; false on an accept error.
    bool AcceptStep(uint32_t index);
    void RaiseListenError(uint32_t index);
    void HandOverSock(uint32_t sockId);
    void EarlyClose(uint32_t sockId);
    void ScanTimeouts(uint32_t now);
    void RemoveListenLocked(uint32_t index);
    bool QueueEvent(ListenSlot& slot, uint32_t code, uint32_t sockId, uint32_t remoteIP,
                    uint16_t remotePort);
    void DrainMessages();
    // Under m_lock: fills the wait with the listens that may accept now, and answers how long
    // it may last (until the next scan, or a resting listen's end).
    int PrepareWait(uint32_t now, uint32_t lastScan, std::vector<pollfd>& fds, std::vector<uint32_t>& slots);
    // Listen-thread only: owner notifications raised under m_lock, made once it is released,
    // so that an owner's callback never runs while this manager's lock is held.
    struct Notice
    {
        uint32_t id;
        uint32_t code;
        WBASE_NOTIFY notify;
    };
    void PostNotice(uint32_t id, uint32_t code, const WBASE_NOTIFY& notify);
    void FlushNotices();
    std::vector<Notice> m_notices; // under m_lock

    // Held by the listen thread from taking an owner's target until it has been told, so
    // that RemoveListen can wait for a notification on its way. Taken before m_lock.
    std::mutex m_notifyMutex;

    WBASELIB::WPollWaiter m_waiter;
    IListenCallback* m_pCallback = nullptr;
    WBASELIB::WLock m_lock; // never held while an owner is notified
    std::unique_ptr<ListenSlot[]> m_slots;
    // The same table for PopupMsg, which takes no manager lock: an owner's callback on a
    // worker thread may pop while the listen thread holds the lock and waits for that worker.
    std::atomic<ListenSlot*> m_pSlots{nullptr};
    std::atomic<uint32_t> m_nScanInterval{kDefaultAcceptTimeoutMs};
    std::map<uint32_t, AcceptItem> m_accepts;
    std::map<uint32_t, tag_RecvedDataSock> m_handedOver;
};

} // namespace WNET_NETWORK
