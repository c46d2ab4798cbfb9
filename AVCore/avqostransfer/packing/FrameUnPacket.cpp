// Reassembly of video frames from segments. Every length is checked against the bytes that
// remain before a segment is read.
#include "avqostransfer/packing/FrameUnPacket.h"

#include "avqostransfer/packing/FramePacker.h"
#include "avqostransfer/QosByteOrder.h"
#include "avqostransfer/QosLog.h"

#include <cstring>

namespace avqos_transfer {

namespace {
// The buffer starts at this size and is replaced only when a start segment announces a longer
// frame, so shorter frames need no new allocation.
constexpr uint32_t kInitialBuffer = 65792;
// A continuation header of 4 bytes plus at least one data byte. The minimum also keeps a length of
// 0 from stopping the walk in WriteFrame, which advances by the segment length.
constexpr uint32_t kMinSegment = 5;
} // namespace

CFrameUnPacket::CFrameUnPacket() : m_buffer(kInitialBuffer) {}

bool CFrameUnPacket::StartFrame(const uint8_t* seg, uint32_t segLength)
{
    // The caller must have checked that segLength covers the 8-byte start header, or the
    // subtraction below would wrap.
    const uint32_t frameLength = GetLE32(seg + 4);
    const uint32_t dataLength = segLength - kStartSegHeader;
    if (dataLength > frameLength)
    {
        AVQOS_LOG("ERR:CFrameUnPacket::WriteFrame stmid[%d] bad err.seglen[%d-%d>%d] too big.\n",
                  m_streamId, segLength, kStartSegHeader, frameLength);
        return false;
    }
    if (frameLength >= kMaxFrameLength)
    {
        AVQOS_LOG("ERR:CFrameUnPacket::WriteFrame stmid[%d] sample len[%d] \t\t\t\t\t   too "
                  "big.\n",
                  m_streamId, frameLength);
        return false;
    }
    if (frameLength > m_buffer.size())
    {
        // The frame being collected is abandoned anyway, so the old content need not move.
        std::vector<uint8_t>().swap(m_buffer);
        // Rounds up to a multiple of 256 that is above frameLength: 70000 gives 70256 / 256 = 274,
        // so 70144 bytes.
        m_buffer.resize((frameLength + 256) / 256 * 256);
    }
    // State changes only once both checks have passed; after a refusal the caller resets it. A
    // last number of 0 makes 1 the first continuation accepted.
    m_expected = frameLength;
    m_collected = dataLength;
    m_kind = seg[0];
    m_lastNumber = 0;
    m_drop = false;
    std::memcpy(m_buffer.data(), seg + kStartSegHeader, dataLength);
    return true;
}

void CFrameUnPacket::WriteFrame(const uint8_t* data, uint32_t length)
{
    if (!data)
        return;
    uint32_t pos = 0;
    while (length - pos > kContSegHeader)
    {
        const uint8_t* seg = data + pos;
        const uint32_t remaining = length - pos;
        const uint8_t kind = seg[0];
        if (kind == kSegPadding)
            break;
        const uint32_t segLength = GetLE16(seg + 2);
        // With an unusable length the next segment cannot be found, so the rest of the FEC frame
        // is given up.
        if (segLength < kMinSegment || segLength > remaining)
        {
            ++m_errors;
            break;
        }

        if (kind == kSegContinuation)
        {
            const uint32_t dataLength = segLength - kContSegHeader;
            const uint8_t number = seg[1];
            // The cast makes 0 follow 255, and the 64-bit sum cannot overflow. With no frame begun
            // m_expected is 0, so a stray continuation fails the second test.
            if (number != static_cast<uint8_t>(m_lastNumber + 1) ||
                uint64_t{m_collected} + dataLength > m_expected)
            {
                m_drop = true;
                ++m_errors;
            }
            else if (!m_drop)
            {
                std::memcpy(m_buffer.data() + m_collected, seg + kContSegHeader, dataLength);
                m_collected += dataLength;
                m_lastNumber = number;
            }
        }
        else if (kind == kSegKeyFrame || kind == kSegOtherFrame)
        {
            // A non-key start while a frame is half collected means the rest of that frame
            // was lost; this frame depends on it.
            if (kind == kSegOtherFrame && m_expected != 0 && m_collected < m_expected)
            {
                m_drop = true;
                ++m_errors;
            }
            // Only a key frame gets past m_drop, and StartFrame then clears it. Start segments of
            // 5 to 7 bytes are stepped over because they cannot hold the header.
            if ((kind == kSegKeyFrame || !m_drop) && segLength >= kStartSegHeader)
            {
                if (!StartFrame(seg, segLength))
                {
                    // Nothing of a refused frame may be appended to the one collected before.
                    m_drop = true;
                    m_expected = 0;
                    m_collected = 0;
                    break;
                }
            }
        }

        if (m_collected > m_expected)
        {
            AVQOS_LOG("ERR:CFrameUnPacket::WriteFrame stmid[%d] bad err, \t\t\t\t   over "
                      "len[%d>%d].\n",
                      m_streamId, m_collected, m_expected);
        }
        // A 1500-byte frame sent as 992 bytes and then 508 is complete here. The state is cleared
        // before the callback, and the data handed out lies in m_buffer, which the next start
        // segment overwrites.
        if (m_expected != 0 && m_collected == m_expected)
        {
            const bool key = m_kind == kSegKeyFrame;
            const uint32_t frameLength = m_expected;
            m_expected = 0;
            m_collected = 0;
            if (m_callback)
                m_callback->OnUnpackFrame(key, m_buffer.data(), frameLength);
        }
        pos += segLength;
    }
}

} // namespace avqos_transfer
