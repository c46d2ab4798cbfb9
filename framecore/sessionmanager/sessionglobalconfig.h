// The session layer's context: one per session-manager component, held by every session,
// connector and reconnector of it. It owns the framework services taken at Start, the packet
// writer, the server selector and the pools of session events and thread messages.
#pragma once

#include "sessionmanager/kcp/kcpstatetally.h"
#include "sessionmanager/packets/msgwriter.h"
#include "sessionmanager/dialers/serverselector.h"
#include "sessionmanager/sessiondefine.h"
#include "wnetwork/IWNetwork.h"

#include "framework/IMemoryAllocator.h"
#include "framework/ITimerAllocator.h"
#include "wbase/WElementAllocator.h"
#include "wbase/WNotify.h"

#include <atomic>

class CGlobalConfig
{
public:
    static constexpr uint32_t kPoolBlock = 100;
    // Wholly free blocks of events kept for the next burst: one full session queue's worth. A
    // flood that took more gives the rest back once it has drained.
    static constexpr uint32_t kEventReserveBlocks = 10;

    CGlobalConfig() = default;
    virtual ~CGlobalConfig();
    CGlobalConfig(const CGlobalConfig&) = delete;
    CGlobalConfig& operator=(const CGlobalConfig&) = delete;

    // Takes the network, memory allocator and timer allocator from the framework object and
    // binds the packet writer. E_POINTER without a framework object; otherwise the first failing
    // result, with everything taken so far given back.
    HRESULT Init(IUnknown* pFramework, bool bNotifyOnce);
    // Unbinds the writer, frees the pools and gives the services back. Safe to repeat.
    void Release();

    IWNetwork* GetNetwork() const { return m_pNetwork.load(std::memory_order_acquire); }
    IMemoryAllocator* GetMemoryAllocator() const { return m_pMemoryAllocator.load(std::memory_order_acquire); }
    ITimerAllocator* GetTimerAllocator() const { return m_pTimerAllocator.load(std::memory_order_acquire); }
    CMsgWriter& GetMsgWriter() { return m_msgWriter; }
    CServerSelector& GetServerSelector() { return m_selector; }
    bool IsNotifyOnce() const { return m_bNotifyOnce.load(std::memory_order_acquire); }
    WBASELIB::WElementAllocator<WBASE_MSG>& GetMsgPool() { return m_msgPool; }

    // An event from the pool with every field zero, or null when the pool cannot grow.
    SESSION_EVENT2* AllocSessionEvent();
    // Gives back the event's buffer, its network event and the event itself; null is ignored.
    void FreeSessionEvent(SESSION_EVENT2* pEvent);
    // Events the pool holds, taken or free.
    uint32_t CountPooledEvents() const { return m_eventPool.TotalAllocated(); }
    // The sessions' reliable-UDP states, for the manager thread's turns.
    CKcpStateTally& GetKcpStates() { return m_kcpStates; }

private:
    using EventPool = WBASELIB::WElementAllocator<SESSION_EVENT2>;

    std::atomic<IWNetwork*> m_pNetwork{nullptr};
    std::atomic<ITimerAllocator*> m_pTimerAllocator{nullptr};
    std::atomic<IMemoryAllocator*> m_pMemoryAllocator{nullptr};
    CMsgWriter m_msgWriter;
    EventPool m_eventPool{kPoolBlock, kEventReserveBlocks};
    std::atomic<int64_t> m_nEventsOut{0}; // taken from m_eventPool and not given back yet
    WBASELIB::WElementAllocator<WBASE_MSG> m_msgPool{kPoolBlock};
    // After the pool: its thread's queue takes elements from the pool until it is gone.
    CServerSelector m_selector;
    std::atomic<bool> m_bNotifyOnce{false};
    CKcpStateTally m_kcpStates;
};
