// A media data sink that keeps every frame handed to it, with its keys.
#pragma once

#include "wmultiavmp/IMediaDataSink.h"

#include <cstdint>
#include <mutex>
#include <vector>

namespace fakes {

// Copies incoming frames into a list under a mutex, so that one thread can deliver while another
// reads.
class RecordingMediaSink final : public IMediaDataSink
{
public:
    struct Frame
    {
        uint8_t mediaType;
        uint8_t mediaId;
        // An own copy, since the caller's buffer need not outlive OnMediaData.
        std::vector<uint8_t> bytes;
        uint32_t userId;
        uint64_t userValue;
    };

    void OnMediaData(uint8_t mediaType, uint8_t mediaId, const uint8_t* data, uint32_t length, uint32_t userId,
                     uint64_t userValue) override
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_frames.push_back({mediaType, mediaId, std::vector<uint8_t>(data, data + length), userId, userValue});
    }
    // Returns a snapshot: the caller can walk it without the lock, and later frames do not appear
    // in it.
    std::vector<Frame> Frames()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_frames;
    }

private:
    std::mutex m_mutex;
    std::vector<Frame> m_frames;
};

} // namespace fakes
