// Hand-over queue between a real-time producer and a worker thread over a fixed set of
// growable buffers: producers take free buffers and queue them as data, consumers take the
// oldest data and give the buffer back. A closing flag makes every waiter give up at once, so
// that the owner can stop its thread; a waiter otherwise sleeps until a buffer comes or its
// time-out ends, never waking on a period just to look at the flag.
#pragma once

#include "wbase/WClock.h"
#include "wbase/WFlexBuffer.h"
#include "wbase/WLock.h"
#include "wbase/WSemaphore.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdint>
#include <list>
#include <type_traits>
#include <vector>

namespace WBASELIB {

constexpr uint32_t WPOOL_INFINITE = 0xFFFFFFFFu;

// Fixed-capacity queue of element pointers. Neither list of a pool ever holds more than the
// pool's count, so a hand-over between threads never allocates.
template <typename T>
class WPoolRing
{
public:
    explicit WPoolRing(uint32_t capacity) : m_slots(capacity) {}
    bool empty() const { return m_size == 0; }
    size_t size() const { return m_size; }
    // False, and nothing stored, when full.
    bool push_back(T* element)
    {
        if (m_size == m_slots.size())
            return false;
        m_slots[(m_head + m_size) % m_slots.size()] = element;
        ++m_size;
        return true;
    }
    T* front() const { return m_slots[m_head]; }
    T* back() const { return m_slots[(m_head + m_size - 1) % m_slots.size()]; }
    void pop_front()
    {
        m_head = (m_head + 1) % m_slots.size();
        --m_size;
    }
    void pop_back() { --m_size; }
    void clear()
    {
        m_head = 0;
        m_size = 0;
    }

private:
    std::vector<T*> m_slots;
    size_t m_head = 0;
    size_t m_size = 0;
};

template <typename T>
class WPoolTemplate
{
    static_assert(std::is_base_of_v<WFlexBuffer, T>, "pool elements are flexible buffers");

public:
    // Reset orders: the oldest queued buffers first, or the newest first.
    static constexpr uint8_t RESET_OLDEST = 0;
    static constexpr uint8_t RESET_NEWEST = 1;

    // count buffers of size bytes each, all free. The count is bounded by what a semaphore can
    // hold.
    WPoolTemplate(uint32_t count, uint32_t size)
        : m_nCount(std::min<uint32_t>(count, INT_MAX)), m_nSize(size),
          m_data(m_nCount), m_free(m_nCount), m_dataSem(0, static_cast<int>(m_nCount)),
          m_freeSem(static_cast<int>(m_nCount), static_cast<int>(m_nCount))
    {
        for (uint32_t i = 0; i < m_nCount; ++i)
        {
            T* element = new T(size);
            m_all.push_back(element);
            m_free.push_back(element);
        }
    }

    // The owner stops its consumer thread first; buffers still held by a producer or consumer
    // are deleted here all the same, since the pool owns every one of them.
    ~WPoolTemplate()
    {
        SetClosing(true);
        {
            WAutoLock guard(&m_dataLock);
            m_data.clear();
        }
        {
            WAutoLock guard(&m_freeLock);
            m_free.clear();
        }
        for (T* element : m_all)
            delete element;
    }

    WPoolTemplate(const WPoolTemplate&) = delete;
    WPoolTemplate& operator=(const WPoolTemplate&) = delete;

    // Closing makes every current and later wait answer null; pushes still queue.
    void SetClosing(bool closing)
    {
        m_bClosing.store(closing);
        if (!closing)
            return;
        m_dataSem.WakeAll();
        m_freeSem.WakeAll();
    }
    bool IsClosing() const { return m_bClosing.load(); }

    uint32_t GetCount() const { return m_nCount; }
    uint32_t GetElementSize() const { return m_nSize; }

    // A free buffer, or null when none came within timeoutMs (WPOOL_INFINITE: no limit) or the
    // pool is closing.
    T* GetFreeBuffer(uint32_t timeoutMs) { return Take(m_freeSem, m_freeLock, m_free, timeoutMs); }

    void PushDataBuffer(T* element) { Push(m_dataSem, m_dataLock, m_data, element); }

    // The oldest data buffer, or null as GetFreeBuffer.
    T* GetDataBuffer(uint32_t timeoutMs) { return Take(m_dataSem, m_dataLock, m_data, timeoutMs); }

    void PushFreeBuffer(T* element) { Push(m_freeSem, m_freeLock, m_free, element); }

    // Buffers queued as data right now.
    uint32_t GetDataCount()
    {
        WAutoLock guard(&m_dataLock);
        return static_cast<uint32_t>(m_data.size());
    }

    // The oldest data buffer left in the queue, waiting up to timeoutMs (0: only looks). The
    // buffer stays queued, so the answer is only stable for the pool's single consumer.
    T* PeekDataBuffer(uint32_t timeoutMs)
    {
        if (timeoutMs == 0)
        {
            WAutoLock guard(&m_dataLock);
            return m_data.empty() ? nullptr : m_data.front();
        }
        if (!WaitFor(m_dataSem, timeoutMs))
            return nullptr;
        T* element = nullptr;
        {
            WAutoLock guard(&m_dataLock);
            if (!m_data.empty())
                element = m_data.front();
        }
        // The count taken for looking goes back: the buffer is still queued.
        m_dataSem.Release(1);
        return element;
    }

    // Moves up to n queued data buffers (0: all) back to the free list, oldest or newest first;
    // any other order moves nothing.
    void Reset(uint32_t n, uint8_t order)
    {
        // The only place that holds both locks, always data then free.
        WAutoLock dataGuard(&m_dataLock);
        WAutoLock freeGuard(&m_freeLock);
        if (order != RESET_OLDEST && order != RESET_NEWEST)
            return;
        uint32_t moved = 0;
        while (m_dataSem.Wait(0) == WAIT_OBJECT_0)
        {
            // A count without a list entry is a push between its append and its release: that
            // cannot happen while the data lock is held, but give the count back regardless.
            if (m_data.empty())
            {
                m_dataSem.Release(1);
                break;
            }
            T* element;
            if (order == RESET_OLDEST)
            {
                element = m_data.front();
                m_data.pop_front();
            }
            else
            {
                element = m_data.back();
                m_data.pop_back();
            }
            m_free.push_back(element);
            m_freeSem.Release(1);
            ++moved;
            if ((n != 0 && moved >= n) || m_bClosing.load())
                break;
        }
    }

private:
    // Waits for a count. Closing ends the wait at once (SetClosing wakes it), so the wait is one
    // sleep for the whole time-out rather than slices that look at the flag.
    bool WaitFor(WSemaphore& sem, uint32_t timeoutMs)
    {
        const uint32_t start = GetTickCount();
        uint32_t elapsed = 0;
        for (;;)
        {
            if (m_bClosing.load())
                return false;
            const int wait = timeoutMs == WPOOL_INFINITE
                                 ? -1
                                 : static_cast<int>(std::min<uint32_t>(timeoutMs - elapsed, INT_MAX));
            if (sem.WaitUnless(wait, m_bClosing) == WAIT_OBJECT_0)
                return true;
            if (timeoutMs == WPOOL_INFINITE)
                continue;
            elapsed = GetTickCount() - start;
            if (elapsed > timeoutMs)
                return false;
        }
    }

    T* Take(WSemaphore& sem, WLock& lock, WPoolRing<T>& list, uint32_t timeoutMs)
    {
        if (!WaitFor(sem, timeoutMs))
            return nullptr;
        WAutoLock guard(&lock);
        // Every count matches an entry appended before its release; an empty list here would
        // mean a foreign push, answered as no buffer rather than a crash.
        if (list.empty())
            return nullptr;
        T* element = list.front();
        list.pop_front();
        return element;
    }

    static void Push(WSemaphore& sem, WLock& lock, WPoolRing<T>& list, T* element)
    {
        if (!element)
            return;
        {
            WAutoLock guard(&lock);
            // Full only for a buffer pushed twice or not from this pool: dropped, not counted.
            if (!list.push_back(element))
                return;
        }
        sem.Release(1);
    }

    std::atomic<bool> m_bClosing{false};
    const uint32_t m_nCount;
    const uint32_t m_nSize;
    WLock m_freeLock;
    WLock m_dataLock;
    WPoolRing<T> m_data;
    WPoolRing<T> m_free;
    std::list<T*> m_all;
    WSemaphore m_dataSem;
    WSemaphore m_freeSem;
};

} // namespace WBASELIB
