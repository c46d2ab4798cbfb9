// The session's liveness: its three timers, heartbeats, the heartbeat-ack watchdog and the
// periodic check with every time-out.
#include "sessionmanager/session/wsession.h"

#include "sessionmanager/sessionlog.h"

#include "wbase/WClock.h"

using sessionlayer::kLogTrace;

namespace {

// Added to the session time-out for the ack stall check: with a time-out of 60000 ms, a stall
// counts after 90000 ms.
constexpr uint32_t kAckStallExtraMs = 30000;
constexpr uint32_t kStatWindowMs = 5000;
constexpr double kRecvBufferRateKbps = 500.0;
constexpr uint32_t kUdpRecvBuffer = 0x10000;

} // namespace

// An id of -1 means the timer does not exist. The three helpers test for it, so callers can pass
// their timer fields unchecked.
void CWSession::ArmTimer(int32_t nTimer, int32_t nMode, uint32_t dwIntervalMs)
{
    if (nTimer != -1)
        TimerManager::GetInstance()->SetTimer(nTimer, nMode, dwIntervalMs, &m_timerNotify);
}

void CWSession::KillTimer(int32_t nTimer)
{
    if (nTimer != -1)
        TimerManager::GetInstance()->KillTimer(nTimer);
}

bool CWSession::IsTimerSet(int32_t nTimer)
{
    return nTimer != -1 && TimerManager::GetInstance()->IsTimerSet(nTimer);
}

void CWSession::StartHeartbeat()
{
    m_bFastHeartbeat.store(false);
    ArmTimer(m_nHeartbeatTimer, TimerManager::MODE_PERIODIC, kHeartbeatMs);
    // Peers above version 2 answer heartbeats. Stamping the time now makes the watchdog count from
    // this start and not from an ack of an earlier connection.
    if (m_bVersion.load() > 2)
        m_dwLastHeartbeatAck.store(WBASELIB::GetMilliseconds());
}

void CWSession::StopHeartbeat()
{
    m_bFastHeartbeat.store(false);
    KillTimer(m_nHeartbeatTimer);
    KillTimer(m_nHeartbeatAckTimer);
}

void CWSession::WriteSessionHeartbeat()
{
    CGlobalConfig* config = m_pConfig.load();
    if (!config)
        return;
    const uint32_t sock = m_dwSock.load();
    const HRESULT hr = config->GetMsgWriter().WriteSessionHeartbeat(m_wPeerSessionID.load(), m_bVersion.load(), sock,
                                                                    IsTcp(), RemoteIP(), RemotePort());
    // A failed send is only logged. The watchdog below is still armed, so a connection that no
    // longer carries heartbeats is noticed through the missing acks.
    if (FAILED(hr))
        SESSION_LOG(kLogTrace, "WriteSessionHeartbeat failed,sessionid = %d,sock = %d,hr = %08x.\n",
                    m_wLocalSessionID.load(), sock, static_cast<unsigned>(hr));
    // Older peers never answer heartbeats; only the receive time-out judges them.
    if (m_bVersion.load() < 3)
        return;
    // A running watchdog is left alone; arming it again with each heartbeat would keep pushing
    // back its deadline.
    if (!IsTimerSet(m_nHeartbeatAckTimer))
        ArmTimer(m_nHeartbeatAckTimer, TimerManager::MODE_ONESHOT, kHeartbeatAckWaitMs);
}

// The watchdog fires once, and the next heartbeat arms it again. So while acks are missing,
// heartbeat and watchdog alternate until an ack arrives or the total silence passes
// kHeartbeatAckTimeoutMs.
void CWSession::OnHeartbeatAckTimer()
{
    if (WBASELIB::GetMilliseconds() - m_dwLastHeartbeatAck.load() > kHeartbeatAckTimeoutMs)
    {
        OnDisconnect();
        return;
    }
    // Overdue: ask every second until an ack comes or the watchdog gives up.
    if (!m_bFastHeartbeat.exchange(true))
        ArmTimer(m_nHeartbeatTimer, TimerManager::MODE_PERIODIC, kFastHeartbeatMs);
}

void CWSession::OnHeartbeatAck()
{
    // An ack that arrives after the connection was lost must not touch the timers.
    if (m_dwState.load() != SESSION_STATE_CONNECTED || m_bVersion.load() <= 2)
        return;
    m_dwLastHeartbeatAck.store(WBASELIB::GetMilliseconds());
    KillTimer(m_nHeartbeatAckTimer);
    // The normal interval is restored only if the fast one was in force; otherwise the running
    // timer keeps its rhythm.
    if (m_bFastHeartbeat.exchange(false))
        ArmTimer(m_nHeartbeatTimer, TimerManager::MODE_PERIODIC, kHeartbeatMs);
}

void CWSession::WriteSessionHeartbeatAck()
{
    CGlobalConfig* config = m_pConfig.load();
    if (!config || m_dwState.load() != SESSION_STATE_CONNECTED || m_bVersion.load() <= 2)
        return;
    const uint32_t sock = m_dwSock.load();
    const HRESULT hr = config->GetMsgWriter().WriteSessionHeartbeatAck(m_wPeerSessionID.load(), m_bVersion.load(),
                                                                       sock, IsTcp(), RemoteIP(), RemotePort());
    if (FAILED(hr))
        SESSION_LOG(kLogTrace, "WriteSessionHeartbeatAck failed,sessionid = %d,sock = %d,hr = %08x.\n",
                    m_wLocalSessionID.load(), sock, static_cast<unsigned>(hr));
}

bool CWSession::OnTimer(uint32_t dwTimerID)
{
    const auto id = static_cast<int32_t>(dwTimerID);
    // Timer fields without a timer hold -1, so this id would match one of them by accident.
    if (id == -1)
        return true;
    // The check timer works in any state, since it also ends closed and waiting sessions; the
    // heartbeat timers count only while connected. Its result is passed on, and false means the
    // session has come to its end.
    if (id == m_nCheckTimer)
        return CheckSessionTimeout();
    if (m_dwState.load() != SESSION_STATE_CONNECTED)
        return true;
    if (id == m_nHeartbeatTimer)
        WriteSessionHeartbeat();
    else if (id == m_nHeartbeatAckTimer)
        OnHeartbeatAckTimer();
    return true;
}

void CWSession::AdjustRecvBuffer(uint32_t dwNow)
{
    const uint32_t window = dwNow - m_dwStatStart.load();
    if (window < kStatWindowMs)
        return;
    // Bits per millisecond equal kilobits per second: 625000 bytes in 5000 ms make 1000 kbps,
    // twice the threshold.
    const double kbps = static_cast<double>(m_qwRecvBytes.load()) * 8.0 / window;
    const uint32_t sock = m_dwSock.load();
    IWNetwork* network = Network();
    if (kbps >= kRecvBufferRateKbps && !IsTcp() && sock && network)
    {
        uint32_t size = 0;
        int length = 4;
        // The buffer is only ever raised; a socket that already has 65536 bytes or more keeps its
        // size.
        if (network->GetUdpSockOpt(sock, WNET_SOCKOPT_RCVBUF, &size, &length) == WNET_OK && size < kUdpRecvBuffer)
        {
            SESSION_LOG(kLogTrace,
                        "Adjust session sock sorecvbuffer,sessionid = %d,sock = %d,recvbitrate = %.2fkbps,\t\t\t\t\t\t "
                        "old size = %d,current size = %d.\n",
                        m_wLocalSessionID.load(), sock, kbps, size, kUdpRecvBuffer);
            uint32_t value = kUdpRecvBuffer;
            network->SetUdpSockOpt(sock, WNET_SOCKOPT_RCVBUF, &value, &length);
        }
    }
    // The counters restart after each full window, adjusted or not, so a rate covers just its own
    // window.
    m_qwRecvBytes.store(0);
    m_dwRecvPackets.store(0);
    m_qwSentBytes.store(0);
    m_dwSentPackets.store(0);
    m_dwStatStart.store(dwNow);
}

// Returns false once the session is finished and true while checking should go on. A lost
// connection alone still returns true, because OnDisconnect is not the end of the session here.
bool CWSession::CheckSessionTimeout()
{
    const uint32_t now = WBASELIB::GetMilliseconds();
    const uint32_t timeout = m_dwSessionTimeout.load();
    bool result = true;
    CheckSendAck();
    if (m_bAppClosed.load())
    {
        const uint32_t state = m_dwState.load();
        const int32_t bytes = GetAckBufferBytes();
        // After the application has closed, the session stays on to get its unacknowledged data
        // through. It ends when the buffer is empty, the session is closed, or half the time-out
        // has passed: 30000 ms for a time-out of 60000.
        if (state == SESSION_STATE_CLOSED || bytes == 0 || now - m_dwPreCloseTime.load() >= timeout / 2)
        {
            SendBye();
            SESSION_LOG(kLogTrace,
                        "CheckSessionTimeout, close applayerclosed session, sessionid = %d, session state = %d "
                        "ackbuffer size = %d.\n",
                        m_wLocalSessionID.load(), state, bytes);
            return false;
        }
    }
    const uint32_t state = m_dwState.load();
    if (state == SESSION_STATE_WAIT_RECONNECT && now - m_dwDisconnectTime.load() >= m_dwReconnectPeriod.load())
    {
        SESSION_LOG(kLogTrace, "Session disconnect timeout,so close session,sessionid = %d.\n", m_wLocalSessionID.load());
        result = false;
        OnSessionClosed();
    }
    else if (state == SESSION_STATE_CLOSED && !m_bCloseReported.load())
    {
        // Reached while the close has not been reported yet, so the report is not repeated on
        // later checks.
        result = false;
        OnSessionClosed();
    }
    else if (state == SESSION_STATE_CONNECTED)
    {
        StopDialers();
        AdjustRecvBuffer(now);
        // Another thread may store a receive time later than now. With now at 1000 and a receive
        // at 1005 the difference wraps to a huge number, but as a signed value it is -5, so the
        // test below does not take it for a long silence.
        const uint32_t sinceRecv = now - m_dwLastRecvTime.load();
        if (static_cast<int32_t>(sinceRecv) > 0 && sinceRecv >= timeout)
        {
            SESSION_LOG(kLogTrace, "RecvTimeout,so session disconnect,sessionid = %d,sock = %d.\n",
                        m_wLocalSessionID.load(), m_dwSock.load());
            OnDisconnect();
        }
        else if (m_bSessionType.load() == 0 && IsSendGateClosed() && now - m_dwLastSendTime.load() >= timeout + kAckStallExtraMs)
        {
            SESSION_LOG(kLogTrace, "ERROR:Session last recv ack timeout,so clear ack buffer,ack count = %d.\n",
                        GetAckBufferCount());
            // Applies to session type 0 only: the send gate is closed and nothing has been sent
            // for the time-out plus the extra time, so the connection is treated as lost even
            // though data may still be coming in.
            OnDisconnect();
        }
        else if (m_bAccepted.load() && !m_bFirstDataReceived.load() && now - m_dwEstablishedTime.load() >= timeout)
        {
            SESSION_LOG(kLogTrace, "Session first recv timeout,so close session,sessionid = %d.\n",
                        m_wLocalSessionID.load());
            // An accepted session whose peer has not sent its first data within the time-out is
            // closed outright instead of going through OnDisconnect.
            result = false;
            OnSessionClosed();
        }
    }
    return result;
}
