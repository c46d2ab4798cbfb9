// The registered receivers of one kind of audio data, in registration order, each sink at most
// once. One thread delivers; the others add and remove. Delivery calls the sinks without the
// list's lock, and Remove waits for a delivery in progress, so that once Remove has returned
// the sink is not being called and will not be: its owner may go.
#pragma once

#include "WAVDevice/IAudioDataSink.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace av_device {

class CAudioSinkList
{
public:
    CAudioSinkList() = default;
    CAudioSinkList(const CAudioSinkList&) = delete;
    CAudioSinkList& operator=(const CAudioSinkList&) = delete;

    // False, keeping the first entry and its user value, for a sink already registered.
    bool Add(IAudioDataSink* sink, uint64_t userValue);
    // Removes the sink if present; waits while a delivery runs on another thread.
    void Remove(IAudioDataSink* sink);
    void Clear();
    uint32_t Count() const { return m_count.load(std::memory_order_acquire); }

    // Calls every sink with the block. A sink may remove itself or others from inside the
    // call; those removed are still called in this pass.
    void Deliver(const void* data, uint32_t length);

private:
    struct Entry
    {
        IAudioDataSink* sink;
        uint64_t userValue;
    };

    std::mutex m_mutex;
    std::condition_variable m_idle;
    std::vector<Entry> m_entries;         // under m_mutex
    bool m_delivering = false;            // under m_mutex
    std::thread::id m_deliverer;          // under m_mutex
    std::vector<Entry> m_pass;            // the deliverer's copy; reused, so no allocation per block
    std::atomic<uint32_t> m_count{0};
};

} // namespace av_device
