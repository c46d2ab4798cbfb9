/*
 * Keeps a running count of bytes taken and checks each request against the limit under one lock.
 */
#include "filemp/FileDownloadBudget.h"

#include <algorithm>

void FileDownloadBudget::SetLimit(uint64_t limit)
{
    std::lock_guard guard(m_lock);
    m_limit = limit;
}

uint64_t FileDownloadBudget::Limit() const
{
    std::lock_guard guard(m_lock);
    return m_limit;
}

bool FileDownloadBudget::Take(uint64_t bytes)
{
    std::lock_guard guard(m_lock);
    // Subtracting from the limit avoids a sum that could overflow: with limit 100 and 70 taken, 40
    // is refused because 70 > 60.
    if (bytes > m_limit || m_taken > m_limit - bytes)
        return false;
    m_taken += bytes;
    return true;
}

uint64_t FileDownloadBudget::TakeUpTo(uint64_t bytes)
{
    std::lock_guard guard(m_lock);
    // The inner min leaves 0, not a wrapped value, when SetLimit went below what was already
    // taken.
    const uint64_t taken = std::min(bytes, m_limit - std::min(m_taken, m_limit));
    m_taken += taken;
    return taken;
}

void FileDownloadBudget::GiveBack(uint64_t bytes)
{
    std::lock_guard guard(m_lock);
    m_taken -= std::min(bytes, m_taken);
}
