// Bytes that downloads may write, counted against a limit. Each download has one of its own; the
// downloads nobody asked for (whiteboard pictures and page backgrounds, fetched on every client
// as soon as someone shares them) also share one for the whole meeting, so that a participant who
// shares many cannot make every client write many times one download's total. Thread-safe: the
// downloads that share one run on threads of their own.
#pragma once

#include <cstdint>
#include <mutex>

class FileDownloadBudget
{
public:
    explicit FileDownloadBudget(uint64_t limit = UINT64_MAX) : m_limit(limit) {}
    FileDownloadBudget(const FileDownloadBudget&) = delete;
    FileDownloadBudget& operator=(const FileDownloadBudget&) = delete;

    // A new limit for what is taken from now on; what was taken stays taken.
    void SetLimit(uint64_t limit);
    uint64_t Limit() const;
    // Takes the bytes when they fit; false, and nothing taken, when they do not.
    bool Take(uint64_t bytes);
    // Takes as much of the bytes as fits; returns what it took.
    uint64_t TakeUpTo(uint64_t bytes);
    // Gives back bytes taken and not written after all.
    void GiveBack(uint64_t bytes);

private:
    mutable std::mutex m_lock;
    uint64_t m_limit;
    uint64_t m_taken = 0;
};
