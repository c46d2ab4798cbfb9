#include "frameclient/WorkingThread.h"

#include "wbase/WClock.h"

namespace FRAMEWORKSDK {

namespace {
constexpr uint32_t kMessageWaitMs = 50;
constexpr uint32_t kPauseStepMs = 10;
} // namespace

bool CWorkingThread::Start(IWNetwork* network, INetworkMsgCallback* handler,
                           WBASELIB::WElementAllocator<WBASE_MSG>* pool)
{
    if (!network || !handler || !pool)
        return false;
    m_pNetwork = network;
    m_pHandler = handler;
    SetAllocator(pool);
    m_bPaused.store(false, std::memory_order_release);
    return WThread::Start(true, 0);
}

void CWorkingThread::Stop()
{
    if (!IsRunning())
        return;
    // A paused worker must not keep the stopping thread waiting.
    m_bPaused.store(false, std::memory_order_release);
    PostMessage(WBASELIB::WM_THREAD_QUIT, nullptr, 0);
    WThread::Stop();
}

uint32_t CWorkingThread::ThreadProc()
{
    while (!IsQuitting())
    {
        WBASE_MSG msg;
        const int rc = GetMessage(kMessageWaitMs, &msg);
        if (rc == MSG_QUIT)
            break;
        if (rc != MSG_OK)
            continue;
        Dispatch(msg);
        while (PeekMessage(&msg))
            Dispatch(msg);
    }
    return 0;
}

void CWorkingThread::Dispatch(const WBASE_MSG& msg)
{
    const auto socketId = static_cast<uint32_t>(msg.nParam);
    if (msg.nMsgID == WM_WORKING_TCP_EVENT)
        PumpTcp(socketId);
    else if (msg.nMsgID == WM_WORKING_UDP_EVENT)
        PumpUdp(socketId);
    while (m_bPaused.load(std::memory_order_acquire))
        WBASELIB::SleepMs(kPauseStepMs);
}

void CWorkingThread::PumpTcp(uint32_t socketId)
{
    while (WNET_EVENT* event = m_pNetwork->PopupMsg(socketId, 0))
    {
        bool release = true;
        m_pHandler->OnTcpRecvComplete(static_cast<int>(socketId), event, &release);
        if (release)
            m_pNetwork->FreeEvent(socketId, event);
    }
}

void CWorkingThread::PumpUdp(uint32_t socketId)
{
    while (WNET_EVENT* event = m_pNetwork->PopupUdpMsg(socketId, 0))
    {
        bool release = true;
        m_pHandler->OnUdpRecvComplete(static_cast<int>(socketId), event, &release);
        if (release)
            m_pNetwork->FreeUdpEvent(socketId, event);
    }
}

bool CWorkingThreadManager::Start(IWNetwork* network, INetworkMsgCallback* handler,
                                  WBASELIB::WElementAllocator<WBASE_MSG>* pool)
{
    // Both workers or none: a caller told of success would wait for events nobody delivers.
    if (!m_tcp.Start(network, handler, pool))
        return false;
    if (!m_udp.Start(network, handler, pool))
    {
        m_tcp.Stop();
        return false;
    }
    return true;
}

void CWorkingThreadManager::Stop()
{
    m_tcp.Stop();
    m_udp.Stop();
}

void CWorkingThreadManager::GetTimerNotify(WBASE_NOTIFY* tcp, WBASE_NOTIFY* udp)
{
    if (tcp)
        m_tcp.GetTimerNotify(tcp);
    if (udp)
        m_udp.GetUdpNotify(udp);
}

} // namespace FRAMEWORKSDK
