#include "sessionmanager/rawappmanager.h"

#include "sessionmanager/calloutscope.h"
#include "sessionmanager/sessionlog.h"

#include <cctype>
#include <cstring>

using sessionlayer::kLogTrace;

RawApplication::RawApplication(const RAW_APP_INFO& info, const WBASE_NOTIFY& notify, uint32_t dwID,
                               IWNetwork* pNetwork)
    : m_dwPatternLen(info.dwPatternLen), m_bExactCompare(info.bExactCompare), m_bTcp(info.bTcp), m_bUdp(info.bUdp),
      m_notify(notify), m_dwID(dwID), m_pNetwork(pNetwork)
{
    std::memcpy(m_pattern, info.pattern, sizeof(m_pattern));
}

RawApplication::~RawApplication()
{
    if (m_bWorkerStarted.load())
        m_worker.Stop();
    WBASELIB::WAutoLock guard(&m_lock);
    for (uint32_t sock : m_claimed)
        m_pNetwork->CloseTcpSock(sock);
    for (WNET_EVENT* event : m_events)
        m_pNetwork->FreeEvent(event->nSockID, event);
    m_events.clear();
    m_nCount = 0;
}

bool RawApplication::StartWorker(WBASELIB::WElementAllocator<WBASE_MSG>* pPool)
{
    const bool started = m_worker.Start(m_pNetwork, this, pPool);
    m_bWorkerStarted.store(started);
    return started;
}

bool RawApplication::Matches(const WNET_EVENT* pEvent, bool bTcp) const
{
    if (!(bTcp ? m_bTcp : m_bUdp) || !pEvent->pData || m_dwPatternLen >= pEvent->nDataLen)
        return false;
    const auto* data = static_cast<const uint8_t*>(pEvent->pData);
    if (m_bExactCompare)
        return std::memcmp(data, m_pattern, m_dwPatternLen) == 0;
    // Text comparison: letter case is ignored and a zero byte ends both texts.
    for (uint32_t i = 0; i < m_dwPatternLen; ++i)
    {
        if (std::tolower(data[i]) != std::tolower(m_pattern[i]))
            return false;
        if (m_pattern[i] == 0)
            return true;
    }
    return true;
}

void RawApplication::ClaimSocket(uint32_t dwSock, const WBASE_NOTIFY& notify)
{
    {
        WBASELIB::WAutoLock guard(&m_lock);
        m_claimed.insert(dwSock);
    }
    m_pNetwork->SetSockNotify(dwSock, &notify);
    m_pNetwork->SetSockUserData(dwSock, reinterpret_cast<void*>(static_cast<uintptr_t>(m_dwID)));
}

bool RawApplication::PostSockEvent(void* code, uint64_t sock)
{
    return m_worker.PostMessage(FRAMEWORKSDK::WM_WORKING_TCP_EVENT, code, sock);
}

bool RawApplication::OnUdpRecvComplete(int, WNET_EVENT* event, bool* release)
{
    {
        WBASELIB::WAutoLock guard(&m_lock);
        // Datagrams have no back-pressure: past the limit they are lost.
        if (m_nCount >= kFullCount)
            return true;
        m_events.push_back(event);
        ++m_nCount;
    }
    *release = false;
    Notify(event);
    return true;
}

bool RawApplication::OnTcpRecvComplete(int, WNET_EVENT* event, bool* release)
{
    {
        WBASELIB::WAutoLock guard(&m_lock);
        if (m_nCount >= kFullCount)
        {
            m_bPaused = 1;
            m_worker.SetPaused(true);
            SESSION_LOG(kLogTrace, "Raw application %d's event list is full,so pause working thread.\n", m_dwID);
        }
        m_events.push_back(event);
        ++m_nCount;
        // A closed connection is gone from the network; it needs no closing when this
        // application goes.
        if (event->nEventType == WNET_EVENT_TCP_CLOSED)
            m_claimed.erase(event->nSockID);
    }
    *release = false;
    Notify(event);
    return true;
}

WNET_EVENT* RawApplication::PopEvent()
{
    WBASELIB::WAutoLock guard(&m_lock);
    WNET_EVENT* event = nullptr;
    if (!m_events.empty())
    {
        event = m_events.front();
        m_events.pop_front();
        --m_nCount;
    }
    if (m_bPaused && m_nCount < kLowCount)
    {
        m_worker.SetPaused(false);
        m_bPaused = 0;
        SESSION_LOG(kLogTrace, "Raw application %d's event list is low,so resume working thread.\n", m_dwID);
    }
    return event;
}

int32_t RawApplication::GetEventCount()
{
    WBASELIB::WAutoLock guard(&m_lock);
    return m_nCount;
}

bool RawApplication::IsPaused()
{
    WBASELIB::WAutoLock guard(&m_lock);
    return m_bPaused != 0;
}

void RawApplication::Notify(const WNET_EVENT* pEvent)
{
    // Under the manager's lock the notification waits for its release (the manager's
    // call-out scope); it takes copies, so it needs nothing of this object.
    auto deliver = [notify = m_notify, code = pEvent->nEventType, sock = pEvent->nSockID] {
        if (notify.nNotifyMode == WBASE_NOTIFYMODE_CALLBACK && notify.pfnNotify)
            notify.pfnNotify(notify.nMsgID, reinterpret_cast<void*>(static_cast<uintptr_t>(code)), sock, 0,
                             notify.pUserData);
        else if (notify.nNotifyMode == WBASE_NOTIFYMODE_SYSVQUEUE)
            WBASELIB::DeliverNotify(notify, reinterpret_cast<void*>(static_cast<uintptr_t>(code)), sock);
    };
    if (!sessionlayer::CCallOutScope::Defer(deliver))
        deliver();
}

// ---------------------------------------------------------------------------------------------

CRawAppManager::~CRawAppManager() { Clear(); }

bool CRawAppManager::Init(IWNetwork* pNetwork, WBASELIB::WElementAllocator<WBASE_MSG>* pPool)
{
    if (!pNetwork || !pPool)
        return false;
    WBASELIB::WAutoLock guard(&m_lock);
    m_pNetwork.store(pNetwork);
    m_pPool = pPool;
    return true;
}

void CRawAppManager::Clear()
{
    std::map<uint32_t, std::unique_ptr<RawApplication>> apps;
    {
        WBASELIB::WAutoLock guard(&m_lock);
        apps.swap(m_apps);
    }
    m_nUdpCount.store(0);
    m_nTcpCount.store(0);
    // Destroyed outside the lock (each joins its worker), once no notification is on its way.
    WBASELIB::WAutoLock delivering(&m_deliverLock);
    apps.clear();
}

uint32_t CRawAppManager::Register(const RAW_APP_INFO* pInfo, const WBASE_NOTIFY* pNotify)
{
    IWNetwork* network = m_pNetwork.load();
    if (!pInfo || !pNotify || pInfo->dwPatternLen > sizeof(pInfo->pattern) || !network)
        return 0;
    WBASELIB::WAutoLock guard(&m_lock);
    auto app = std::make_unique<RawApplication>(*pInfo, *pNotify, m_dwNextID, network);
    if (pInfo->bTcp && !app->StartWorker(m_pPool))
        return 0;
    if (pInfo->bUdp)
        m_nUdpCount.fetch_add(1);
    if (pInfo->bTcp)
        m_nTcpCount.fetch_add(1);
    const uint32_t id = m_dwNextID++;
    m_apps[id] = std::move(app);
    return id;
}

HRESULT CRawAppManager::Unregister(uint32_t dwID)
{
    std::unique_ptr<RawApplication> app;
    {
        WBASELIB::WAutoLock guard(&m_lock);
        auto it = m_apps.find(dwID);
        if (it == m_apps.end())
            return S_OK;
        if (it->second->IsUdp())
            m_nUdpCount.fetch_sub(1);
        if (it->second->IsTcp())
            m_nTcpCount.fetch_sub(1);
        app = std::move(it->second);
        m_apps.erase(it);
    }
    // The application is told nothing after this returns: a notification on its way ends
    // first. Its worker is joined outside the table lock.
    WBASELIB::WAutoLock delivering(&m_deliverLock);
    app.reset();
    return S_OK;
}

WNET_EVENT* CRawAppManager::GetEvent(uint32_t dwID)
{
    WBASELIB::WAutoLock guard(&m_lock);
    auto it = m_apps.find(dwID);
    return it == m_apps.end() ? nullptr : it->second->PopEvent();
}

void CRawAppManager::FreeEvent(uint32_t, WNET_EVENT* pEvent)
{
    IWNetwork* network = m_pNetwork.load();
    if (pEvent && network)
        network->FreeEvent(pEvent->nSockID, pEvent);
}

RawApplication* CRawAppManager::FindMatch(const WNET_EVENT* pEvent, bool bTcp)
{
    for (auto& [id, app] : m_apps)
        if (app->Matches(pEvent, bTcp))
            return app.get();
    return nullptr;
}

bool CRawAppManager::OnUdpRecv(uint32_t dwSock, WNET_EVENT* pEvent, bool* pRelease)
{
    *pRelease = true;
    if (m_nUdpCount.load() <= 0 || !pEvent || pEvent->nEventType != WNET_EVENT_UDP_RECV_DATA)
        return false;
    // Notifications go out after m_lock, still under m_deliverLock (see Unregister).
    WBASELIB::WAutoLock delivering(&m_deliverLock);
    sessionlayer::CCallOutScope callOuts;
    WBASELIB::WAutoLock guard(&m_lock);
    RawApplication* app = FindMatch(pEvent, false);
    return app && app->OnUdpRecvComplete(static_cast<int>(dwSock), pEvent, pRelease);
}

bool CRawAppManager::OnTcpRecv(uint32_t dwSock, WNET_EVENT* pEvent, bool* pRelease)
{
    *pRelease = true;
    if (m_nTcpCount.load() <= 0 || !pEvent)
        return false;
    // m_deliverLock keeps the application alive after m_lock is left (see Unregister). The
    // claim is made outside m_lock: it waits for an announcement on its way to the socket's
    // old target, and a socket worker announces to a claimed socket's target, SockNotify,
    // while it holds that socket's announcement lock and then takes m_lock.
    WBASELIB::WAutoLock delivering(&m_deliverLock);
    sessionlayer::CCallOutScope callOuts;
    RawApplication* app = nullptr;
    bool claimed = false;
    {
        WBASELIB::WAutoLock guard(&m_lock);
        const auto user = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(pEvent->pUserData));
        if (user > 0xFFFF)
        {
            auto it = m_apps.find(static_cast<uint32_t>(user));
            if (it != m_apps.end())
            {
                app = it->second.get();
                claimed = true;
            }
        }
        if (!app && pEvent->nEventType == WNET_EVENT_TCP_RECV_DATA)
            app = FindMatch(pEvent, true);
    }
    if (!app)
        return false;
    if (!claimed)
    {
        WBASE_NOTIFY notify{};
        notify.nNotifyMode = WBASE_NOTIFYMODE_CALLBACK;
        notify.pfnNotify = &CRawAppManager::SockNotify;
        notify.nMsgID = app->GetID();
        notify.pUserData = this;
        app->ClaimSocket(dwSock, notify);
    }
    return app->OnTcpRecvComplete(static_cast<int>(dwSock), pEvent, pRelease);
}

bool CRawAppManager::SockNotify(uint32_t dwAppID, void* code, uint64_t sock, uint32_t, void* user)
{
    auto* self = static_cast<CRawAppManager*>(user);
    WBASELIB::WAutoLock guard(&self->m_lock);
    auto it = self->m_apps.find(dwAppID);
    // Gone: it closed the sockets it held when it went, and nobody is left to tell. Taken as
    // told, so that the network does not raise the close again.
    if (it == self->m_apps.end())
        return true;
    return it->second->PostSockEvent(code, sock);
}

int32_t CRawAppManager::GetEventCount(uint32_t dwID)
{
    WBASELIB::WAutoLock guard(&m_lock);
    auto it = m_apps.find(dwID);
    return it == m_apps.end() ? -1 : it->second->GetEventCount();
}

bool CRawAppManager::IsPaused(uint32_t dwID)
{
    WBASELIB::WAutoLock guard(&m_lock);
    auto it = m_apps.find(dwID);
    return it != m_apps.end() && it->second->IsPaused();
}
