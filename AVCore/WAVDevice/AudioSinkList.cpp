/*
 * Hands each audio block to a list of sinks without holding m_mutex during their calls, so a sink
 * may add or remove sinks from inside OnAudioData. Deliver walks the copy m_pass; Remove and Clear
 * on another thread wait for it to finish, so a removed sink is no longer in use when they return.
 * There is one copy and one m_delivering flag, so deliveries must not overlap.
 */
#include "WAVDevice/AudioSinkList.h"

#include <algorithm>

namespace av_device {

bool CAudioSinkList::Add(IAudioDataSink* sink, uint64_t userValue)
{
    std::lock_guard lock(m_mutex);
    const bool known = std::any_of(m_entries.begin(), m_entries.end(), [&](const Entry& e) { return e.sink == sink; });
    // A sink added twice keeps its first userValue.
    if (known)
        return false;
    m_entries.push_back(Entry{sink, userValue});
    m_count.store(static_cast<uint32_t>(m_entries.size()), std::memory_order_release);
    return true;
}

void CAudioSinkList::Remove(IAudioDataSink* sink)
{
    std::unique_lock lock(m_mutex);
    std::erase_if(m_entries, [&](const Entry& e) { return e.sink == sink; });
    m_count.store(static_cast<uint32_t>(m_entries.size()), std::memory_order_release);
    // A sink that removes itself during its own call must not wait for that call to end.
    if (m_deliverer != std::this_thread::get_id())
        m_idle.wait(lock, [this] { return !m_delivering; });
}

void CAudioSinkList::Clear()
{
    std::unique_lock lock(m_mutex);
    m_entries.clear();
    m_count.store(0, std::memory_order_release);
    if (m_deliverer != std::this_thread::get_id())
        m_idle.wait(lock, [this] { return !m_delivering; });
}

void CAudioSinkList::Deliver(const void* data, uint32_t length)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_entries.empty())
            return;
        // assign reuses the capacity of m_pass, sparing an allocation per block.
        m_pass.assign(m_entries.begin(), m_entries.end());
        m_delivering = true;
        m_deliverer = std::this_thread::get_id();
    }
    for (const Entry& e : m_pass)
        e.sink->OnAudioData(data, length, e.userValue);
    {
        std::lock_guard lock(m_mutex);
        m_delivering = false;
        m_deliverer = std::thread::id();
    }
    m_idle.notify_all();
}

} // namespace av_device
