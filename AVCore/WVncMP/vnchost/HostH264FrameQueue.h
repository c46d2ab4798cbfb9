// The queue of externally encoded H.264 frames of share mode 4, between the caller's thread
// (AppendFrame) and the host thread (TakeFrame). Each frame is one access unit in Annex B form.
// At most 50 frames wait. When the queue is full, a frame that others do not depend on (neither
// IDR nor parameter set) is dropped and so is every later such frame until a frame is queued
// again; an IDR or parameter-set frame keeps the 25 oldest waiting frames, drops the rest and is
// queued behind them. An IDR frame goes out behind a copy of the last sequence-parameter-set
// frame, so that a viewer can start decoding at any key frame.
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

namespace vnchost
{

struct H264FrameBuffer
{
    std::vector<uint8_t> bytes;
    uint8_t keyFrame = 0;
};

class HostH264FrameQueue
{
public:
    static constexpr size_t kCapacity = 50;
    static constexpr size_t kKeptOnOverflow = 25;

    enum class FrameKind
    {
        Idr = 5,
        Sps = 7,
        Pps = 8,
        Other = 0
    };

    // The kind of the frame's first NAL unit; none for a frame too short to carry its header.
    static bool Classify(const uint8_t* bytes, uint32_t length, FrameKind& kind);

    // False when the frame was dropped (too short, or the queue full).
    bool AppendFrame(const uint8_t* bytes, uint32_t length);

    // The oldest frame into target, with its key-frame flag; its length, 0 when none waits.
    uint32_t TakeFrame(std::vector<uint8_t>& target, uint8_t& keyFrame);

    size_t Size() const;

private:
    mutable std::mutex m_lock;
    std::deque<H264FrameBuffer> m_frames;
    std::vector<H264FrameBuffer> m_free; // emptied elements, reused for their storage
    std::vector<uint8_t> m_parameterSets;
    bool m_discarding = false;
};

} // namespace vnchost
