// The manager as the network event sink: events of sockets that carry a session go to that
// session; everything else (accepted sockets before their first packet, listening UDP sockets,
// socket-level events) is decided here, including the accepting side of new sessions.
#include "sessionmanager/session/wsessionmanager.h"

#include "sessionmanager/sessionlog.h"
#include "sessionmanager/packets/sessionpacket.h"
#include "sessionmanager/session/wsession.h"
#include "sessionmanager/session/wsessionutil.h"

#include "wbase/WClock.h"

using sessionlayer::DottedIP;
using sessionlayer::kLogTrace;

namespace {

// User values of sockets: 0 no session yet, 1..65535 a session id, above that a raw application.
constexpr uint64_t kRawAppUserBase = 0x10000;

// The pointer is read as a plain number and not followed; zero means the socket has no session
// yet.
uint64_t UserValue(const WNET_EVENT* pEvent) { return reinterpret_cast<uintptr_t>(pEvent->pUserData); }

// A null data pointer gives length 0 whatever nDataLen says, so callers can rely on a length check
// alone before they read.
const uint8_t* EventBytes(const WNET_EVENT* pEvent, uint32_t* pLen)
{
    const auto* data = static_cast<const uint8_t*>(pEvent->pData);
    *pLen = data ? pEvent->nDataLen : 0;
    return data;
}

} // namespace

size_t CWSessionManager::GetSessionCount()
{
    // The table lock is taken here, so the caller need not hold it.
    m_tableLock.ReadLock();
    const size_t count = m_sessions.size();
    m_tableLock.ReadUnlock();
    return count;
}

size_t CWSessionManager::GetUdpAcceptCount()
{
    WBASELIB::WAutoLock guard(&m_udpAcceptLock);
    return m_udpAccepts.size();
}

// Pending UDP accepts count as sessions because each holds a reserved id that its peer may still
// claim. With a maximum of 100, 90 sessions and 10 pending accepts leave no room, as 100 < 100 is
// false. The two counts are read under separate locks, one after the other; PendUdpAccept leaves
// its own m_udpAcceptLock scope before it asks.
bool CWSessionManager::HasRoomForSession()
{
    return GetSessionCount() + GetUdpAcceptCount() < m_dwMaxSessions.load();
}

// The set holds TCP sockets that no session or raw application has taken yet, so that they can be
// closed in one go. Adding a socket twice or removing an absent one changes nothing, which lets
// the close and time-out paths call this without checking first.
void CWSessionManager::TrackAcceptedSock(uint32_t dwSock, bool bTrack)
{
    WBASELIB::WAutoLock guard(&m_acceptedLock);
    if (bTrack)
        m_acceptedSocks.insert(dwSock);
    else
        m_acceptedSocks.erase(dwSock);
}

void CWSessionManager::CloseAcceptedSocks()
{
    std::set<uint32_t> socks;
    {
        WBASELIB::WAutoLock guard(&m_acceptedLock);
        // Swapping empties the member under the lock and leaves the closing to run outside it. A
        // second call finds an empty set and closes nothing.
        socks.swap(m_acceptedSocks);
    }
    for (uint32_t sock : socks)
        CloseSessionOtherSocket(sock, true);
}

void CWSessionManager::CloseSessionOtherSocket(uint32_t dwSock, bool bTcp)
{
    // Without a network object nothing is closed, but the call is still logged.
    if (IWNetwork* network = m_config.GetNetwork())
    {
        if (bTcp)
            network->CloseTcpSock(dwSock);
        else
            network->CloseUdpSock(dwSock);
    }
    SESSION_LOG(kLogTrace, "CloseSessionOtherSocket,sock = %d,tcp = %d.\n", dwSock, bTcp ? 1 : 0);
}

// The result tells whether a raw application took the event. TCP callers close the socket on
// false; UDP callers ignore it, since a datagram nobody wants is no reason to close a socket that
// other peers share.
bool CWSessionManager::OfferToRawApps(uint32_t dwSock, WNET_EVENT* pEvent, bool* pRelease, bool bTcp)
{
    return bTcp ? m_rawApps.OnTcpRecv(dwSock, pEvent, pRelease) : m_rawApps.OnUdpRecv(dwSock, pEvent, pRelease);
}

// ---------------------------------------------------------------------------------------------
// UDP

bool CWSessionManager::OnUdpRecvComplete(int socketId, WNET_EVENT* event, bool* release)
{
    bool ignored = true;
    // A caller may pass no release flag; the local one then lets the handlers below write through
    // the pointer without testing it. The flag starts as true, and a handler that is given the
    // pointer may change it.
    if (!release)
        release = &ignored;
    *release = true;
    if (!event)
        return true;
    const auto sock = static_cast<uint32_t>(socketId);
    // Event types other than these two are ignored and still reported as handled.
    if (event->nEventType == WNET_EVENT_UDP_CLOSED)
        OnUdpSockClosedEvent(sock, event);
    else if (event->nEventType == WNET_EVENT_UDP_RECV_DATA)
        DispatchUdpDatagram(sock, event, release);
    return true;
}

void CWSessionManager::OnUdpSockClosedEvent(uint32_t dwSock, WNET_EVENT* pEvent)
{
    const DottedIP local(pEvent->dwLocalIP);
    SESSION_LOG(kLogTrace, "Udp Sock Closed,sock = %d,BindIP = %s,BindPort = %d.\n", dwSock, local.text,
                pEvent->wLocalPort);
    // A non-zero user value means the socket belongs to one session. That session is told first,
    // and the socket is closed afterwards whether or not the session was still found.
    if (const uint64_t user = UserValue(pEvent))
    {
        WithSession(static_cast<uint16_t>(user), true, [&](CWSession& session) {
            session.OnUdpSockClosed(dwSock);
            return S_OK;
        });
        CloseSessionOtherSocket(dwSock, false);
        return;
    }
    SESSION_LOG(kLogTrace, "Listen sock closed.\n");
    // Starting at 1 means that a listen manager which writes nothing here leaves the sessions
    // alone. They are told of the loss only when the socket was known as a listening one and the
    // value came back as 0.
    uint8_t persistent = 1;
    if (!m_listenManager.OnUdpListenSockClosed(dwSock, &persistent) || persistent != 0)
        return;
    // The scope opens before the table lock is taken and ends after it is given back, so user
    // call-outs it holds back do not run under that lock.
    sessionlayer::CCallOutScope callOuts;
    m_tableLock.WriteLock();
    // Accepted UDP sessions work on the listening socket their request came in on, so one closed
    // socket can concern several sessions.
    for (auto& [id, session] : m_sessions)
        if (!session->IsTcp() && session->GetSessionSock() == dwSock)
            session->OnUdpSockClosed(dwSock);
    m_tableLock.WriteUnlock();
}

// Sorts a datagram by its header. What does not parse as a session packet goes to the raw
// applications, requests and pings are answered without a session, and the rest goes to the
// session named in the header. If that session does not exist, the packet type decides what
// happens.
void CWSessionManager::DispatchUdpDatagram(uint32_t dwSock, WNET_EVENT* pEvent, bool* pRelease)
{
    uint32_t len = 0;
    const uint8_t* data = EventBytes(pEvent, &len);
    SESSION_PACKET_HEAD head{};
    if (!ReadSessionHead(data, len, &head))
    {
        SESSION_LOG(kLogTrace, "OnUdpRecvComplete,error data,sessionid = %d,sock = %d,datalen = %d.\n",
                    static_cast<int>(UserValue(pEvent)), dwSock, static_cast<int>(len));
        OfferToRawApps(dwSock, pEvent, pRelease, false);
        return;
    }
    // A datagram is exactly one packet, so its stated size must equal its length: a header saying
    // 40 in a datagram of 44 bytes is treated as foreign data.
    if (head.wPacketSize != len)
    {
        OfferToRawApps(dwSock, pEvent, pRelease, false);
        return;
    }
    switch (head.bPacketType)
    {
    case SESSION_PACKET_REQ:
        // The result is not needed here: a refusal has already been written to the peer, and the
        // listening socket must stay open for others.
        ProcessSessionRequest(dwSock, pEvent);
        return;
    case SESSION_PACKET_PING:
    {
        SessionPingInfo ping{};
        if (!ReadSessionPing(data, len, &ping))
        {
            OfferToRawApps(dwSock, pEvent, pRelease, false);
            return;
        }
        // The reply repeats the IP and time carried in the ping and goes to the address the
        // datagram came from, so no state is kept between the two.
        m_config.GetMsgWriter().WriteSessionPingRep(dwSock, ping.dwPingIP, ping.dwPingTime, pEvent->dwRemoteIP,
                                                    pEvent->wRemotePort);
        return;
    }
    case SESSION_PACKET_PING_REP:
        return;
    default:
        break;
    }
    // The rate check comes before the session lookup, so a request over the limit costs neither a
    // lookup nor a refusal; over UDP it is dropped without a reply.
    if (head.bPacketType == SESSION_PACKET_REREQ && !AllowReconnectFrom(pEvent->dwRemoteIP))
        return;
    // The session is found by the id in the packet and not by the socket's user value, because
    // sessions accepted on one listening socket share it.
    const HRESULT found = WithSession(head.wDstSessionID, false, [&](CWSession& session) {
        session.OnUdpRecvComplete(dwSock, pEvent, pRelease);
        return S_OK;
    });
    if (SUCCEEDED(found))
        return;
    // With no such session, data or a heartbeat may be the first packet after an accepted request
    // and can turn the pending accept into a session. A reconnect request of full length is
    // refused, so the peer gets an answer.
    if (head.bPacketType == SESSION_PACKET_DATA || head.bPacketType == SESSION_PACKET_HEARTBEAT)
        AcceptUdpSession(dwSock, pEvent, pRelease);
    else if (head.bPacketType == SESSION_PACKET_REREQ && len >= SESSION_REREQ_SIZE)
        RefuseReconnect(data, len, dwSock, false, pEvent->dwRemoteIP, pEvent->wRemotePort);
    else
        OfferToRawApps(dwSock, pEvent, pRelease, false);
}

// Second half of the UDP handshake: takes the entry that PendUdpAccept stored, builds the session
// under the reserved id and then hands it the datagram that triggered this.
void CWSessionManager::AcceptUdpSession(uint32_t dwSock, WNET_EVENT* pEvent, bool* pRelease)
{
    uint32_t len = 0;
    const uint8_t* data = EventBytes(pEvent, &len);
    SESSION_PACKET_HEAD head{};
    if (!ReadSessionHead(data, len, &head) || head.wPacketSize != len ||
        (head.bPacketType != SESSION_PACKET_DATA && head.bPacketType != SESSION_PACKET_HEARTBEAT))
        return;
    UdpAcceptItem item{};
    {
        WBASELIB::WAutoLock guard(&m_udpAcceptLock);
        auto it = m_udpAccepts.find(head.wDstSessionID);
        // An entry lives on the socket its request came in on; other sockets cannot claim it.
        if (it == m_udpAccepts.end() || it->second.dwSock != dwSock)
            return;
        // Copying and erasing under one lock lets a single datagram claim the entry; a second one
        // for the same id finds nothing and returns. From here the reserved id is the business of
        // CreateAcceptedSession.
        item = it->second;
        m_udpAccepts.erase(it);
    }
    // The session starts with the address the request came from. Anyone may send a datagram
    // naming the reserved id; the session itself decides, by its checks, whether this one
    // moves it elsewhere.
    const uint16_t id = CreateAcceptedSession(item, false, item.wLocalSessionID);
    if (id == 0)
        return;
    // The same datagram is delivered again, now to the new session, because its first lookup
    // failed and its contents would otherwise be lost.
    WithSession(id, false, [&](CWSession& session) {
        session.OnUdpRecvComplete(dwSock, pEvent, pRelease);
        return S_OK;
    });
}

void CWSessionManager::CheckUdpAcceptItems()
{
    WBASELIB::WAutoLock guard(&m_udpAcceptLock);
    // The clock is read after the lock is taken. An entry's time is set before its writer takes
    // this lock, so it cannot be later than now; with an earlier reading, a just refreshed entry
    // could make the unsigned difference wrap and expire at once.
    const uint32_t now = WBASELIB::GetMilliseconds();
    for (auto it = m_udpAccepts.begin(); it != m_udpAccepts.end();)
    {
        const UdpAcceptItem& item = it->second;
        // Unsigned subtraction stays right when the millisecond counter wraps: from 0xFFFFFF00 to
        // 0x100 gives 0x200, or 512 ms.
        if (now - item.dwTime < kUdpAcceptTimeoutMs)
        {
            ++it;
            continue;
        }
        const DottedIP remote(item.dwRemoteIP);
        SESSION_LOG(kLogTrace,
                    "Udp accept item timeout,local sessionid = %d,peer sessionid = %d,sessiontype = %d,sock = "
                    "%d,RemoteIP = %s,RemotePort = %d.\n",
                    item.wLocalSessionID, item.wPeerSessionID, item.bSessionType, item.dwSock, remote.text,
                    item.wRemotePort);
        // The id is given back before the erase, because item refers into the entry and is gone
        // after it.
        FreeSessionId(item.wLocalSessionID);
        it = m_udpAccepts.erase(it);
    }
}

// ---------------------------------------------------------------------------------------------
// TCP

bool CWSessionManager::OnTcpRecvComplete(int socketId, WNET_EVENT* event, bool* release)
{
    bool ignored = true;
    if (!release)
        release = &ignored;
    *release = true;
    if (!event)
        return true;
    const auto sock = static_cast<uint32_t>(socketId);
    const uint64_t user = UserValue(event);
    // This test must come before the value is cut to 16 bits: 0x10005 would otherwise become 5 and
    // reach the session with that id. Events of such sockets, closing included, go to the raw
    // applications, and the socket is closed if none takes them.
    if (user >= kRawAppUserBase)
    {
        if (!OfferToRawApps(sock, event, release, true))
            CloseSessionOtherSocket(sock, true);
        return true;
    }
    const auto id = static_cast<uint16_t>(user);
    switch (event->nEventType)
    {
    case WNET_EVENT_TCP_SEND_COMPLETE:
    {
        // A finished send on a socket without a living session means nobody will use the socket
        // again, so it is closed.
        const bool told = id != 0 && SUCCEEDED(WithSession(id, false, [](CWSession& session) {
                                         session.OnTcpSendComplete();
                                         return S_OK;
                                     }));
        if (!told)
            CloseSessionOtherSocket(sock, true);
        break;
    }
    case WNET_EVENT_TCP_RECV_DATA:
        if (id == 0)
        {
            // The socket leaves the accepted set before its data is decided on; GatherTcpFirstData
            // puts it back if the request is still incomplete.
            TrackAcceptedSock(sock, false);
            DispatchTcpFirstData(sock, event, release);
            break;
        }
        // Events reach this handler only from the network's queue, in their pooled form.
        if (FAILED(WithSession(id, false, [&](CWSession& session) {
                session.OnTcpRecvComplete(sock, event, release, true);
                return S_OK;
            })))
        {
            SESSION_LOG(kLogTrace, "OnTcpRecvComplete,not found session,sessionid = %d,sock = %d,datalen = %d.\n", id,
                        sock, static_cast<int>(event->nDataLen));
            // The session this socket belonged to is gone, so nothing could read further data from
            // it.
            CloseSessionOtherSocket(sock, true);
        }
        break;
    case WNET_EVENT_TCP_CLOSED:
        if (id != 0)
            WithSession(id, true, [&](CWSession& session) {
                session.OnTcpSockClosed(sock);
                return S_OK;
            });
        else
        {
            TrackAcceptedSock(sock, false);
            // Bytes kept from an incomplete request are dropped with the socket, so they cannot be
            // joined to the data of a later connection with the same number.
            m_tcpFirstData.Forget(sock);
        }
        // Closing comes last, after the session has been told or the socket's leftovers have been
        // cleared.
        CloseSessionOtherSocket(sock, true);
        break;
    case WNET_EVENT_TCP_ACCEPTED:
    {
        const DottedIP local(event->dwLocalIP);
        const DottedIP remote(event->dwRemoteIP);
        SESSION_LOG(kLogTrace, "Tcp Accept,sock = %d,LocalIP = %s,LocalPort = %d,RemoteIP = %s,RemotePort = %d.\n",
                    event->nSockID, local.text, event->wLocalPort, remote.text, event->wRemotePort);
        // The accepted connection reports to the TCP worker until a session takes it over.
        WBASE_NOTIFY notify{};
        m_workers.GetFirstTimerNotify(&notify);
        // The new connection is event->nSockID, while sock is the socket that reported it. It is
        // tracked before SetSockNotify, because its first data may arrive as soon as the notify is
        // set: a late insert would put a socket that is already taken back into the set, and
        // CloseAcceptedSocks would then close it.
        TrackAcceptedSock(event->nSockID, true);
        if (IWNetwork* network = m_config.GetNetwork())
            network->SetSockNotify(event->nSockID, &notify);
        break;
    }
    case WNET_EVENT_LISTEN_CLOSED:
    {
        const DottedIP local(event->dwLocalIP);
        SESSION_LOG(kLogTrace, "Tcp Listern Failed,sock = %d,Bind IP = %s,Bind Port = %d.\n", sock, local.text,
                    event->wLocalPort);
        m_listenManager.OnTcpListenSockClosed(sock);
        break;
    }
    default:
        break;
    }
    return true;
}

// Returns false while more bytes are needed. On true the caller works with the original event if
// pWhole is empty, and otherwise with pView, which describes the joined bytes.
bool CWSessionManager::GatherTcpFirstData(uint32_t dwSock, const WNET_EVENT* pEvent, std::vector<uint8_t>* pWhole,
                                          WNET_EVENT* pView)
{
    uint32_t len = 0;
    const uint8_t* data = EventBytes(pEvent, &len);
    switch (m_tcpFirstData.Gather(dwSock, data, len, WBASELIB::GetMilliseconds(), pWhole))
    {
    case CTcpFirstData::Step::kAsIs:
        return true;
    case CTcpFirstData::Step::kWait:
        // Still no session's: Stop closes it meanwhile, the manager thread once it stays
        // silent for the accept time-out.
        TrackAcceptedSock(dwSock, true);
        SESSION_LOG(kLogTrace, "Session request incomplete,waiting for the rest,sock = %d,datalen = %d.\n", dwSock,
                    static_cast<int>(len));
        return false;
    case CTcpFirstData::Step::kWhole:
        break;
    }
    *pView = *pEvent;
    // The view keeps the event's type and addresses and swaps only the data. It points into
    // pWhole, so the vector must outlive the view and must not change while the view is in use.
    pView->pData = pWhole->data();
    pView->nDataLen = static_cast<uint32_t>(pWhole->size());
    return true;
}

void CWSessionManager::CloseSilentTcpFirstData()
{
    for (uint32_t sock : m_tcpFirstData.TakeExpired(WBASELIB::GetMilliseconds(), kTcpFirstDataTimeoutMs))
    {
        SESSION_LOG(kLogTrace, "Session request incomplete past the time-out,sock = %d.\n", sock);
        // Untracking comes first, so that CloseAcceptedSocks does not pick up a socket this loop
        // is closing.
        TrackAcceptedSock(sock, false);
        CloseSessionOtherSocket(sock, true);
    }
}

void CWSessionManager::DispatchTcpFirstData(uint32_t dwSock, WNET_EVENT* pEvent, bool* pRelease)
{
    // A request split across reads is decided on once it is whole, as one read of its bytes.
    // Those bytes are this layer's copy: no raw application (which keeps the network's event)
    // is offered them.
    std::vector<uint8_t> whole;
    WNET_EVENT view{};
    // False leaves the socket open and tracked, waiting for the next read.
    if (!GatherTcpFirstData(dwSock, pEvent, &whole, &view))
        return;
    // A non-empty vector is the sign that the view was filled. From then on pEvent points to a
    // local object, which must not be kept after this method returns.
    const bool gathered = !whole.empty();
    if (gathered)
        pEvent = &view;
    uint32_t len = 0;
    const uint8_t* data = EventBytes(pEvent, &len);
    SESSION_PACKET_HEAD head{};
    const bool hasHead = ReadSessionHead(data, len, &head);
    // A bare header is not enough for a request; such data falls through to the raw applications.
    if (hasHead && len > SESSION_HEAD_SIZE && head.bPacketType == SESSION_PACKET_REQ)
    {
        // ProcessSessionRequest writes the refusal itself where the request could be parsed; what
        // is left to do here is to close the connection.
        if (!ProcessSessionRequest(dwSock, pEvent))
            CloseSessionOtherSocket(dwSock, true);
        return;
    }
    SessionRereqInfo rereq{};
    if (hasHead && head.bPacketType == SESSION_PACKET_REREQ && ReadSessionRereq(data, len, &rereq))
    {
        if (!AllowReconnectFrom(pEvent->dwRemoteIP))
        {
            // Over the limit, a TCP peer gets no refusal packet; it sees the connection close.
            CloseSessionOtherSocket(dwSock, true);
            return;
        }
        // The session named decides itself whether to resume on this socket.
        if (SUCCEEDED(WithSession(rereq.head.wDstSessionID, false, [&](CWSession& session) {
                // Success means the session was found, not that it resumed, as the lambda returns
                // S_OK either way. The last argument that OnTcpRecvComplete passes as true is left
                // out, because pEvent may be the local view and not a pooled event.
                session.OnTcpRecvComplete(dwSock, pEvent, pRelease);
                return S_OK;
            })))
            return;
        // The refusal is written before the socket is closed, since it travels on that same
        // socket. Address and port are passed as 0 because the reply goes over the connection.
        RefuseReconnect(data, len, dwSock, true, 0, 0);
        CloseSessionOtherSocket(dwSock, true);
        SESSION_LOG(kLogTrace,
                    "OnTcpRecvComplete,invalid session rereq,src sessionid = %d,dst sessionid = %d,sock = %d,datalen "
                    "= %d.\n",
                    rereq.wSrcSessionID, rereq.head.wDstSessionID, dwSock, static_cast<int>(len));
        return;
    }
    if (gathered || !OfferToRawApps(dwSock, pEvent, pRelease, true))
        CloseSessionOtherSocket(dwSock, true);
}

// Answers a reconnect request whose session does not exist. Data that does not parse as such a
// request gets no reply, because the ids to answer with are unknown.
void CWSessionManager::RefuseReconnect(const uint8_t* pbData, uint32_t dwLen, uint32_t dwSock, bool bTcp,
                                       uint32_t dwIP, uint16_t wPort)
{
    SessionRereqInfo rereq{};
    if (!ReadSessionRereq(pbData, dwLen, &rereq))
        return;
    // A request from session 7 for session 12 is answered to 7 and names 12, so the peer can tell
    // which attempt was refused.
    m_config.GetMsgWriter().WriteSessionRep(rereq.wSrcSessionID, rereq.head.wDstSessionID, SESSION_REP_REFUSED, 0, 0,
                                            dwSock, bTcp, dwIP, wPort);
}

// ---------------------------------------------------------------------------------------------
// Session requests

bool CWSessionManager::ProcessSessionRequest(uint32_t dwSock, WNET_EVENT* pEvent)
{
    uint32_t len = 0;
    const uint8_t* data = EventBytes(pEvent, &len);
    // Must stay ahead of the size read below, which takes bytes from the start of data; a null
    // buffer has length 0 and ends here too.
    if (len < SESSION_REQ_FIXED_SIZE)
    {
        SESSION_LOG(kLogTrace, "Session req too small,sock = %d,datalen = %d.\n", dwSock, static_cast<int>(len));
        return false;
    }
    const bool bTcp = pEvent->nEventType == WNET_EVENT_TCP_RECV_DATA;
    // The new session's ACCEPTED reaches its user only after the reply has been written: a
    // user that sends at once would otherwise put data ahead of the reply the peer awaits.
    sessionlayer::CCallOutScope callOuts;
    // A TCP read may carry the peer's next packets behind the request; a datagram is one packet.
    const uint16_t size = sessionwire::GetU16(data);
    SessionReqInfo req{};
    // With a stated size of 40, a TCP read of 100 bytes passes and leaves 60 for later, while a
    // datagram of 100 bytes fails. A stated size of 120 fails for both. The parser is given the
    // stated size, so it does not see the bytes behind the request.
    if ((bTcp ? size > len : size != len) || !ReadSessionReq(data, size, &req))
    {
        SESSION_LOG(kLogTrace, "Invalid session req size,sock = %d,datalen = %d.\n", dwSock, static_cast<int>(len));
        return false;
    }

    // Both transports fill the same record. For TCP it only carries the parameters to
    // CreateAcceptedSession; for UDP it is stored until the peer's first data.
    UdpAcceptItem item{};
    item.dwSock = dwSock;
    item.dwRemoteIP = pEvent->dwRemoteIP;
    item.wRemotePort = pEvent->wRemotePort;
    item.dwLocalIP = pEvent->dwLocalIP;
    item.wLocalPort = pEvent->wLocalPort;
    item.dwTime = WBASELIB::GetMilliseconds();
    item.wPeerSessionID = req.wSrcSessionID;
    item.wApplicationID = req.wApplicationID;
    item.bVersion = req.head.bVersion;
    item.bSessionType = req.bSessionType;
    const bool verified = m_appManager.VerifySecurityType(req.wApplicationID, req.bSecurityCount,
                                                          req.pbSecurityTypes, &item.bSecurityType, &item.appNotify);
    // Zero stands for refusal throughout, and each failing path leaves it so. A TCP request
    // becomes a session at once, whereas a UDP request merely reserves an id, so a peer that never
    // follows up costs no session object.
    uint16_t acceptID = 0;
    if (!verified)
        SESSION_LOG(kLogTrace,
                    "Failed to verify session request,sock = %d,src sessionid = %d,app id = %d, bAppSecurityType = "
                    "%d.\n",
                    dwSock, req.wSrcSessionID, req.wApplicationID, item.bSecurityType);
    else if (bTcp)
        acceptID = HasRoomForSession() ? CreateAcceptedSession(item, true, 0) : 0;
    else
        acceptID = PendUdpAccept(item);

    // A request that could be parsed is answered whether it is accepted or refused; malformed ones
    // returned earlier without a reply.
    m_config.GetMsgWriter().WriteSessionRep(req.wSrcSessionID, acceptID,
                                            acceptID ? SESSION_REP_ACCEPTED : SESSION_REP_REFUSED,
                                            item.bSecurityType, 0, dwSock, bTcp, pEvent->dwRemoteIP,
                                            pEvent->wRemotePort);
    // Whatever followed the request in the same read is the new session's first data. A TCP
    // session copies what it reads, so a view of the event's tail is enough.
    if (acceptID != 0 && bTcp && size < len)
    {
        // With 100 bytes read and a request of 40, the rest is 60 bytes starting at offset 40. It
        // has a release flag of its own, so what the session does with this partial view leaves
        // the caller's event alone.
        WNET_EVENT rest = *pEvent;
        rest.pData = const_cast<uint8_t*>(data) + size;
        rest.nDataLen = len - size;
        bool restRelease = true;
        WithSession(acceptID, false, [&](CWSession& session) {
            session.OnTcpRecvComplete(dwSock, &rest, &restRelease);
            return S_OK;
        });
    }
    return acceptID != 0;
}

// Shared by the UDP and TCP paths. Requests are counted by address without the port, so changing
// ports does not give a peer a fresh allowance.
bool CWSessionManager::AllowReconnectFrom(uint32_t dwIP)
{
    if (m_reconnectRate.Allow(dwIP, WBASELIB::GetMilliseconds(), m_dwReconnectPerSource.load(),
                              SessionSourceLimits::kReconnectWindowMs))
        return true;
    const DottedIP remote(dwIP);
    SESSION_LOG(kLogTrace, "Too many reconnect requests,request dropped,RemoteIP = %s.\n", remote.text);
    return false;
}

// Reserves a session id for a UDP request, or returns 0 to refuse it. A request that matches a
// pending entry in socket, address, port, peer session and application gets the id it was given
// before, so a repeated request does not use up a second one.
uint16_t CWSessionManager::PendUdpAccept(UdpAcceptItem& item)
{
    uint16_t matchedID = 0;
    uint32_t fromSource = 0;
    size_t pending = 0;
    {
        WBASELIB::WAutoLock guard(&m_udpAcceptLock);
        pending = m_udpAccepts.size();
        for (auto& [id, entry] : m_udpAccepts)
        {
            fromSource += entry.dwRemoteIP == item.dwRemoteIP ? 1 : 0;
            if (entry.dwSock == item.dwSock && entry.dwRemoteIP == item.dwRemoteIP &&
                entry.wRemotePort == item.wRemotePort && entry.wPeerSessionID == item.wPeerSessionID &&
                entry.wApplicationID == item.wApplicationID)
            {
                // A repeated request restarts the entry's time-out, as the peer is evidently still
                // trying.
                entry.dwTime = item.dwTime;
                matchedID = id;
            }
        }
    }
    // Known requests are answered before the limits are checked, so a peer already pending is not
    // refused when the table is full.
    if (matchedID != 0)
        return matchedID;
    // One address varying its session id must not take the slots every other peer needs.
    if (fromSource >= m_dwUdpPendingPerSource.load() || pending >= m_dwUdpPending.load())
    {
        const DottedIP remote(item.dwRemoteIP);
        SESSION_LOG(kLogTrace, "Too many pending udp accepts,request refused,RemoteIP = %s,pending = %d,from source = %d.\n",
                    remote.text, static_cast<int>(pending), fromSource);
        return 0;
    }
    if (!HasRoomForSession())
        return 0;
    const uint16_t id = AllocSessionId();
    if (id == 0)
        return 0;
    // Must be set before the record is stored: CheckUdpAcceptItems frees the id from the entry,
    // and AcceptUdpSession passes it on from there.
    item.wLocalSessionID = id;
    const DottedIP local(item.dwLocalIP);
    const DottedIP remote(item.dwRemoteIP);
    SESSION_LOG(kLogTrace,
                "Received udp session request,local sessionid = %d,peer sessionid = %d,session type = %d,sock = "
                "%d,LocalIP = %s,LocalPort = %d,RemoteIP = %s,RemotePort = %d.\n",
                id, item.wPeerSessionID, item.bSessionType, item.dwSock, local.text, item.wLocalPort, remote.text,
                item.wRemotePort);
    WBASELIB::WAutoLock guard(&m_udpAcceptLock);
    m_udpAccepts[id] = item;
    return id;
}

// Builds the session for both transports and returns its id, or 0 on failure. AllocSession serves
// TCP; a UDP session comes straight from the pool and takes the id reserved earlier, which the
// peer already knows from the reply. If the pool has none, that id is given back here, because its
// pending entry has already been erased.
uint16_t CWSessionManager::CreateAcceptedSession(const UdpAcceptItem& item, bool bTcp, uint16_t wReservedID)
{
    CWSession* session = nullptr;
    if (bTcp)
        session = AllocSession();
    else if ((session = m_sessionPool.Alloc()) != nullptr)
        session->SetLocalSessionID(wReservedID);
    else
        FreeSessionId(wReservedID);
    if (!session)
        return 0;

    CSessionEventQueue* queue = m_queues.AllocQueue(session);
    bool ok = queue != nullptr;
    if (ok)
    {
        BindSession(session, queue);
        ok = session->Accept(item.wPeerSessionID, item.bVersion, item.bSessionType, item.bSecurityType,
                             &item.appNotify, bTcp, item.dwSock, item.dwLocalIP, item.wLocalPort, item.dwRemoteIP,
                             item.wRemotePort, item.wApplicationID);
        // A session taken straight from the pool has no flush notify yet (AllocSession gives
        // it to TCP sessions).
        if (ok && !bTcp)
            session->SetKcpFlushNotify(&m_kcpFlushNotify);
    }
    if (!ok)
    {
        // The queue may be missing, when its allocation was what failed, or present, when Accept
        // refused; it is returned before the session it was made for.
        if (queue)
            m_queues.FreeQueue(queue);
        FreeSession(session);
        return 0;
    }
    const uint16_t id = session->GetLocalSessionID();
    // The queue and the table entry must both be in place before ACCEPTED is posted, as the
    // WithSession call below finds the session by its id.
    m_queues.Insert(id, queue);
    m_tableLock.WriteLock();
    m_sessions[id] = session;
    // The count is copied under the lock so that the logging can happen outside it.
    const size_t count = m_sessions.size();
    m_tableLock.WriteUnlock();
    SESSION_LOG(kLogTrace, "Current Session Count = %d.\n", static_cast<int>(count));
    WithSession(id, false, [](CWSession& accepted) {
        accepted.PostSessionEvent(SESSION_EVENT_ACCEPTED);
        return S_OK;
    });
    return id;
}
