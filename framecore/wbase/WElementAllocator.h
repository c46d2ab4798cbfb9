// Fixed-size element pool growing in blocks; elements are never freed one by one.
#pragma once

#include "WLock.h"

#include <cstdint>
#include <limits>
#include <new>
#include <vector>

namespace WBASELIB {

template <typename T>
class WElementAllocator
{
public:
    struct it
    {
        T data;
        it* next;
    };

    explicit WElementAllocator(uint32_t perBlock) : m_nPerBlock(perBlock ? perBlock : 1) {}
    virtual ~WElementAllocator() { Clear(); }
    WElementAllocator(const WElementAllocator&) = delete;
    WElementAllocator& operator=(const WElementAllocator&) = delete;

    // A free element (contents undefined), or null when a new block cannot be had.
    it* Alloc()
    {
        WAutoLock guard(&m_lock);
        if (!m_pHead && !AddBlockLocked(m_nPerBlock))
            return nullptr;
        it* e = m_pHead;
        m_pHead = e->next;
        if (!m_pHead)
            m_pTail = nullptr;
        return e;
    }

    // Appends at the tail: a returned element is reused after those already free.
    void Free(it* e)
    {
        if (!e)
            return;
        WAutoLock guard(&m_lock);
        e->next = nullptr;
        if (m_pTail)
            m_pTail->next = e;
        else
            m_pHead = e;
        m_pTail = e;
    }

    bool AddBlock(uint32_t n)
    {
        WAutoLock guard(&m_lock);
        return AddBlockLocked(n);
    }

    void Clear()
    {
        WAutoLock guard(&m_lock);
        for (it* block : m_blocks)
            delete[] block;
        m_blocks.clear();
        m_pHead = m_pTail = nullptr;
    }

    uint32_t TotalAllocated() const { return m_nTotal; }

private:
    bool AddBlockLocked(uint32_t n)
    {
        if (n == 0 || n > std::numeric_limits<size_t>::max() / sizeof(it))
            return false;
        it* block = new (std::nothrow) it[n];
        if (!block)
            return false;
        if (!m_pHead)
            m_pTail = &block[0];
        // Push in array order: the block's last element ends up at the head.
        for (uint32_t i = 0; i < n; ++i)
        {
            block[i].next = m_pHead;
            m_pHead = &block[i];
        }
        m_blocks.push_back(block);
        m_nTotal += n;
        return true;
    }

    std::vector<it*> m_blocks;
    uint32_t m_nPerBlock;
    uint32_t m_nTotal = 0;
    WLock m_lock;
    it* m_pHead = nullptr;
    it* m_pTail = nullptr;
};

} // namespace WBASELIB
