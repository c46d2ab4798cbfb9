/*
 * Hands lines from many callers to one taker through a linked list whose elements come from a free
 * list. Push fills a free element and appends it at the tail. Take detaches the whole list under
 * the lock, so the taker reads it without holding one, and Recycle returns the elements. Taken
 * lines must be recycled before the queue is destroyed, because the destructor frees the long-line
 * buffers of waiting lines only.
 */
#include "log/LogLineQueue.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <new>

namespace Kestrune {

// A block size of 0 becomes 1, since GrowLocked must add an element for Push to use.
LogLineQueue::LogLineQueue(uint32_t capacity, uint32_t blockSize)
    : m_nCapacity(capacity), m_nBlockSize(blockSize ? blockSize : 1)
{
}

LogLineQueue::~LogLineQueue()
{
    Recycle(m_pHead);
    m_pHead = m_pTail = nullptr;
}

bool LogLineQueue::GrowLocked()
{
    std::unique_ptr<Line[]> block(new (std::nothrow) Line[m_nBlockSize]);
    if (!block)
        return false;
    for (uint32_t i = 0; i < m_nBlockSize; ++i)
    {
        block[i].heapText = nullptr;
        block[i].next = m_pFree;
        m_pFree = &block[i];
    }
    // Moving the block leaves its array in place, so the free-list pointers stay valid.
    m_blocks.push_back(std::move(block));
    return true;
}

bool LogLineQueue::Push(const char* text, uint32_t length, LogLevel level,
                        WBASELIB::WSemaphore* completion)
{
    // A long line is copied before the lock is taken.
    std::unique_ptr<char[]> heap;
    // 479 bytes still fit inline with their NUL; 480 need the heap.
    if (length >= kInlineText)
    {
        heap.reset(new (std::nothrow) char[length + 1]);
        if (!heap)
            return false;
        std::memcpy(heap.get(), text, length);
        heap[length] = '\0';
    }
    bool wake;
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        // The count covers waiting lines only; taken ones no longer use up capacity.
        if (m_nWaiting >= m_nCapacity || (!m_pFree && !GrowLocked()))
            return false;
        Line* line = m_pFree;
        m_pFree = line->next;
        if (heap)
            line->heapText = heap.release();
        else
        {
            if (length > 0)
                std::memcpy(line->inlineText, text, length);
            line->inlineText[length] = '\0';
        }
        line->length = length;
        line->level = level;
        line->completion = completion;
        line->next = nullptr;
        if (m_pTail)
            m_pTail->next = line;
        else
            m_pHead = line;
        m_pTail = line;
        ++m_nWaiting;
        // Only the first line after the thread fell asleep signals it; the rest find it awake.
        wake = m_bTaking;
        m_bTaking = false;
    }
    if (wake)
        m_ready.notify_one();
    return true;
}

LogLineQueue::Line* LogLineQueue::Take(int timeoutMs)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // Fixed once, so that early wake-ups do not lengthen the wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
    while (!m_pHead && !m_bWake && timeoutMs != 0)
    {
        m_bTaking = true; // again after every wake-up, so the next line signals again
        if (timeoutMs < 0)
            m_ready.wait(lock);
        else if (m_ready.wait_until(lock, deadline) == std::cv_status::timeout)
            break;
    }
    m_bTaking = false;
    // A Wake that came while nobody slept is kept until here and ends the next Take early.
    m_bWake = false;
    Line* first = m_pHead;
    m_pHead = m_pTail = nullptr;
    m_nWaiting = 0;
    return first;
}

void LogLineQueue::Recycle(Line* first)
{
    if (!first)
        return;
    Line* last = first;
    // Buffers are freed before locking, and the walk finds the last element so the list is joined
    // on in one step.
    for (Line* line = first; line; line = line->next)
    {
        delete[] line->heapText;
        line->heapText = nullptr;
        line->completion = nullptr;
        last = line;
    }
    std::lock_guard<std::mutex> guard(m_mutex);
    last->next = m_pFree;
    m_pFree = first;
}

void LogLineQueue::Wake()
{
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_bWake = true;
    }
    m_ready.notify_one();
}

} // namespace Kestrune
