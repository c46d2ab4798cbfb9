/*
 * Passes encoded frames from one thread to another through a bounded queue under a single lock.
 * AppendFrame classifies a frame by its first NAL unit, which decides whether it may be dropped,
 * is remembered as a parameter set or gets that set put before it. TakeFrame copies the oldest
 * frame out and hands its element to a free list, from which AppendFrame draws again.
 */
#include "vnchost/HostH264FrameQueue.h"

#include "log/Log.h"

namespace vnchost
{

bool HostH264FrameQueue::Classify(const uint8_t* bytes, uint32_t length, FrameKind& kind)
{
    if (bytes == nullptr || length < 4)
        return false;
    // A 1 in the third byte means the start code 00 00 01, so the NAL header is at index 3;
    // otherwise a four-byte start code is assumed and the header is at index 4.
    const uint32_t header = bytes[2] == 1 ? 3 : 4;
    if (length <= header)
        return false;
    switch (bytes[header] & 0x1F)
    {
    case 5:
        kind = FrameKind::Idr;
        break;
    case 7:
        kind = FrameKind::Sps;
        break;
    case 8:
        kind = FrameKind::Pps;
        break;
    default:
        kind = FrameKind::Other;
        break;
    }
    return true;
}

bool HostH264FrameQueue::AppendFrame(const uint8_t* bytes, uint32_t length)
{
    FrameKind kind{};
    if (!Classify(bytes, length, kind))
    {
        KES_LOGT("H.264 frame of %u bytes too short for its NAL header, dropped", length);
        return false;
    }
    std::lock_guard<std::mutex> guard(m_lock);
    // Remembered before the capacity check, so later IDR frames get the newest set.
    if (kind == FrameKind::Sps)
        m_parameterSets.assign(bytes, bytes + length);
    if (kind == FrameKind::Other && m_discarding)
    {
        KES_LOGT("OTHER_TYPE and not first one discard it");
        return false;
    }
    if (m_frames.size() >= kCapacity)
    {
        if (kind == FrameKind::Other)
        {
            m_discarding = true;
            return false;
        }
        // Removes from the back, keeping the oldest frames in order. With 50 waiting, the newest
        // 25 go and the new frame becomes the 26th.
        while (m_frames.size() > kKeptOnOverflow)
        {
            m_free.push_back(std::move(m_frames.back()));
            m_frames.pop_back();
        }
    }
    H264FrameBuffer element;
    if (!m_free.empty())
    {
        element = std::move(m_free.back());
        m_free.pop_back();
    }
    // Clearing a reused vector keeps its capacity, which is what makes the free list worthwhile.
    element.bytes.clear();
    if (kind == FrameKind::Idr)
        element.bytes.insert(element.bytes.end(), m_parameterSets.begin(), m_parameterSets.end());
    element.bytes.insert(element.bytes.end(), bytes, bytes + length);
    element.keyFrame = kind == FrameKind::Idr ? 1 : 0;
    // While discarding, only an IDR or parameter-set frame gets this far, so one of those ends the
    // dropping.
    m_discarding = false;
    m_frames.push_back(std::move(element));
    return true;
}

uint32_t HostH264FrameQueue::TakeFrame(std::vector<uint8_t>& target, uint8_t& keyFrame)
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_frames.empty())
        return 0;
    H264FrameBuffer& front = m_frames.front();
    // Copied rather than moved, so the element keeps its storage for reuse.
    target.assign(front.bytes.begin(), front.bytes.end());
    keyFrame = front.keyFrame;
    m_free.push_back(std::move(front));
    m_frames.pop_front();
    return static_cast<uint32_t>(target.size());
}

size_t HostH264FrameQueue::Size() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_frames.size();
}

} // namespace vnchost
