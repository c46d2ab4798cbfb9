/*
 * Tries ranked servers one at a time on a worker thread until a server accepts the session or no
 * candidate is left. Init has to come before Start, because the config supplies the selector,
 * network, packet writer and message pool. ThreadProc runs ConnectServerItem on the candidates.
 * Socket notifications and replies forwarded through PostReply meet in one message queue, pass
 * through HandleMessage and ProcessNetEvent to ProcessReply, and settle in a ConnectResult local
 * to the attempt. TCP bytes go through ReplyStream first, since reads need not match packets.
 */
#include "sessionconnector.h"

#include "globalconfig.h"
#include "sessionlog.h"
#include "sessionpacket.h"

#include "wbase/WClock.h"
#include "wbase/WSysUtil.h"

#include <algorithm>
#include <cerrno>

using sessionlayer::kLogTrace;

namespace {

std::string IPText(uint32_t ip)
{
    char text[16];
    WBASELIB::IPToString(ip, text);
    return text;
}

bool IsOfferedSecurityType(uint8_t bSecurityType)
{
    uint8_t offered[SESSION_REQ_MAX_TYPES];
    const uint32_t count = GetSupportedSecurityTypes(offered, GetSupportedSecurityCount());
    // The search stops at the returned count, as the entries behind it were not filled in; a count
    // of zero matches nothing.
    return std::find(offered, offered + count, bSecurityType) != offered + count;
}

} // namespace

// Unknown session types give an empty mask, which allows no address type. Type 2, for instance,
// gives TCP and KCP but not plain UDP.
uint32_t CSessionConnector::MaskForSessionType(int nSessionType)
{
    switch (nSessionType)
    {
    case 0:
        return SERVER_ADDR_TCP;
    case 1:
        return SERVER_ADDR_TCP | SERVER_ADDR_UDP | SERVER_ADDR_KCP;
    case 2:
        return SERVER_ADDR_TCP | SERVER_ADDR_KCP;
    default:
        return 0;
    }
}

CSessionConnector::CSessionConnector() : m_random(std::random_device{}()) {}

// The thread uses this object's members, so it has to end here, before they are destroyed; the
// base destructor runs too late for that.
CSessionConnector::~CSessionConnector() { Stop(); }

bool CSessionConnector::Init(CGlobalConfig* pConfig, IConnectorNotify* pNotify)
{
    if (!pConfig)
        return false;
    // Both pointers are borrowed: nothing here deletes them, and they must stay valid for as long
    // as a run can use them.
    m_pConfig = pConfig;
    m_pNotify = pNotify;
    SetAllocator(&pConfig->GetMsgPool());
    return true;
}

bool CSessionConnector::Start(const char* szAddrLink, std::vector<ServerAddrItem>* pAddrList, int nSessionType,
                              uint16_t wDstApplicationID, uint16_t wLocalSessionID, uint32_t dwUdpListenSock)
{
    if (!szAddrLink || !pAddrList)
        return false;
    // A run still going reads the members assigned below, so it must have ended before they
    // change.
    Stop();
    m_strAddrLink = szAddrLink;
    // The thread sorts into and clears the caller's own vector, so the caller must keep it alive
    // and leave it alone until the run is over.
    m_pAddrList = pAddrList;
    m_nSessionType = nSessionType;
    m_wDstApplicationID = wDstApplicationID;
    m_wLocalSessionID = wLocalSessionID;
    m_dwUdpListenSock = dwUdpListenSock;
    {
        // Set before the thread exists, so a reply arriving right after the start is queued rather
        // than refused. A failed start takes the flag back, as no thread would free the events.
        std::lock_guard<std::mutex> guard(m_replyMutex);
        m_bTakingReplies = true;
    }
    if (WThread::Start())
        return true;
    {
        std::lock_guard<std::mutex> guard(m_replyMutex);
        m_bTakingReplies = false;
    }
    SESSION_LOG(kLogTrace, "CSessionConnector thread start failed. addr:%s, appid:%d session:%d err:%d\n", szAddrLink,
                wDstApplicationID, wLocalSessionID, errno);
    return false;
}

void CSessionConnector::Stop()
{
    // Without a thread there is nothing to end, which lets Start and the destructor call this at
    // any time.
    if (!GetThreadHandle())
        return;
    PostMessage(WBASELIB::WM_THREAD_QUIT, nullptr, 0);
    WThread::Stop();
}

bool CSessionConnector::PostReply(WNET_EVENT* pEvent)
{
    // Only a thread that is still waiting takes the event; it frees what it takes, also when
    // it ends with the event still queued.
    if (!pEvent)
        return false;
    // The lock makes the test and the queuing one step. Without it ThreadProc could clear the flag
    // and drain the queue in between, and the event would be left behind. On false the event
    // remains the caller's to free.
    std::lock_guard<std::mutex> guard(m_replyMutex);
    return m_bTakingReplies && !IsQuitting() && PostMessage(WM_SESSION_REPLY, pEvent, 0);
}

void CSessionConnector::FreeEvent(WNET_EVENT* pEvent)
{
    if (IWNetwork* network = m_pConfig->GetNetwork())
        network->FreeEvent(0, pEvent);
}

uint32_t CSessionConnector::ThreadProc()
{
    CServerSelector& selector = m_pConfig->GetServerSelector();
    ServerAddrList working;
    bool accepted = false;
    // A text that cannot be parsed is reported as a failed connect, and control still runs on to
    // the final drain of the queue.
    if (!selector.ParseAddrLink(m_strAddrLink.c_str(), working, MaskForSessionType(m_nSessionType)))
    {
        if (m_pNotify)
            m_pNotify->OnConnectFailed();
    }
    else
    {
        // The working list keeps the candidates not yet given up, while the caller's list holds
        // the ranking of the current pass.
        selector.SortServerAddr(working, *m_pAddrList, false);
        while (!accepted && !m_pAddrList->empty() && !IsQuitting())
        {
            for (ServerAddrItem& item : *m_pAddrList)
            {
                if (IsQuitting())
                    break;
                if (ConnectServerItem(item))
                {
                    accepted = true;
                    break;
                }
            }
            if (accepted)
                break;
            // Every candidate of the pass failed; rank what is left of the text once more.
            for (const ServerAddrItem& tried : *m_pAddrList)
            {
                // Tried addresses leave the working list so that the next pass does not repeat
                // them. If it holds A, B and C and the pass tried A and B, only C is ranked next.
                auto it = std::find_if(working.begin(), working.end(),
                                       [&](const ServerAddrInner& entry) { return entry.SameAddr(tried); });
                if (it != working.end())
                    working.erase(it);
            }
            // With no candidates left the list stays empty, and that ends the outer loop.
            m_pAddrList->clear();
            if (!working.empty())
                selector.SortServerAddr(working, *m_pAddrList, false);
        }
        // A stopped run stays silent; failure is reported once for the whole run, not per
        // candidate.
        if (!accepted && !IsQuitting() && m_pNotify)
            m_pNotify->OnConnectFailed();
    }
    // Replies forwarded after the last attempt would otherwise leak with the queue's drain.
    {
        // The flag must fall before the drain: once the lock is released PostReply refuses new
        // events, so the loop below sees the last of them.
        std::lock_guard<std::mutex> guard(m_replyMutex);
        m_bTakingReplies = false;
    }
    WBASE_MSG msg{};
    // Reply messages carry an event that has to be freed; socket messages merely name a socket and
    // can be dropped.
    while (PeekMessage(&msg))
        if (msg.nMsgID == WM_SESSION_REPLY && msg.pParam)
            FreeEvent(static_cast<WNET_EVENT*>(msg.pParam));
    return 0;
}

uint32_t CSessionConnector::CreateSocket(const ServerAddrItem& item, bool* pShared)
{
    IWNetwork* network = m_pConfig->GetNetwork();
    *pShared = false;
    if (!network)
        return 0;
    WBASE_NOTIFY notify{};
    // UDP and KCP candidates both take the UDP path below; the library's events for a socket
    // opened here reach HandleMessage under the message number given in the notify.
    if (item.wAddrType == SERVER_ADDR_TCP)
    {
        GetTimerNotify(&notify, WM_TCP_EVENT);
        return network->CreateTcpSock(item.dwIP, item.wPort, 0, &notify, nullptr);
    }
    // A shared socket is used as it is, without a notify of this thread: its replies come in
    // through PostReply. The flag keeps the failure path from closing it.
    if (m_dwUdpListenSock)
    {
        *pShared = true;
        return m_dwUdpListenSock;
    }
    GetTimerNotify(&notify, WM_UDP_EVENT);
    // Tries consecutive ports from a random start. The highest start is 10000 + 9999 = 19999, so
    // the last port tried is at most 19999 + 199 = 20198, which fits in 16 bits.
    const uint32_t first = kUdpPortFirst + m_random() % kUdpPortSpan;
    for (uint32_t i = 0; i < kUdpPortTries; ++i)
    {
        if (const uint32_t sock = network->CreateUdpSock(0, static_cast<uint16_t>(first + i), false, &notify, nullptr))
            return sock;
    }
    return 0;
}

// Returns true once the server has accepted and the socket has been passed on; on false the
// attempt's own socket, security object and leftover event have been released. The request buffer
// serves every send of the attempt and is released once after the wait loop.
bool CSessionConnector::ConnectServerItem(ServerAddrItem& item)
{
    IWNetwork* network = m_pConfig->GetNetwork();
    CMsgWriter& writer = m_pConfig->GetMsgWriter();
    IWBuffer* request =
        writer.MakeSessionReq(m_wDstApplicationID, m_wLocalSessionID, static_cast<uint8_t>(m_nSessionType));
    if (!request || !network)
    {
        if (request)
            request->Release();
        return false;
    }
    // Zeroed because the cleanup at the end tells by a null pSecurity that there is nothing to
    // free.
    ConnectResult result{};
    const bool tcp = item.wAddrType == SERVER_ADDR_TCP;
    bool shared = false;
    const uint32_t sock = CreateSocket(item, &shared);
    if (!sock)
    {
        SESSION_LOG(kLogTrace, "Create sock failed,addrtype = %d,server ip = %s,server port = %d,error = %d.\n",
                    item.wAddrType, IPText(item.dwIP).c_str(), item.wPort, errno);
        request->Release();
        return false;
    }
    // The local session ID itself is stored in the pointer value; it is not an address and must
    // not be dereferenced.
    if (tcp)
        network->SetSockUserData(sock, reinterpret_cast<void*>(static_cast<uintptr_t>(m_wLocalSessionID)));

    const uint32_t start = WBASELIB::GetMilliseconds();
    // A UDP request can go out at once, whereas TCP has to wait for the connected event, on which
    // ProcessNetEvent sends it.
    if (!tcp)
        writer.SendBuffer(request, sock, false, item.dwIP, item.wPort);
    // The stream state belongs to one attempt, so half a packet from a failed server cannot mix
    // with the next server's bytes.
    ReplyStream stream;
    WNET_EVENT* rest = nullptr;
    bool quit = false;
    while (true)
    {
        if (IsQuitting())
        {
            quit = true;
            break;
        }
        WBASE_MSG msg{};
        // The wait is cut into steps so that a silent server still lets the loop test for a stop
        // and repeat a UDP request.
        const int got = GetMessage(kWaitStepMs, &msg);
        if (got == MSG_QUIT)
        {
            quit = true;
            break;
        }
        if (got == MSG_OK)
        {
            // Empties the queue before the time check, so a reply already waiting still counts
            // when the limit has just passed.
            do
                HandleMessage(msg, item, request, sock, result, stream, &rest);
            while (PeekMessage(&msg));
        }
        // With a silent server the 1000 ms steps reach the 15000 ms limit after about 15 waits. A
        // message that settles nothing leads to the next UDP repeat sooner than a full step.
        if (result.bFailed || result.bAccepted || WBASELIB::GetMilliseconds() - start >= kReplyTimeoutMs)
            break;
        if (!tcp)
            writer.SendBuffer(request, sock, false, item.dwIP, item.wPort);
    }
    request->Release();
    // Catches a stop that came while the last messages were handled; even an accepted connection
    // is then given up and cleaned up below.
    quit = quit || IsQuitting();
    // An interrupted attempt says nothing about the server, so the selector is not told. A server
    // that answered with a refusal is still reported as reachable.
    if (!quit)
        m_pConfig->GetServerSelector().UpdateAbleConnected(item, result.bConnected != 0);

    if (result.bAccepted && !quit)
    {
        SESSION_LOG(kLogTrace,
                    "connect server item success,local sessionid = %d,sessiontype = %d,addrtype = %d,sock = %d,"
                    "server port = %d\n",
                    m_wLocalSessionID, m_nSessionType, item.wAddrType, sock, item.wPort);
        // The sink interface is optional and matters only when bytes followed the reply; a null or
        // plain notify yields null here.
        auto* sink = rest ? dynamic_cast<IConnectorStreamSink*>(m_pNotify) : nullptr;
        // Stays true unless the sink clears it to keep the event, so the leftover is freed after
        // the callback by default.
        bool release = true;
        if (sink)
        {
            sink->OnConnectedWithStream(&item, result.pSecurity, result.bVersion, result.bSecurityType,
                                        result.wPeerSessionID, sock, result.dwLocalIP, result.wLocalPort, rest,
                                        &release);
        }
        else if (m_pNotify)
        {
            m_pNotify->OnConnected(&item, result.pSecurity, result.bVersion, result.bSecurityType,
                                   result.wPeerSessionID, sock, result.dwLocalIP, result.wLocalPort);
            if (rest)
                SESSION_LOG(kLogTrace, "Session data behind the reply dropped,local sessionid = %d,bytes = %u.\n",
                            m_wLocalSessionID, rest->nDataLen);
        }
        if (rest && release)
            FreeEvent(rest);
        return true;
    }

    // Reached with a leftover when a stop overtook an accepted reply.
    if (rest)
        FreeEvent(rest);
    SESSION_LOG(kLogTrace,
                "Failed to connect server item,local sessionid = %d,sessiontype = %d,addrtype = %d,sock = %d,"
                "server ip = %s,server port = %d\n",
                m_wLocalSessionID, m_nSessionType, item.wAddrType, sock, IPText(item.dwIP).c_str(), item.wPort);
    if (tcp)
        network->CloseTcpSock(sock);
    else if (!shared)
        network->CloseUdpSock(sock);
    // ProcessReply sets the security object only on acceptance, so it is present here just when a
    // stop discarded an accepted connection.
    if (result.pSecurity)
        FreeSessionSecurity(result.pSecurity);
    return false;
}

void CSessionConnector::HandleMessage(const WBASE_MSG& msg, const ServerAddrItem& item, IWBuffer* pRequest,
                                      uint32_t dwSock, ConnectResult& result, ReplyStream& stream, WNET_EVENT** ppRest)
{
    IWNetwork* network = m_pConfig->GetNetwork();
    const bool tcp = item.wAddrType == SERVER_ADDR_TCP;
    if (msg.nMsgID == WM_SESSION_REPLY)
    {
        auto* event = static_cast<WNET_EVENT*>(msg.pParam);
        if (!event)
            return;
        bool release = true;
        // A reply for another socket, or one arriving after the outcome is fixed, is freed unread.
        if (event->nSockID == dwSock && !result.bAccepted && !result.bFailed)
            release = ProcessNetEvent(item, event, pRequest, result, stream, ppRest);
        if (release)
            FreeEvent(event);
        return;
    }
    // All attempts share one queue, so a notification from an earlier candidate's socket may still
    // turn up; the socket number filters it out. The shared UDP socket is excluded because its
    // events arrive as WM_SESSION_REPLY.
    const bool ours = msg.nParam == dwSock && ((tcp && msg.nMsgID == WM_TCP_EVENT) ||
                                               (!tcp && msg.nMsgID == WM_UDP_EVENT && dwSock != m_dwUdpListenSock));
    if (!ours || !network)
        return;
    // Events behind the accepting reply stay on the socket: the session takes them once it
    // has set its own notification on the socket.
    while (!result.bAccepted && !result.bFailed)
    {
        // Pops until nothing is left, so one notification can cover several events.
        WNET_EVENT* event = tcp ? network->PopupMsg(dwSock, 0) : network->PopupUdpMsg(dwSock, 0);
        if (!event)
            break;
        if (ProcessNetEvent(item, event, pRequest, result, stream, ppRest))
            FreeEvent(event);
    }
}

// Returns false solely when the event is kept as the leftover in ppRest; it then lives until
// ConnectServerItem frees it or the sink keeps it.
bool CSessionConnector::ProcessNetEvent(const ServerAddrItem& item, WNET_EVENT* pEvent, IWBuffer* pRequest,
                                        ConnectResult& result, ReplyStream& stream, WNET_EVENT** ppRest)
{
    switch (pEvent->nEventType)
    {
    case WNET_EVENT_TCP_CLOSED:
    case WNET_EVENT_TCP_CONNECT_FAILED:
    case WNET_EVENT_UDP_CLOSED:
        result.bFailed = 1;
        return true;
    case WNET_EVENT_TCP_CONNECTED:
        // Being connected is not yet acceptance: it marks the server as reachable, and the attempt
        // goes on waiting for the reply.
        result.bConnected = 1;
        m_pConfig->GetMsgWriter().SendBuffer(pRequest, pEvent->nSockID, true, 0, 0);
        SESSION_LOG(kLogTrace,
                    "connect server item success,local sessionid = %d,sessiontype = %d,addrtype = %d,sock = %d,"
                    "server ip = %s,server port = %d\n",
                    m_wLocalSessionID, m_nSessionType, item.wAddrType, pEvent->nSockID, IPText(item.dwIP).c_str(),
                    item.wPort);
        return true;
    case WNET_EVENT_UDP_RECV_DATA:
        // A datagram has to be exactly one reply. Other sizes are ignored rather than failing the
        // attempt, so a later answer can still succeed.
        if (pEvent->pData && pEvent->nDataLen == SESSION_REP_SIZE)
            ProcessReply(static_cast<const uint8_t*>(pEvent->pData), pEvent, result);
        return true;
    case WNET_EVENT_TCP_RECV_DATA:
        break;
    default:
        return true;
    }

    auto* data = static_cast<uint8_t*>(pEvent->pData);
    // Missing data counts as an empty read, which skips the loop and frees the event.
    const uint32_t length = data ? pEvent->nDataLen : 0;
    uint32_t offset = 0;
    // One read may hold several packets. Of 37 bytes made up of a 12-byte packet, an accepting
    // 10-byte reply and 15 more bytes, Feed takes 22, and the last 15 become the leftover.
    while (offset < length && !result.bAccepted && !result.bFailed)
    {
        bool haveReply = false;
        bool bad = false;
        uint8_t reply[SESSION_REP_SIZE];
        offset += stream.Feed(data + offset, length - offset, &haveReply, reply, &bad);
        if (bad)
            result.bFailed = 1;
        else if (haveReply)
            ProcessReply(reply, pEvent, result);
    }
    if (result.bAccepted && offset < length)
    {
        // The rest of the read belongs to the session's stream.
        pEvent->pData = data + offset;
        pEvent->nDataLen = length - offset;
        *ppRest = pEvent;
        return false;
    }
    return true;
}

// Leaves the result open for a reply that is unreadable or meant for another session, so waiting
// continues; a refusal or an unusable security type fails the attempt at once.
void CSessionConnector::ProcessReply(const uint8_t* pbReply, const WNET_EVENT* pEvent, ConnectResult& result)
{
    SessionRepInfo info{};
    if (!ReadSessionRep(pbReply, SESSION_REP_SIZE, &info))
        return;
    // Set before the checks below, since a readable answer proves the server reachable even if it
    // refuses or names another session.
    result.bConnected = 1;
    if (info.head.bPacketType != SESSION_PACKET_REP || info.head.wDstSessionID != m_wLocalSessionID)
        return;
    if (info.bResult != SESSION_REP_ACCEPTED)
    {
        result.bFailed = 1;
        return;
    }
    // A type this side never offered is no agreement, whatever object exists for it.
    ISessionSecurity* security = IsOfferedSecurityType(info.bSecurityType) ? GetSessionSecurity(info.bSecurityType)
                                                                            : nullptr;
    if (!security)
    {
        result.bFailed = 1;
        return;
    }
    // Acceptance is recorded only after the security object is in hand, so an accepted result has
    // a non-null pSecurity.
    result.bAccepted = 1;
    result.pSecurity = security;
    result.bSecurityType = info.bSecurityType;
    result.wPeerSessionID = info.wSrcSessionID;
    result.bVersion = info.head.bVersion;
    result.dwRemoteIP = pEvent->dwRemoteIP;
    // The local address and port come from the event that carried the reply and are passed on to
    // the session.
    result.dwLocalIP = pEvent->dwLocalIP;
    result.wRemotePort = pEvent->wRemotePort;
    result.wLocalPort = pEvent->wLocalPort;
}

// Keeps an unfinished packet between calls, so a reply cut anywhere is completed by later reads.
// The caller clears both flags first, as they are only ever set here.
uint32_t CSessionConnector::ReplyStream::Feed(const uint8_t* pbData, uint32_t dwLen, bool* pReply, uint8_t* reply,
                                              bool* pBad)
{
    uint32_t taken = 0;
    while (taken < dwLen)
    {
        // The head is gathered byte by byte because a read may end inside it, even within the size
        // field.
        if (m_dwHave < SESSION_HEAD_SIZE)
        {
            m_packet[m_dwHave++] = pbData[taken++];
            if (m_dwHave < SESSION_HEAD_SIZE)
                continue;
            m_dwSize = sessionwire::GetU16(m_packet);
            // The size counts the head too. A smaller value would make the subtraction of m_dwHave
            // below wrap around to a huge length.
            if (m_dwSize < SESSION_HEAD_SIZE)
            {
                *pBad = true;
                return taken;
            }
        }
        else
        {
            // Only the first bytes of a packet are kept: a reply is 10 bytes, and a longer
            // packet is skipped whole without being stored.
            const uint32_t take = std::min(dwLen - taken, m_dwSize - m_dwHave);
            // Copies no further than the buffer while counting every byte. For a 300-byte packet
            // with 20 bytes already counted, a read of 400 takes 280, stores none of them, and
            // goes on with the next packet.
            if (m_dwHave < sizeof(m_packet))
                std::copy_n(pbData + taken, std::min<uint32_t>(take, sizeof(m_packet) - m_dwHave), m_packet + m_dwHave);
            m_dwHave += take;
            taken += take;
        }
        // Also true right after the head when a packet consists of the head alone.
        if (m_dwHave == m_dwSize)
        {
            // Only the length marks a reply here; its type and session are checked in
            // ProcessReply.
            const bool isReply = m_dwSize == SESSION_REP_SIZE;
            if (isReply)
                std::copy_n(m_packet, SESSION_REP_SIZE, reply);
            // Reset before returning, so that the next call starts on a new packet.
            m_dwHave = 0;
            m_dwSize = 0;
            if (isReply)
            {
                *pReply = true;
                return taken;
            }
        }
    }
    return taken;
}
