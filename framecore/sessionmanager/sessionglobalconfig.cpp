#include "sessionmanager/sessionglobalconfig.h"

#include <cstddef>
#include <type_traits>

namespace {

template <typename T>
HRESULT QueryService(IUnknown* framework, REFIID iid, std::atomic<T*>& slot)
{
    void* p = nullptr;
    const HRESULT hr = framework->QueryInterface(iid, &p);
    if (FAILED(hr))
        return hr;
    if (!p)
        return E_NOINTERFACE;
    slot.store(static_cast<T*>(p), std::memory_order_release);
    return S_OK;
}

template <typename T>
void ReleaseService(std::atomic<T*>& slot)
{
    if (T* p = slot.exchange(nullptr, std::memory_order_acq_rel))
        p->Release();
}

} // namespace

CGlobalConfig::~CGlobalConfig() { Release(); }

HRESULT CGlobalConfig::Init(IUnknown* pFramework, bool bNotifyOnce)
{
    if (!pFramework)
        return E_POINTER;
    // A second Init replaces what an earlier one left.
    Release();
    HRESULT hr = QueryService(pFramework, IID_IWNetwork, m_pNetwork);
    if (SUCCEEDED(hr))
        hr = QueryService(pFramework, IID_IMemoryAllocator, m_pMemoryAllocator);
    if (SUCCEEDED(hr))
        hr = QueryService(pFramework, IID_ITimerAllocator, m_pTimerAllocator);
    if (SUCCEEDED(hr) && !m_msgWriter.Init(GetNetwork(), GetMemoryAllocator()))
        hr = E_FAIL;
    if (FAILED(hr))
    {
        Release();
        return hr;
    }
    // Without a selector thread rankings find no candidate; the layer still runs, so a
    // failed start is logged by the selector and not treated as fatal here.
    if (m_selector.Init(GetNetwork(), &m_msgWriter, &m_msgPool))
        m_selector.Start();
    m_bNotifyOnce.store(bNotifyOnce, std::memory_order_release);
    return S_OK;
}

void CGlobalConfig::Release()
{
    m_selector.Stop();
    m_msgWriter.Uninit();
    // An event the application still holds stays valid until it is given back, after a Stop
    // too: the pool's memory is then kept until the last one returns to it (or the object
    // goes).
    if (m_nEventsOut.load(std::memory_order_acquire) == 0)
        m_eventPool.Clear();
    m_msgPool.Clear();
    ReleaseService(m_pNetwork);
    ReleaseService(m_pMemoryAllocator);
    ReleaseService(m_pTimerAllocator);
}

SESSION_EVENT2* CGlobalConfig::AllocSessionEvent()
{
    static_assert(std::is_standard_layout_v<EventPool::it> && offsetof(EventPool::it, data) == 0,
                  "an event converts back to its pool element");
    EventPool::it* element = m_eventPool.Alloc();
    if (!element)
        return nullptr;
    m_nEventsOut.fetch_add(1, std::memory_order_acq_rel);
    element->data = SESSION_EVENT2{};
    return &element->data;
}

void CGlobalConfig::FreeSessionEvent(SESSION_EVENT2* pEvent)
{
    if (!pEvent)
        return;
    if (IWBuffer* buffer = pEvent->pBuffer)
    {
        pEvent->pBuffer = nullptr;
        buffer->Release();
    }
    if (WNET_EVENT* netEvent = pEvent->pNetEvent)
    {
        pEvent->pNetEvent = nullptr;
        if (IWNetwork* network = GetNetwork())
        {
            if (pEvent->bTcp == 1)
                network->FreeEvent(pEvent->dwSock, netEvent);
            else
                network->FreeUdpEvent(pEvent->dwSock, netEvent);
        }
    }
    m_eventPool.Free(reinterpret_cast<EventPool::it*>(pEvent));
    m_nEventsOut.fetch_sub(1, std::memory_order_acq_rel);
}
