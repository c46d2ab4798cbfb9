// Segmenting of video frames into fixed-length FEC frames.
#include "avqostransfer/packing/FramePacker.h"

#include "avqostransfer/AVQosTypes.h"
#include "avqostransfer/QosByteOrder.h"
#include "avqostransfer/QosLog.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace avqos_transfer {

bool CFramePacker::SetFrameLen(uint32_t length)
{
    if (length > kMaxFecFrameLen)
    {
        AVQOS_LOG("ERR:CFramePacker::SetFrameLen stmid[%d] len[%d] over %d.\n", m_streamId, length,
                  kMaxFecFrameLen);
        return false;
    }
    // A start segment needs its 8-byte header and one data byte; a shorter FEC frame could
    // never make progress.
    if (length != 0 && length <= kStartSegHeader)
    {
        AVQOS_LOG("ERR:CFramePacker::SetFrameLen stmid[%d] len[%d] too small.\n", m_streamId,
                  length);
        return false;
    }
    m_requestedLen.store(length, std::memory_order_release);
    return true;
}

void CFramePacker::Send()
{
    if (m_fill < m_frameLen)
        m_buffer[m_fill] = kSegPadding;
    m_callback->OnFramePacket(m_buffer, m_frameLen);
    m_fill = 0;
}

void CFramePacker::FlushCheck()
{
    if (m_fill + kStartSegHeader >= m_frameLen)
        Send();
}

void CFramePacker::CloseTail()
{
    // m_fill is non-zero only after a WriteSample that had a length and a callback.
    if (m_fill > 0)
        Send();
}

void CFramePacker::WriteRun(bool start, uint8_t kind, uint32_t frameLength, const uint8_t* data,
                            uint32_t length, uint8_t& number)
{
    bool first = true;
    // A start segment is written even for an empty frame; continuations only carry bytes.
    while (first || length > 0)
    {
        uint32_t segLength = 0;
        uint32_t dataLength = 0;
        uint8_t* seg = m_buffer + m_fill;
        if (first && start)
        {
            segLength = std::min(length + kStartSegHeader, m_frameLen - m_fill);
            dataLength = segLength - kStartSegHeader;
            seg[0] = kind;
            seg[1] = 0;
            PutLE16(seg + 2, segLength);
            PutLE32(seg + 4, frameLength);
            std::memcpy(seg + kStartSegHeader, data, dataLength);
        }
        else
        {
            ++number;
            if (number == 255)
                AVQOS_LOG("ERR:CFramePacker::WriteSample stmid[%d] Frame Too Big!\n", m_streamId);
            segLength = std::min(length + kContSegHeader, m_frameLen - m_fill);
            dataLength = segLength - kContSegHeader;
            seg[0] = kSegContinuation;
            seg[1] = number;
            PutLE16(seg + 2, segLength);
            std::memcpy(seg + kContSegHeader, data, dataLength);
        }
        first = false;
        data += dataLength;
        length -= dataLength;
        m_fill += segLength;
        FlushCheck();
    }
}

void CFramePacker::Recut()
{
    // The pending segments are our own, written whole; each is laid out again under the new
    // length. A segment that crosses the new boundary is cut there and continues in the next
    // FEC frame, and the later continuations of its frame are renumbered in sequence.
    std::vector<uint8_t> pending(m_buffer, m_buffer + m_fill);
    m_fill = 0;
    uint8_t number = 0;
    size_t pos = 0;
    while (pos + kContSegHeader <= pending.size())
    {
        const uint8_t* seg = pending.data() + pos;
        const uint8_t kind = seg[0];
        const uint32_t segLength = GetLE16(seg + 2);
        if (segLength < kContSegHeader || pos + segLength > pending.size())
            break;
        if (kind == kSegContinuation)
        {
            // Only the first pending segment can continue a frame whose start already left;
            // it keeps its number.
            if (pos == 0)
                number = static_cast<uint8_t>(seg[1] - 1);
            WriteRun(false, kind, 0, seg + kContSegHeader, segLength - kContSegHeader, number);
        }
        else if (segLength >= kStartSegHeader)
        {
            number = 0;
            WriteRun(true, kind, GetLE32(seg + 4), seg + kStartSegHeader,
                     segLength - kStartSegHeader, number);
        }
        pos += segLength;
    }
    FlushCheck();
}

void CFramePacker::WriteSample(bool key, const uint8_t* data, uint32_t length)
{
    const uint32_t requested = m_requestedLen.load(std::memory_order_acquire);
    const bool shrunk = requested < m_frameLen;
    m_frameLen = requested;
    if (m_frameLen == 0 || !m_callback || (!data && length != 0))
    {
        AVQOS_LOG("ERR:CFramePacker::WriteSample stmid[%d] args[%d %p %d]\t\t\t    err.\n",
                  m_streamId, m_frameLen, static_cast<void*>(m_callback), length);
        return;
    }
    if (shrunk && m_fill + kStartSegHeader >= m_frameLen)
        Recut();
    uint8_t number = 0;
    WriteRun(true, key ? kSegKeyFrame : kSegOtherFrame, length, data, length, number);
}

} // namespace avqos_transfer
