// Bounded FIFO of pool elements. A full queue refuses the new element at once; nothing already
// queued is lost. One consumer, any number of producers.
#pragma once

#include "WElementAllocator.h"
#include "WLock.h"
#include "WSemaphore.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace WBASELIB {

template <typename T>
class WMsgQueue
{
public:
    using Element = typename WElementAllocator<T>::it;

    explicit WMsgQueue(uint32_t capacity)
        : m_nCapacity(capacity), m_ring(new Element*[capacity + 1]),
          m_sem(0, static_cast<int>(capacity))
    {
    }
    virtual ~WMsgQueue()
    {
        Close();
        WAutoLock guard(&m_lock);
        m_ring.reset();
        m_nCount = m_nRead = m_nWrite = 0;
    }
    WMsgQueue(const WMsgQueue&) = delete;
    WMsgQueue& operator=(const WMsgQueue&) = delete;

    void SetAllocator(WElementAllocator<T>* pool) { m_pPool = pool; }
    WElementAllocator<T>* GetAllocator() const { return m_pPool; }

    Element* AllocElement() { return m_pPool ? m_pPool->Alloc() : nullptr; }
    void FreeElement(Element* e)
    {
        if (m_pPool)
            m_pPool->Free(e);
    }

    bool PutMsg(Element* e, uint32_t* countOut = nullptr)
    {
        if (m_bClosed.load(std::memory_order_acquire))
            return false;
        {
            WAutoLock guard(&m_lock);
            if (m_nCount >= m_nCapacity)
                return false;
            m_ring[m_nWrite] = e;
            m_nWrite = Next(m_nWrite);
            ++m_nCount;
            if (countOut)
                *countOut = m_nCount;
        }
        m_sem.Release(1);
        return true;
    }

    // timeout_ms -1 waits for ever. Null on time-out or when closed.
    Element* GetMsg(int timeout_ms, uint32_t* countOut = nullptr)
    {
        if (m_bClosed.load(std::memory_order_acquire))
            return nullptr;
        if (m_sem.Wait(timeout_ms) != WAIT_OBJECT_0)
            return nullptr;
        if (m_bClosed.load(std::memory_order_acquire))
            return nullptr;
        WAutoLock guard(&m_lock);
        if (m_nCount == 0)
            return nullptr;
        Element* e = m_ring[m_nRead];
        m_nRead = Next(m_nRead);
        --m_nCount;
        if (countOut)
            *countOut = m_nCount;
        return e;
    }

    void Close() { m_bClosed.store(true, std::memory_order_release); }
    bool IsClosed() const { return m_bClosed.load(std::memory_order_acquire); }
    uint32_t GetCapacity() const { return m_nCapacity; }
    uint32_t GetCount()
    {
        WAutoLock guard(&m_lock);
        return m_nCount;
    }

private:
    uint32_t Next(uint32_t i) const { return i + 1 > m_nCapacity ? 0 : i + 1; }

    std::atomic<bool> m_bClosed{false};
    uint32_t m_nCapacity;
    uint32_t m_nCount = 0;
    std::unique_ptr<Element*[]> m_ring;
    uint32_t m_nRead = 0;
    uint32_t m_nWrite = 0;
    WSemaphore m_sem;
    WLock m_lock;
    WElementAllocator<T>* m_pPool = nullptr;
};

} // namespace WBASELIB
