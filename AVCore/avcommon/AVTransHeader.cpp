/*
 * Packs and unpacks the header bit fields of encoded frames and switches frames between the full
 * and the compact form. For sending, the full header is parsed and saved, then the compact one is
 * written over its tail so that it ends where the payload begins. On receipt, audio is rewritten
 * in place because both of its headers have the same size, while video gains a byte and is built
 * in a separate buffer. The in-place objects write to the caller's memory again when they are
 * destroyed, so the frame must outlive them.
 */
#include "avcommon/AVTransHeader.h"

#include <cstring>

namespace avcommon {

namespace {

// Assembles the value byte by byte, so neither host byte order nor alignment matters. count may be
// at most 8; each byte is widened before the shift because shifts reach 56.
uint64_t ReadLe(const uint8_t* bytes, uint32_t count)
{
    uint64_t value = 0;
    for (uint32_t i = 0; i < count; ++i)
        value |= static_cast<uint64_t>(bytes[i]) << (8 * i);
    return value;
}

void WriteLe(uint8_t* bytes, uint64_t value, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
        bytes[i] = static_cast<uint8_t>(value >> (8 * i));
}

} // namespace

AudioFrameHeader AudioFrameHeader::Read(const uint8_t* bytes)
{
    const uint64_t word = ReadLe(bytes, kFullAudioHeaderSize);
    AudioFrameHeader header;
    header.codec = static_cast<uint8_t>(word & 0xF);
    header.encoderFields = static_cast<uint16_t>((word >> 4) & 0xFFF);
    header.timestamp = static_cast<uint32_t>((word >> 16) & kTimestampMask);
    header.durationIndex = static_cast<uint8_t>((word >> 43) & 0x3);
    header.extCount = static_cast<uint8_t>((word >> 45) & 0x7);
    return header;
}

void AudioFrameHeader::Write(uint8_t* bytes) const
{
    // Each field is masked to its width, so an oversized value loses its upper bits instead of
    // spilling into the next field.
    const uint64_t word = static_cast<uint64_t>(codec & 0xF) | (static_cast<uint64_t>(encoderFields & 0xFFF) << 4) |
                          (static_cast<uint64_t>(timestamp & kTimestampMask) << 16) |
                          (static_cast<uint64_t>(durationIndex & 0x3) << 43) |
                          (static_cast<uint64_t>(extCount & 0x7) << 45);
    WriteLe(bytes, word, kFullAudioHeaderSize);
}

VideoFrameHeader VideoFrameHeader::Read(const uint8_t* bytes)
{
    const uint64_t word = ReadLe(bytes, kFullVideoHeaderSize);
    VideoFrameHeader header;
    header.codec = static_cast<uint8_t>(word & 0xF);
    header.keyFrame = (word >> 4) & 1;
    header.marker = (word >> 5) & 1;
    header.width8 = static_cast<uint16_t>((word >> 8) & 0xFFF);
    header.height8 = static_cast<uint16_t>((word >> 20) & 0xFFF);
    header.timestamp = static_cast<uint32_t>((word >> 32) & kTimestampMask);
    header.encoderField = static_cast<uint8_t>((word >> 59) & 0x3);
    header.extCount = static_cast<uint8_t>((word >> 61) & 0x7);
    return header;
}

void VideoFrameHeader::Write(uint8_t* bytes) const
{
    // Bits 6 and 7 belong to no field: Read drops them and they are written as 0.
    const uint64_t word = static_cast<uint64_t>(codec & 0xF) | (static_cast<uint64_t>(keyFrame) << 4) |
                          (static_cast<uint64_t>(marker) << 5) | (static_cast<uint64_t>(width8 & 0xFFF) << 8) |
                          (static_cast<uint64_t>(height8 & 0xFFF) << 20) |
                          (static_cast<uint64_t>(timestamp & kTimestampMask) << 32) |
                          (static_cast<uint64_t>(encoderField & 0x3) << 59) |
                          (static_cast<uint64_t>(extCount & 0x7) << 61);
    WriteLe(bytes, word, kFullVideoHeaderSize);
}

uint32_t DurationMsFromIndex(uint8_t index)
{
    static constexpr uint32_t kDurations[4] = {10, 20, 40, 60};
    return kDurations[index & 0x3];
}

uint8_t DurationIndexFromMs(uint32_t ms)
{
    switch (ms)
    {
    case 10:
        return 0;
    case 20:
        return 1;
    case 60:
        return 3;
    default:
        return 2;
    }
}

uint8_t AudioRateClass(uint8_t codec, uint32_t payloadBytes, uint32_t durationMs)
{
    // Bits per second: 80 bytes in 20 ms give 80 * 8000 / 20 = 32000, class 7 for codec 2. A zero
    // duration counts as rate 0 and so gets the codec's lowest class.
    const uint32_t rate = durationMs ? payloadBytes * 8000u / durationMs : 0;
    switch (codec)
    {
    case 1:
        return 1;
    case 2:
        if (rate <= 8000)
            return 4;
        if (rate <= 12000)
            return 5;
        if (rate <= 24000)
            return 6;
        // Above 32 kbit/s the class falls back to 6, as every peer expects.
        return rate <= 32000 ? 7 : 6;
    case 3:
        if (rate <= 7200)
            return 8;
        if (rate <= 13200)
            return 9;
        return rate <= 18800 ? 10 : 11;
    default:
        return 15;
    }
}

// The bit rate behind the class is not recovered; codecs that AudioRateClass does not know come
// back as 15.
uint8_t CodecFromRateClass(uint8_t code)
{
    if (code == 1)
        return 1;
    if (code >= 4 && code <= 7)
        return 2;
    if (code >= 8 && code <= 11)
        return 3;
    return 15;
}

CompactAudioFrame::CompactAudioFrame(uint8_t* frame, uint32_t length)
{
    if (!frame || length < kFullAudioHeaderSize + 1)
        return;
    const AudioFrameHeader full = AudioFrameHeader::Read(frame);
    const uint32_t headerLength = kFullAudioHeaderSize + full.extCount;
    // At least one payload byte must remain: 10 bytes with 4 extension bytes are all header and
    // are refused.
    if (headerLength >= length)
        return;
    // Saved before the first write. extCount is at most 7, so the header always fits the 13 bytes
    // of m_saved.
    m_nSaved = headerLength;
    std::memcpy(m_saved.data(), frame, headerLength);
    m_nDurationMs = DurationMsFromIndex(full.durationIndex);
    // Both headers are 6 bytes, so moving the start by the extension count makes the compact one
    // end at the payload. With 3 extension bytes it fills bytes 3 to 8 and the payload stays at 9.
    uint8_t* compact = frame + full.extCount;
    compact[0] = AudioRateClass(full.codec, length - headerLength, m_nDurationMs);
    compact[1] = static_cast<uint8_t>(m_nDurationMs);
    WriteLe(compact + 2, full.timestamp, 4);
    // Set only once the header has been replaced; Valid() and the destructor's restore both depend
    // on it.
    m_pFrame = frame;
    m_pData = compact;
    m_nLength = length - full.extCount;
}

CompactAudioFrame::~CompactAudioFrame()
{
    if (m_pFrame)
        std::memcpy(m_pFrame, m_saved.data(), m_nSaved);
}

CompactVideoFrame::CompactVideoFrame(uint8_t* frame, uint32_t length)
{
    if (!frame || length < kFullVideoHeaderSize + 1)
        return;
    // The compact bytes are cut straight from the raw word, so it is kept beside the parsed header
    // and read before anything is overwritten.
    const uint64_t word = ReadLe(frame, kFullVideoHeaderSize);
    const VideoFrameHeader full = VideoFrameHeader::Read(frame);
    const uint32_t headerLength = kFullVideoHeaderSize + full.extCount;
    if (headerLength >= length)
        return;
    m_nSaved = headerLength;
    std::memcpy(m_saved.data(), frame, headerLength);
    // The compact header is one byte shorter than the full one, hence the extra 1: without
    // extensions it fills bytes 1 to 7 and the payload stays at 8.
    uint8_t* compact = frame + full.extCount + 1;
    compact[0] = static_cast<uint8_t>(word & 0x1F);
    // One byte each carries the low 8 bits of width8 and height8: 1920 x 1080 travels as 240 and
    // 135.
    compact[1] = static_cast<uint8_t>(word >> 8);
    compact[2] = static_cast<uint8_t>(word >> 20);
    WriteLe(compact + 3, full.timestamp, 4);
    m_pFrame = frame;
    m_pData = compact;
    m_nLength = length - full.extCount - 1;
    m_bKeyFrame = full.keyFrame;
}

CompactVideoFrame::~CompactVideoFrame()
{
    if (m_pFrame)
        std::memcpy(m_pFrame, m_saved.data(), m_nSaved);
}

ExpandedAudioFrame::ExpandedAudioFrame(uint8_t* frame, uint32_t length)
{
    // A first byte above 15 marks a frame that already has a full header, which must not be
    // expanded again.
    if (!frame || length < kCompactAudioHeaderSize + 1 || frame[0] > kMaxCompactAudioFirstByte)
        return;
    std::memcpy(m_saved.data(), frame, kCompactAudioHeaderSize);
    AudioFrameHeader full;
    // The fields are taken from the compact bytes before Write replaces them. encoderFields starts
    // at header bit 4, so its bit 2 lands in bit 6 and the new first byte is at least 0x40, out of
    // the compact range.
    full.codec = CodecFromRateClass(frame[0]);
    full.encoderFields = 1u << 2; // sample-rate code 1 in bits 6-7
    full.timestamp = static_cast<uint32_t>(ReadLe(frame + 2, 4)) & kTimestampMask;
    // A duration other than 10, 20 or 60 ms is written as index 2, which reads back as 40 ms.
    full.durationIndex = DurationIndexFromMs(frame[1]);
    full.Write(frame);
    m_pFrame = frame;
}

ExpandedAudioFrame::~ExpandedAudioFrame()
{
    if (m_pFrame)
        std::memcpy(m_pFrame, m_saved.data(), kCompactAudioHeaderSize);
}

bool ExpandCompactVideo(const uint8_t* frame, uint32_t length, std::vector<uint8_t>& out, uint32_t* outLength)
{
    if (!frame || length < kCompactVideoHeaderSize + 1 || frame[0] > kMaxCompactVideoFirstByte)
        return false;
    const uint32_t total = length + 1;
    // The buffer can be reused from frame to frame and may be longer than the current one, so the
    // frame's size is outLength, not out.size(). frame must not point into out, since growing may
    // move the storage.
    if (out.size() < total)
        out.resize(total);
    // Only the fields the compact form carries come back; the rest of the word stays 0.
    const uint64_t word = static_cast<uint64_t>(frame[0] & 0x1F) | (static_cast<uint64_t>(frame[1]) << 8) |
                          (static_cast<uint64_t>(frame[2]) << 20) |
                          (static_cast<uint64_t>(ReadLe(frame + 3, 4) & kTimestampMask) << 32);
    WriteLe(out.data(), word, kFullVideoHeaderSize);
    std::memcpy(out.data() + kFullVideoHeaderSize, frame + kCompactVideoHeaderSize, length - kCompactVideoHeaderSize);
    if (outLength)
        *outLength = total;
    return true;
}

} // namespace avcommon
