// The session's reliable-UDP glue: a session connected over a KCP address runs the KCP state
// between its framing and the application. Each datagram the state emits travels as one
// session data packet; each received data packet's payload is fed back to it.
#include "sessionmanager/session/wsession.h"

#include "sessionmanager/sessionlog.h"
#include "sessionmanager/kcp/kcp.h"

#include "wbase/WClock.h"

#include <cstring>
#include <vector>

using sessionlayer::CKcp;
using sessionlayer::kLogTrace;
using sessionlayer::TimeDiff;

namespace {

// Every peer of the protocol puts this one value in every reliable-UDP segment and drops any
// segment that carries another, whatever the session: a value of our own, even one both sides
// could derive from the session, would cut us off from the servers that use it. Conversations
// are told apart by the session framing around the segments (the session id, the sender's
// address, the cipher), which every datagram passes before it reaches the state.
constexpr uint32_t kKcpConvID = 0x11223344;
constexpr uint32_t kKcpWindow = 128;
constexpr uint32_t kKcpIntervalMs = 10;
constexpr uint32_t kKcpMinRtoMs = 30;

} // namespace

void CWSession::SetupKcp()
{
    if (GetCurrentAddr().wAddrType != SERVER_ADDR_KCP || m_pKcp.load())
        return;
    WBASELIB::WAutoLock guard(&m_kcpLock);
    // Only sessions over reliable UDP carry the reassembly buffer; it stays with the object
    // (pooled) once made.
    if (!m_kcpRecvBuffer)
        m_kcpRecvBuffer.reset(new (std::nothrow) char[kKcpRecvBufferSize]);
    auto* kcp = m_kcpRecvBuffer ? new (std::nothrow) CKcp(kKcpConvID, this) : nullptr;
    if (!kcp)
        return; // without a state the session carries its data as plain UDP
    kcp->SetOutput(&CWSession::KcpOutput);
    kcp->SetWindowSize(kKcpWindow, kKcpWindow);
    kcp->SetNoDelay(1, kKcpIntervalMs, 2, 1);
    kcp->SetMinRto(kKcpMinRtoMs);
    kcp->SetFastResend(1);
    kcp->SetStreamMode(false);
    const uint32_t now = WBASELIB::GetMilliseconds();
    m_pKcp.store(kcp);
    m_dwKcpLastUpdate.store(now);
    kcp->Update(now);
    m_dwKcpNextUpdate = now;
    m_dwKcpPendingBytes.store(0);
    m_bKcpQueueFull.store(false);
    // The manager thread turns the states' clocks only while any lives.
    if (CGlobalConfig* config = m_pConfig.load())
    {
        m_pKcpTally = &config->GetKcpStates();
        m_pKcpTally->Add();
    }
}

void CWSession::ReleaseKcp()
{
    WBASELIB::WAutoLock guard(&m_kcpLock);
    delete m_pKcp.exchange(nullptr);
    if (m_pKcpTally)
        m_pKcpTally->Remove();
    m_pKcpTally = nullptr;
    m_dwKcpPendingBytes.store(0);
    m_bKcpQueueFull.store(false);
    m_dwKcpLastUpdate.store(0);
    m_dwKcpNextUpdate = 0;
}

void CWSession::SyncKcpPendingBytes()
{
    if (CKcp* kcp = m_pKcp.load())
    {
        m_dwKcpPendingBytes.store(kcp->PendingBytes());
        m_bKcpQueueFull.store(kcp->SendQueueFull());
    }
}

int CWSession::KcpOutput(const char* pbData, int nLen, CKcp*, void* pUser)
{
    auto* self = static_cast<CWSession*>(pUser);
    // Without a socket the datagram is dropped; the state sends it again on its timeout.
    if (self && nLen > 0 && self->m_dwSock.load() != 0)
    {
        const WNET_PIECE datagram{pbData, static_cast<uint32_t>(nLen)};
        self->WriteSessionData(&datagram, 1, datagram.nLength);
    }
    return 0;
}

HRESULT CWSession::SendKcpData(const WNET_PIECE* pPieces, uint32_t dwCount, uint32_t dwLen)
{
    // The reliable-UDP state copies the message into its own segments: pieces are joined first.
    thread_local std::vector<uint8_t> joined;
    const auto* pbData = static_cast<const uint8_t*>(pPieces[0].pData);
    if (dwCount > 1 && dwLen <= static_cast<uint32_t>(CKcp::kMaxMessage))
    {
        joined.clear();
        for (uint32_t i = 0; i < dwCount; ++i)
        {
            const auto* piece = static_cast<const uint8_t*>(pPieces[i].pData);
            if (!piece && pPieces[i].nLength > 0)
                return E_FAIL;
            joined.insert(joined.end(), piece, piece + pPieces[i].nLength);
        }
        pbData = joined.data();
    }
    bool full = false;
    {
        WBASELIB::WAutoLock guard(&m_kcpLock);
        CKcp* kcp = m_pKcp.load();
        if (!kcp || dwLen > static_cast<uint32_t>(CKcp::kMaxMessage))
            return E_FAIL;
        if (kcp->Send(reinterpret_cast<const char*>(pbData), static_cast<int>(dwLen)) < 0)
        {
            full = kcp->SendQueueFull();
            if (!full)
                return E_FAIL;
        }
        else
        {
            // What the window admits leaves now, not at the next turn of the clock: a key
            // press would otherwise wait up to a whole interval. Acknowledgements and
            // retransmissions stay with the turn.
            kcp->FlushNew(WBASELIB::GetMilliseconds());
        }
        SyncKcpPendingBytes();
    }
    if (full)
    {
        // A full queue drains on its own: the caller is told to wait for SEND_READY, as at a
        // closed gate, not that the session failed. Another sender filled it after this one
        // passed the gate; if it drained since, the SEND_READY goes out at once.
        {
            WBASELIB::WAutoLock guard(&m_ackLock);
            m_bSendBlocked.store(true);
        }
        CheckSendReady();
        return SESSION_E_PENDING;
    }
    // New data leaves at once unless a service ran within the last interval anyway.
    if (WBASELIB::GetMilliseconds() - m_dwKcpLastUpdate.load() > kKcpIntervalMs)
        NotifySessionEvent(m_kcpFlushNotify, SESSION_EVENT_KCP_FLUSH);
    return S_OK;
}

void CWSession::UpdateKcp()
{
    if (!m_pKcp.load())
        return;
    const uint32_t now = WBASELIB::GetMilliseconds();
    {
        WBASELIB::WAutoLock guard(&m_kcpLock);
        CKcp* kcp = m_pKcp.load();
        if (!kcp || TimeDiff(m_dwKcpNextUpdate, now) > 0)
            return;
        m_dwKcpLastUpdate.store(now);
        kcp->Update(now);
        SyncKcpPendingBytes();
        CheckKcp();
    }
    // A flush moves queued segments out to the window: a full send queue may have room again.
    CheckSendReady();
}

void CWSession::CheckKcp()
{
    CKcp* kcp = m_pKcp.load();
    if (!kcp)
        return;
    const uint32_t now = WBASELIB::GetMilliseconds();
    m_dwKcpNextUpdate = kcp->Check(now);
    if (TimeDiff(m_dwKcpNextUpdate, now) <= 0)
        UpdateKcp();
}

bool CWSession::ProcessKcpData(uint32_t dwSock, const uint8_t* pbData, uint32_t dwLen, uint32_t dwDatagramLen,
                               const WNET_EVENT* pNewSource)
{
    CGlobalConfig* config = m_pConfig.load();
    bool unfit = false;
    {
        WBASELIB::WAutoLock guard(&m_kcpLock);
        CKcp* kcp = m_pKcp.load();
        if (!kcp)
            return false;
        // The window check, the move and the input form one step under the lock, so that no
        // other datagram shifts the window in between.
        if (pNewSource)
        {
            if (!kcp->IsInWindow(reinterpret_cast<const char*>(pbData), dwLen))
                return false;
            TakeUdpSource(pNewSource);
        }
        m_bFirstDataReceived.store(true);
        const uint32_t now = WBASELIB::GetMilliseconds();
        unfit = kcp->Input(reinterpret_cast<const char*>(pbData), dwLen, now) == -4;
        // Acknowledgements that opened the window let queued data go at once.
        kcp->FlushNew(now);
        SyncKcpPendingBytes();
        for (;;)
        {
            const int n = kcp->Recv(m_kcpRecvBuffer.get(), static_cast<int>(kKcpRecvBufferSize));
            if (n == -3)
            {
                // Larger than any message the protocol sends: dropped, or it would block
                // every message behind it until the session timed out.
                SESSION_LOG(kLogTrace, "Reliable udp message too large,dropped,sessionid = %d,size = %d.\n",
                            m_wLocalSessionID.load(), kcp->DropMessage());
                continue;
            }
            if (n <= 0)
                break;
            IMemoryAllocator* allocator = config ? config->GetMemoryAllocator() : nullptr;
            IWBuffer* buffer = nullptr;
            SESSION_EVENT2* event = nullptr;
            if (allocator && SUCCEEDED(allocator->Alloc(static_cast<uint32_t>(n), &buffer)) && buffer)
                event = config->AllocSessionEvent();
            if (!event)
            {
                if (buffer)
                    buffer->Release();
                SESSION_LOG(kLogTrace,
                            "Process udp data packet failed,alloc real buffer failed,sessionid = %d,sock = %d,\t\t\t\t\t\t\t "
                            "datalen = %d.\n",
                            m_wLocalSessionID.load(), dwSock, dwDatagramLen);
                return true;
            }
            void* bytes = nullptr;
            buffer->GetBuffer(&bytes);
            std::memcpy(bytes, m_kcpRecvBuffer.get(), static_cast<size_t>(n));
            buffer->SetDataLen(static_cast<uint32_t>(n));
            event->dwEvent = SESSION_EVENT_DATA;
            event->wSessionID = m_wLocalSessionID.load();
            event->dwSock = dwSock;
            event->bTcp = 0;
            event->pBuffer = buffer;
            event->pData = static_cast<uint8_t*>(bytes);
            event->dwDataLen = static_cast<uint32_t>(n);
            event->pUserData1 = m_qwUserData1.load();
            event->pUserData2 = m_qwUserData2.load();
            PushEvent(event);
        }
    }
    if (unfit)
    {
        // The peer sent a message no receive window can hold: the session could only stall.
        SESSION_LOG(kLogTrace, "Reliable udp message cannot fit the receive window,so close session,sessionid = %d.\n",
                    m_wLocalSessionID.load());
        OnSessionClosed();
        return true;
    }
    CheckSendReady();
    return true;
}
