// Transport headers of encoded frames. Encoders write the full forms in front of every frame;
// the media sessions carry the shorter compact forms on the wire and rebuild the full ones on
// receipt. The conversions work in place on the caller's frame and put its bytes back when the
// scope object ends, so a frame is never copied to change its header.
//
// Full audio header (6 bytes, little-endian 48-bit word, then n extension bytes):
//   bits 0-3 codec (1 Opus, 2 G.722.1, 3 AMR-WB), 4-15 encoder fields (bit 4 always set,
//   6-7 sample-rate code, 8 stereo, 9-15 energy), 16-42 timestamp ms, 43-44 duration index
//   (10, 20, 40, 60 ms), 45-47 n.
// Compact audio header (6 bytes): rate class code, duration ms, u32 LE timestamp.
// Full video header, VideoFrameHeader (8 bytes, little-endian 64-bit word, then n extension
//   bytes): bits 0-3 codec, 4 key frame, 5 always set, 8-19 width/8, 20-31 height/8,
//   32-58 timestamp ms, 59-60 encoder field, 61-63 n.
// Compact video header (7 bytes): bits 0-4, bits 8-15 and bits 20-27 of the full header, then
//   the u32 LE timestamp.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace avcommon {

inline constexpr uint32_t kFullAudioHeaderSize = 6;
inline constexpr uint32_t kCompactAudioHeaderSize = 6;
inline constexpr uint32_t kFullVideoHeaderSize = 8;
inline constexpr uint32_t kCompactVideoHeaderSize = 7;
inline constexpr uint32_t kTimestampMask = (1u << 27) - 1;

// The compact forms are told from the full ones by the first byte: a full header always has
// bit 4 (audio) or bit 5 (video) set.
inline constexpr uint8_t kMaxCompactAudioFirstByte = 15;
inline constexpr uint8_t kMaxCompactVideoFirstByte = 31;

struct AudioFrameHeader
{
    uint8_t codec = 0;          // 4 bits
    uint16_t encoderFields = 0; // bits 4-15, kept in place (bit 0 here is bit 4 of the header)
    uint32_t timestamp = 0;     // 27 bits
    uint8_t durationIndex = 0;  // 2 bits
    uint8_t extCount = 0;       // 3 bits

    // The caller checks that 6 bytes are there.
    static AudioFrameHeader Read(const uint8_t* bytes);
    void Write(uint8_t* bytes) const;
};

struct VideoFrameHeader
{
    uint8_t codec = 0; // 4 bits
    bool keyFrame = false;
    bool marker = true; // bit 5: set by every encoder
    uint16_t width8 = 0;  // 12 bits
    uint16_t height8 = 0; // 12 bits
    uint32_t timestamp = 0;    // 27 bits
    uint8_t encoderField = 0;  // 2 bits, not carried in the compact form
    uint8_t extCount = 0;      // 3 bits

    // The caller checks that 8 bytes are there.
    static VideoFrameHeader Read(const uint8_t* bytes);
    void Write(uint8_t* bytes) const;
};

// 10, 20, 40 or 60 ms for index 0 to 3.
uint32_t DurationMsFromIndex(uint8_t index);
// 10 -> 0, 20 -> 1, 60 -> 3, anything else -> 2.
uint8_t DurationIndexFromMs(uint32_t ms);
// The compact rate class code from the codec and the payload's bit rate.
uint8_t AudioRateClass(uint8_t codec, uint32_t payloadBytes, uint32_t durationMs);
// The codec of a rate class code: 1 -> 1, 4-7 -> 2, 8-11 -> 3, anything else -> 15.
uint8_t CodecFromRateClass(uint8_t code);

// Sender side: the frame begins with a full audio header. While the object lives, the compact
// header sits right before the payload and Data()/Length() name the compact frame; the caller's
// first 6 + n bytes come back in the destructor. Valid() is false, and nothing is touched, when
// the frame is shorter than 7 bytes or its extensions leave no payload.
class CompactAudioFrame
{
public:
    CompactAudioFrame(uint8_t* frame, uint32_t length);
    ~CompactAudioFrame();
    CompactAudioFrame(const CompactAudioFrame&) = delete;
    CompactAudioFrame& operator=(const CompactAudioFrame&) = delete;

    bool Valid() const { return m_pFrame != nullptr; }
    const uint8_t* Data() const { return m_pData; }
    uint32_t Length() const { return m_nLength; }
    uint32_t DurationMs() const { return m_nDurationMs; }

private:
    uint8_t* m_pFrame = nullptr;
    const uint8_t* m_pData = nullptr;
    uint32_t m_nLength = 0;
    uint32_t m_nDurationMs = 0;
    uint32_t m_nSaved = 0;
    std::array<uint8_t, kFullAudioHeaderSize + 7> m_saved{};
};

// Sender side, video: the frame begins with a full video header; the compact header is written
// into bytes n + 1 to n + 7. Valid() is false for frames below 9 bytes or whose extensions
// leave no payload.
class CompactVideoFrame
{
public:
    CompactVideoFrame(uint8_t* frame, uint32_t length);
    ~CompactVideoFrame();
    CompactVideoFrame(const CompactVideoFrame&) = delete;
    CompactVideoFrame& operator=(const CompactVideoFrame&) = delete;

    bool Valid() const { return m_pFrame != nullptr; }
    const uint8_t* Data() const { return m_pData; }
    uint32_t Length() const { return m_nLength; }
    bool KeyFrame() const { return m_bKeyFrame; }

private:
    uint8_t* m_pFrame = nullptr;
    const uint8_t* m_pData = nullptr;
    uint32_t m_nLength = 0;
    bool m_bKeyFrame = false;
    uint32_t m_nSaved = 0;
    std::array<uint8_t, kFullVideoHeaderSize + 7> m_saved{};
};

// Receiver side, audio: the frame begins with a compact audio header (first byte 15 or less),
// rewritten in place as a full header (sample-rate code 1, extension count 0) of the same
// length; the compact bytes come back in the destructor. Valid() is false for frames below
// 7 bytes or with a first byte above 15.
class ExpandedAudioFrame
{
public:
    ExpandedAudioFrame(uint8_t* frame, uint32_t length);
    ~ExpandedAudioFrame();
    ExpandedAudioFrame(const ExpandedAudioFrame&) = delete;
    ExpandedAudioFrame& operator=(const ExpandedAudioFrame&) = delete;

    bool Valid() const { return m_pFrame != nullptr; }

private:
    uint8_t* m_pFrame = nullptr;
    std::array<uint8_t, kCompactAudioHeaderSize> m_saved{};
};

// Receiver side, video: a compact frame (first byte 31 or less, at least 8 bytes) becomes a
// full-header frame of length + 1 in `out` (grown, never shrunk). False, out untouched, for
// anything else.
bool ExpandCompactVideo(const uint8_t* frame, uint32_t length, std::vector<uint8_t>& out, uint32_t* outLength);

} // namespace avcommon
