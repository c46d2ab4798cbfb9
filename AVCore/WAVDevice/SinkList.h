// The registered receivers of one kind of device data, in registration order, each sink at most
// once. One thread delivers; the others add and remove. Delivery calls the sinks without the
// list's lock, and Remove waits for a delivery in progress, so that once Remove has returned
// the sink is not being called and will not be: its owner may go.
#pragma once

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace av_device {

template <class Sink>
class CSinkList
{
public:
    CSinkList() = default;
    CSinkList(const CSinkList&) = delete;
    CSinkList& operator=(const CSinkList&) = delete;

    // False, keeping the first entry and its user value, for a sink already registered.
    bool Add(Sink* sink, uint64_t userValue)
    {
        std::lock_guard lock(m_mutex);
        const bool known =
            std::any_of(m_entries.begin(), m_entries.end(), [&](const Entry& e) { return e.sink == sink; });
        if (known)
            return false;
        m_entries.push_back(Entry{sink, userValue});
        m_count.store(static_cast<uint32_t>(m_entries.size()), std::memory_order_release);
        return true;
    }

    // Removes the sink if present (false when it was not); waits while a delivery runs on
    // another thread.
    bool Remove(Sink* sink)
    {
        std::unique_lock lock(m_mutex);
        const bool found = std::erase_if(m_entries, [&](const Entry& e) { return e.sink == sink; }) > 0;
        m_count.store(static_cast<uint32_t>(m_entries.size()), std::memory_order_release);
        WaitIdle(lock);
        return found;
    }

    void Clear()
    {
        std::unique_lock lock(m_mutex);
        m_entries.clear();
        m_count.store(0, std::memory_order_release);
        WaitIdle(lock);
    }

    uint32_t Count() const { return m_count.load(std::memory_order_acquire); }

    // Calls call(sink, userValue) for every sink. A sink may remove itself or others from inside
    // the call; those removed are still called in this pass.
    template <class Call>
    void ForEach(Call&& call)
    {
        {
            std::lock_guard lock(m_mutex);
            if (m_entries.empty())
                return;
            m_pass.assign(m_entries.begin(), m_entries.end());
            m_delivering = true;
            m_deliverer = std::this_thread::get_id();
        }
        for (const Entry& e : m_pass)
            call(e.sink, e.userValue);
        {
            std::lock_guard lock(m_mutex);
            m_delivering = false;
            m_deliverer = std::thread::id();
        }
        m_idle.notify_all();
    }

private:
    struct Entry
    {
        Sink* sink;
        uint64_t userValue;
    };

    // A sink that removes itself during its own call must not wait for that call to end.
    void WaitIdle(std::unique_lock<std::mutex>& lock)
    {
        if (m_deliverer != std::this_thread::get_id())
            m_idle.wait(lock, [this] { return !m_delivering; });
    }

    std::mutex m_mutex;
    std::condition_variable m_idle;
    std::vector<Entry> m_entries; // under m_mutex
    bool m_delivering = false;    // under m_mutex
    std::thread::id m_deliverer;  // under m_mutex
    std::vector<Entry> m_pass;    // the deliverer's copy; reused, so no allocation per block
    std::atomic<uint32_t> m_count{0};
};

} // namespace av_device
