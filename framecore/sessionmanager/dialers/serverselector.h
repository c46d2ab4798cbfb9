// The server selector: orders the candidate addresses of a session. The preferred address goes
// first, then those whose last connection attempt did not fail, then by transport (UDP, KCP,
// TCP, HTTP) and by measured round-trip time, an address from a host name counting at half its
// time. Round-trip times come from ICMP echo through the network component and from session
// pings over a UDP socket of its own; every result is kept for an hour. Anyone can send to the
// ping socket: a reply counts only for the address it comes from, and only when it echoes a
// ping this selector sent there; its time is measured from when that ping was sent.
#pragma once

#include "sessionmanager/dialers/domaincache.h"
#include "sessionmanager/dialers/serveraddr.h"

#include "wbase/WElementAllocator.h"
#include "wbase/WLock.h"
#include "wbase/WSemaphore.h"
#include "wbase/WThread.h"
#include "wnetwork/IWNetwork.h"

#include <atomic>
#include <cstdint>
#include <list>
#include <map>
#include <mutex>
#include <vector>

class CMsgWriter;

class CServerSelector : public WBASELIB::WThread
{
public:
    static constexpr uint32_t kPingTimeoutMs = 2000; // also the value a silent address gets
    static constexpr uint32_t kPingCacheMs = 3600000;
    static constexpr uint16_t kPingPortFirst = 3000;
    static constexpr uint16_t kPingPortCount = 50;
    static constexpr uint32_t kSessionPingsPerProbe = 3;
    // How long a ranking waits for the selector's thread before it gives up with what it has.
    // Longer than any decision of a running thread (the ping time-out).
    static constexpr int kRankWaitMs = 5000;

    enum : uint32_t
    {
        WM_PING_RESULT = 200,
        WM_PING_SOCK = 201,
        WM_RANK_REQUEST = 202,
    };

    explicit CServerSelector(HostResolver resolver = {});
    ~CServerSelector() override;

    // False when any argument is null.
    bool Init(IWNetwork* pNetwork, CMsgWriter* pMsgWriter, WBASELIB::WElementAllocator<WBASE_MSG>* pPool);
    // Opens the ping socket and starts the thread; false (logged) when the thread cannot start.
    bool Start(bool = true, long = 0) override;
    // Joins the thread, wakes a ranking that waits, empties every list and forgets the network.
    void Stop() override;

    // Parses an address-link text with this selector's host-name cache (see serveraddr.h).
    bool ParseAddrLink(const char* szAddrLink, ServerAddrList& list, uint32_t dwMask);
    // Blocks until the ranking is decided; outList then holds the addresses that had a value,
    // best first. With waitAll every address waits for its value (at most the ping time-out).
    // A network-less or thread-less selector leaves outList as it was.
    void SortServerAddr(const ServerAddrList& inList, std::vector<ServerAddrItem>& outList, bool bWaitAll);
    bool GetServerAddr(const char* szAddrLink, std::vector<ServerAddrItem>& outList, uint32_t dwMask,
                       bool bWaitAll);
    // The outcome of a connection attempt: an address that failed sorts behind the usable ones
    // until a later attempt succeeds or its cache entry expires.
    void UpdateAbleConnected(const ServerAddrItem& item, bool bAbleConnected);
    void SetPreferAddr(uint32_t dwIP);

    // The ranking order: true when a goes before b.
    static bool CompareServerAddr(const ServerAddrInner& a, const ServerAddrInner& b);

    uint32_t GetPingSock() const { return m_nPingSock.load(std::memory_order_acquire); }

    // How long the thread may sleep before it must look again: until the oldest ping times out,
    // and, while a ranking that does not wait for every address is busy, until the unanswered
    // addresses have waited as long as the best answer took; for ever with nothing to wait for.
    uint32_t NextCheckInMs();

protected:
    uint32_t ThreadProc() override;

private:
    struct ServerAddrPing
    {
        uint32_t dwIP;
        uint32_t dwSendTime;
        uint16_t wPort;     // where the session pings went: a reply comes from there
        uint32_t dwFirstSeq; // the session pings carry this number and the next ones
    };

    void CreatePingSock();
    void ClosePingSock();
    void ExpirePingCache();
    void PrepareServerItems();
    void SendPing(const ServerAddrPing& ping);
    void OnPingResult(uint32_t dwIP);
    void OnPingSockData(uint32_t dwSock);
    // Under m_ListLock: ends the outstanding ping a session ping reply answers; any other
    // datagram is dropped.
    void TakePingReply(const WNET_EVENT& event);
    void EndPings(uint32_t dwIP, uint32_t dwValue);
    void SavePingBackResult(uint32_t dwIP, uint32_t dwValue);
    void CheckBestValue();
    // Under m_ListLock. With untilReady, how long until it becomes ready by waiting alone (0 when
    // it is ready; kInfinite when waiting alone never makes it so).
    bool IsBestValueReady(uint32_t* untilReady = nullptr);
    void CopyServerItems(std::vector<ServerAddrItem>& outList);

    std::atomic<IWNetwork*> m_pNetwork{nullptr};
    std::atomic<CMsgWriter*> m_pMsgWriter{nullptr};
    WBASELIB::WLock m_ReqLock;
    std::atomic<uint32_t> m_dwPreferIP{0};
    CDomainCache m_DomainCache;
    // Under m_ListLock.
    WBASELIB::WLock m_ListLock;
    std::list<ServerAddrInner> m_lsServerItem; // the ping cache
    std::list<ServerAddrInner> m_lsWaitItem;
    ServerAddrList m_lsWorkItem;
    std::list<ServerAddrPing> m_lsPingAddr;
    // The number the next session ping carries in its echoed field; it starts anywhere, so that
    // a sender who cannot see the pings cannot make up a reply either.
    uint32_t m_dwNextPingSeq;
    bool m_bBusy = false;
    bool m_bWaitAll = false;
    WBASELIB::WSemaphore m_ResultSem{0, 1};
    std::atomic<uint32_t> m_nPingSock{0};
    // Waiters this thread left with the network's prober, per address: Stop takes them back,
    // so no reply is announced to a thread that is gone.
    std::mutex m_pingWaitLock;
    std::map<uint32_t, uint32_t> m_pingWaits;
    void RemovePingWaiters(IWNetwork* network);
};
