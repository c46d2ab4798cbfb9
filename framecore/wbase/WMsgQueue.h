// Bounded FIFO of messages. A full queue refuses the new message at once; nothing already
// queued is lost. One consumer, any number of producers.
//
// Messages are held by value in a ring that grows (by doubling, up to the capacity) with the
// depth the queue actually reaches, so an idle queue costs little and a busy one hands each
// message over in one slot of contiguous memory rather than in a pool element of its own.
// Post and Take are the value path: posting costs one lock and at most one wake-up (only a
// waiting consumer is woken), taking moves up to kBatch messages out under one lock and works
// through them without it. The batch still counts towards the capacity until the consumer next
// takes the lock, so the bound is never exceeded (a producer may be refused while the consumer
// is still working through up to one batch).
//
// PutMsg and GetMsg are the element path, for owners that keep pool elements: an element put is
// handed back as it is; a message posted by value is handed to GetMsg in a fresh element.
#pragma once

#include "wbase/WElementAllocator.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <new>
#include <utility>

namespace WBASELIB {

template <typename T>
class WMsgQueue
{
public:
    using Element = typename WElementAllocator<T>::it;

    // Messages the consumer moves out of the ring per lock.
    static constexpr uint32_t kBatch = 32;
    // Slots the ring starts with.
    static constexpr uint32_t kInitialSlots = 64;

    explicit WMsgQueue(uint32_t capacity) : m_nCapacity(capacity) {}
    // Elements still queued are not handed back: their pool may already be gone. Owners that
    // outlive the pool's users take them out first.
    virtual ~WMsgQueue() { Close(); }
    WMsgQueue(const WMsgQueue&) = delete;
    WMsgQueue& operator=(const WMsgQueue&) = delete;

    void SetAllocator(WElementAllocator<T>* pool) { m_pPool = pool; }
    WElementAllocator<T>* GetAllocator() const { return m_pPool; }

    Element* AllocElement() { return m_pPool ? m_pPool->Alloc() : nullptr; }
    void FreeElement(Element* e)
    {
        if (m_pPool && e)
            m_pPool->Free(e);
    }

    // Queues the element itself; GetMsg hands the same element back.
    bool PutMsg(Element* e, uint32_t* countOut = nullptr)
    {
        if (!e)
            return false;
        return Push(Slot{e, T{}}, countOut);
    }

    // Copies value into the queue. False, queueing nothing, when the queue is full or closed.
    bool Post(const T& value) { return Push(Slot{nullptr, value}, nullptr); }

    // timeout_ms -1 waits for ever. Null on time-out or when closed, or when a message posted
    // by value finds no element in the pool (the message is then lost: owners that mix the
    // paths keep a pool).
    Element* GetMsg(int timeout_ms, uint32_t* countOut = nullptr)
    {
        Slot slot;
        if (!TakeSlot(timeout_ms, &slot, countOut))
            return nullptr;
        if (slot.element)
            return slot.element;
        Element* e = AllocElement();
        if (e)
            e->data = slot.value;
        return e;
    }

    // Takes the oldest message into out (when given). False on time-out or when closed. An
    // element put by PutMsg goes back to the pool once its message is copied out.
    bool Take(int timeout_ms, T* out)
    {
        Slot slot;
        if (!TakeSlot(timeout_ms, &slot, nullptr))
            return false;
        if (slot.element)
        {
            if (out)
                *out = slot.element->data;
            FreeElement(slot.element);
        }
        else if (out)
            *out = slot.value;
        return true;
    }

    // Ends the consumer's current (or next) wait early, with no message if none is queued: it
    // then looks again at what else it waits for (a quit flag, the time).
    void Interrupt()
    {
        {
            std::lock_guard guard(m_mutex);
            m_bInterrupted = true;
        }
        m_cond.notify_all();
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
    struct Slot
    {
        Element* element = nullptr; // null: the message is in value
        T value{};
    };

    bool Push(Slot&& slot, uint32_t* countOut)
    {
        if (LooksFull())
            return false;
        bool wake;
        {
            std::lock_guard guard(m_mutex);
            if (m_bClosed.load(std::memory_order_relaxed) || m_nCount >= m_nCapacity)
                return false;
            if (m_nCount - m_nBatchHeld == m_nSlots && !GrowLocked())
                return false;
            m_ring[m_nWrite] = std::move(slot);
            m_nWrite = m_nWrite + 1 == m_nSlots ? 0 : m_nWrite + 1;
            ++m_nCount;
            m_nCountHint.store(m_nCount, std::memory_order_relaxed);
            if (countOut)
                *countOut = m_nCount;
            wake = m_nWaiting != 0;
        }
        if (wake)
            m_cond.notify_one();
        return true;
    }

    // Doubles the ring (up to the capacity), keeping the order. Rare: at most a few times in a
    // queue's life, each time the depth reaches a new high.
    bool GrowLocked()
    {
        const uint32_t slots = std::min(m_nCapacity, std::max(kInitialSlots, m_nSlots * 2));
        std::unique_ptr<Slot[]> ring(new (std::nothrow) Slot[slots]);
        if (!ring)
            return false;
        // Slots the consumer's batch still holds are copies: only the unread part moves.
        const uint32_t unread = m_nCount - m_nBatchHeld;
        for (uint32_t i = 0, at = m_nRead; i < unread; ++i, at = at + 1 == m_nSlots ? 0 : at + 1)
            ring[i] = std::move(m_ring[at]);
        m_ring = std::move(ring);
        m_nSlots = slots;
        m_nRead = 0;
        m_nWrite = unread;
        return true;
    }

    bool TakeSlot(int timeout_ms, Slot* out, uint32_t* countOut)
    {
        if (m_bClosed.load(std::memory_order_acquire))
            return false;
        if (m_nBatchPos == m_nBatchLen && !RefillBatch(timeout_ms))
            return false;
        *out = std::move(m_batch[m_nBatchPos++]);
        ++m_nConsumed;
        if (countOut)
            *countOut = m_nCount - m_nConsumed;
        return true;
    }

    // Consumer side: what was taken from the last batch leaves the count, then one lock moves
    // up to kBatch queued messages into the batch, waiting for the first. False on time-out or
    // when closed.
    bool RefillBatch(int timeout_ms)
    {
        std::unique_lock lock(m_mutex);
        m_nCount -= m_nConsumed;
        m_nBatchHeld = 0;
        m_nConsumed = 0;
        m_nBatchPos = m_nBatchLen = 0;
        m_nCountHint.store(m_nCount, std::memory_order_relaxed);
        WaitLocked(lock, timeout_ms);
        // Only a call that may wait takes the interrupt: one that merely looks leaves it for
        // the wait that follows.
        if (timeout_ms != 0)
            m_bInterrupted = false;
        if (m_bClosed.load(std::memory_order_relaxed))
            return false;
        while (m_nBatchLen < kBatch && m_nBatchLen < m_nCount)
        {
            m_batch[m_nBatchLen++] = std::move(m_ring[m_nRead]);
            m_nRead = m_nRead + 1 == m_nSlots ? 0 : m_nRead + 1;
        }
        m_nBatchHeld = m_nBatchLen;
        return m_nBatchLen != 0;
    }

    // A full or closed queue refuses without taking the lock, so producers that retry on a full
    // queue do not stand in the consumer's way. Only a hint: the lock decides.
    bool LooksFull() const
    {
        return m_nCountHint.load(std::memory_order_relaxed) >= m_nCapacity ||
               m_bClosed.load(std::memory_order_relaxed);
    }

    void WaitLocked(std::unique_lock<std::mutex>& lock, int timeout_ms)
    {
        if (m_nCount == 0 && timeout_ms != 0 && !m_bClosed.load(std::memory_order_relaxed) && !m_bInterrupted)
        {
            auto ready = [this] {
                return m_nCount != 0 || m_bInterrupted || m_bClosed.load(std::memory_order_relaxed);
            };
            ++m_nWaiting;
            if (timeout_ms < 0)
                m_cond.wait(lock, ready);
            else
                m_cond.wait_for(lock, std::chrono::milliseconds(timeout_ms), ready);
            --m_nWaiting;
        }
    }

    std::atomic<bool> m_bClosed{false}; // written under the lock, read without it by IsClosed
    const uint32_t m_nCapacity;
    std::atomic<uint32_t> m_nCountHint{0}; // m_nCount, for the lock-free full test
    std::mutex m_mutex; // guards the ring, the counters and the waiter count
    std::condition_variable m_cond;
    std::unique_ptr<Slot[]> m_ring;
    uint32_t m_nSlots = 0;
    uint32_t m_nCount = 0; // queued, including the consumer's batch
    uint32_t m_nBatchHeld = 0; // of m_nCount, moved into the consumer's batch
    uint32_t m_nRead = 0;
    uint32_t m_nWrite = 0;
    uint32_t m_nWaiting = 0;
    bool m_bInterrupted = false; // an Interrupt the consumer has not yet returned for
    // The consumer's own, touched only by the consuming thread; on lines of their own so the
    // consumer's work does not pull the producers' lock line away from them.
    alignas(64) Slot m_batch[kBatch];
    uint32_t m_nBatchPos = 0;
    uint32_t m_nBatchLen = 0;
    uint32_t m_nConsumed = 0; // taken from the batch, still in m_nCount
    alignas(64) WElementAllocator<T>* m_pPool = nullptr;
};

} // namespace WBASELIB
