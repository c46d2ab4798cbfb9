// The ICMP echo prober: bursts of three echo requests per target, replies received on a thread
// of its own, per-target round-trip statistics, and a WNET_EVENT_PING notification to every
// client waiting for the target. Needs the right to open raw ICMP sockets (CAP_NET_RAW);
// without it the prober stays unstarted and every call answers WNET_ERR_NO_MANAGER.
//
// The thread sleeps in poll() until a reply arrives, or, while clients wait, until the next
// second's sweep of the waiters; with none waiting it has no time-out. A new waiter and the
// stop request wake it.
#pragma once

#include "wbase/WLock.h"
#include "wbase/WNotify.h"
#include "wbase/WPollWaiter.h"
#include "wbase/WThread.h"

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <unordered_map>

namespace WNET_NETWORK {

struct PingWaiter
{
    WBASE_NOTIFY notify;
    uint32_t dwSince; // tick at which the client asked
};

struct PingItem
{
    static constexpr uint32_t kNoReply = 15000;

    uint32_t dwIP = 0; // network order
    uint32_t dwMinRtt = kNoReply;
    uint32_t dwMaxRtt = kNoReply;
    uint32_t dwAvgRtt = kNoReply;
    uint32_t dwTotalRtt = 0;
    uint32_t dwReplies = 0;
    uint32_t dwLastReply = 0;
    bool bReplied = false; // dwLastReply holds the time of a real reply
    std::list<PingWaiter> lsNotify;
};

class CPing : public WBASELIB::WThread
{
public:
    static constexpr uint32_t kBufferSize = 8192;
    static constexpr uint32_t kFreshMs = 15000;
    // A client still waiting after this long is dropped: a target that never answers must
    // not collect waiters for ever.
    static constexpr uint32_t kWaiterTimeoutMs = 15000;
    static constexpr size_t kMaxWaiters = 32;
    // How often waiters are looked at for the time-out above, while any wait.
    static constexpr uint32_t kExpireEveryMs = 1000;
    static constexpr size_t kRequestSize = 44;

    CPing() { SetPostWake(m_waiter.WakeFd()); }
    ~CPing() override;

    bool Start();
    void Stop() override;
    bool IsStarted() const { return m_fd.load() >= 0; }

    // 0; 5 for a null target; 17 when not started.
    uint32_t AddPing(uint32_t ip, const WBASE_NOTIFY* notify);
    // 0 for a known target, 1 for an unknown one, 17 when not started. 15000 in all three
    // means no reply so far.
    uint32_t GetPingResult(uint32_t ip, int* minRtt, int* maxRtt, int* avgRtt);
    // 0 (also when nothing matched); 5 for a null target; 17 when not started.
    uint32_t RemovePing(uint32_t ip, const WBASE_NOTIFY* notify);

    // Builds the echo request of a burst (exposed for tests).
    static void BuildRequest(uint8_t* out, uint16_t identifier, uint16_t sequence, uint32_t tick);
    // RFC 1071 Internet checksum, summed in machine order.
    static uint16_t Checksum(const uint8_t* data, size_t length);
    // Handles one datagram as received from the raw socket (IP header first).
    void HandleReply(const uint8_t* data, size_t length, uint32_t fromIP);
    size_t GetWaiterCount(uint32_t ip);
    // The thread's wait, for tests and diagnostics.
    const WBASELIB::WPollWaiter& Waiter() const { return m_waiter; }

protected:
    uint32_t ThreadProc() override;

private:
    // The thread's own start, for Start() alone.
    bool Start(bool flag, long reserved) override { return WThread::Start(flag, reserved); }

    void SendBurst(uint32_t ip);
    // Under m_lock: a new burst for a known target, the caller waiting for its first reply.
    uint32_t StartBurst(PingItem& item, const WBASE_NOTIFY& notify, uint32_t now);
    // Under m_lock: one reply's round trip into the target's figures.
    static void RecordReply(PingItem& item, uint32_t rtt, uint32_t now);
    void ExpireWaiters(uint32_t now);
    bool HasWaiters();
    static uint16_t Identifier();

    WBASELIB::WPollWaiter m_waiter;
    std::atomic<int> m_fd{-1};
    std::unique_ptr<uint8_t[]> m_buffer;
    uint32_t m_nBufferSize = 0;
    WBASELIB::WLock m_lock; // never held while a waiter is notified
    // Held (recursively) while waiters are notified, and taken by RemovePing, so a removed
    // target is never called afterwards. Never taken under m_lock.
    WBASELIB::WLock m_deliverLock;
    std::unordered_map<uint32_t, PingItem> m_table;
};

} // namespace WNET_NETWORK
