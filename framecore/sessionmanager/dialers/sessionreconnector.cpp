/*
 * Tries, on a worker thread, to resume a lost session at one given server until the peer decides,
 * the time runs out or the owner stops it. Start copies the session's identity into members and
 * launches ThreadProc, which repeats ReconnectServerItem with pauses between. During an attempt's
 * wait ProcessReply turns what arrives into a ReconnectResult, and an accepted one goes to the
 * notify object through ReportReconnected. The members have no lock: Start writes them after Stop,
 * and the thread reads them from then on. Init has to come first, since Start refuses to run
 * without a configuration.
 */
#include "sessionmanager/dialers/sessionreconnector.h"

#include "sessionmanager/sessionglobalconfig.h"
#include "sessionmanager/sessionlog.h"
#include "sessionmanager/packets/sessionpacket.h"
#include "sessionmanager/session/wsessionutil.h"

#include <algorithm>
#include <cerrno>

using sessionlayer::DottedIP;
using sessionlayer::kLogTrace;

// The thread runs this class's overrides and reads its members, so it has to end here, before they
// are destroyed; a base destructor would be too late.
CSessionReconnector::~CSessionReconnector() { Stop(); }

uint32_t CSessionReconnector::AttemptWindowFor(uint32_t dwTimeoutMs)
{
    // Whole 10 s units share the time-out evenly: 45000 gives n = 4 and windows of 11250 ms, 25000
    // gives 2 of 12500. Below 10000, n is raised to 1, which also avoids dividing by zero.
    const uint32_t n = std::max<uint32_t>(dwTimeoutMs / kWindowUnitMs, 1);
    return dwTimeoutMs / n;
}

bool CSessionReconnector::Init(CGlobalConfig* pConfig, IReconnectorNotify* pNotify)
{
    if (!InitDialer(pConfig))
        return false;
    m_pNotify = pNotify;
    return true;
}

bool CSessionReconnector::Start(const ServerAddrItem* pItem, int nSessionType, uint16_t wDstApplicationID,
                                uint16_t wLocalSessionID, uint16_t wPeerSessionID, uint8_t bVersion,
                                uint8_t bSecurityType, uint16_t wLastRecvSeq, uint32_t dwTimeoutMs,
                                uint32_t dwUdpListenSock)
{
    if (!pItem || !m_pConfig)
        return false;
    // A run still going reads the members set below, so it must have ended before they change.
    Stop();
    m_serverItem = *pItem;
    m_nSessionType = nSessionType;
    m_wDstApplicationID = wDstApplicationID;
    m_wLocalSessionID = wLocalSessionID;
    m_wPeerSessionID = wPeerSessionID;
    m_bVersion = bVersion;
    m_bSecurityType = bSecurityType;
    m_wLastRecvSeq = wLastRecvSeq;
    m_dwTimeout = dwTimeoutMs;
    m_dwUdpListenSock = dwUdpListenSock;
    SESSION_LOG(kLogTrace,
                "Start Session Reconnector,sessionid = %d,dst sessionid = %d,dst appid = %d,sessiontype = %d,\t\t "
                "recv last seqnum = %d,TimeoutValue = %d.\n",
                wLocalSessionID, wPeerSessionID, wDstApplicationID, nSessionType, wLastRecvSeq, dwTimeoutMs);
    if (StartThread())
        return true;
    SESSION_LOG(kLogTrace, "CSessionReconnector thread start failed. session:%d err:%d\n", wLocalSessionID, errno);
    return false;
}

void CSessionReconnector::Stop()
{
    if (!GetThreadHandle())
        return;
    SESSION_LOG(kLogTrace, "Start stoping session reconnector,sessionid = %d.\n", m_wLocalSessionID);
    CSessionDialerThread::Stop();
    SESSION_LOG(kLogTrace, "Session reconnector stoped,sessionid = %d.\n", m_wLocalSessionID);
}

uint32_t CSessionReconnector::ThreadProc()
{
    const uint32_t start = Now();
    // Checked between attempts, not inside one. With 45000 and a silent peer, attempts start near
    // 0, 16250 and 32500 ms; the pause after the third ends at 48750, and only then is the run
    // over.
    const auto timedOut = [&] { return Now() - start >= m_dwTimeout; };
    const auto decided = [](int result) { return result == RESULT_ACCEPTED || result == RESULT_REFUSED; };
    int last = RESULT_FAILED;
    // The outer loop matters when attempts fail faster than their window, for instance when no
    // socket can be made: all n may then be used up with time left, and another round begins.
    while (!IsQuitting())
    {
        const uint32_t n = std::max<uint32_t>(m_dwTimeout / kWindowUnitMs, 1);
        m_dwAttemptWindow = m_dwTimeout / n;
        for (uint32_t i = 0; i < n && !IsQuitting(); ++i)
        {
            last = ReconnectServerItem(m_serverItem);
            if (decided(last) || timedOut())
                break;
            if (Pause(kPauseMs) == 0)
            {
                // Told to stop while pausing: the session is going, nothing is reported.
                EndRun();
                return 0;
            }
            if (timedOut())
                break;
        }
        if (decided(last) || timedOut())
            break;
    }
    // An accepted result was already reported inside ReconnectServerItem, so each run gives the
    // owner at most one outcome. The call is made on this thread.
    if (last != RESULT_ACCEPTED && !IsQuitting())
    {
        SESSION_LOG(kLogTrace, "Reconnect server failed,sessionid = %d,dst sessionid = %d,result = %d.\n",
                    m_wLocalSessionID, m_wPeerSessionID, last);
        if (m_pNotify)
            m_pNotify->OnReconnectFailed();
    }
    EndRun();
    return 0;
}

// Runs one attempt and settles ownership: the request is released on each path, while socket,
// security object and leftover bytes either pass on through ReportReconnected or are given up
// here.
int CSessionReconnector::ReconnectServerItem(const ServerAddrItem& item)
{
    SESSION_LOG(kLogTrace,
                "Start to reconnect server item,sessionid = %d,peer sessionid = %d,server ip = %s,server port = %d.\n",
                m_wLocalSessionID, m_wPeerSessionID, DottedIP(item.dwIP).text, item.wPort);
    IWBuffer* request = m_pConfig->GetMsgWriter().MakeSessionRereq(
        m_wPeerSessionID, m_bVersion, m_wDstApplicationID, m_wLocalSessionID, static_cast<uint8_t>(m_nSessionType),
        m_bSecurityType, m_wLastRecvSeq);
    if (!request)
        return RESULT_NO_REQUEST;
    ReconnectResult result;
    bool shared = false;
    const uint32_t sock = CreateSocket(item, m_dwUdpListenSock, m_wLocalSessionID, &shared);
    if (!sock)
    {
        SESSION_LOG(kLogTrace, "Create reconnect sock failed,addrtype = %d,server ip = %s,server port = %d.\n",
                    item.wAddrType, DottedIP(item.dwIP).text, item.wPort);
        request->Release();
        return RESULT_FAILED;
    }
    // A fifth of the window, held within 1 to 1000 ms: a window of 11250 gives 2250, cut to 1000,
    // and one of 3000 gives 600. The lower bound keeps a tiny window from producing a step of 0.
    const uint32_t step = std::clamp<uint32_t>(m_dwAttemptWindow / 5, 1, kMaxWaitStepMs);
    const bool quit = WaitForReply(item, sock, m_dwUdpListenSock, request, m_dwAttemptWindow, step, result);
    request->Release();
    // An interrupted wait proves nothing about the server, so its rating is left alone. A refusal
    // still counts as connected, because the server did answer.
    if (!quit)
        m_pConfig->GetServerSelector().UpdateAbleConnected(item, result.bConnected != 0);

    if (result.bAccepted && !quit)
    {
        ReportReconnected(item, result, sock);
        return RESULT_ACCEPTED;
    }
    if (result.pRest)
        FreeEvent(result.pRest);
    int outcome = result.bRejected ? RESULT_REFUSED : RESULT_FAILED;
    SESSION_LOG(kLogTrace,
                "Failed to reconnect server item,sessionid = %d,peer sessionid = %d,server ip = %s,server port = %d.\n",
                m_wLocalSessionID, m_wPeerSessionID, DottedIP(item.dwIP).text, item.wPort);
    CloseSocket(item, sock, shared);
    // ProcessReply sets the security object together with bAccepted, so reaching this point with
    // one means the run was stopped after acceptance. RESULT_REFUSED ends the loop in ThreadProc,
    // whose quit check keeps it unreported.
    if (result.pSecurity)
    {
        FreeSessionSecurity(result.pSecurity);
        outcome = RESULT_REFUSED;
    }
    return outcome;
}

void CSessionReconnector::ReportReconnected(const ServerAddrItem& item, ReconnectResult& result, uint32_t dwSock)
{
    SESSION_LOG(kLogTrace,
                "Reconnect succeed,sessionid = %d,last recv seqnum = %d,peer sessionid = %d,last recv seqnum = %d,\t\t\t "
                "sock = %d,addrtype = %d,RemoteIP = %s,RemotePort = %d.\n",
                m_wLocalSessionID, m_wLastRecvSeq, m_wPeerSessionID, result.wPeerLastRecvSeq, dwSock, item.wAddrType,
                DottedIP(item.dwIP).text, item.wPort);
    WNET_EVENT* rest = result.pRest;
    // The peer resends right behind its reply: those bytes are the session's, not ours.
    auto* sink = rest ? dynamic_cast<IReconnectorStreamSink*>(m_pNotify) : nullptr;
    // The bytes are freed below unless the sink clears this flag to keep the event for itself.
    bool release = true;
    if (sink)
    {
        sink->OnReconnectedWithStream(&item, result.pSecurity, m_bSecurityType, result.wPeerLastRecvSeq, dwSock,
                                      result.dwLocalIP, result.wLocalPort, rest, &release);
    }
    else if (m_pNotify)
    {
        m_pNotify->OnReconnected(&item, result.pSecurity, m_bSecurityType, result.wPeerLastRecvSeq, dwSock,
                                 result.dwLocalIP, result.wLocalPort);
        if (rest)
            SESSION_LOG(kLogTrace, "Session data behind the reply dropped,local sessionid = %d,bytes = %u.\n",
                        m_wLocalSessionID, rest->nDataLen);
    }
    if (rest && release)
        FreeEvent(rest);
}

// Fills the result only as far as the reply can be believed. A return that sets neither bAccepted
// nor bRejected leaves the attempt undecided.
void CSessionReconnector::ProcessReply(const uint8_t* pbReply, const WNET_EVENT* pEvent, DialResult& dialResult)
{
    auto& result = static_cast<ReconnectResult&>(dialResult);
    SessionRepInfo info{};
    if (!ReadSessionRep(pbReply, SESSION_REP_SIZE, &info))
        return;
    result.bConnected = 1;
    // Both ids must mirror the request, our id as destination and the peer's as source; a reply
    // meant for another session shows only that the server is reachable.
    if (info.head.bPacketType != SESSION_PACKET_REP || info.head.wDstSessionID != m_wLocalSessionID ||
        info.wSrcSessionID != m_wPeerSessionID)
        return;
    if (info.bResult != SESSION_REP_ACCEPTED)
    {
        // Makes the attempt end as RESULT_REFUSED, after which ThreadProc tries no more.
        result.bRejected = 1;
        result.bFailed = 1;
        return;
    }
    // A resumed session keeps the cipher it was created with: a reply naming another one is no
    // answer at all, and the attempt waits on.
    ISessionSecurity* security = GetSessionSecurity(info.bSecurityType);
    if (!security || info.bSecurityType != m_bSecurityType)
    {
        SESSION_LOG(kLogTrace, "Reconnect reply with another security type ignored,sessionid = %d,securitytype = %d,reply securitytype = %d.\n",
                    m_wLocalSessionID, m_bSecurityType, info.bSecurityType);
        return;
    }
    // A repeated UDP request can draw a second accepting reply; the object from the first is freed
    // so that the result owns just one.
    if (result.pSecurity)
        FreeSessionSecurity(result.pSecurity);
    result.pSecurity = security;
    result.bAccepted = 1;
    result.wPeerLastRecvSeq = info.wLastRecvSeq;
    result.dwLocalIP = pEvent->dwLocalIP;
    result.wLocalPort = pEvent->wLocalPort;
}
