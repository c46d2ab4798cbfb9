// Collects what a video processor or encoder thread delivers, for tests that wait for a number
// of frames (never for a time: the deadline only ends a hung test).
#pragma once

#include "avcommon/AVTransHeader.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace wvideo_test {

// Polls a state of another thread; false after a minute (a hung thread).
template <typename Pred>
bool WaitUntil(Pred done)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

struct EncodedFrame
{
    std::vector<uint8_t> bytes;
    bool key = false;

    avcommon::VideoFrameHeader Header() const { return avcommon::VideoFrameHeader::Read(bytes.data()); }
    uint64_t Word() const
    {
        uint64_t w = 0;
        for (int i = 7; i >= 0; --i)
            w = (w << 8) | bytes[static_cast<size_t>(i)];
        return w;
    }
};

class EncodedSink
{
public:
    static void Callback(void* user, const uint8_t* data, uint32_t length, bool key)
    {
        static_cast<EncodedSink*>(user)->Add(data, length, key);
    }

    void Add(const uint8_t* data, uint32_t length, bool key)
    {
        std::lock_guard lock(m_mutex);
        m_frames.push_back({std::vector<uint8_t>(data, data + length), key});
        m_changed.notify_all();
    }
    // True once n frames are in (false after a minute: a hung pipeline).
    bool WaitFor(size_t n)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::minutes(1), [&] { return m_frames.size() >= n; });
    }
    size_t Count()
    {
        std::lock_guard lock(m_mutex);
        return m_frames.size();
    }
    std::vector<EncodedFrame> Frames()
    {
        std::lock_guard lock(m_mutex);
        return m_frames;
    }
    // Headers stripped, payloads concatenated: the elementary stream.
    std::vector<uint8_t> Stream()
    {
        std::lock_guard lock(m_mutex);
        std::vector<uint8_t> out;
        for (const EncodedFrame& f : m_frames)
            out.insert(out.end(), f.bytes.begin() + avcommon::kFullVideoHeaderSize, f.bytes.end());
        return out;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<EncodedFrame> m_frames;
};

} // namespace wvideo_test
