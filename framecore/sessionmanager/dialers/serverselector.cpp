/*
 * Ranks server addresses by ping time, split between the calling thread and a thread of the
 * selector's own. SortServerAddr fills the work list, sends pings for IPs with no cached value,
 * posts a message and blocks on m_ResultSem. The selector thread gathers answers from the
 * network's prober and from the ping socket, moves waiting addresses into the cache and releases
 * the semaphore once the best value is settled; the caller then sorts and copies out. m_ReqLock
 * admits one ranking at a time and is taken before m_ListLock, which guards the lists and the busy
 * flag. Init has to come before Start, and again after Stop, which forgets the network.
 */
#include "sessionmanager/dialers/serverselector.h"

#include "sessionmanager/packets/msgwriter.h"
#include "sessionmanager/sessionlog.h"
#include "sessionmanager/packets/sessionpacket.h"

#include "wbase/WClock.h"
#include "wbase/WSysUtil.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <random>

using sessionlayer::kLogTrace;

namespace {

// Transport order of the ranking: UDP, KCP, TCP, HTTP.
int TypeRank(uint16_t wAddrType)
{
    // HTTP shares the last rank with any value that is not one of the three named types.
    switch (wAddrType)
    {
    case SERVER_ADDR_UDP:
        return 0;
    case SERVER_ADDR_KCP:
        return 1;
    case SERVER_ADDR_TCP:
        return 2;
    default:
        return 3;
    }
}

// A host-name address counts at half its time: names usually point at the server meant for
// this client, dotted addresses at fall-backs.
uint64_t RankKey(const ServerAddrInner& item)
{
    // Only the ratio matters: a named address at 80 ms has key 80 and goes before a dotted one at
    // 50 ms with key 100. The product is formed in 64 bits so that doubling cannot wrap.
    return item.bFromDomain ? item.dwPingValue : uint64_t{2} * item.dwPingValue;
}

} // namespace

CServerSelector::CServerSelector(HostResolver resolver)
    : m_DomainCache(std::move(resolver)), m_dwNextPingSeq(std::random_device{}())
{
}

CServerSelector::~CServerSelector() { Stop(); }

bool CServerSelector::Init(IWNetwork* pNetwork, CMsgWriter* pMsgWriter,
                           WBASELIB::WElementAllocator<WBASE_MSG>* pPool)
{
    if (!pNetwork || !pMsgWriter || !pPool)
        return false;
    m_pNetwork.store(pNetwork, std::memory_order_release);
    m_pMsgWriter.store(pMsgWriter, std::memory_order_release);
    SetAllocator(pPool);
    return true;
}

bool CServerSelector::Start(bool, long)
{
    // The socket is opened before the thread that reads it runs. Failing to get one does not fail
    // the start: SendPing then relies on the network's prober alone.
    CreatePingSock();
    if (WThread::Start())
        return true;
    SESSION_LOG(kLogTrace, "CServerSelector thread start failed. err:%d\n", errno);
    ClosePingSock();
    return false;
}

void CServerSelector::Stop()
{
    // The order matters: the waiters and the socket can only be given back through m_pNetwork, so
    // the pointer is cleared last.
    WThread::Stop();
    RemovePingWaiters(m_pNetwork.load(std::memory_order_acquire));
    // A thread that is gone can decide nothing: a ranking still waiting is woken with what it
    // has rather than left to its time-out.
    {
        WBASELIB::WAutoLock guard(&m_ListLock);
        if (m_bBusy)
        {
            // Clearing the flag together with the release keeps to one semaphore unit per ranking;
            // the caller finds m_bBusy false and does not decide a second time.
            m_bBusy = false;
            m_ResultSem.Release(1);
        }
    }
    ClosePingSock();
    // A ranking holds m_ReqLock while it waits, so this lock can be had only after the wake-up
    // above. Taking it here lets the woken caller finish copying its results before the lists are
    // emptied.
    WBASELIB::WAutoLock request(&m_ReqLock);
    WBASELIB::WAutoLock guard(&m_ListLock);
    m_lsServerItem.clear();
    m_lsWaitItem.clear();
    m_lsWorkItem.clear();
    m_lsPingAddr.clear();
    m_pNetwork.store(nullptr, std::memory_order_release);
    m_pMsgWriter.store(nullptr, std::memory_order_release);
}

bool CServerSelector::ParseAddrLink(const char* szAddrLink, ServerAddrList& list, uint32_t dwMask)
{
    bool proxy = false;
    if (IWNetwork* network = m_pNetwork.load(std::memory_order_acquire))
    {
        WNET_PROXY_CONFIG config{};
        // Preset so that a query which fills in nothing counts as no proxy.
        config.nProxyType = WNET_PROXY_NONE;
        network->GetProxyConfig(&config);
        proxy = config.nProxyType != WNET_PROXY_NONE;
    }
    return ParseAddrLinkText(szAddrLink, list, dwMask, proxy,
                             [this](const char* host) { return m_DomainCache.Resolve(host); });
}

bool CServerSelector::GetServerAddr(const char* szAddrLink, std::vector<ServerAddrItem>& outList, uint32_t dwMask,
                                    bool bWaitAll)
{
    // The return value tells whether the text gave any address, not whether the ranking did:
    // outList can still be empty, or unchanged when the selector is not running.
    ServerAddrList list;
    if (!ParseAddrLink(szAddrLink, list, dwMask))
        return false;
    SortServerAddr(list, outList, bWaitAll);
    return true;
}

void CServerSelector::SortServerAddr(const ServerAddrList& inList, std::vector<ServerAddrItem>& outList,
                                     bool bWaitAll)
{
    // Tested here without a lock and again below, because Stop may have cleared the pointer while
    // this call was waiting for m_ReqLock.
    if (!m_pNetwork.load(std::memory_order_acquire))
        return;
    WBASELIB::WAutoLock request(&m_ReqLock);
    // Without the thread nobody would decide; the caller gets no candidates instead of a hang.
    if (!IsRunning() || !m_pNetwork.load(std::memory_order_acquire) || inList.empty())
        return;
    {
        // The flag, the work list and the starting values change under one lock, so the thread
        // cannot decide on a half-prepared ranking.
        WBASELIB::WAutoLock guard(&m_ListLock);
        m_bWaitAll = bWaitAll;
        m_bBusy = true;
        m_lsWorkItem = inList;
        // Expiry comes first, otherwise an outdated value would be copied into the work list and
        // the address would not be pinged again.
        ExpirePingCache();
        PrepareServerItems();
    }
    // ThreadProc has no branch for this message; its arrival ends the sleep and CheckBestValue
    // follows. With every value cached the decision is therefore made at once.
    PostMessage(WM_RANK_REQUEST, nullptr, 0);
    if (m_ResultSem.Wait(kRankWaitMs) != WBASELIB::WAIT_OBJECT_0)
    {
        WBASELIB::WAutoLock guard(&m_ListLock);
        // Still busy means the thread has not released the semaphore for this ranking, and
        // clearing the flag makes sure it will not do so later.
        if (m_bBusy)
        {
            m_bBusy = false;
            IsBestValueReady(); // takes the values that did arrive
        }
        else
        {
            // The decision came between the time-out and the lock: consume its unit so that
            // the next request does not wake on it.
            m_ResultSem.Wait(0);
        }
    }
    WBASELIB::WAutoLock guard(&m_ListLock);
    // Addresses still without a value are left out, not sorted last. If A answered in 40 ms and B
    // is still open when the ranking is decided, the caller gets A alone. A timed-out address
    // stays, since it carries kPingTimeoutMs as its value.
    std::erase_if(m_lsWorkItem,
                  [](const ServerAddrInner& item) { return item.dwPingValue == ServerAddrInner::kNoPingValue; });
    std::sort(m_lsWorkItem.begin(), m_lsWorkItem.end(), &CServerSelector::CompareServerAddr);
    CopyServerItems(outList);
    m_lsWorkItem.clear();
    m_bWaitAll = false;
}

void CServerSelector::CopyServerItems(std::vector<ServerAddrItem>& outList)
{
    outList.clear();
    for (const ServerAddrInner& item : m_lsWorkItem)
        outList.push_back(item.ToItem());
}

void CServerSelector::ExpirePingCache()
{
    const uint32_t now = WBASELIB::GetMilliseconds();
    for (auto it = m_lsServerItem.begin(); it != m_lsServerItem.end();)
    {
        // The unsigned difference stays right when the tick counter wraps: a result from tick
        // 4294967000 seen at tick 704 is 1000 ms old. Dropping the entry also drops its
        // failed-connection mark.
        if (now - it->dwLastPingTime >= kPingCacheMs)
        {
            SESSION_LOG(
                kLogTrace,
                "Ping cache value timeout,IP %s,Port = %d,AddrType = %d,Value = %d,CurTime = %u,"
                "LastPingTme = %u.\n",
                WBASELIB::IPToString(it->dwIP).c_str(), it->wPort, it->wAddrType,
                static_cast<int>(it->dwPingValue), now, it->dwLastPingTime);
            it = m_lsServerItem.erase(it);
        }
        else
        {
            ++it;
        }
    }
}

// Runs under m_ListLock. Each work address ends in one of three ways: it takes the values of its
// own cache entry, it borrows the time of another entry with the same IP, or it goes to the
// waiting list with a ping out for its IP.
void CServerSelector::PrepareServerItems()
{
    // The host-name mark belongs to the IP: spread it over every list that holds the IP.
    for (const ServerAddrInner& work : m_lsWorkItem)
    {
        if (!work.bFromDomain)
            continue;
        for (ServerAddrInner& cached : m_lsServerItem)
            if (cached.dwIP == work.dwIP)
                cached.bFromDomain = 1;
        for (ServerAddrInner& waiting : m_lsWaitItem)
            if (waiting.dwIP == work.dwIP)
                waiting.bFromDomain = 1;
    }
    // The other direction: an IP that an earlier link reached by name keeps the mark when this
    // link gives it in dotted form, for as long as a cached or waiting entry holds it.
    for (const auto* source : {&m_lsServerItem, &m_lsWaitItem})
        for (const ServerAddrInner& marked : *source)
            if (marked.bFromDomain)
                for (ServerAddrInner& work : m_lsWorkItem)
                    if (work.dwIP == marked.dwIP)
                        work.bFromDomain = 1;

    const uint32_t preferred = m_dwPreferIP.load(std::memory_order_acquire);
    for (ServerAddrInner& work : m_lsWorkItem)
    {
        // Whatever the caller's list carried is reset, so the ranking rests on the cache and on
        // new pings alone.
        work.dwPingValue = ServerAddrInner::kNoPingValue;
        work.bAbleConnected = 1;
        work.bPreferAddr = work.dwIP == preferred;
        work.dwLastPingTime = 0;

        bool exact = false;
        bool sameIP = false;
        for (const ServerAddrInner& cached : m_lsServerItem)
        {
            if (cached.SameAddr(work))
            {
                work.dwPingValue = cached.dwPingValue;
                work.bAbleConnected = cached.bAbleConnected;
                work.dwLastPingTime = cached.dwLastPingTime;
                exact = true;
                break;
            }
            // The search goes on after a match by IP, because an exact entry may still follow and
            // takes precedence. bAbleConnected is not borrowed: a failure on one port or transport
            // says nothing about another.
            if (cached.dwIP == work.dwIP)
            {
                work.dwPingValue = cached.dwPingValue;
                work.dwLastPingTime = cached.dwLastPingTime;
                sameIP = true;
            }
        }
        if (exact)
            continue;
        // The new entry keeps the borrowed dwLastPingTime, so it expires with the value it came
        // from. It also gives UpdateAbleConnected an entry to mark for this port and type.
        if (sameIP)
        {
            // The IP's value serves the new port too, which gets an entry of its own.
            m_lsServerItem.push_back(work);
            continue;
        }
        // One probe serves an IP however many ports or types the link lists for it. The session
        // pings go to the port of the first such address, and EndPings later applies the answer by
        // IP.
        const bool pinging = std::any_of(m_lsPingAddr.begin(), m_lsPingAddr.end(),
                                         [&](const ServerAddrPing& ping) { return ping.dwIP == work.dwIP; });
        if (!pinging)
        {
            // A probe reserves a run of numbers: starting at 100 its pings carry 100, 101 and 102,
            // and the next probe starts at 103.
            const ServerAddrPing ping{work.dwIP, WBASELIB::GetMilliseconds(), work.wPort, m_dwNextPingSeq};
            m_dwNextPingSeq += kSessionPingsPerProbe;
            // The entry and the sending share one hold of m_ListLock, which the reply handlers
            // need too, so even an immediate answer finds its entry.
            m_lsPingAddr.push_back(ping);
            SendPing(ping);
        }
        // An address listed twice waits once, which keeps the cache at one entry per address.
        const bool waiting = std::any_of(m_lsWaitItem.begin(), m_lsWaitItem.end(),
                                         [&](const ServerAddrInner& item) { return item.SameAddr(work); });
        if (!waiting)
            m_lsWaitItem.push_back(work);
    }
}

void CServerSelector::CreatePingSock()
{
    IWNetwork* network = m_pNetwork.load(std::memory_order_acquire);
    // A socket that is already open is kept. Handle 0 stands for none, here and in the loop below,
    // which takes the first port from 3000 to 3049 that can be opened.
    if (!network || m_nPingSock.load(std::memory_order_acquire) != 0)
        return;
    WBASE_NOTIFY notify{};
    GetTimerNotify(&notify, WM_PING_SOCK);
    for (uint16_t port = kPingPortFirst; port < kPingPortFirst + kPingPortCount; ++port)
    {
        if (const uint32_t sock = network->CreateUdpSock(0, port, false, &notify, nullptr))
        {
            m_nPingSock.store(sock, std::memory_order_release);
            return;
        }
    }
}

void CServerSelector::ClosePingSock()
{
    // Both Stop and the ending thread come through here; the exchange hands the socket to just one
    // of them, so it is closed once.
    const uint32_t sock = m_nPingSock.exchange(0, std::memory_order_acq_rel);
    IWNetwork* network = m_pNetwork.load(std::memory_order_acquire);
    if (sock && network)
        network->CloseUdpSock(sock);
}

void CServerSelector::RemovePingWaiters(IWNetwork* network)
{
    std::map<uint32_t, uint32_t> waits;
    {
        std::lock_guard<std::mutex> guard(m_pingWaitLock);
        // The swap empties the map under the lock, so the network is called without holding it and
        // a repeated Stop does not remove the same waiters again.
        waits.swap(m_pingWaits);
    }
    if (!network)
        return;
    WBASE_NOTIFY notify{};
    GetTimerNotify(&notify, WM_PING_RESULT);
    // The prober takes one waiter per call; removing one that already had its answer is
    // harmless.
    for (const auto& [ip, count] : waits)
        for (uint32_t i = 0; i < count; ++i)
            network->RemovePing(ip, &notify);
}

// Sends two kinds of probe, an echo through the network's prober and session pings to the server's
// port. Whichever answer is handled first ends the ping for the IP.
void CServerSelector::SendPing(const ServerAddrPing& ping)
{
    IWNetwork* network = m_pNetwork.load(std::memory_order_acquire);
    if (!network)
        return;
    WBASE_NOTIFY notify{};
    GetTimerNotify(&notify, WM_PING_RESULT);
    // Only waiters the prober accepted are counted, as these are what RemovePingWaiters must take
    // back. An IP can count more than once, since it is pinged again after its cache entry
    // expires.
    if (network->AddPing(ping.dwIP, &notify) == WNET_OK)
    {
        std::lock_guard<std::mutex> guard(m_pingWaitLock);
        ++m_pingWaits[ping.dwIP];
    }
    const uint32_t sock = m_nPingSock.load(std::memory_order_acquire);
    CMsgWriter* writer = m_pMsgWriter.load(std::memory_order_acquire);
    if (!sock || !writer)
        return;
    // The peer echoes the number unread; the time of the ping stays here.
    for (uint32_t i = 0; i < kSessionPingsPerProbe; ++i)
        writer->WriteSessionPing(sock, ping.dwIP, ping.wPort, ping.dwFirstSeq + i);
}

uint32_t CServerSelector::ThreadProc()
{
    while (!IsQuitting())
    {
        WBASE_MSG msg{};
        // A ranking request or a ping result wakes the thread; a ping's time-out ends the wait.
        const int got = GetMessage(NextCheckInMs(), &msg);
        if (got == MSG_QUIT)
            break;
        if (got == MSG_OK)
        {
            // The queue is drained before CheckBestValue runs, so results that arrived together
            // are weighed in one decision. The break on the quit message leaves this inner loop
            // only; the outer condition ends the thread.
            do
            {
                if (msg.nMsgID == WBASELIB::WM_THREAD_QUIT)
                    break;
                if (msg.nMsgID == WM_PING_RESULT)
                    OnPingResult(static_cast<uint32_t>(msg.nParam));
                else if (msg.nMsgID == WM_PING_SOCK && msg.nParam == GetPingSock())
                    OnPingSockData(static_cast<uint32_t>(msg.nParam));
            } while (PeekMessage(&msg));
        }
        CheckBestValue();
    }
    ClosePingSock();
    return 0;
}

void CServerSelector::OnPingResult(uint32_t dwIP)
{
    IWNetwork* network = m_pNetwork.load(std::memory_order_acquire);
    if (!network)
        return;
    int minimum = 0;
    int maximum = 0;
    int average = 0;
    // The message carries just the IP, so the time is fetched here, before m_ListLock is taken. A
    // result for an IP whose ping has already ended stores nothing, because EndPings finds no
    // entry for it.
    if (network->GetPingResult(dwIP, &minimum, &maximum, &average) != WNET_OK)
        return;
    WBASELIB::WAutoLock guard(&m_ListLock);
    const bool pending = std::any_of(m_lsPingAddr.begin(), m_lsPingAddr.end(),
                                     [&](const ServerAddrPing& ping) { return ping.dwIP == dwIP; });
    if (pending)
        SESSION_LOG(kLogTrace, "recv ping ip:%d ,time :%d \n", static_cast<int>(dwIP),
                    static_cast<int>(WBASELIB::GetMilliseconds()));
    EndPings(dwIP, static_cast<uint32_t>(average));
}

void CServerSelector::OnPingSockData(uint32_t dwSock)
{
    IWNetwork* network = m_pNetwork.load(std::memory_order_acquire);
    if (!network)
        return;
    // Reads until the queue is empty, so one notification may stand for several datagrams. Each
    // event is freed here whether or not it was a valid reply.
    while (WNET_EVENT* event = network->PopupUdpMsg(dwSock, 0))
    {
        if (event->nEventType == WNET_EVENT_UDP_RECV_DATA)
        {
            WBASELIB::WAutoLock guard(&m_ListLock);
            TakePingReply(*event);
        }
        network->FreeEvent(0, event);
    }
}

void CServerSelector::TakePingReply(const WNET_EVENT& event)
{
    const auto* data = static_cast<const uint8_t*>(event.pData);
    // The exact length is tested before the bytes are read. The packet type sits in the upper four
    // bits of byte 4.
    if (!data || event.nDataLen != SESSION_PING_SIZE || (data[4] >> 4) != SESSION_PACKET_PING_REP)
        return;
    // The echoed address field holds the octets last first, which read big-endian is the
    // address in network order again.
    const uint32_t echoedIP = sessionwire::GetU32(data + 5);
    const uint32_t echoedSeq = sessionwire::GetU32(data + 9);
    const auto answered = std::find_if(m_lsPingAddr.begin(), m_lsPingAddr.end(), [&](const ServerAddrPing& ping) {
        // The unsigned difference also works where the numbers wrap: with a first number of
        // 4294967295, an echo of 1 gives 2 and is accepted, while 4294967294 gives a huge value
        // and is refused.
        return ping.dwIP == event.dwRemoteIP && ping.wPort == event.wRemotePort && ping.dwIP == echoedIP &&
               echoedSeq - ping.dwFirstSeq < kSessionPingsPerProbe;
    });
    // The later echoes of a probe normally end here, since the first one already removed the
    // entry.
    if (answered == m_lsPingAddr.end())
    {
        SESSION_LOG(kLogTrace, "Session Ping reply dropped,IP %s,Rep IP %s,Rep Port = %d.\n",
                    WBASELIB::IPToString(echoedIP).c_str(),
                    WBASELIB::IPToString(event.dwRemoteIP).c_str(), event.wRemotePort);
        return;
    }
    const uint32_t ip = answered->dwIP;
    // The three pings share one send time, taken before the first was written, so an answer to a
    // later one is never measured too short.
    const uint32_t rtt = WBASELIB::GetMilliseconds() - answered->dwSendTime;
    SESSION_LOG(kLogTrace, "Session Ping IP %s,Rep IP %s,Value = %d.\n",
                WBASELIB::IPToString(ip).c_str(), WBASELIB::IPToString(event.dwRemoteIP).c_str(),
                static_cast<int>(rtt));
    EndPings(ip, rtt);
}

// Under m_ListLock: the outstanding pings of the IP end with the value; when none is left the
// waiting addresses have nothing more to wait for.
void CServerSelector::EndPings(uint32_t dwIP, uint32_t dwValue)
{
    for (auto it = m_lsPingAddr.begin(); it != m_lsPingAddr.end();)
    {
        if (it->dwIP == dwIP)
        {
            SavePingBackResult(dwIP, dwValue);
            it = m_lsPingAddr.erase(it);
        }
        else
        {
            ++it;
        }
    }
    if (m_lsPingAddr.empty())
        m_lsWaitItem.clear();
}

void CServerSelector::SavePingBackResult(uint32_t dwIP, uint32_t dwValue)
{
    // Only IPs without a cache entry are pinged, so a match is not expected here; if there is one,
    // the older value stands.
    for (const ServerAddrInner& cached : m_lsServerItem)
    {
        if (cached.dwIP == dwIP)
        {
            SESSION_LOG(kLogTrace, "ERROR CServerSelector::SavePingBackResult find IP in m_lsServerItem !\r\n");
            return;
        }
    }
    const uint32_t now = WBASELIB::GetMilliseconds();
    for (auto it = m_lsWaitItem.begin(); it != m_lsWaitItem.end();)
    {
        // One answer serves the IP's waiting addresses together: with UDP and TCP on port 443 both
        // waiting, a reply after 40 ms gives each its own cache entry of 40.
        if (it->dwIP == dwIP)
        {
            it->dwPingValue = dwValue;
            it->dwLastPingTime = now;
            m_lsServerItem.push_back(*it);
            it = m_lsWaitItem.erase(it);
        }
        else
        {
            ++it;
        }
    }
}

uint32_t CServerSelector::NextCheckInMs()
{
    WBASELIB::WAutoLock guard(&m_ListLock);
    const uint32_t now = WBASELIB::GetMilliseconds();
    uint32_t wait = kInfinite;
    for (const ServerAddrPing& ping : m_lsPingAddr)
    {
        const uint32_t passed = now - ping.dwSendTime;
        // A ping sent 1500 ms ago leaves 500 ms to sleep. An overdue one gives 0, where the plain
        // subtraction would wrap to a very long wait.
        wait = std::min(wait, passed >= kPingTimeoutMs ? 0 : kPingTimeoutMs - passed);
    }
    // A ranking with a best value already known is decided about that long after the pings of
    // the silent addresses went out, not at their time-out.
    uint32_t untilReady = kInfinite;
    // Skipped when every address is awaited, as then only an answer or a ping's time-out can
    // settle the ranking.
    if (m_bBusy && !m_bWaitAll)
        IsBestValueReady(&untilReady);
    return std::min(wait, untilReady);
}

void CServerSelector::CheckBestValue()
{
    WBASELIB::WAutoLock guard(&m_ListLock);
    const uint32_t now = WBASELIB::GetMilliseconds();
    for (auto it = m_lsPingAddr.begin(); it != m_lsPingAddr.end();)
    {
        if (now - it->dwSendTime >= kPingTimeoutMs)
        {
            // A silent address is cached like one that answered, with 2000 ms as its time. It is
            // therefore not pinged again until the entry expires, and it counts as answered in
            // IsBestValueReady.
            SavePingBackResult(it->dwIP, kPingTimeoutMs);
            it = m_lsPingAddr.erase(it);
        }
        else
        {
            ++it;
        }
    }
    if (m_lsPingAddr.empty())
        m_lsWaitItem.clear();
    // Once the flag is cleared, later passes release nothing more, which keeps the semaphore
    // within its maximum of one unit.
    if (m_bBusy && IsBestValueReady())
    {
        SESSION_LOG(kLogTrace, "Get Best value \n");
        m_bBusy = false;
        m_ResultSem.Release(1);
    }
}

// The best value is settled once no open address can still beat it, that is, once each has waited
// at least as long as the best answer took. With A at 40 ms and B pinged 25 ms ago the result is
// false and untilReady is 15. The call also copies newly cached values into the work list, which
// SortServerAddr relies on after a time-out.
bool CServerSelector::IsBestValueReady(uint32_t* untilReady)
{
    if (untilReady)
        *untilReady = kInfinite;
    constexpr uint32_t kNone = ServerAddrInner::kNoPingValue;
    uint32_t bestAll = kNone;
    uint32_t bestDomain = kNone;
    uint32_t waitAll = kNone;
    uint32_t waitDomain = kNone;
    bool unanswered = false;
    bool anyDomain = false;
    for (ServerAddrInner& work : m_lsWorkItem)
    {
        if (work.dwPingValue == kNone)
        {
            // The lookup goes by IP alone, so an answer obtained through another port or type
            // counts here as well.
            for (const ServerAddrInner& cached : m_lsServerItem)
            {
                if (cached.dwIP == work.dwIP)
                {
                    work.dwPingValue = cached.dwPingValue;
                    break;
                }
            }
        }
        if (work.dwPingValue == kNone)
        {
            unanswered = true;
        }
        else
        {
            bestAll = std::min(bestAll, work.dwPingValue);
            if (work.bFromDomain)
                bestDomain = std::min(bestDomain, work.dwPingValue);
        }
        anyDomain = anyDomain || work.bFromDomain;
    }
    // Timed-out addresses have a value too, so silent servers cannot hold this up beyond the ping
    // time-out.
    if (m_bWaitAll)
        return !unanswered;

    const uint32_t now = WBASELIB::GetMilliseconds();
    for (const ServerAddrInner& work : m_lsWorkItem)
    {
        if (work.dwPingValue != kNone)
            continue;
        for (const ServerAddrPing& ping : m_lsPingAddr)
        {
            if (ping.dwIP != work.dwIP)
                continue;
            const uint32_t waited = now - ping.dwSendTime;
            // The shortest wait decides, because the address pinged last may still return the
            // fastest answer: with waits of 90 and 30 ms, a best value of 50 is not settled yet.
            waitAll = std::min(waitAll, waited);
            if (work.bFromDomain)
                waitDomain = std::min(waitDomain, waited);
            break;
        }
    }
    // As soon as one address came from a host name, only such addresses decide. A dotted one at 20
    // ms does not end the ranking while the named one is open. Once the named ones have answered,
    // waitDomain is still kNone and the result is ready, even with dotted addresses outstanding.
    const uint32_t best = anyDomain ? bestDomain : bestAll;
    const uint32_t waited = anyDomain ? waitDomain : waitAll;
    const bool ready = best <= waited;
    // Only an answer or a ping's time-out changes anything for an address with no ping out.
    if (untilReady && best != kNone)
        *untilReady = ready ? 0 : waited == kNone ? kInfinite : best - waited;
    return ready;
}

bool CServerSelector::CompareServerAddr(const ServerAddrInner& a, const ServerAddrInner& b)
{
    if (a.bPreferAddr != b.bPreferAddr)
        return a.bPreferAddr != 0;
    if (a.bAbleConnected != b.bAbleConnected)
        return a.bAbleConnected != 0;
    // Times are compared within one transport only; between transports the type wins, so UDP at
    // 300 ms goes before TCP at 20 ms.
    if (a.wAddrType == b.wAddrType)
        return RankKey(a) < RankKey(b);
    return TypeRank(a.wAddrType) < TypeRank(b.wAddrType);
}

void CServerSelector::UpdateAbleConnected(const ServerAddrItem& item, bool bAbleConnected)
{
    // Takes the locks in the same order as SortServerAddr and Stop, since the reverse could
    // deadlock. The call therefore blocks while a ranking is running.
    WBASELIB::WAutoLock request(&m_ReqLock);
    WBASELIB::WAutoLock guard(&m_ListLock);
    for (ServerAddrInner& cached : m_lsServerItem)
    {
        if (!cached.SameAddr(item))
            continue;
        if ((cached.bAbleConnected != 0) != bAbleConnected)
        {
            cached.bAbleConnected = bAbleConnected ? 1 : 0;
            SESSION_LOG(kLogTrace,
                        "UpdateAbleConnected IP %s,bAbleConnected = %d,Ping Value = %d.\n",
                        WBASELIB::IPToString(cached.dwIP).c_str(), bAbleConnected ? 1 : 0,
                        static_cast<int>(cached.dwPingValue));
        }
        // The cache holds one entry per address, so the first match ends the search. An address
        // that is not cached is ignored.
        return;
    }
}

void CServerSelector::SetPreferAddr(uint32_t dwIP)
{
    SESSION_LOG(kLogTrace, "SetPreferAddr : %s.\n", WBASELIB::IPToString(dwIP).c_str());
    // Takes effect with the next ranking, when PrepareServerItems compares it by IP, so it favours
    // that server on every port and transport.
    m_dwPreferIP.store(dwIP, std::memory_order_release);
}
