// Fixed-size element pool growing in blocks. By default elements are never freed one by one and
// their memory stays valid for the pool's life (some owners rely on that: they read a freed
// element's fields to recognise it). A pool made with a reserve instead gives a block back to the
// system once all its elements are free and more than twice the reserve of such blocks has
// gathered, down to the reserve: a burst does not keep its memory, and steady use that grows and
// shrinks a little does not make and free blocks in a loop.
#pragma once

#include "wbase/WLock.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <new>
#include <vector>

namespace WBASELIB {

template <typename T>
class WElementAllocator
{
    struct Block;

public:
    struct it
    {
        T data;
        it* next;
        Block* block; // the block it belongs to; written by the pool only
    };

    static constexpr uint32_t kKeepEverything = std::numeric_limits<uint32_t>::max();

    // keepFreeBlocks: the reserve of wholly free blocks, or kKeepEverything to keep every block
    // until Clear.
    explicit WElementAllocator(uint32_t perBlock, uint32_t keepFreeBlocks = kKeepEverything)
        : m_nPerBlock(perBlock ? perBlock : 1), m_nKeep(keepFreeBlocks)
    {
    }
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
        if (GivesBack() && e->block->free-- == e->block->count)
            --m_nFreeBlocks;
        return e;
    }

    // Appends at the tail: a returned element is reused after those already free.
    void Free(it* e)
    {
        if (!e)
            return;
        std::vector<Block*> surplus;
        {
            WAutoLock guard(&m_lock);
            e->next = nullptr;
            if (m_pTail)
                m_pTail->next = e;
            else
                m_pHead = e;
            m_pTail = e;
            if (GivesBack() && ++e->block->free == e->block->count && ++m_nFreeBlocks > 2 * uint64_t{m_nKeep})
                TakeSurplusLocked(surplus);
        }
        for (Block* block : surplus)
            Delete(block);
    }

    bool AddBlock(uint32_t n)
    {
        WAutoLock guard(&m_lock);
        return AddBlockLocked(n);
    }

    void Clear()
    {
        WAutoLock guard(&m_lock);
        for (Block* block : m_blocks)
            Delete(block);
        m_blocks.clear();
        m_pHead = m_pTail = nullptr;
        m_nTotal = 0;
        m_nFreeBlocks = 0;
    }

    // Elements the pool holds, in use or free.
    uint32_t TotalAllocated() const
    {
        WAutoLock guard(&m_lock);
        return m_nTotal;
    }

private:
    struct Block
    {
        it* elements;
        uint32_t count;
        uint32_t free; // of its elements on the free list; counted only by a pool that gives back
        bool leaving;
    };

    bool GivesBack() const { return m_nKeep != kKeepEverything; }

    static void Delete(Block* block)
    {
        delete[] block->elements;
        delete block;
    }

    bool AddBlockLocked(uint32_t n)
    {
        if (n == 0 || n > std::numeric_limits<size_t>::max() / sizeof(it) || m_nTotal > UINT32_MAX - n)
            return false;
        if (m_blocks.size() == m_blocks.capacity())
        {
            try
            {
                m_blocks.reserve(std::max<size_t>(8, m_blocks.size() * 2));
            }
            catch (const std::bad_alloc&)
            {
                return false;
            }
        }
        auto* block = new (std::nothrow) Block{nullptr, n, n, false};
        it* elements = block ? new (std::nothrow) it[n] : nullptr;
        if (!elements)
        {
            delete block;
            return false;
        }
        block->elements = elements;
        if (!m_pHead)
            m_pTail = &elements[0];
        // Push in array order: the block's last element ends up at the head.
        for (uint32_t i = 0; i < n; ++i)
        {
            elements[i].block = block;
            elements[i].next = m_pHead;
            m_pHead = &elements[i];
        }
        m_blocks.push_back(block);
        m_nTotal += n;
        ++m_nFreeBlocks;
        return true;
    }

    // Takes wholly free blocks off the pool down to the reserve; the caller deletes them once the
    // lock is released.
    void TakeSurplusLocked(std::vector<Block*>& surplus)
    {
        try
        {
            surplus.reserve(m_nFreeBlocks - m_nKeep);
        }
        catch (const std::bad_alloc&)
        {
            return; // tried again by a later free
        }
        for (Block* block : m_blocks)
        {
            if (m_nFreeBlocks <= m_nKeep)
                break;
            if (block->free != block->count)
                continue;
            block->leaving = true;
            --m_nFreeBlocks;
            m_nTotal -= block->count;
            surplus.push_back(block);
        }
        // Their elements leave the free list; the others keep their order.
        it* last = nullptr;
        for (it** link = &m_pHead; *link;)
        {
            if ((*link)->block->leaving)
            {
                *link = (*link)->next;
            }
            else
            {
                last = *link;
                link = &last->next;
            }
        }
        m_pTail = last;
        std::erase_if(m_blocks, [](const Block* block) { return block->leaving; });
    }

    std::vector<Block*> m_blocks;
    uint32_t m_nPerBlock;
    uint32_t m_nKeep;
    uint32_t m_nTotal = 0;
    uint64_t m_nFreeBlocks = 0; // blocks whose elements are all free (counted when giving back)
    mutable WLock m_lock;
    it* m_pHead = nullptr;
    it* m_pTail = nullptr;
};

} // namespace WBASELIB
