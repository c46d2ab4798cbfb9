// The session's data path: the send gate, the ack buffer of reliable sessions over TCP, acks,
// resending, the TCP and UDP receive paths and the resumption after a lost connection.
#include "sessionmanager/session/wsession.h"

#include "sessionmanager/sessionlog.h"
#include "sessionmanager/packets/sessionpacket.h"
#include "sessionmanager/session/wsessionutil.h"

#include "frameclient/PumpScope.h"
#include "wbase/WClock.h"

#include <algorithm>
#include <cstring>

using sessionlayer::DottedIP;
using sessionlayer::InCircularRange;
using sessionlayer::kLogTrace;

namespace {

constexpr uint32_t kBlockedLogMs = 60000;
constexpr uint32_t kUdpSendQueueCap = 0x40000;

uint16_t EntrySeq(IWBuffer* pBuffer)
{
    void* value = nullptr;
    pBuffer->GetUserData(&value);
    return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(value));
}

uint32_t DataLen(IWBuffer* pBuffer)
{
    uint32_t len = 0;
    pBuffer->GetDataLen(&len);
    return len;
}

uint8_t* Bytes(IWBuffer* pBuffer)
{
    void* p = nullptr;
    pBuffer->GetBuffer(&p);
    return static_cast<uint8_t*>(p);
}

// The framed size of a payload, as the packet writer will build it.
uint64_t FramedSize(uint32_t dwHead, uint8_t bSecurityType, uint32_t dwLen)
{
    if (bSecurityType == SECURITY_TYPE_AES_ECB)
        return dwHead + 1 + 16 * ((uint64_t{dwLen} + 15) / 16);
    return uint64_t{dwHead} + dwLen;
}

} // namespace

uint16_t CWSession::GetSendSeq()
{
    WBASELIB::WAutoLock guard(&m_ackLock);
    return m_wSendSeq;
}

uint32_t CWSession::GetAckBufferCount()
{
    WBASELIB::WAutoLock guard(&m_ackLock);
    return static_cast<uint32_t>(m_ackBuffer.size());
}

int32_t CWSession::GetAckBufferBytes()
{
    return m_nAckBytes.load();
}

int32_t CWSession::GetSendFailedCount()
{
    WBASELIB::WAutoLock guard(&m_ackLock);
    return m_nSendFailed;
}

void CWSession::ReleaseAckBuffer()
{
    WBASELIB::WAutoLock guard(&m_ackLock);
    for (IWBuffer* buffer : m_ackBuffer)
        buffer->Release();
    m_ackBuffer.clear();
    m_nAckBytes.store(0);
    m_dwAckEntries.store(0);
    m_nSendFailed = 0;
    m_wSendSeq = 0;
}

// ---------------------------------------------------------------------------------------------
// Sending

bool CWSession::IsSendGateClosed()
{
    // A full reliable-UDP send queue cannot take a message of any session type.
    if (m_bKcpQueueFull.load())
        return true;
    if (m_bSessionType.load() != 0)
        return false;
    // Over reliable UDP the gate follows the bytes the peer has not acknowledged yet.
    if (HasKcp())
        return m_dwAckLimit.load() < m_dwKcpPendingBytes.load();
    const uint32_t entries = m_dwAckEntries.load();
    return (m_nAckBytes.load() > static_cast<int32_t>(m_dwAckLimit.load()) && entries > kGateMinEntries) ||
           entries >= kGateMaxEntries;
}

bool CWSession::RefusedByGate()
{
    // An open gate lets the sender through without the ack lock, which the receive path's acks
    // take for every entry they free: a sender that met them there on every packet slept on the
    // lock. Only senders grow the buffer, so a sender sees it no emptier than it is, save for a
    // sender racing another, which the gate (a bound on memory, not an exact count) tolerates.
    if (!IsSendGateClosed())
        return false;
    // A refusal's verdict and the blocked flag are one step under the ack lock, which the ack's
    // release of entries also takes: an ack that opens the gate after the verdict finds the
    // flag set and posts SEND_READY. Only a refusal sets the flag; CheckSendReady alone clears
    // it, so a sender that got through cannot take the SEND_READY away from one that was
    // refused.
    WBASELIB::WAutoLock guard(&m_ackLock);
    if (!IsSendGateClosed())
        return false;
    m_bSendBlocked.store(true);
    return true;
}

HRESULT CWSession::SendData(const uint8_t* pbData, uint32_t dwLen)
{
    const WNET_PIECE piece{pbData, dwLen};
    return SendData(&piece, 1);
}

HRESULT CWSession::SendData(const WNET_PIECE* pPieces, uint32_t dwCount)
{
    if (!pPieces || dwCount == 0 || dwCount > kMaxMessagePieces)
        return E_INVALIDARG;
    uint64_t total = 0;
    for (uint32_t i = 0; i < dwCount; ++i)
        total += pPieces[i].nLength;
    // Larger than any packet: refused below as too large, whatever its pieces.
    const auto dwLen = static_cast<uint32_t>(std::min<uint64_t>(total, UINT32_MAX));
    const uint32_t state = m_dwState.load();
    if (m_bAppClosed.load() ||
        (state != SESSION_STATE_CONNECTED && state != SESSION_STATE_WAIT_RECONNECT &&
         state != SESSION_STATE_RECONNECTING))
        return E_FAIL;
    if (RefusedByGate())
    {
        const uint32_t count = m_dwBlockedCount.fetch_add(1) + 1;
        const uint32_t now = WBASELIB::GetMilliseconds();
        if (now - m_dwLastBlockedLog.load() > kBlockedLogMs)
        {
            SESSION_LOG(kLogTrace, "AckBuffer blocked %d times,sessionid = %d,ack buffer len = %d,count = %d.\n",
                        count, m_wLocalSessionID.load(), GetAckBufferBytes(), GetAckBufferCount());
            m_dwBlockedCount.store(0);
            m_dwLastBlockedLog.store(now);
        }
        return SESSION_E_PENDING;
    }
    if (HasKcp())
        return SendKcpData(pPieces, dwCount, dwLen);
    return WriteSessionData(pPieces, dwCount, dwLen);
}

HRESULT CWSession::WriteSessionData(const WNET_PIECE* pPieces, uint32_t dwCount, uint32_t dwLen)
{
    const uint8_t type = m_bSessionType.load();
    const bool tcp = IsTcp();
    HRESULT hr = S_OK;
    if (type == 0 && tcp)
    {
        hr = WriteReliableData(pPieces, dwCount, dwLen);
    }
    else
    {
        const uint32_t head = type == 0 ? SESSION_DATA_HEAD_RELIABLE : SESSION_DATA_HEAD_UNRELIABLE;
        if (FramedSize(head, m_bSecurityType.load(), dwLen) > SESSION_MAX_PACKET_SIZE)
        {
            SESSION_LOG(kLogTrace, "Max data packet,datalen = %d,session = %d.\n", dwLen, m_wLocalSessionID.load());
            return E_INVALIDARG;
        }
        CGlobalConfig* config = m_pConfig.load();
        IWBuffer* packet = config ? config->GetMsgWriter().MakeSessionDataPieces(m_wPeerSessionID.load(), m_bVersion.load(),
                                                                                  0, m_pSecurity.load(), type != 0,
                                                                                  pPieces, dwCount)
                                  : nullptr;
        if (!packet)
        {
            SESSION_LOG(kLogTrace, "Send data failed,out of memory,sessionid = %d,datalen = %d.\n",
                        m_wLocalSessionID.load(), dwLen);
            return E_OUTOFMEMORY;
        }
        const uint32_t sock = m_dwSock.load();
        hr = config->GetMsgWriter().SendBuffer(packet, sock, tcp, RemoteIP(), RemotePort());
        m_bSendWouldBlock.store(hr == SESSION_E_PENDING);
        packet->Release();
        IWNetwork* network = Network();
        if (hr == SESSION_E_PENDING && !tcp && network && sock)
        {
            // A datagram socket whose queue overflows gets a longer queue, up to a cap.
            uint32_t size = 0;
            int length = 4;
            if (network->GetUdpSockOpt(sock, WNET_SOCKOPT_SENDQUEUE_LIMIT, &size, &length) == WNET_OK &&
                size < kUdpSendQueueCap)
            {
                uint32_t doubled = size * 2;
                SESSION_LOG(kLogTrace,
                            "Adjust session sock send buffer,sessionid = %d,sock = %d,old size = %d,current size = %d.\n",
                            m_wLocalSessionID.load(), sock, size, doubled);
                network->SetUdpSockOpt(sock, WNET_SOCKOPT_SENDQUEUE_LIMIT, &doubled, &length);
            }
        }
    }
    if (hr == S_OK)
    {
        m_dwSentPackets.fetch_add(1);
        m_qwSentBytes.fetch_add(dwLen);
        m_dwLastSendTime.store(WBASELIB::GetMilliseconds());
    }
    return hr;
}

HRESULT CWSession::WriteReliableData(const WNET_PIECE* pPieces, uint32_t dwCount, uint32_t dwLen)
{
    CheckSendAck();
    if (FramedSize(SESSION_DATA_HEAD_RELIABLE, m_bSecurityType.load(), dwLen) > SESSION_MAX_PACKET_SIZE)
    {
        SESSION_LOG(kLogTrace, "Max data packet,datalen = %d,session = %d.\n", dwLen, m_wLocalSessionID.load());
        return E_INVALIDARG;
    }
    CGlobalConfig* config = m_pConfig.load();
    if (!config)
        return E_OUTOFMEMORY;
    // The payload is framed and ciphered before the ack lock is taken: only its sequence number
    // depends on the order of the senders, and the receive path's acks wait for this lock.
    IWBuffer* packet = config->GetMsgWriter().MakeSessionDataPieces(m_wPeerSessionID.load(), m_bVersion.load(), 0,
                                                                    m_pSecurity.load(), false, pPieces, dwCount);
    if (!packet)
    {
        SESSION_LOG(kLogTrace, "Send data failed,out of memory,sessionid = %d,datalen = %d.\n",
                    m_wLocalSessionID.load(), dwLen);
        return E_OUTOFMEMORY;
    }
    // Numbering, the append and the direct send are one step for the senders (the send lock),
    // so two senders never frame the same number and packets reach the socket in sequence
    // order. The ack lock is held only around the buffer's bookkeeping, not during the write
    // to the socket, so that acks freeing entries on the receive path do not wait for it.
    WBASELIB::WAutoLock sendGuard(&m_sendLock);
    bool direct = false;
    {
        WBASELIB::WAutoLock guard(&m_ackLock);
        CMsgWriter::SetDataSeq(packet, m_wSendSeq);
        ++m_wSendSeq;
        // Behind an unsent packet a new one waits its turn, so that the order holds.
        direct = m_nSendFailed <= 0;
        if (!direct)
            ++m_nSendFailed;
        packet->AddRef();
        m_ackBuffer.push_back(packet);
        m_nAckBytes.fetch_add(static_cast<int32_t>(DataLen(packet)));
        m_dwAckEntries.fetch_add(1);
    }
    if (direct && config->GetMsgWriter().SendBuffer(packet, m_dwSock.load(), true, 0, 0) != S_OK)
    {
        // Still the tail (other senders wait for the send lock): at least it is unsent now. A
        // lost connection may have counted it already.
        WBASELIB::WAutoLock guard(&m_ackLock);
        if (!m_ackBuffer.empty() && m_ackBuffer.back() == packet)
            m_nSendFailed = std::max(m_nSendFailed, 1);
    }
    packet->Release();
    return S_OK;
}

void CWSession::ResendFailedData()
{
    CheckSendAck();
    CGlobalConfig* config = m_pConfig.load();
    WBASELIB::WAutoLock sendGuard(&m_sendLock);
    WBASELIB::WAutoLock guard(&m_ackLock);
    if (m_nSendFailed <= 0 || !config)
        return;
    const int32_t n = static_cast<int32_t>(m_ackBuffer.size());
    if (n < m_nSendFailed)
    {
        SESSION_LOG(kLogTrace, "Program exception,sendfailed value too big,sendfailed = %d,ackbuffersize = %d.\n",
                    m_nSendFailed, n);
        m_nSendFailed = n;
    }
    // Unsent packets go out gathered from the ack buffer where they lie, as many as one call of
    // the network takes: one system call for them all and no copy. The network takes a call
    // whole or refuses it whole, so the count of unsent packets stays exact. A call carries no
    // more than one packet's largest size, which every network takes in one call.
    const uint32_t sock = m_dwSock.load();
    CMsgWriter& writer = config->GetMsgWriter();
    const auto entries = static_cast<size_t>(n);
    size_t first = entries - static_cast<size_t>(m_nSendFailed);
    while (first < entries)
    {
        WNET_PIECE pieces[kResendPieces];
        uint32_t count = 0;
        uint32_t total = 0;
        while (first + count < entries && count < kResendPieces &&
               (count == 0 || total + DataLen(m_ackBuffer[first + count]) <= SESSION_MAX_PACKET_SIZE))
        {
            IWBuffer* entry = m_ackBuffer[first + count];
            pieces[count] = {Bytes(entry), DataLen(entry)};
            total += pieces[count].nLength;
            ++count;
        }
        if (FAILED(writer.SendTcpPieces(pieces, count, sock)))
            break;
        m_dwLastSendTime.store(WBASELIB::GetMilliseconds());
        m_nSendFailed -= static_cast<int32_t>(count);
        first += count;
    }
}

void CWSession::OnTcpSendComplete()
{
    if (GetSendFailedCount() > 0)
        ResendFailedData();
    if (m_bSendWouldBlock.load())
        PostSessionEvent(SESSION_EVENT_SEND_READY);
}

void CWSession::CheckSendReady()
{
    // The exchange makes a single SEND_READY out of concurrent openings.
    if (!m_bSendBlocked.load() || IsSendGateClosed() || !m_bSendBlocked.exchange(false))
        return;
    if (!PostSessionEvent(SESSION_EVENT_SEND_READY))
        m_bSendBlocked.store(true);
}

void CWSession::CheckSendAck()
{
    // The receive path and every sender call this at once. The packets an ack covers are
    // claimed (the count taken to 0) before the sequence is read, so that each counted packet is
    // covered by exactly one ack: subtracting a count read earlier would also take away packets
    // that another caller's ack already covered, and the count would go negative and leave the
    // last packets of a burst unacknowledged.
    const uint32_t now = WBASELIB::GetMilliseconds();
    int32_t unacked = m_nUnackedRecv.load();
    do
    {
        if (!(unacked >= static_cast<int32_t>(kAckEveryPackets) ||
              (unacked > 0 && now - m_dwLastAckSentTime.load() >= kAckDelayMs)))
            return;
    } while (!m_nUnackedRecv.compare_exchange_weak(unacked, 0));
    CGlobalConfig* config = m_pConfig.load();
    const HRESULT hr = config ? config->GetMsgWriter().WriteSessionAck(m_wPeerSessionID.load(), m_bVersion.load(),
                                                                       m_wLastRecvSeq.load(), m_dwSock.load(),
                                                                       IsTcp(), RemoteIP(), RemotePort())
                              : E_POINTER;
    if (SUCCEEDED(hr))
        m_dwLastAckSentTime.store(now);
    else
        m_nUnackedRecv.fetch_add(unacked); // still owed: a later call retries
}

void CWSession::ProcessAck(uint16_t wSeq)
{
    // The acknowledged entries are released once the ack lock is let go: their return to the
    // pool takes the pool's lock, and senders wait for the ack lock meanwhile.
    thread_local std::vector<IWBuffer*> freed;
    freed.clear();
    {
        WBASELIB::WAutoLock guard(&m_ackLock);
        const size_t n = m_ackBuffer.size();
        if (n > 0)
        {
            const uint16_t head = EntrySeq(m_ackBuffer.front());
            const uint16_t end = static_cast<uint16_t>(head + n);
            if (static_cast<int32_t>(n) < m_nSendFailed)
            {
                SESSION_LOG(kLogTrace, "Program exception:  session : %d AckBuffserSize : %d, SendFailed : %d.\n",
                            m_wLocalSessionID.load(), static_cast<int>(n), m_nSendFailed);
            }
            else
            {
                const uint16_t firstUnsent = static_cast<uint16_t>(head + n - m_nSendFailed);
                if (InCircularRange(wSeq, static_cast<uint16_t>(head + kRepeatWindow), head))
                    SESSION_LOG(kLogTrace,
                                "session : %d receive repeat ack seq num : %d, start seq num : %d,  AckBuffserSize : "
                                "%d, \t\t\t\tSendFailed : %d.\n",
                                m_wLocalSessionID.load(), wSeq, head, static_cast<int>(n), m_nSendFailed);
                else if (!InCircularRange(wSeq, head, firstUnsent))
                    SESSION_LOG(kLogTrace,
                                "session : %d Invalid ack seq num : %d, start seq num : %d,  AckBuffserSize : %d, "
                                "SendFailed : \t\t\t\t\t%d.\n",
                                m_wLocalSessionID.load(), wSeq, head, static_cast<int>(n), m_nSendFailed);
            }
            while (!m_ackBuffer.empty() && InCircularRange(wSeq, EntrySeq(m_ackBuffer.front()), end))
            {
                IWBuffer* entry = m_ackBuffer.front();
                m_nAckBytes.fetch_sub(static_cast<int32_t>(DataLen(entry)));
                m_dwAckEntries.fetch_sub(1);
                freed.push_back(entry);
                m_ackBuffer.pop_front();
            }
            // An ack past the unsent tail freed unsent entries too: they need no resend.
            if (m_nSendFailed > static_cast<int32_t>(m_ackBuffer.size()))
                m_nSendFailed = static_cast<int32_t>(m_ackBuffer.size());
        }
    }
    for (IWBuffer* entry : freed)
        entry->Release();
    freed.clear();
    CheckSendReady();
    if (m_bAppClosed.load() && GetAckBufferBytes() == 0 && m_dwState.load() != SESSION_STATE_CLOSED)
    {
        SESSION_LOG(kLogTrace, "Session recv last data ack packet, so close connection, sessionid = %d.\n",
                    m_wLocalSessionID.load());
        SendBye();
    }
}

// ---------------------------------------------------------------------------------------------
// Receiving over TCP

void CWSession::CountReceived(uint32_t dwBytes)
{
    m_dwRecvPackets.fetch_add(1);
    m_qwRecvBytes.fetch_add(dwBytes);
}

bool CWSession::OnTcpRecvComplete(uint32_t dwSock, WNET_EVENT* pEvent, bool* pRelease, bool bPooled)
{
    if (pRelease)
        *pRelease = true;
    const uint16_t id = m_wLocalSessionID.load();
    if (!pEvent)
        return false;
    const bool newConnection = dwSock != m_dwSock.load() || !IsTcp();
    // A closed session still answers a reconnect request, with the refusal a missing one gets.
    if (newConnection && pEvent->pData && pEvent->nDataLen >= SESSION_HEAD_SIZE &&
        (static_cast<const uint8_t*>(pEvent->pData)[4] >> 4) == SESSION_PACKET_REREQ)
    {
        OnReconnectRequest(dwSock, pEvent, true);
        return true;
    }
    if (m_dwState.load() == SESSION_STATE_CLOSED)
    {
        SESSION_LOG(kLogTrace, "OnTcpRecvComplete failed,session is closed,sessionid = %d,sock = %d.\n", id, dwSock);
        return false;
    }
    if (newConnection)
    {
        // A new connection of the peer: its first packet after an accepted reconnect request.
        if (pEvent->nDataLen >= SESSION_HEAD_SIZE && pEvent->pData)
        {
            // Only the socket of an accepted reconnect request is routed here. Its first packet
            // may be an ack that shares the event with the resent data behind it: any packet
            // type brings the session back, or that data would be dropped with the ack.
            if (m_dwState.load() == SESSION_STATE_WAIT_RECONNECT && m_bAccepted.load())
                OnPeerReconnected(pEvent, true);
        }
    }
    if (dwSock == m_dwSock.load() && IsTcp())
    {
        if (!ReadTcpStream(dwSock, pEvent, bPooled))
        {
            OnDisconnect();
            return false;
        }
        return true;
    }
    SESSION_LOG(kLogTrace, "OnTcpRecvComplete failed,invalid sock,sessionid = %d,sock = %d,tcp = %d,param sock = %d.\n",
                id, m_dwSock.load(), m_dwTcp.load(), dwSock);
    return false;
}

// The read of one session that this thread works through. Its packets' acks are claimed as
// one cumulative ack at its end (acks are cumulative on the wire), and the application, when
// the read's first data found its queue empty, is woken once for all of them: at the end of the
// working thread's go over the socket's queued reads when the read is part of one (one wake-up
// for several reads), else at the read's end. Other threads pushing to the same session
// meanwhile notify as before.
class CWSession::ReadBatch
{
public:
    explicit ReadBatch(CWSession& session) : m_session(session), m_previous(t_current) { t_current = this; }
    ~ReadBatch()
    {
        t_current = m_previous;
        // Still at most three packets wait for an ack once the read is done.
        m_session.CheckSendAck();
        if (m_wakeUpOwed && !FRAMEWORKSDK::CPumpScope::Defer(&m_session, &ReadBatch::WakeUp, m_wakeUpCode))
            m_session.NotifyAppEvent(m_wakeUpCode);
    }
    ReadBatch(const ReadBatch&) = delete;
    ReadBatch& operator=(const ReadBatch&) = delete;

    static ReadBatch* Of(const CWSession& session)
    {
        return t_current && &t_current->m_session == &session ? t_current : nullptr;
    }
    void OweWakeUp(uint32_t code)
    {
        if (!m_wakeUpOwed)
            m_wakeUpCode = code;
        m_wakeUpOwed = true;
    }

private:
    // At the end of the go, outside every lock: the session object outlives it (the manager
    // frees sessions on its own thread only, after a grace period, and stops the working threads
    // first), and the notification reads the application's target when it is made.
    static void WakeUp(void* session, uint32_t code) { static_cast<CWSession*>(session)->NotifyAppEvent(code); }

    static thread_local ReadBatch* t_current;
    CWSession& m_session;
    ReadBatch* m_previous;
    bool m_wakeUpOwed = false;
    uint32_t m_wakeUpCode = 0;
};

thread_local CWSession::ReadBatch* CWSession::ReadBatch::t_current = nullptr;

bool CWSession::DeferWakeUpToReadEnd(uint32_t dwEvent)
{
    ReadBatch* batch = ReadBatch::Of(*this);
    // Changes of state are announced as they happen; a refused announcement of those matters
    // to their callers (SESSION_EVENT_SEND_READY is then owed again).
    if (!batch || dwEvent != SESSION_EVENT_DATA)
        return false;
    batch->OweWakeUp(dwEvent);
    return true;
}

void CWSession::OweAck()
{
    m_nUnackedRecv.fetch_add(1);
    if (!ReadBatch::Of(*this))
        CheckSendAck();
}

bool CWSession::ReadTcpStream(uint32_t dwSock, WNET_EVENT* pEvent, bool bPooled)
{
    SetLocal(pEvent->dwLocalIP, pEvent->wLocalPort);
    bool ok = false;
    {
        ReadBatch batch(*this);
        WBASELIB::WBuffer* holder = bPooled ? WNET_NETWORK::ToEvent2(pEvent)->pBuffer : nullptr;
        ok = m_reader.ProcessTcpPacket(pEvent, m_wLocalSessionID.load(), holder);
    }
    if (ok)
        return true;
    SESSION_LOG(kLogTrace, "Process tcp packet failed,sessionid = %d,sock = %d.\n", m_wLocalSessionID.load(), dwSock);
    return false;
}

bool CWSession::TakeStreamRest(uint32_t dwSock, bool bTcp, WNET_EVENT* pRest)
{
    if (!pRest || !bTcp || !pRest->pData || pRest->nDataLen == 0 || ReadTcpStream(dwSock, pRest))
        return true;
    // This is the dialer's thread, which a disconnect would stop and delete.
    m_bStreamBroken.store(true);
    return false;
}

bool CWSession::OnTcpPacket(uint16_t, WNET_EVENT* pEvent, IWBuffer* pBuffer, uint16_t)
{
    // A stream that lost a packet is dropped as a whole; nothing after the gap is taken.
    if (!pBuffer || m_bStreamBroken.load())
        return false;
    const uint8_t* bytes = Bytes(pBuffer);
    const uint32_t len = DataLen(pBuffer);
    const uint16_t size = len >= 2 ? sessionwire::GetU16(bytes) : 0;
    if (len < SESSION_HEAD_SIZE || size != len)
    {
        SESSION_LOG(kLogTrace,
                    "Process tcp packet failed,invalid packet size,sessionid = %d,sock = %d,packet size = %d,datalen "
                    "= %d.\n",
                    m_wLocalSessionID.load(), m_dwSock.load(), size, len);
        return false;
    }
    m_dwLastRecvTime.store(WBASELIB::GetMilliseconds());
    switch (bytes[4] >> 4)
    {
    case SESSION_PACKET_DATA:
        if (!ProcessTcpDataPacket(pEvent, pBuffer))
            return false;
        break;
    case SESSION_PACKET_BYE:
        SESSION_LOG(kLogTrace, "Receive Session Bye,sessionid = %d,dstsessionid = %d.\n", m_wLocalSessionID.load(),
                    m_wPeerSessionID.load());
        OnSessionClosed();
        break;
    case SESSION_PACKET_ACK:
    {
        uint16_t seq = 0;
        if (ReadSessionAck(bytes, len, &seq))
        {
            m_wPeerLastRecvSeq.store(seq);
            ProcessAck(seq);
        }
        break;
    }
    case SESSION_PACKET_HEARTBEAT:
        WriteSessionHeartbeatAck();
        break;
    case SESSION_PACKET_HEARTBEAT_ACK:
        OnHeartbeatAck();
        break;
    default:
        break;
    }
    CountReceived(len);
    return true;
}

bool CWSession::ProcessTcpDataPacket(WNET_EVENT*, IWBuffer* pBuffer)
{
    const uint16_t id = m_wLocalSessionID.load();
    const uint32_t sock = m_dwSock.load();
    if (m_dwState.load() != SESSION_STATE_CONNECTED)
    {
        SESSION_LOG(kLogTrace, "Process tcp data packet failed,session isn't created,sessionid = %d,sock = %d.\n", id,
                    sock);
        // A reliable packet dropped here would be a silent hole: the connection goes instead.
        return m_bSessionType.load() != 0;
    }
    const bool reliable = m_bSessionType.load() == 0;
    const uint32_t head = reliable ? SESSION_DATA_HEAD_RELIABLE : SESSION_DATA_HEAD_UNRELIABLE;
    const uint8_t* bytes = Bytes(pBuffer);
    const uint32_t len = DataLen(pBuffer);
    if (len < head)
        return !reliable;

    uint16_t seq = 0;
    if (reliable)
    {
        seq = sessionwire::GetU16(bytes + SESSION_HEAD_SIZE);
        const uint16_t expected = static_cast<uint16_t>(m_wLastRecvSeq.load() + 1);
        if (seq != expected)
        {
            if (InCircularRange(seq, static_cast<uint16_t>(expected - kRepeatWindow), expected))
            {
                // Already delivered: ack again so the peer can free it, deliver nothing.
                OweAck();
                return true;
            }
            SESSION_LOG(kLogTrace, "Lost packet,sessionid = %d,last recvseqnum = %d,current seqnum = %d.\n", id,
                        m_wLastRecvSeq.load(), seq);
            // Not acknowledged past the gap: the peer resends from the last ack after the
            // connection is replaced.
            m_bStreamBroken.store(true);
            return false;
        }
    }
    const bool appClosed = m_bAppClosed.load();
    CGlobalConfig* config = m_pConfig.load();
    SESSION_EVENT2* event = nullptr;
    if (!appClosed)
    {
        event = config ? config->AllocSessionEvent() : nullptr;
        if (!event)
        {
            SESSION_LOG(kLogTrace, "Process tcp data packet failed,alloca event failed,sessionid = %d,sock = %d.\n", id,
                        sock);
            return !reliable;
        }
        event->dwSock = sock;
        event->bTcp = 1;
        event->wSessionID = id;
        ISessionSecurity* security = m_pSecurity.load();
        uint32_t offset = 0, out = 0;
        if (m_bSecurityType.load() != SECURITY_TYPE_NONE && security && security->DecryptsInPlace())
        {
            // The packet is this path's own (the reader hands it over whole): the plain text
            // stays in it, with no second buffer and no copy.
            if (!security->DecryptInPlace(Bytes(pBuffer) + head, len - head, &offset, &out))
            {
                SESSION_LOG(kLogTrace,
                            "Process tcp data packet failed,decrypt data failed,sessionid = %d,sock = %d,datalen = %d.\n",
                            id, sock, len);
                config->FreeSessionEvent(event);
                event = nullptr; // a packet that cannot be deciphered is dropped, not resent
            }
            else
            {
                pBuffer->AddRef();
                event->pBuffer = pBuffer;
                event->pData = Bytes(pBuffer) + head + offset;
                event->dwDataLen = out;
            }
        }
        else if (m_bSecurityType.load() != SECURITY_TYPE_NONE && security)
        {
            IWBuffer* plain = nullptr;
            IMemoryAllocator* allocator = config->GetMemoryAllocator();
            if (!allocator || FAILED(allocator->Alloc(len, &plain)) || !plain)
            {
                SESSION_LOG(kLogTrace,
                            "Process tcp data packet failed,alloc decrypt buffer failed,sessionid = %d,sock = %d,datalen "
                            "= %d.\n",
                            id, sock, len);
                config->FreeSessionEvent(event);
                return !reliable;
            }
            uint32_t capacity = 0, used = 0;
            plain->GetBufferSize(&capacity);
            if (!security->Decrypt(bytes + head, len - head, &used, Bytes(plain), capacity, &out))
            {
                SESSION_LOG(kLogTrace,
                            "Process tcp data packet failed,decrypt data failed,sessionid = %d,sock = %d,datalen = %d.\n",
                            id, sock, len);
                plain->Release();
                config->FreeSessionEvent(event);
                event = nullptr; // a packet that cannot be deciphered is dropped, not resent
            }
            else
            {
                plain->SetDataLen(out);
                event->pBuffer = plain;
                event->pData = Bytes(plain);
                event->dwDataLen = out;
            }
        }
        else
        {
            pBuffer->AddRef();
            event->pBuffer = pBuffer;
            event->pData = const_cast<uint8_t*>(bytes) + head;
            event->dwDataLen = len - head;
        }
    }
    if (event)
    {
        event->pUserData1 = m_qwUserData1.load();
        event->pUserData2 = m_qwUserData2.load();
        event->dwEvent = SESSION_EVENT_DATA;
        uint32_t count = 0;
        // Reliable data that the stream delivered is never refused for a full queue: the
        // stream cannot take back one packet and go on with those behind it.
        const bool pushed = PushEventCounted(event, false, &count, reliable) || count > 0;
        ApplyReadFlowControl(sock);
        // Refused by a closing queue (or for want of memory), the packet stays unacknowledged
        // for the resend; without a queue the application has closed the session and the packet
        // is only acknowledged.
        CSessionEventQueue* queue = m_pQueue.load();
        if (!pushed && reliable && queue)
        {
            // Past the bound of what may wait behind the queue the peer floods the session:
            // the connection goes, and what it had not acknowledged comes again once resumed.
            SESSION_LOG(kLogTrace, "Event queue overflow,drop connection,sessionid = %d,sock = %d,queue msg count = %d.\n",
                        id, sock, queue->GetCount());
            m_bStreamBroken.store(true);
            return false;
        }
    }
    if (reliable)
    {
        m_wLastRecvSeq.store(seq);
        OweAck();
    }
    if (event && !m_bFirstDataReceived.load() && !m_bFirstDataReceived.exchange(true))
        SESSION_LOG(kLogTrace, "Received first data packet,sessionid = %d,sock = %d.\n", id, sock);
    return true;
}

void CWSession::ApplyReadFlowControl(uint32_t dwSock)
{
    // Decided on the queue's count at this moment, not the push's: a refusal leaves the queue as
    // full as it was, and the application may have emptied it since.
    CSessionEventQueue* queue = m_pQueue.load();
    if (!queue)
        return;
    switch (queue->UpdateReadPause(Network(), dwSock))
    {
    case CSessionEventQueue::ReadPause::kPaused:
        SESSION_LOG(kLogTrace, "Pause sock read,sock = %d,sessionid = %d.\n", dwSock, m_wLocalSessionID.load());
        break;
    case CSessionEventQueue::ReadPause::kResumed:
        SESSION_LOG(kLogTrace, "Restore sock read,sock = %d,sessionid = %d.\n", dwSock, m_wLocalSessionID.load());
        break;
    case CSessionEventQueue::ReadPause::kUnchanged:
        break;
    }
}

// ---------------------------------------------------------------------------------------------
// Receiving over UDP

bool CWSession::OnUdpRecvComplete(uint32_t dwSock, WNET_EVENT* pEvent, bool* pRelease)
{
    if (pRelease)
        *pRelease = true;
    const uint32_t state = m_dwState.load();
    if (!pEvent || !pEvent->pData || pEvent->nDataLen < SESSION_HEAD_SIZE)
        return false;
    const auto* bytes = static_cast<const uint8_t*>(pEvent->pData);
    const uint8_t type = bytes[4] >> 4;
    // Refused by a closed session as by a missing one: a probe learns nothing from the answer.
    if (type == SESSION_PACKET_REREQ)
    {
        OnReconnectRequest(dwSock, pEvent, false);
        return true;
    }
    if (state == SESSION_STATE_CLOSED)
        return false;
    if (type == SESSION_PACKET_REP && state != SESSION_STATE_CONNECTED)
    {
        // The reply belongs to the helper that is connecting or reconnecting.
        WBASELIB::WAutoLock guard(&m_dialerLock);
        ISessionDialer* dialer = state == SESSION_STATE_CONNECTING     ? m_pConnector
                                 : state == SESSION_STATE_RECONNECTING ? m_pReconnector
                                                                       : nullptr;
        if (dialer && dialer->PostReply(pEvent) && pRelease)
            *pRelease = false;
        return true;
    }
    if (state == SESSION_STATE_WAIT_RECONNECT && m_bAccepted.load() &&
        (type == SESSION_PACKET_DATA || type == SESSION_PACKET_HEARTBEAT) && MayResumeFrom(pEvent))
        OnPeerReconnected(pEvent, false);
    if (dwSock != m_dwSock.load() || IsTcp())
        return false;

    // Anyone can send a datagram with this session's id: one from elsewhere than the peer is
    // taken only when it passes the session's checks. Packets without a body have nothing to
    // check, so a bye counts only from the peer; so do heartbeats on the accepting side, where
    // they would otherwise move the session. A connecting session never moves and keeps
    // answering a server that replies from another of its addresses.
    const bool fromPeer = IsFromPeer(pEvent);
    const bool liveness = fromPeer || !m_bAccepted.load();
    bool taken = fromPeer;
    // Read now: a datagram delivered in place belongs to the application once queued, and may
    // already be back in the network's pool when the switch below is done.
    const uint32_t localIP = pEvent->dwLocalIP;
    const uint16_t localPort = pEvent->wLocalPort;
    const uint32_t length = pEvent->nDataLen;
    switch (type)
    {
    case SESSION_PACKET_DATA:
        if (m_dwState.load() == SESSION_STATE_CONNECTED)
            taken = ProcessUdpData(dwSock, pEvent, pRelease,
                                   m_bSessionType.load() == 0 ? SESSION_DATA_HEAD_RELIABLE
                                                              : SESSION_DATA_HEAD_UNRELIABLE,
                                   fromPeer) ||
                    fromPeer;
        break;
    case SESSION_PACKET_BYE:
        if (!fromPeer)
            break;
        SESSION_LOG(kLogTrace, "Receive Session Bye,sessionid = %d,dstsessionid = %d.\n", m_wLocalSessionID.load(),
                    m_wPeerSessionID.load());
        OnSessionClosed();
        break;
    case SESSION_PACKET_HEARTBEAT:
        if (liveness)
            WriteSessionHeartbeatAck();
        taken = liveness;
        break;
    case SESSION_PACKET_HEARTBEAT_ACK:
        if (liveness)
            OnHeartbeatAck();
        taken = liveness;
        break;
    default:
        break;
    }
    if (!taken)
        return true;
    if (fromPeer)
        SetLocal(localIP, localPort);
    m_dwLastRecvTime.store(WBASELIB::GetMilliseconds());
    CountReceived(length);
    return true;
}

bool CWSession::IsFromPeer(const WNET_EVENT* pEvent) const
{
    return PackAddr(pEvent->dwRemoteIP, pEvent->wRemotePort) == m_qwRemote.load();
}

void CWSession::TakeUdpSource(const WNET_EVENT* pEvent)
{
    if (!IsFromPeer(pEvent))
    {
        SESSION_LOG(kLogTrace, "Session Remote Addr Changed,sessionid = %d,Old IP = %s,Port = %d,New IP = %s,Port = %d.\n",
                    m_wLocalSessionID.load(), DottedIP(RemoteIP()).text, RemotePort(), DottedIP(pEvent->dwRemoteIP).text,
                    pEvent->wRemotePort);
        // A peer behind a changing translation keeps its session; the connecting side keeps
        // talking to the server it chose.
        if (m_bAccepted.load())
            SetRemote(pEvent->dwRemoteIP, pEvent->wRemotePort);
    }
    SetLocal(pEvent->dwLocalIP, pEvent->wLocalPort);
}

bool CWSession::MayResumeFrom(const WNET_EVENT* pEvent) const
{
    const uint64_t source = PackAddr(pEvent->dwRemoteIP, pEvent->wRemotePort);
    return source == m_qwRemote.load() || source == m_qwRereqSource.load();
}

bool CWSession::ProcessUdpData(uint32_t dwSock, WNET_EVENT* pEvent, bool* pRelease, uint32_t dwHead, bool bFromPeer)
{
    const uint32_t len = pEvent->nDataLen;
    if (len < dwHead)
        return false;
    auto* bytes = static_cast<uint8_t*>(pEvent->pData);
    const uint16_t id = m_wLocalSessionID.load();
    CGlobalConfig* config = m_pConfig.load();
    if (!config)
        return false;
    IWBuffer* plain = nullptr;
    uint32_t plainLen = 0;
    ISessionSecurity* security = m_pSecurity.load();
    if (m_bSecurityType.load() != SECURITY_TYPE_NONE && security)
    {
        IMemoryAllocator* allocator = config->GetMemoryAllocator();
        if (!allocator || FAILED(allocator->Alloc(len, &plain)) || !plain)
        {
            SESSION_LOG(kLogTrace,
                        "Process udp data packet failed,alloc decrypt buffer failed,sessionid = %d,sock = %d,\t\t\t\t\t\t "
                        "datalen = %d.\n",
                        id, dwSock, len);
            return false;
        }
        uint32_t capacity = 0, used = 0;
        plain->GetBufferSize(&capacity);
        if (!security->Decrypt(bytes + dwHead, len - dwHead, &used, Bytes(plain), capacity, &plainLen))
        {
            plain->Release();
            return false;
        }
        plain->SetDataLen(plainLen);
    }
    if (HasKcp())
    {
        const bool fed = ProcessKcpData(dwSock, plain ? Bytes(plain) : bytes + dwHead, plain ? plainLen : len - dwHead,
                                        len, bFromPeer ? nullptr : pEvent);
        if (plain)
            plain->Release();
        return fed;
    }
    SESSION_EVENT2* event = config->AllocSessionEvent();
    if (!event)
    {
        if (plain)
            plain->Release();
        return false;
    }
    // Deciphered, or a plain session with nothing more to check: the peer may have moved.
    if (!bFromPeer)
        TakeUdpSource(pEvent);
    event->dwSock = dwSock;
    event->bTcp = 0;
    event->wSessionID = id;
    if (plain)
    {
        event->pBuffer = plain;
        event->pData = Bytes(plain);
        event->dwDataLen = plainLen;
    }
    else
    {
        // Delivered in place: the event keeps the datagram.
        if (pRelease)
            *pRelease = false;
        event->pNetEvent = pEvent;
        event->pData = bytes + dwHead;
        event->dwDataLen = len - dwHead;
    }
    event->pUserData1 = m_qwUserData1.load();
    event->pUserData2 = m_qwUserData2.load();
    event->dwEvent = SESSION_EVENT_DATA;
    PushEvent(event);
    m_bFirstDataReceived.store(true);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Resumption

void CWSession::OnReconnectRequest(uint32_t dwSock, WNET_EVENT* pEvent, bool bTcp)
{
    SessionRereqInfo request{};
    if (!ReadSessionRereq(static_cast<const uint8_t*>(pEvent->pData), pEvent->nDataLen, &request))
        return;
    const uint16_t id = m_wLocalSessionID.load();
    const uint16_t peer = m_wPeerSessionID.load();
    SESSION_LOG(kLogTrace,
                "On Reconnect Request,sessionid = %d,src sessionid = %d,ack seqnum = %d,local send seqnum = %d,\t\t "
                "recv last seqnum = %d,ack buffer size = %d.\n",
                id, request.wSrcSessionID, request.wLastRecvSeq, GetSendSeq(), m_wLastRecvSeq.load(),
                GetAckBufferCount());
    bool accepted = false;
    if (m_dwState.load() == SESSION_STATE_CLOSED)
        SESSION_LOG(kLogTrace, "Session is closed,so reject reconnect request,sessionid = %d,dst sessionid = %d.\n", id,
                    peer);
    else if (!m_bAccepted.load())
        SESSION_LOG(kLogTrace, "Session is not accepted,so reject reconnect request,sessionid = %d,dst sessionid = %d.\n",
                    id, peer);
    else if (request.bSessionType != m_bSessionType.load())
        SESSION_LOG(kLogTrace,
                    "Session reject reconnect request,invalid session type sessionid = %d,dst sessionid = %d,\t\t\t\t "
                    "sessiontype = %d,request sessiontype = %d.\n",
                    id, peer, m_bSessionType.load(), request.bSessionType);
    else if (request.bSecurityType != m_bSecurityType.load())
        SESSION_LOG(kLogTrace,
                    "Session reject reconnect request,invalid security type sessionid = %d,dst sessionid = %d,\t\t\t\t "
                    "securitytype = %d,request securitytype = %d.\n",
                    id, peer, m_bSecurityType.load(), request.bSecurityType);
    else if (request.head.wDstSessionID != id)
        SESSION_LOG(kLogTrace,
                    "Session reject reconnect request,invalid sessionid,sessionid = %d,dst sessionid = %d,\t\t\t\t "
                    "request sessionid = %d.\n",
                    id, peer, request.head.wDstSessionID);
    else if (request.wSrcSessionID != peer)
        SESSION_LOG(kLogTrace,
                    "Session reject reconnect request,invalid src sessionid,sessionid = %d,dst sessionid = %d,\t\t\t\t "
                    "request src sessionid = %d.\n",
                    id, peer, request.wSrcSessionID);
    else
        accepted = true;
    if (accepted)
    {
        m_wPeerLastRecvSeq.store(request.wLastRecvSeq);
        if (bTcp)
        {
            SetSockUserValue(dwSock);
            // A peer asking again on yet another connection leaves the earlier one unused.
            const uint32_t earlier = m_dwRereqSock.exchange(dwSock);
            if (earlier != 0 && earlier != dwSock)
                if (IWNetwork* network = Network())
                    network->CloseTcpSock(earlier);
        }
        else
            m_qwRereqSource.store(PackAddr(pEvent->dwRemoteIP, pEvent->wRemotePort));
    }
    CGlobalConfig* config = m_pConfig.load();
    if (config && accepted)
        config->GetMsgWriter().WriteSessionRep(peer, id, SESSION_REP_ACCEPTED, m_bSecurityType.load(),
                                               m_wLastRecvSeq.load(), dwSock, bTcp, pEvent->dwRemoteIP,
                                               pEvent->wRemotePort);
    else if (config)
        // Anyone can ask: a refusal goes to the ids the requester gave and tells nothing of the
        // session (its peer, its cipher, its sequence), the same answer as for an unknown id.
        config->GetMsgWriter().WriteSessionRep(request.wSrcSessionID, request.head.wDstSessionID,
                                               SESSION_REP_REFUSED, 0, 0, dwSock, bTcp, pEvent->dwRemoteIP,
                                               pEvent->wRemotePort);
    // The connection of a refused request is closed at once, as the manager closes one that
    // names no session: left open, it would tell a live session id from a free one.
    if (!accepted && bTcp)
        if (IWNetwork* network = Network())
            network->CloseTcpSock(dwSock);
    if (accepted && m_dwState.load() == SESSION_STATE_CONNECTED)
    {
        SESSION_LOG(kLogTrace, "Receive peer reconnectreq,so session disconnect,sessionid = %d,sock = %d.\n", id,
                    m_dwSock.load());
        OnDisconnect();
    }
}

void CWSession::OnPeerReconnected(WNET_EVENT* pEvent, bool bTcp)
{
    if (m_dwState.load() != SESSION_STATE_WAIT_RECONNECT || !m_bAccepted.load())
        return;
    m_dwTcp.store(bTcp ? 1 : 0);
    m_dwSock.store(pEvent->nSockID);
    SetRemote(pEvent->dwRemoteIP, pEvent->wRemotePort);
    m_qwRereqSource.store(0);
    SetLocal(pEvent->dwLocalIP, pEvent->wLocalPort);
    if (bTcp)
    {
        uint32_t pending = pEvent->nSockID;
        m_dwRereqSock.compare_exchange_strong(pending, 0);
        SetSockUserValue(pEvent->nSockID);
        RegisterSockNotify(pEvent->nSockID, true);
    }
    ResumeSession();
}

void CWSession::OnReconnected(const ServerAddrItem* pItem, ISessionSecurity* pSecurity, uint8_t bSecurityType,
                              uint16_t wPeerLastRecvSeq, uint32_t dwSock, uint32_t dwLocalIP, uint16_t wLocalPort)
{
    TakeReconnection(pItem, pSecurity, bSecurityType, wPeerLastRecvSeq, dwSock, dwLocalIP, wLocalPort, nullptr);
}

void CWSession::OnReconnectedWithStream(const ServerAddrItem* pItem, ISessionSecurity* pSecurity,
                                        uint8_t bSecurityType, uint16_t wPeerLastRecvSeq, uint32_t dwSock,
                                        uint32_t dwLocalIP, uint16_t wLocalPort, WNET_EVENT* pRest, bool* pRelease)
{
    // The bytes are copied as they are read: the reconnector gives the event back.
    if (pRelease)
        *pRelease = true;
    TakeReconnection(pItem, pSecurity, bSecurityType, wPeerLastRecvSeq, dwSock, dwLocalIP, wLocalPort, pRest);
}

void CWSession::TakeReconnection(const ServerAddrItem* pItem, ISessionSecurity* pSecurity, uint8_t bSecurityType,
                                 uint16_t wPeerLastRecvSeq, uint32_t dwSock, uint32_t dwLocalIP, uint16_t wLocalPort,
                                 WNET_EVENT* pRest)
{
    if (!pItem || !AdoptConnection(pItem, pSecurity, bSecurityType, dwSock, dwLocalIP, wLocalPort))
        return;
    const bool tcp = pItem->wAddrType == SERVER_ADDR_TCP;
    m_wPeerLastRecvSeq.store(wPeerLastRecvSeq);
    // Connected before the socket's events reach the session: data read on the new connection
    // while still reconnecting would be refused and leave a hole in the stream.
    ResumeSession();
    TakeStreamRest(dwSock, tcp, pRest);
    RegisterSockNotify(dwSock, tcp);
}

void CWSession::ResumeSession()
{
    const uint32_t state = m_dwState.load();
    if (state != SESSION_STATE_WAIT_RECONNECT && state != SESSION_STATE_RECONNECTING)
        return;
    m_bStreamBroken.store(false);
    // The new socket reads unpaused: a pause mark left from the old one would keep the queue
    // from ever pausing it.
    if (CSessionEventQueue* queue = m_pQueue.load())
        queue->SetPaused(false);
    const bool reliable = m_bSessionType.load() == 0 && IsTcp();
    if (reliable)
    {
        // Drop what the peer already has; all the rest goes out again, in order. No sender is
        // between its append and its write meanwhile.
        WBASELIB::WAutoLock sendGuard(&m_sendLock);
        WBASELIB::WAutoLock guard(&m_ackLock);
        // Every entry counts as unsent since the connection was lost; the peer's number is
        // checked against the whole buffer, or each resumption would log it as invalid.
        m_nSendFailed = 0;
        ProcessAck(m_wPeerLastRecvSeq.load());
        m_nSendFailed = static_cast<int32_t>(m_ackBuffer.size());
    }
    // Connected and reported before the resend: the peer answers the resent data at once, and
    // its answer must find the session established. Connected first, so that a user told of
    // the reconnection finds the session connected.
    SetState(SESSION_STATE_CONNECTED);
    PostSessionEvent(SESSION_EVENT_RECONNECTED);
    if (reliable)
        ResendFailedData();
    SESSION_LOG(kLogTrace,
                "Session reconnected,sessionid= %d,send failed = %d,LocalIP = %s,LocalPort = %d,RemoteIP = %s,RemotePort "
                "= %d,\t\t sock = %d.\n",
                m_wLocalSessionID.load(), GetSendFailedCount(), DottedIP(LocalIP()).text, LocalPort(),
                DottedIP(RemoteIP()).text, RemotePort(), m_dwSock.load());
}
