// Bounded FIFO of finished lines between the callers of one logger and its writer thread.
// Callers push one line under one short lock; the thread takes everything waiting at once, so a
// busy logger costs one lock hand-over per batch instead of several per line.
#pragma once

#include "log/LogTypes.h"
#include "wbase/WSemaphore.h"

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace Kestrune {

class LogLineQueue
{
public:
    static constexpr uint32_t kInlineText = 480;

    // One queued line. Most lines fit the inline buffer, which keeps an element small; a longer
    // one brings a buffer of its own.
    struct Line
    {
        char inlineText[kInlineText];
        char* heapText;                    // owned; set when the line does not fit inline
        uint32_t length;                   // bytes of text, a NUL follows them
        LogLevel level;
        WBASELIB::WSemaphore* completion; // not owned; signalled once the line is handled
        Line* next;
        const char* Text() const { return heapText ? heapText : inlineText; }
    };

    // Elements are made blockSize at a time when none is free and reused, never freed before
    // the queue; at most capacity lines wait at once.
    LogLineQueue(uint32_t capacity, uint32_t blockSize);
    ~LogLineQueue();
    LogLineQueue(const LogLineQueue&) = delete;
    LogLineQueue& operator=(const LogLineQueue&) = delete;

    // Copies the line in. False, with nothing queued, when capacity lines are waiting or no
    // memory can be had.
    bool Push(const char* text, uint32_t length, LogLevel level, WBASELIB::WSemaphore* completion);
    // Every waiting line in order (a list linked by next), or null when none arrived within
    // timeoutMs or Wake was called. 0 does not wait, a negative time waits until a line or Wake.
    Line* Take(int timeoutMs);
    // Gives a list of taken lines back for reuse.
    void Recycle(Line* first);
    // Makes a waiting Take return at once.
    void Wake();

    uint32_t Capacity() const { return m_nCapacity; }

private:
    bool GrowLocked();

    const uint32_t m_nCapacity;
    const uint32_t m_nBlockSize;
    std::mutex m_mutex;
    std::condition_variable m_ready;
    Line* m_pHead = nullptr;
    Line* m_pTail = nullptr;
    uint32_t m_nWaiting = 0;
    Line* m_pFree = nullptr; // reused newest first: recently used elements are still in cache
    bool m_bWake = false;
    bool m_bTaking = false; // the thread sleeps in Take and needs a signal
    std::vector<std::unique_ptr<Line[]>> m_blocks;
};

} // namespace Kestrune
