// Transport header forms: the byte layouts, the rate classes and the in-place conversions with
// their restoring of the caller's bytes.
#include "avcommon/AVTransHeader.h"

#include "fakes/FakeAudioDevice.h"
#include "fakes/FakeVideoDevice.h"

#include <gtest/gtest.h>

namespace {

using namespace avcommon;

struct RateCase
{
    uint8_t codec;
    uint32_t payloadBytes;
    uint32_t durationMs;
    uint8_t code;
};

// Each pair of neighbouring rows sits on either side of a class limit, and the limit itself
// belongs to the lower class. For codec 2 at 20 ms, 30 bytes give 30 * 8000 / 20 = 12000 bit/s and
// stay in class 5, while 31 bytes give 12400 and move to 6. Codecs 0 and 9 have no rate classes
// and yield 15.
TEST(AudioRateClass, BoundariesOfEveryCodec)
{
    // Payload bytes b over d ms give b * 8000 / d bit/s.
    const RateCase cases[] = {
        {1, 1000, 20, 1},
        {2, 20, 20, 4},  // 8000
        {2, 21, 20, 5},  // 8400
        {2, 30, 20, 5},  // 12000
        {2, 31, 20, 6},  // 12400
        {2, 60, 20, 6},  // 24000
        {2, 61, 20, 7},  // 24400
        {2, 80, 20, 7},  // 32000
        {2, 81, 20, 6},  // above 32000 falls back to 6
        {3, 18, 20, 8},  // 7200
        {3, 19, 20, 9},  // 7600
        {3, 33, 20, 9},  // 13200
        {3, 34, 20, 10}, // 13600
        {3, 47, 20, 10}, // 18800
        {3, 48, 20, 11}, // 19200
        {0, 10, 20, 15},
        {9, 10, 20, 15},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AudioRateClass(c.codec, c.payloadBytes, c.durationMs), c.code)
            << "codec " << int(c.codec) << " bytes " << c.payloadBytes;
}

TEST(AudioRateClass, CodeBackToCodec)
{
    // Codes 4 to 7 lead back to codec 2 and 8 to 11 to codec 3, so the rows take both ends of each
    // range. The codes tried outside them, apart from 1, give 15, the same value that the forward
    // mapping uses for an unknown codec.
    const std::pair<uint8_t, uint8_t> cases[] = {{0, 15}, {1, 1},  {2, 15},  {3, 15},  {4, 2},  {7, 2},
                                                 {8, 3},  {11, 3}, {12, 15}, {13, 15}, {15, 15}};
    for (auto [code, codec] : cases)
        EXPECT_EQ(CodecFromRateClass(code), codec) << int(code);
}

TEST(AudioDuration, IndexAndBytes)
{
    EXPECT_EQ(DurationMsFromIndex(0), 10u);
    EXPECT_EQ(DurationMsFromIndex(1), 20u);
    EXPECT_EQ(DurationMsFromIndex(2), 40u);
    EXPECT_EQ(DurationMsFromIndex(3), 60u);
    // Durations without an index of their own fall back to index 2, so 30, 0 and 255 ms all read
    // back as 40 ms. The mapping is therefore exact only for 10, 20, 40 and 60.
    const std::pair<uint32_t, uint8_t> cases[] = {{10, 0}, {20, 1}, {40, 2}, {30, 2}, {60, 3}, {0, 2}, {255, 2}};
    for (auto [ms, index] : cases)
        EXPECT_EQ(DurationIndexFromMs(ms), index) << ms;
}

TEST(AudioHeader, FullFormBitPositions)
{
    AudioFrameHeader header;
    header.codec = 3;
    header.encoderFields = 0xABC;
    header.timestamp = 0x5A5A5A5 & kTimestampMask;
    header.durationIndex = 2;
    header.extCount = 5;
    uint8_t bytes[6];
    header.Write(bytes);
    // The six header bytes form one little-endian 48-bit word: codec in bits 0-3, encoder fields
    // in 4-15, timestamp in 16-42, duration index in 43-44 and extension count in 45-47.
    // Assembling the word by hand checks the layout independently of Read, which would hide an
    // error that Write shares with it.
    uint64_t word = 0;
    for (int i = 0; i < 6; ++i)
        word |= uint64_t(bytes[i]) << (8 * i);
    EXPECT_EQ(word & 0xF, 3u);
    EXPECT_EQ((word >> 4) & 0xFFF, 0xABCu);
    EXPECT_EQ((word >> 16) & kTimestampMask, header.timestamp);
    EXPECT_EQ((word >> 43) & 3, 2u);
    EXPECT_EQ((word >> 45) & 7, 5u);
    const AudioFrameHeader back = AudioFrameHeader::Read(bytes);
    EXPECT_EQ(back.codec, 3);
    EXPECT_EQ(back.timestamp, header.timestamp);
    EXPECT_EQ(back.extCount, 5);
}

TEST(CompactAudio, WritesCompactBeforePayloadAndRestores)
{
    // The count has three bits, so 7 is the largest value; 0 covers the frame without extension
    // bytes.
    for (uint8_t ext : {0, 3, 7})
    {
        auto frame = fakes::FakeAudioDevice::MakeFrame(2, 1, 0x7654321, 50, ext);
        // The conversion writes into the frame itself, so a copy is needed to compare with later.
        // The inner block ends the life of the compact object, and its destructor puts the
        // overwritten bytes back.
        const auto original = frame;
        {
            CompactAudioFrame compact(frame.data(), static_cast<uint32_t>(frame.size()));
            ASSERT_TRUE(compact.Valid());
            // The payload starts at 6 + ext and the compact header is also 6 bytes long, so it
            // begins at offset ext. With ext 3 it covers bytes 3 to 8, overwriting half of the
            // full header and all the extension bytes, while the payload from byte 9 stays in
            // place.
            EXPECT_EQ(compact.Data(), frame.data() + ext);
            EXPECT_EQ(compact.Length(), frame.size() - ext);
            EXPECT_EQ(compact.DurationMs(), 20u);
            const uint8_t* c = compact.Data();
            EXPECT_EQ(c[0], 6); // G.722.1 at 50 bytes per 20 ms = 20000 bit/s
            EXPECT_EQ(c[1], 20);
            // The cast keeps the top byte from being shifted into the sign bit of an int and makes
            // the whole comparison unsigned.
            EXPECT_EQ(c[2] | c[3] << 8 | c[4] << 16 | uint32_t(c[5]) << 24, 0x7654321u);
            EXPECT_EQ(c[6], 0); // payload untouched
        }
        EXPECT_EQ(frame, original) << "ext " << int(ext);
    }
}

TEST(CompactAudio, RefusesFramesWithoutPayload)
{
    auto tooShort = fakes::FakeAudioDevice::MakeFrame(1, 1, 1, 0);
    EXPECT_FALSE(CompactAudioFrame(tooShort.data(), static_cast<uint32_t>(tooShort.size())).Valid());
    // Seven extension bytes announced, only six bytes follow the header.
    auto frame = fakes::FakeAudioDevice::MakeFrame(1, 1, 1, 0, 6);
    // Byte 5 holds bits 40 to 47 of the header word, so its top three bits are the extension
    // count.
    frame[5] |= 0xE0; // n = 7
    EXPECT_FALSE(CompactAudioFrame(frame.data(), static_cast<uint32_t>(frame.size())).Valid());
    EXPECT_FALSE(CompactAudioFrame(nullptr, 100).Valid());
}

TEST(ExpandAudio, RebuildsFullHeaderInPlaceAndRestores)
{
    struct Case
    {
        uint8_t code;
        uint8_t durationByte;
        uint8_t codec;
        uint8_t index;
    };
    // The last three rows take the fallbacks: 30 ms has no index and becomes 2, code 12 has no
    // codec and becomes 15, and code 0 with duration 0 does both.
    const Case cases[] = {{1, 10, 1, 0}, {5, 20, 2, 1}, {9, 40, 3, 2}, {11, 30, 3, 2}, {12, 60, 15, 3}, {0, 0, 15, 2}};
    for (const auto& c : cases)
    {
        // Six compact header bytes and one payload byte. Both audio headers have the same length,
        // so the expansion needs no room and must leave byte 6 alone.
        std::vector<uint8_t> frame = {c.code, c.durationByte, 0x21, 0x43, 0x65, 0xFF, 0x99};
        const auto original = frame;
        {
            ExpandedAudioFrame expanded(frame.data(), static_cast<uint32_t>(frame.size()));
            ASSERT_TRUE(expanded.Valid());
            const AudioFrameHeader full = AudioFrameHeader::Read(frame.data());
            EXPECT_EQ(full.codec, c.codec) << "code " << int(c.code);
            EXPECT_EQ(full.durationIndex, c.index);
            // Four timestamp bytes arrive but the full header has room for 27 bits, so 0xFF654321
            // is cut to 0x7654321.
            EXPECT_EQ(full.timestamp, 0xFFF654321u & kTimestampMask);
            EXPECT_EQ(full.extCount, 0);
            // The compact form has no place for the encoder fields, so every expanded frame gets
            // this same constant.
            EXPECT_EQ(full.encoderFields, 1u << 2); // sample-rate code 1
            EXPECT_EQ(frame[6], 0x99);
        }
        EXPECT_EQ(frame, original);
    }
    // Length and duration byte match a frame accepted above; what differs is the first byte, whose
    // upper four bits are zero in a compact audio frame.
    std::vector<uint8_t> fullForm = {0x11, 20, 0, 0, 0, 0, 1};
    EXPECT_FALSE(ExpandedAudioFrame(fullForm.data(), 7).Valid());
    std::vector<uint8_t> headerOnly = {1, 20, 0, 0, 0, 0};
    EXPECT_FALSE(ExpandedAudioFrame(headerOnly.data(), 6).Valid());
}

TEST(CompactVideo, NineByteFrameBecomesOneBytePayloadAfterSevenByteHeader)
{
    auto frame = fakes::FakeVideoDevice::MakeFrame(true, 1280, 720, 0x1234567, 1);
    ASSERT_EQ(frame.size(), 9u);
    const auto original = frame;
    {
        CompactVideoFrame compact(frame.data(), 9);
        ASSERT_TRUE(compact.Valid());
        // The full video header takes 8 bytes and the compact one 7, so the compact form starts
        // one byte later and is one byte shorter: 9 - 1 = 8.
        EXPECT_EQ(compact.Length(), 8u);
        EXPECT_EQ(compact.Data(), frame.data() + 1);
        EXPECT_TRUE(compact.KeyFrame());
        const uint8_t* c = compact.Data();
        EXPECT_EQ(c[0], 0x13); // codec 3, key frame
        EXPECT_EQ(c[1], 160);  // 1280 / 8
        EXPECT_EQ(c[2], 90);   // 720 / 8
        EXPECT_EQ(c[3] | c[4] << 8 | c[5] << 16 | uint32_t(c[6]) << 24, 0x1234567u);
        EXPECT_EQ(c[7], 0);
    }
    EXPECT_EQ(frame, original);
}

TEST(CompactVideo, ExtensionCountsAndShortFrames)
{
    for (uint8_t ext : {1, 4, 7})
    {
        auto frame = fakes::FakeVideoDevice::MakeFrame(false, 640, 480, 77, 3, ext);
        const auto original = frame;
        {
            CompactVideoFrame compact(frame.data(), static_cast<uint32_t>(frame.size()));
            ASSERT_TRUE(compact.Valid());
            // The payload starts at 8 + ext, and seven bytes before it is ext + 1. With ext 4 the
            // frame has 8 + 4 + 3 = 15 bytes and the compact form is the last 10.
            EXPECT_EQ(compact.Data(), frame.data() + ext + 1);
            EXPECT_EQ(compact.Length(), frame.size() - ext - 1);
        }
        EXPECT_EQ(frame, original);
    }
    auto eight = fakes::FakeVideoDevice::MakeFrame(false, 8, 8, 0, 0);
    EXPECT_FALSE(CompactVideoFrame(eight.data(), 8).Valid());
    auto noPayload = fakes::FakeVideoDevice::MakeFrame(false, 8, 8, 0, 2, 2);
    // The frame has 8 + 2 + 2 = 12 bytes; passing 10 ends it right after the extension bytes,
    // which leaves no payload.
    EXPECT_FALSE(CompactVideoFrame(noPayload.data(), static_cast<uint32_t>(noPayload.size()) - 2).Valid());
}

TEST(ExpandVideo, RebuildsOnlyTheCarriedFields)
{
    const std::vector<uint8_t> compact = {0x13, 160, 90, 0x67, 0x45, 0x23, 0xF1, 0xAA, 0xBB};
    std::vector<uint8_t> out;
    uint32_t length = 0;
    ASSERT_TRUE(ExpandCompactVideo(compact.data(), 9, out, &length));
    // The 7-byte header is replaced by one of 8 bytes, so 9 bytes become 9 - 7 + 8 = 10. Unlike
    // the audio expansion this cannot be done in place, hence the separate output vector.
    EXPECT_EQ(length, 10u);
    const VideoFrameHeader full = VideoFrameHeader::Read(out.data());
    EXPECT_EQ(full.codec, 3);
    EXPECT_TRUE(full.keyFrame);
    EXPECT_FALSE(full.marker);
    EXPECT_EQ(full.width8, 160);
    EXPECT_EQ(full.height8, 90);
    // The last timestamp byte is 0xF1, and its upper four bits are dropped on expansion.
    EXPECT_EQ(full.timestamp, 0x1234567u);
    EXPECT_EQ(full.extCount, 0);
    EXPECT_EQ(out[8], 0xAA);
    EXPECT_EQ(out[9], 0xBB);

    const std::vector<uint8_t> fullForm = {0x33, 0, 0, 0, 0, 0, 0, 0, 1};
    EXPECT_FALSE(ExpandCompactVideo(fullForm.data(), 9, out, &length));
    // Seven bytes are the compact header alone, without payload.
    EXPECT_FALSE(ExpandCompactVideo(compact.data(), 7, out, &length));
}

TEST(TransportRoundTrip, FakeDeviceFramesSurviveCompactAndExpand)
{
    auto audio = fakes::FakeAudioDevice::MakeFrame(1, 3, 123456, 40);
    CompactAudioFrame compact(audio.data(), static_cast<uint32_t>(audio.size()));
    ASSERT_TRUE(compact.Valid());
    // The compact form lies inside the audio buffer, so it is copied out before being expanded.
    // Each conversion then changes and later restores its own buffer, and both buffers are
    // declared before the objects that write back to them, so they outlive them.
    std::vector<uint8_t> wire(compact.Data(), compact.Data() + compact.Length());
    ExpandedAudioFrame expanded(wire.data(), static_cast<uint32_t>(wire.size()));
    ASSERT_TRUE(expanded.Valid());
    const AudioFrameHeader back = AudioFrameHeader::Read(wire.data());
    EXPECT_EQ(back.codec, 1);
    EXPECT_EQ(back.durationIndex, 3);
    EXPECT_EQ(back.timestamp, 123456u);
    // Without extension bytes the payload starts at 6 in both buffers, so it can be compared while
    // both conversions are still in effect.
    EXPECT_TRUE(std::equal(wire.begin() + 6, wire.end(), audio.begin() + 6));
}

} // namespace
