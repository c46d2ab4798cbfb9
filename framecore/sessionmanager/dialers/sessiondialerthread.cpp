/*
 * Runs one connection attempt at a time on the dialer's thread and decides it from messages.
 * InitDialer must succeed before the rest, since the other methods use m_pConfig unchecked.
 * CreateSocket ties a new socket's notifications to this thread, and WaitForReply sends the
 * request and pumps the queue through HandleMessage and ProcessNetEvent until the DialResult is
 * decided, time runs out or the thread is told to quit. PostReply is the way in for other threads;
 * m_replyMutex orders it against EndRun, so that a queued event is still freed.
 */
#include "sessionmanager/dialers/sessiondialerthread.h"

#include "sessionmanager/sessionglobalconfig.h"
#include "sessionmanager/packets/sessionpacket.h"

#include "wbase/WClock.h"

#include <algorithm>

namespace {

class RealClock final : public IDialerClock
{
public:
    uint32_t Now() override { return WBASELIB::GetMilliseconds(); }
    uint32_t RealWaitMs(uint32_t dwMs) override { return dwMs; }
};

RealClock g_realClock;

} // namespace

CSessionDialerThread::CSessionDialerThread() : m_pClock(&g_realClock), m_random(std::random_device{}()) {}

// By now the derived part is gone, so a derived class whose thread uses its own members has to
// stop the thread in its own destructor.
CSessionDialerThread::~CSessionDialerThread() { Stop(); }

void CSessionDialerThread::SetClock(IDialerClock* pClock) { m_pClock = pClock ? pClock : &g_realClock; }

bool CSessionDialerThread::InitDialer(CGlobalConfig* pConfig)
{
    if (!pConfig)
        return false;
    m_pConfig = pConfig;
    SetAllocator(&pConfig->GetMsgPool());
    return true;
}

bool CSessionDialerThread::StartThread()
{
    {
        // Set before the thread exists: a short run could reach EndRun before Start returns, and
        // setting the flag afterwards would let replies be queued with nobody left to free them.
        std::lock_guard<std::mutex> guard(m_replyMutex);
        m_bTakingReplies = true;
    }
    if (WThread::Start())
        return true;
    std::lock_guard<std::mutex> guard(m_replyMutex);
    m_bTakingReplies = false;
    return false;
}

void CSessionDialerThread::Stop()
{
    // Without a thread there is nothing to wait for, so a second Stop, such as the destructor's,
    // does nothing.
    if (!GetThreadHandle())
        return;
    PostMessage(WBASELIB::WM_THREAD_QUIT, nullptr, 0);
    WThread::Stop();
}

bool CSessionDialerThread::PostReply(WNET_EVENT* pEvent)
{
    // Only a thread that is still waiting takes the event; it frees what it takes, also when
    // it ends with the event still queued.
    if (!pEvent)
        return false;
    // The lock covers both the test and the post. EndRun therefore clears the flag either before
    // the test, and the caller keeps the event, or after the post, and the drain finds it.
    std::lock_guard<std::mutex> guard(m_replyMutex);
    return m_bTakingReplies && !IsQuitting() && PostMessage(WM_SESSION_REPLY, pEvent, 0);
}

void CSessionDialerThread::EndRun()
{
    {
        std::lock_guard<std::mutex> guard(m_replyMutex);
        m_bTakingReplies = false;
    }
    WBASE_MSG msg{};
    // The flag is already down, so no further reply can arrive behind this drain. Other messages
    // carry no event to free and are dropped.
    while (PeekMessage(&msg))
        if (msg.nMsgID == WM_SESSION_REPLY && msg.pParam)
            FreeEvent(static_cast<WNET_EVENT*>(msg.pParam));
}

void CSessionDialerThread::FreeEvent(WNET_EVENT* pEvent)
{
    if (IWNetwork* network = m_pConfig->GetNetwork())
        network->FreeEvent(0, pEvent);
}

uint32_t CSessionDialerThread::CreateSocket(const ServerAddrItem& item, uint32_t dwUdpListenSock,
                                            uint16_t wLocalSessionID, bool* pShared)
{
    IWNetwork* network = m_pConfig->GetNetwork();
    *pShared = false;
    if (!network)
        return 0;
    WBASE_NOTIFY notify{};
    if (item.wAddrType == SERVER_ADDR_TCP)
    {
        GetTimerNotify(&notify, WM_TCP_EVENT);
        const uint32_t sock = network->CreateTcpSock(item.dwIP, item.wPort, 0, &notify, nullptr);
        // Every later event of the socket names the session.
        if (sock)
            network->SetSockUserData(sock, reinterpret_cast<void*>(static_cast<uintptr_t>(wLocalSessionID)));
        return sock;
    }
    if (dwUdpListenSock)
    {
        *pShared = true;
        // The shared socket keeps the notification it already has; its replies reach this thread
        // through PostReply.
        return dwUdpListenSock;
    }
    GetTimerNotify(&notify, WM_UDP_EVENT);
    // The start lies in 10000 to 19999 and the tries run upwards from it, so a start of 12345
    // covers 12345 to 12544. The highest port possible is 19999 + 199 = 20198, which still fits 16
    // bits.
    const uint32_t first = kUdpPortFirst + m_random() % kUdpPortSpan;
    for (uint32_t i = 0; i < kUdpPortTries; ++i)
    {
        if (const uint32_t sock = network->CreateUdpSock(0, static_cast<uint16_t>(first + i), false, &notify, nullptr))
            return sock;
    }
    return 0;
}

void CSessionDialerThread::CloseSocket(const ServerAddrItem& item, uint32_t dwSock, bool bShared)
{
    IWNetwork* network = m_pConfig->GetNetwork();
    // A zero socket is accepted, so the result of a failed CreateSocket may be passed in.
    if (!network || !dwSock)
        return;
    if (item.wAddrType == SERVER_ADDR_TCP)
        network->CloseTcpSock(dwSock);
    else if (!bShared)
        network->CloseUdpSock(dwSock);
}

bool CSessionDialerThread::WaitForReply(const ServerAddrItem& item, uint32_t dwSock, uint32_t dwUdpListenSock,
                                        IWBuffer* pRequest, uint32_t dwWindowMs, uint32_t dwStepMs,
                                        DialResult& result)
{
    CMsgWriter& writer = m_pConfig->GetMsgWriter();
    const bool tcp = item.wAddrType == SERVER_ADDR_TCP;
    const uint32_t start = Now();
    if (!tcp)
        writer.SendBuffer(pRequest, dwSock, false, item.dwIP, item.wPort);
    // One stream per wait: half a packet left over from an earlier connection must not be joined
    // to the bytes of this one.
    ReplyStream stream;
    while (true)
    {
        if (IsQuitting())
            return true;
        WBASE_MSG msg{};
        // The wait itself is in real time, while the window below is measured on the dialer's
        // clock; a test clock can shorten the one without changing the schedule.
        const int got = GetMessage(m_pClock->RealWaitMs(dwStepMs), &msg);
        if (got == MSG_QUIT)
            return true;
        if (got == MSG_OK)
        {
            // Empties the queue before the result is looked at. Messages handled after the
            // decision still have to pass through, because forwarded replies among them must be
            // freed.
            do
                HandleMessage(msg, item, pRequest, dwSock, dwUdpListenSock, result, stream);
            while (PeekMessage(&msg));
        }
        // The unsigned difference stays right when the millisecond counter wraps: from 0xFFFFFF00
        // to 0x00000100 it gives 512. A quit can coincide with a decided result, so true does not
        // mean that the result is empty.
        if (result.bFailed || result.bAccepted || Now() - start >= dwWindowMs)
            return IsQuitting();
        if (!tcp)
            writer.SendBuffer(pRequest, dwSock, false, item.dwIP, item.wPort);
    }
}

void CSessionDialerThread::HandleMessage(const WBASE_MSG& msg, const ServerAddrItem& item, IWBuffer* pRequest,
                                         uint32_t dwSock, uint32_t dwUdpListenSock, DialResult& result,
                                         ReplyStream& stream)
{
    IWNetwork* network = m_pConfig->GetNetwork();
    const bool tcp = item.wAddrType == SERVER_ADDR_TCP;
    if (msg.nMsgID == WM_SESSION_REPLY)
    {
        auto* event = static_cast<WNET_EVENT*>(msg.pParam);
        if (!event)
            return;
        bool release = true;
        // A forwarded reply may belong to an earlier attempt or come after the decision. It is
        // then not read, but still freed below, as PostReply took ownership of it.
        if (event->nSockID == dwSock && !result.bAccepted && !result.bFailed)
            release = ProcessNetEvent(item, event, pRequest, result, stream);
        if (release)
            FreeEvent(event);
        return;
    }
    // Drops notifications left over from another attempt's socket. The shared UDP socket is
    // excluded because its events are not popped here.
    const bool ours = msg.nParam == dwSock && ((tcp && msg.nMsgID == WM_TCP_EVENT) ||
                                               (!tcp && msg.nMsgID == WM_UDP_EVENT && dwSock != dwUdpListenSock));
    if (!ours || !network)
        return;
    // Events behind the accepting reply stay on the socket: the session takes them once it
    // has set its own notification on the socket.
    while (!result.bAccepted && !result.bFailed)
    {
        WNET_EVENT* event = tcp ? network->PopupMsg(dwSock, 0) : network->PopupUdpMsg(dwSock, 0);
        if (!event)
            break;
        // On false the event is still in use as result.pRest and must not be freed here.
        if (ProcessNetEvent(item, event, pRequest, result, stream))
            FreeEvent(event);
    }
}

bool CSessionDialerThread::ProcessNetEvent(const ServerAddrItem& item, WNET_EVENT* pEvent, IWBuffer* pRequest,
                                           DialResult& result, ReplyStream& stream)
{
    switch (pEvent->nEventType)
    {
    case WNET_EVENT_TCP_CLOSED:
    case WNET_EVENT_TCP_CONNECT_FAILED:
    case WNET_EVENT_UDP_CLOSED:
        result.bFailed = 1;
        return true;
    case WNET_EVENT_TCP_CONNECTED:
        result.bConnected = 1;
        // Over TCP the request waits for this event, as there is no connection to carry it
        // earlier.
        m_pConfig->GetMsgWriter().SendBuffer(pRequest, pEvent->nSockID, true, 0, 0);
        OnTcpConnected(item, pEvent->nSockID);
        return true;
    case WNET_EVENT_UDP_RECV_DATA:
        // Anyone can send a datagram to the socket: only the address dialled may answer.
        if (pEvent->pData && pEvent->nDataLen == SESSION_REP_SIZE && pEvent->dwRemoteIP == item.dwIP &&
            pEvent->wRemotePort == item.wPort)
            ProcessReply(static_cast<const uint8_t*>(pEvent->pData), pEvent, result);
        return true;
    case WNET_EVENT_TCP_RECV_DATA:
        break;
    default:
        return true;
    }

    // The peer may send right behind its reply, so a read is a stream, not one packet.
    auto* data = static_cast<uint8_t*>(pEvent->pData);
    const uint32_t length = data ? pEvent->nDataLen : 0;
    uint32_t offset = 0;
    // One read can hold several packets, and a reply that ProcessReply leaves undecided does not
    // end the search.
    while (offset < length && !result.bAccepted && !result.bFailed)
    {
        bool haveReply = false;
        bool bad = false;
        uint8_t reply[SESSION_REP_SIZE];
        // Feed stops right behind a reply, so offset then marks the first byte that is not part of
        // it.
        offset += stream.Feed(data + offset, length - offset, &haveReply, reply, &bad);
        if (bad)
            result.bFailed = 1;
        else if (haveReply)
            ProcessReply(reply, pEvent, result);
    }
    if (result.bAccepted && offset < length)
    {
        // The event is narrowed in place to the unread bytes: with a 10-byte reply at the start of
        // a 26-byte read, the remaining 16 are passed on. Ownership moves to whoever holds the
        // result.
        pEvent->pData = data + offset;
        pEvent->nDataLen = length - offset;
        result.pRest = pEvent;
        return false;
    }
    return true;
}

uint32_t CSessionDialerThread::ReplyStream::Feed(const uint8_t* pbData, uint32_t dwLen, bool* pReply, uint8_t* reply,
                                                 bool* pBad)
{
    uint32_t taken = 0;
    while (taken < dwLen)
    {
        if (m_dwHave < SESSION_HEAD_SIZE)
        {
            // The head is gathered byte by byte because a read may end in the middle of it;
            // m_dwHave carries the position over to the next call.
            m_packet[m_dwHave++] = pbData[taken++];
            if (m_dwHave < SESSION_HEAD_SIZE)
                continue;
            m_dwSize = sessionwire::GetU16(m_packet);
            // The size counts the head as well, so a smaller value is impossible. The start of the
            // next packet can then no longer be found, and the caller fails the attempt.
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
            if (m_dwHave < sizeof(m_packet))
                std::copy_n(pbData + taken, std::min<uint32_t>(take, sizeof(m_packet) - m_dwHave), m_packet + m_dwHave);
            // Counts skipped bytes too: for a 300-byte packet m_dwHave climbs to 300 while
            // m_packet holds just the first 10.
            m_dwHave += take;
            taken += take;
        }
        if (m_dwHave == m_dwSize)
        {
            const bool isReply = m_dwSize == SESSION_REP_SIZE;
            if (isReply)
                std::copy_n(m_packet, SESSION_REP_SIZE, reply);
            // Reset before returning, so that the next call starts on a new head.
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
