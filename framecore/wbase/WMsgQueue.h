// Bounded FIFO of pool elements. A full queue refuses the new element at once; nothing already
// queued is lost. One consumer, any number of producers.
//
// One lock guards the ring, the counters and a small list of spare elements, and the producer
// wakes the consumer only when it is actually waiting: posting a message costs one lock and at
// most one wake-up, with the pool's own lock met only while the spare list grows to the queue's
// working depth. The consumer (Take) moves what is queued into a private batch under one lock
// and works through it without the lock; the batch still counts towards the capacity until the
// consumer next takes the lock, so the bound is never exceeded (a producer may be refused while
// the consumer is still working through up to one batch).
#pragma once

#include "WElementAllocator.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>

namespace WBASELIB {

template <typename T>
class WMsgQueue
{
public:
    using Element = typename WElementAllocator<T>::it;

    // Elements kept back for reuse instead of going back to the pool after a take.
    static constexpr uint32_t kMaxSpare = 256;
    // Messages the consumer moves out of the ring per lock.
    static constexpr uint32_t kBatch = 32;

    explicit WMsgQueue(uint32_t capacity) : m_nCapacity(capacity), m_ring(new Element*[capacity + 1]) {}
    // The spare elements are not handed back: their pool may already be gone. Owners that
    // outlive the pool's users return them first (ReturnSpares).
    virtual ~WMsgQueue()
    {
        Close();
        std::lock_guard guard(m_mutex);
        m_ring.reset();
        m_nCount = m_nRead = m_nWrite = 0;
        m_nCountHint.store(0, std::memory_order_relaxed);
        m_pSpare = nullptr;
        m_nBatchPos = m_nBatchLen = m_nConsumed = 0;
        m_pFreed = nullptr;
    }
    WMsgQueue(const WMsgQueue&) = delete;
    WMsgQueue& operator=(const WMsgQueue&) = delete;

    // Spares of the previous pool go back to it first.
    void SetAllocator(WElementAllocator<T>* pool)
    {
        ReturnSpares();
        m_pPool = pool;
    }
    WElementAllocator<T>* GetAllocator() const { return m_pPool; }

    Element* AllocElement() { return m_pPool ? m_pPool->Alloc() : nullptr; }
    void FreeElement(Element* e)
    {
        if (m_pPool)
            m_pPool->Free(e);
    }

    bool PutMsg(Element* e, uint32_t* countOut = nullptr)
    {
        if (LooksFull())
            return false;
        bool wake;
        {
            std::lock_guard guard(m_mutex);
            if (!PushLocked(e, countOut))
                return false;
            wake = m_nWaiting != 0;
        }
        if (wake)
            m_cond.notify_one();
        return true;
    }

    // timeout_ms -1 waits for ever. Null on time-out or when closed.
    Element* GetMsg(int timeout_ms, uint32_t* countOut = nullptr)
    {
        if (m_bClosed.load(std::memory_order_acquire))
            return nullptr;
        // Messages a Take already moved out of the ring come first, to keep the order.
        if (m_nBatchPos < m_nBatchLen)
        {
            ++m_nConsumed;
            if (countOut)
                *countOut = m_nBatchLen - m_nBatchPos - 1;
            return m_batch[m_nBatchPos++];
        }
        Element* surplus;
        Element* e;
        {
            std::unique_lock lock(m_mutex);
            surplus = ApplyConsumedLocked();
            e = PopLocked(lock, timeout_ms, countOut);
        }
        FreeChain(surplus);
        return e;
    }

    // Copies value into an element and queues it: PutMsg without the pool round trip. False,
    // queueing nothing, when the queue is full or closed or no element can be had.
    bool Post(const T& value)
    {
        if (LooksFull())
            return false;
        std::unique_lock lock(m_mutex);
        if (!m_pSpare)
        {
            lock.unlock();
            Element* e = AllocElement();
            if (!e)
                return false;
            lock.lock();
            e->next = m_pSpare;
            m_pSpare = e;
            ++m_nSpare;
        }
        Element* e = m_pSpare;
        e->data = value;
        if (!PushLocked(e, nullptr))
            return false; // still on the spare list
        m_pSpare = e->next;
        --m_nSpare;
        const bool wake = m_nWaiting != 0;
        lock.unlock();
        if (wake)
            m_cond.notify_one();
        return true;
    }

    // Takes the oldest message into out (when given): GetMsg without the pool round trip.
    // False on time-out or when closed.
    bool Take(int timeout_ms, T* out)
    {
        if (m_bClosed.load(std::memory_order_acquire))
            return false;
        if (m_nBatchPos == m_nBatchLen && !RefillBatch(timeout_ms))
            return false;
        Element* e = m_batch[m_nBatchPos++];
        ++m_nConsumed;
        if (out)
            *out = e->data;
        e->next = m_pFreed;
        m_pFreed = e;
        return true;
    }

    // Gives the spare elements back to the pool. Called by the consumer, or once it has ended.
    void ReturnSpares()
    {
        Element* spare;
        {
            std::lock_guard guard(m_mutex);
            spare = m_pSpare;
            m_pSpare = nullptr;
            m_nSpare = 0;
        }
        FreeChain(spare);
        FreeChain(std::exchange(m_pFreed, nullptr));
    }

    // Wakes a waiting consumer, which then sees the queue closed.
    void Close()
    {
        {
            std::lock_guard guard(m_mutex);
            m_bClosed.store(true, std::memory_order_release);
        }
        m_cond.notify_all();
    }
    bool IsClosed() const { return m_bClosed.load(std::memory_order_acquire); }
    uint32_t GetCapacity() const { return m_nCapacity; }
    uint32_t GetCount()
    {
        std::lock_guard guard(m_mutex);
        return m_nCount;
    }

private:
    // Consumer side, with the lock held: what the consumer took since it last held the lock
    // leaves the count, and the elements it freed become spares.
    Element* ApplyConsumedLocked()
    {
        m_nCount -= m_nConsumed;
        m_nCountHint.store(m_nCount, std::memory_order_relaxed);
        m_nConsumed = 0;
        m_nBatchPos = m_nBatchLen = 0;
        Element* surplus = nullptr;
        while (Element* e = m_pFreed)
        {
            m_pFreed = e->next;
            if (m_nSpare < kMaxSpare)
            {
                e->next = m_pSpare;
                m_pSpare = e;
                ++m_nSpare;
            }
            else
            {
                e->next = surplus;
                surplus = e;
            }
        }
        return surplus;
    }

    // Consumer side: one lock moves up to kBatch queued elements into the batch, waiting for
    // the first as GetMsg does. False on time-out or when closed.
    bool RefillBatch(int timeout_ms)
    {
        Element* surplus;
        {
            std::unique_lock lock(m_mutex);
            surplus = ApplyConsumedLocked();
            WaitLocked(lock, timeout_ms);
            if (!m_bClosed.load(std::memory_order_relaxed))
            {
                // The batch stays in the count until the consumer next holds the lock.
                while (m_nBatchLen < kBatch && m_nBatchLen < m_nCount)
                {
                    m_batch[m_nBatchLen++] = m_ring[m_nRead];
                    m_nRead = Next(m_nRead);
                }
            }
        }
        FreeChain(surplus);
        return m_nBatchLen != 0;
    }

    // Outside the queue lock: the queue's and the pool's locks are never held together.
    void FreeChain(Element* e)
    {
        while (e)
        {
            Element* next = e->next;
            FreeElement(e);
            e = next;
        }
    }

    // A full or closed queue refuses without taking the lock, so producers that retry on a full
    // queue do not stand in the consumer's way. Only a hint: the lock decides.
    bool LooksFull() const
    {
        return m_nCountHint.load(std::memory_order_relaxed) >= m_nCapacity ||
               m_bClosed.load(std::memory_order_relaxed);
    }

    uint32_t Next(uint32_t i) const { return i + 1 > m_nCapacity ? 0 : i + 1; }

    bool PushLocked(Element* e, uint32_t* countOut)
    {
        if (m_bClosed.load(std::memory_order_relaxed) || m_nCount >= m_nCapacity)
            return false;
        m_ring[m_nWrite] = e;
        m_nWrite = Next(m_nWrite);
        ++m_nCount;
        m_nCountHint.store(m_nCount, std::memory_order_relaxed);
        if (countOut)
            *countOut = m_nCount;
        return true;
    }

    void WaitLocked(std::unique_lock<std::mutex>& lock, int timeout_ms)
    {
        if (m_nCount == 0 && timeout_ms != 0 && !m_bClosed.load(std::memory_order_relaxed))
        {
            auto ready = [this] { return m_nCount != 0 || m_bClosed.load(std::memory_order_relaxed); };
            ++m_nWaiting;
            if (timeout_ms < 0)
                m_cond.wait(lock, ready);
            else
                m_cond.wait_for(lock, std::chrono::milliseconds(timeout_ms), ready);
            --m_nWaiting;
        }
    }

    // With no batch pending, so the count is what the ring holds.
    Element* PopLocked(std::unique_lock<std::mutex>& lock, int timeout_ms, uint32_t* countOut)
    {
        WaitLocked(lock, timeout_ms);
        if (m_bClosed.load(std::memory_order_relaxed) || m_nCount == 0)
            return nullptr;
        Element* e = m_ring[m_nRead];
        m_nRead = Next(m_nRead);
        --m_nCount;
        m_nCountHint.store(m_nCount, std::memory_order_relaxed);
        if (countOut)
            *countOut = m_nCount;
        return e;
    }

    std::atomic<bool> m_bClosed{false}; // written under the lock, read without it by IsClosed
    uint32_t m_nCapacity;
    uint32_t m_nCount = 0;
    std::atomic<uint32_t> m_nCountHint{0}; // m_nCount, for the lock-free full test
    std::unique_ptr<Element*[]> m_ring;
    uint32_t m_nRead = 0;
    uint32_t m_nWrite = 0;
    std::mutex m_mutex; // guards the ring, the counters, the spare list and the waiter count
    std::condition_variable m_cond;
    uint32_t m_nWaiting = 0;
    Element* m_pSpare = nullptr;
    uint32_t m_nSpare = 0;
    // The consumer's own, touched only by the consuming thread; on lines of their own so the
    // consumer's work does not pull the producers' lock line away from them.
    alignas(64) Element* m_batch[kBatch];
    uint32_t m_nBatchPos = 0;
    uint32_t m_nBatchLen = 0;
    uint32_t m_nConsumed = 0; // taken from batches, still in m_nCount
    Element* m_pFreed = nullptr; // taken elements waiting to become spares
    alignas(64) WElementAllocator<T>* m_pPool = nullptr;
};

} // namespace WBASELIB
