/*
 * Dials the servers of an address link one after another, on a thread of its own, until one
 * accepts the session. ThreadProc parses the link, has the server selector rank it and passes each
 * candidate to ConnectServerItem, which sends a session request and waits for the answer.
 * ProcessReply turns that answer into a ConnectResult, and ConnectServerItem then hands the socket
 * and security object to the listener or gives them back. Init must succeed before Start, because
 * the thread works through m_pConfig. The listener is called on the connector's thread.
 */
#include "sessionmanager/dialers/sessionconnector.h"

#include "sessionmanager/sessionglobalconfig.h"
#include "sessionmanager/sessionlog.h"
#include "sessionmanager/packets/sessionpacket.h"

#include "wbase/WSysUtil.h"

#include <algorithm>
#include <cerrno>

using sessionlayer::kLogTrace;

namespace {

bool IsOfferedSecurityType(uint8_t bSecurityType)
{
    // The array is not initialised, so the search must stop at the returned count.
    uint8_t offered[SESSION_REQ_MAX_TYPES];
    const uint32_t count = GetSupportedSecurityTypes(offered, GetSupportedSecurityCount());
    return std::find(offered, offered + count, bSecurityType) != offered + count;
}

} // namespace

// The mask decides which items of the link survive parsing; HTTP is in none of them. An unknown
// session type gives 0, which keeps no address, so the run ends with OnConnectFailed.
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

// Stopping here, and not in a base destructor, ends the run while the members ThreadProc uses
// still exist.
CSessionConnector::~CSessionConnector() { Stop(); }

bool CSessionConnector::Init(CGlobalConfig* pConfig, IConnectorNotify* pNotify)
{
    if (!InitDialer(pConfig))
        return false;
    // A null listener is accepted; the calls on it are guarded and the outcome is then not
    // reported.
    m_pNotify = pNotify;
    return true;
}

bool CSessionConnector::Start(const char* szAddrLink, std::vector<ServerAddrItem>* pAddrList, int nSessionType,
                              uint16_t wDstApplicationID, uint16_t wLocalSessionID, uint32_t dwUdpListenSock)
{
    // Tested before Stop, so a refused call leaves a run in progress alone.
    if (!szAddrLink || !pAddrList)
        return false;
    // The previous run reads the members assigned below, so it has to end first. The link text is
    // copied, but pAddrList is kept as a pointer: the vector must outlive the run and is rewritten
    // by it.
    Stop();
    m_strAddrLink = szAddrLink;
    m_pAddrList = pAddrList;
    m_nSessionType = nSessionType;
    m_wDstApplicationID = wDstApplicationID;
    m_wLocalSessionID = wLocalSessionID;
    m_dwUdpListenSock = dwUdpListenSock;
    if (StartThread())
        return true;
    SESSION_LOG(kLogTrace, "CSessionConnector thread start failed. addr:%s, appid:%d session:%d err:%d\n", szAddrLink,
                wDstApplicationID, wLocalSessionID, errno);
    return false;
}

uint32_t CSessionConnector::ThreadProc()
{
    CServerSelector& selector = m_pConfig->GetServerSelector();
    ServerAddrList working;
    bool accepted = false;
    if (!selector.ParseAddrLink(m_strAddrLink.c_str(), working, MaskForSessionType(m_nSessionType)))
    {
        if (m_pNotify)
            m_pNotify->OnConnectFailed();
    }
    else
    {
        // Without waiting for all addresses the list may hold just the quick ones. The others
        // remain in working and get their turn in a later pass.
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
                auto it = std::find_if(working.begin(), working.end(),
                                       [&](const ServerAddrInner& entry) { return entry.SameAddr(tried); });
                // Removing what was tried makes working shorter with each pass, so the loop ends.
                // With A, B and C where only A answered in time, the first pass tries A and the
                // second ranks B and C.
                if (it != working.end())
                    working.erase(it);
            }
            // SortServerAddr leaves the list unchanged when it cannot rank, and it is not called
            // for an empty working list. Without this the same failed addresses would be dialled
            // again and again.
            m_pAddrList->clear();
            if (!working.empty())
                selector.SortServerAddr(working, *m_pAddrList, false);
        }
        // A run that was told to quit ends without a report here, so the listener does not take a
        // stop for a failure.
        if (!accepted && !IsQuitting() && m_pNotify)
            m_pNotify->OnConnectFailed();
    }
    EndRun();
    return 0;
}

// The request is released on each path. The socket and the security object leave with the listener
// on success and are given back otherwise.
bool CSessionConnector::ConnectServerItem(ServerAddrItem& item)
{
    IWNetwork* network = m_pConfig->GetNetwork();
    IWBuffer* request = m_pConfig->GetMsgWriter().MakeSessionReq(m_wDstApplicationID, m_wLocalSessionID,
                                                                 static_cast<uint8_t>(m_nSessionType));
    if (!request || !network)
    {
        if (request)
            request->Release();
        return false;
    }
    ConnectResult result;
    bool shared = false;
    const uint32_t sock = CreateSocket(item, m_dwUdpListenSock, m_wLocalSessionID, &shared);
    if (!sock)
    {
        SESSION_LOG(
            kLogTrace,
            "Create sock failed,addrtype = %d,server ip = %s,server port = %d,error = %d.\n",
            item.wAddrType, WBASELIB::IPToString(item.dwIP).c_str(), item.wPort, errno);
        request->Release();
        return false;
    }
    const bool quit = WaitForReply(item, sock, m_dwUdpListenSock, request, kReplyTimeoutMs, kWaitStepMs, result);
    request->Release();
    // An interrupted wait says nothing about the server, so its mark stays. The mark follows
    // bConnected, not bAccepted: a server that answered with a refusal was still reachable.
    if (!quit)
        m_pConfig->GetServerSelector().UpdateAbleConnected(item, result.bConnected != 0);

    WNET_EVENT* rest = result.pRest;
    // An acceptance that coincides with quitting is treated as a failure, so the clean-up below
    // runs and the listener is not called.
    if (result.bAccepted && !quit)
    {
        SESSION_LOG(kLogTrace,
                    "connect server item success,local sessionid = %d,sessiontype = %d,addrtype = %d,sock = %d,"
                    "server port = %d\n",
                    m_wLocalSessionID, m_nSessionType, item.wAddrType, sock, item.wPort);
        // Bytes that followed the reply can go only to a listener that also implements the stream
        // interface; the cast gives null for others and for a null listener.
        auto* sink = rest ? dynamic_cast<IConnectorStreamSink*>(m_pNotify) : nullptr;
        // The event is freed here unless the sink clears this flag, by which it takes over the
        // event.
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

    if (rest)
        FreeEvent(rest);
    SESSION_LOG(kLogTrace,
                "Failed to connect server item,local sessionid = %d,sessiontype = %d,addrtype = "
                "%d,sock = %d,"
                "server ip = %s,server port = %d\n",
                m_wLocalSessionID, m_nSessionType, item.wAddrType, sock,
                WBASELIB::IPToString(item.dwIP).c_str(), item.wPort);
    CloseSocket(item, sock, shared);
    // ProcessReply sets pSecurity only along with an acceptance, so there is something to free
    // here just when quitting overtook one.
    if (result.pSecurity)
        FreeSessionSecurity(result.pSecurity);
    return false;
}

// Only logs. An open TCP connection is not yet a session; that is decided by the reply in
// ProcessReply.
void CSessionConnector::OnTcpConnected(const ServerAddrItem& item, uint32_t dwSock)
{
    SESSION_LOG(
        kLogTrace,
        "connect server item success,local sessionid = %d,sessiontype = %d,addrtype = %d,sock = %d,"
        "server ip = %s,server port = %d\n",
        m_wLocalSessionID, m_nSessionType, item.wAddrType, dwSock,
        WBASELIB::IPToString(item.dwIP).c_str(), item.wPort);
}

void CSessionConnector::ProcessReply(const uint8_t* pbReply, const WNET_EVENT* pEvent, DialResult& dialResult)
{
    // Relies on ConnectServerItem having passed a ConnectResult to WaitForReply. pbReply must hold
    // SESSION_REP_SIZE bytes.
    auto& result = static_cast<ConnectResult&>(dialResult);
    SessionRepInfo info{};
    if (!ReadSessionRep(pbReply, SESSION_REP_SIZE, &info))
        return;
    // Set before the further checks, because a readable reply of whatever kind shows that the
    // server can be reached.
    result.bConnected = 1;
    // A packet of another type or for another session neither accepts nor fails the attempt.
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
    // Reached only when the result, the session number and the security type have all passed. From
    // here ConnectServerItem is responsible for the security object.
    result.bAccepted = 1;
    result.pSecurity = security;
    result.bSecurityType = info.bSecurityType;
    result.wPeerSessionID = info.wSrcSessionID;
    result.bVersion = info.head.bVersion;
    result.dwRemoteIP = pEvent->dwRemoteIP;
    result.dwLocalIP = pEvent->dwLocalIP;
    result.wRemotePort = pEvent->wRemotePort;
    result.wLocalPort = pEvent->wLocalPort;
}
