#include "frameclient/WorkingThread.h"

#include "frameclient/PumpScope.h"

#include "wnetwork/proxy/readpass.h"

namespace FRAMEWORKSDK {

bool CWorkingThread::Start(IWNetwork* network, INetworkMsgCallback* handler,
                           WBASELIB::WElementAllocator<WBASE_MSG>* pool)
{
    if (!network || !handler || !pool)
        return false;
    m_pNetwork = network;
    m_pHandler = handler;
    SetAllocator(pool);
    m_bPaused.store(false, std::memory_order_release);
    m_gate.Open();
    return WThread::Start(true, 0);
}

void CWorkingThread::Stop()
{
    // No pump on a reading thread may still be inside the handler once Stop returns, and no
    // pass may still hold a delivery to this worker: the owner frees it after Stop.
    if (m_gate.Close() > 0)
        WNET_DropDeferred(this);
    if (!IsRunning())
        return;
    // A paused worker must not keep the stopping thread waiting.
    SetPaused(false);
    PostMessage(WBASELIB::WM_THREAD_QUIT, nullptr, 0);
    WThread::Stop();
}

uint32_t CWorkingThread::ThreadProc()
{
    while (!IsQuitting())
    {
        WBASE_MSG msg;
        const int rc = GetMessage(kInfinite, &msg);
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
    if (msg.nMsgID == WM_WORKING_TCP_EVENT || msg.nMsgID == WM_WORKING_UDP_EVENT)
        Pump(socketId, msg.nMsgID == WM_WORKING_UDP_EVENT, false);
    std::unique_lock<std::mutex> lock(m_pauseMutex);
    m_resumed.wait(lock, [this] { return !m_bPaused.load(std::memory_order_acquire); });
}

void CWorkingThread::SetPaused(bool paused)
{
    {
        std::lock_guard<std::mutex> guard(m_pauseMutex);
        m_bPaused.store(paused, std::memory_order_release);
    }
    if (!paused)
        m_resumed.notify_all();
}

void CWorkingThread::GetDirectNotify(WBASE_NOTIFY* notify, uint32_t msgId)
{
    if (!notify)
        return;
    *notify = WBASE_NOTIFY{};
    notify->nNotifyMode = WBASE_NOTIFYMODE_CALLBACK;
    notify->pfnNotify = &CWorkingThread::DirectProc;
    notify->nMsgID = msgId;
    notify->pUserData = this;
}

bool CWorkingThread::DirectProc(uint32_t msgId, void* p1, uint64_t p2, uint32_t reserved, void* user)
{
    auto* self = static_cast<CWorkingThread*>(user);
    if (!self)
        return false;
    const bool udp = msgId == WM_WORKING_UDP_EVENT;
    const auto code = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p1));
    const bool paused = self->m_bPaused.load(std::memory_order_acquire);
    if (reserved == WNET_NOTIFY_PASS_END)
    {
        bool done = true;
        if (!paused && self->m_pNetwork)
            self->Pump(static_cast<uint32_t>(p2), udp, true);
        else
            done = self->PostMessage(msgId, p1, p2);
        // The last touch of the worker: a Stop waiting for this delivery may free it now.
        self->m_gate.EndDeferral();
        return done;
    }
    const uint32_t dataCode = udp ? WNET_EVENT_UDP_RECV_DATA : WNET_EVENT_TCP_RECV_DATA;
    if (code == dataCode && !paused && self->m_gate.BeginDeferral())
    {
        WBASE_NOTIFY again{};
        self->GetDirectNotify(&again, msgId);
        bool queued = false;
        const bool deferred = WNET_DeferToPassEnd(again, p1, p2, &queued);
        if (!queued)
            self->m_gate.EndDeferral();
        if (deferred)
            return true;
    }
    return self->PostMessage(msgId, p1, p2);
}

void CWorkingThread::Pump(uint32_t socketId, bool udp, bool reading)
{
    // TCP and UDP ids are counted apart by the network: one key space for both.
    const uint64_t key = (uint64_t{udp} << 32) | socketId;
    // Refused: another thread pumps this socket and goes round again for what came meanwhile
    // (or the worker is stopping, and posts no longer matter).
    if (!m_gate.Enter(key, reading))
        return;
    do
        PumpEvents(socketId, udp);
    while (!m_gate.Leave(key));
}

void CWorkingThread::PumpEvents(uint32_t socketId, bool udp)
{
    // What the handler owes once for all of these events runs after the last of them.
    CPumpScope go;
    if (udp)
    {
        while (WNET_EVENT* event = m_pNetwork->PopupUdpMsg(socketId, 0))
        {
            bool release = true;
            m_pHandler->OnUdpRecvComplete(static_cast<int>(socketId), event, &release);
            if (release)
                m_pNetwork->FreeUdpEvent(socketId, event);
        }
        return;
    }
    while (WNET_EVENT* event = m_pNetwork->PopupMsg(socketId, 0))
    {
        bool release = true;
        m_pHandler->OnTcpRecvComplete(static_cast<int>(socketId), event, &release);
        if (release)
            m_pNetwork->FreeEvent(socketId, event);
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
