// Bounded ring of element pointers with its own lock and a closed flag. Neither Push nor Pop
// waits: a socket's producers must never stall on a slow owner.
#pragma once

#include "wbase/WLock.h"

#include <cstdint>
#include <memory>

namespace WBASELIB {

template <typename T>
class SimpleMsgQueue
{
public:
    explicit SimpleMsgQueue(uint32_t capacity)
        : m_nCapacity(capacity), m_slots(new T*[static_cast<size_t>(capacity) + 1])
    {
    }
    virtual ~SimpleMsgQueue() { Close(); }
    SimpleMsgQueue(const SimpleMsgQueue&) = delete;
    SimpleMsgQueue& operator=(const SimpleMsgQueue&) = delete;

    void Open()
    {
        WAutoLock guard(&m_lock);
        m_bClosed = false;
    }
    void Close()
    {
        WAutoLock guard(&m_lock);
        m_bClosed = true;
    }
    bool IsClosed()
    {
        WAutoLock guard(&m_lock);
        return m_bClosed;
    }

    // False when closed or full. countAfter receives the number of elements after the push.
    bool Push(T* element, uint32_t* countAfter = nullptr)
    {
        WAutoLock guard(&m_lock);
        if (m_bClosed || m_nCount >= m_nCapacity)
            return false;
        m_slots[m_nWrite] = element;
        m_nWrite = Next(m_nWrite);
        ++m_nCount;
        if (countAfter)
            *countAfter = m_nCount;
        return true;
    }

    // Null when closed or empty. countAfter receives the number of elements left.
    T* Pop(uint32_t* countAfter = nullptr)
    {
        WAutoLock guard(&m_lock);
        if (m_bClosed || m_nCount == 0)
            return nullptr;
        T* element = m_slots[m_nRead];
        m_nRead = Next(m_nRead);
        --m_nCount;
        if (countAfter)
            *countAfter = m_nCount;
        return element;
    }

    // Takes every element out whatever the closed flag says; for the owner's teardown.
    T* PopForTeardown()
    {
        WAutoLock guard(&m_lock);
        if (m_nCount == 0)
            return nullptr;
        T* element = m_slots[m_nRead];
        m_nRead = Next(m_nRead);
        --m_nCount;
        return element;
    }

    // Copies the oldest element while the lock keeps a consumer from freeing it.
    bool CopyFront(T* out)
    {
        WAutoLock guard(&m_lock);
        if (m_bClosed || m_nCount == 0)
            return false;
        *out = *m_slots[m_nRead];
        return true;
    }

    bool IsFull()
    {
        WAutoLock guard(&m_lock);
        return m_nCount >= m_nCapacity;
    }
    bool IsEmpty()
    {
        WAutoLock guard(&m_lock);
        return m_nCount == 0;
    }
    uint32_t GetCount()
    {
        WAutoLock guard(&m_lock);
        return m_nCount;
    }
    uint32_t GetCapacity() const { return m_nCapacity; }

private:
    uint32_t Next(uint32_t i) const { return i >= m_nCapacity ? 0 : i + 1; }

    WLock m_lock;
    bool m_bClosed = false;
    const uint32_t m_nCapacity;
    uint32_t m_nCount = 0;
    uint32_t m_nRead = 0;
    uint32_t m_nWrite = 0;
    std::unique_ptr<T*[]> m_slots;
};

} // namespace WBASELIB
