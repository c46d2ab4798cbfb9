// The encoder thread and the encoded-frame header: the header words as the thread writes them
// on the tick seam, frames of a stale size, empty codec output, key frames after every
// parameter change, and encoding switched off.
#include "EncodedSink.h"
#include "MediaTestUtil.h"
#include "ProcessorFixture.h"
#include "TestClock.h"
#include "VideoModuleFixture.h"
#include "WVideo/image/TImage.h"
#include "WVideo/proc/VideoEncProcessor.h"
#include "WVideo/proc/VideoEncoderThread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

using namespace wvideo_test;
using WVideo::CVideoEncoderThread;

namespace {

Video_Encoder_Param EncParam(int frameRate, int bitrate = 400000, int mode = 1)
{
    Video_Encoder_Param p = ProcParam(frameRate, 0, bitrate);
    p.nEncoderMode = mode;
    return p;
}

class EncoderThreadTest : public VideoModuleFixture
{
protected:
    void SetUp() override
    {
        VideoModuleFixture::SetUp();
        SetTestTick(1000);
        m_thread = std::make_unique<CVideoEncoderThread>(3, &m_sink, &EncodedSink::Callback, &TestTick);
        ASSERT_TRUE(m_thread->Start());
        m_thread->EnableEncode(true);
    }
    void TearDown() override
    {
        m_thread.reset();
        VideoModuleFixture::TearDown();
    }

    // Pushes at the given tick; a second apart, so that pacing lets every frame but the very
    // first through.
    void PushAt(uint32_t tick, const std::vector<uint8_t>& pic)
    {
        SetTestTick(tick);
        m_thread->PushFrame(pic.data(), static_cast<uint32_t>(pic.size()));
    }
    // Pushes a frame the thread will queue and waits until the thread is done with it.
    void DrainAt(uint32_t tick, const std::vector<uint8_t>& pic)
    {
        const uint64_t before = m_thread->FramesHandled();
        PushAt(tick, pic);
        ASSERT_TRUE(WaitUntil([&] { return m_thread->FramesHandled() > before; }));
    }
    // Pushes and waits for the frame to come out.
    void EncodeAt(uint32_t tick, const std::vector<uint8_t>& pic)
    {
        const size_t before = m_sink.Count();
        PushAt(tick, pic);
        ASSERT_TRUE(m_sink.WaitFor(before + 1));
    }

    EncodedSink m_sink;
    std::unique_ptr<CVideoEncoderThread> m_thread;
};

TEST_F(EncoderThreadTest, HeaderWordsAsTheThreadWritesThem)
{
    ASSERT_TRUE(m_thread->SetParam(I420(640, 480), EncParam(25)));
    const std::vector<uint8_t> pic = MakeI420(640, 480, 0);
    PushAt(5000, pic); // starts the pacing window only
    EncodeAt(6000, pic);
    EncodeAt(7000, pic);
    ASSERT_TRUE(m_thread->SetParam(I420(640, 480), EncParam(0)));
    EncodeAt(8000, pic);
    ASSERT_TRUE(m_thread->SetParam(I420(640, 480), EncParam(61)));
    EncodeAt((1u << 27) + 30, pic);
    EncodeAt((1u << 28) + 100, pic);

    const std::vector<EncodedFrame> frames = m_sink.Frames();
    ASSERT_EQ(frames.size(), 5u);
    // codec 3, key, bit 5, 640 / 8 = 80, 480 / 8 = 60, then the time stamp.
    auto word = [](bool key, uint32_t ts) {
        return 3u | (key ? 0x10u : 0u) | 0x20u | (80ull << 8) | (60ull << 20) | (static_cast<uint64_t>(ts) << 32);
    };
    const uint64_t expected[] = {
        word(true, 6000 - 40),            // 25 fps: 40 ms before
        word(false, 7000 - 40),
        word(true, 8000 - 66),            // reopened; rate 0: 66 ms before
        word(true, (1u << 27) - 36),      // reopened; above 60 fps: 66 ms, and the stamp wraps at 2^27
        word(false, 34),
    };
    for (size_t i = 0; i < frames.size(); ++i) {
        EXPECT_EQ(frames[i].Word(), expected[i]) << i;
        EXPECT_EQ(frames[i].key, frames[i].Header().keyFrame) << i;
        EXPECT_EQ(frames[i].Header().extCount, 0) << "the payload starts at byte 8";
    }
}

TEST_F(EncoderThreadTest, HeaderOfA720pKeyFrame)
{
    // Through the encode processor the thread uses, with one flat picture.
    SetTestTick(90000);
    WVideo::CVideoEncProcessor* enc = WVideo_EncProcessor_Create(&TestTick);
    ASSERT_NE(enc, nullptr);
    const BitmapInfoHeader format = I420(1280, 720);
    const Video_Encoder_Param param = EncParam(30);
    ASSERT_TRUE(WVideo_EncProcessor_SetParam(enc, &format, &param));
    std::vector<uint8_t> pic(1280 * 720 * 3 / 2, 0x80);
    std::vector<uint8_t> out(1 << 20);
    VideoEncodeFrame f{pic.data(), static_cast<uint32_t>(pic.size()), out.data(), static_cast<uint32_t>(out.size()), 0};
    ASSERT_TRUE(WVideo_EncProcessor_Process(enc, &f));
    WVideo_EncProcessor_Destroy(enc);
    ASSERT_GT(f.nOutLen, 8u);
    EXPECT_TRUE(f.bKeyFrame);
    const avcommon::VideoFrameHeader h = avcommon::VideoFrameHeader::Read(out.data());
    EXPECT_EQ(h.codec, 3);
    EXPECT_TRUE(h.keyFrame);
    EXPECT_TRUE(h.marker);
    EXPECT_EQ(h.width8, 160);
    EXPECT_EQ(h.height8, 90);
    EXPECT_EQ(h.timestamp, 90000u - 33);
    EXPECT_EQ(out[0], 0x33) << "bits 0-7: type 3, key, bit 5";
    EXPECT_EQ(out[8], 0) << "Annex B start code follows the header";
    EXPECT_EQ(WVideo_EncProcessor_Process(nullptr, &f), false);
    EXPECT_EQ(WVideo_EncProcessor_SetParam(nullptr, &format, &param), false);
}

// The output buffer of the picture being encoded, for the tick below.
const uint8_t* g_encodingInto = nullptr;

// 5000 once the encoder has written its Annex B start code after the header, else 1000.
uint32_t TickAfterEncoding()
{
    static constexpr uint8_t kStartCode[] = {0, 0, 0, 1};
    return std::equal(std::begin(kStartCode), std::end(kStartCode), g_encodingInto + 8) ? 5000 : 1000;
}

TEST_F(EncoderThreadTest, TheTimeStampIsTakenWhenThePictureIsEncoded)
{
    // Before the encoder began, a key frame's longer encode would reach receivers as jitter.
    WVideo::CVideoEncProcessor* enc = WVideo_EncProcessor_Create(&TickAfterEncoding);
    ASSERT_NE(enc, nullptr);
    const BitmapInfoHeader format = I420(320, 240);
    const Video_Encoder_Param param = EncParam(15);
    ASSERT_TRUE(WVideo_EncProcessor_SetParam(enc, &format, &param));
    std::vector<uint8_t> pic(320 * 240 * 3 / 2, 0x80);
    std::vector<uint8_t> out(1 << 20, 0xFF);
    g_encodingInto = out.data();
    VideoEncodeFrame f{pic.data(), static_cast<uint32_t>(pic.size()), out.data(), static_cast<uint32_t>(out.size()), 0};
    ASSERT_TRUE(WVideo_EncProcessor_Process(enc, &f));
    WVideo_EncProcessor_Destroy(enc);
    ASSERT_GT(f.nOutLen, 12u);
    EXPECT_EQ(avcommon::VideoFrameHeader::Read(out.data()).timestamp, 5000u - 66);
}

TEST_F(EncoderThreadTest, FramesOfAStaleSizeGoBackUnencoded)
{
    ASSERT_TRUE(m_thread->SetParam(I420(160, 120), EncParam(15)));
    const std::vector<uint8_t> good = MakeI420(160, 120, 1);
    const std::vector<uint8_t> stale = MakeI420(176, 144, 1);
    PushAt(1000, good);
    uint32_t tick = 2000;
    // More stale frames than the queue has buffers: each must come back to the free list.
    for (int i = 0; i < 6; ++i) {
        DrainAt(tick, stale);
        tick += 1000;
    }
    EncodeAt(tick, good);
    tick += 1000;
    EncodeAt(tick, good);
    const std::vector<EncodedFrame> frames = m_sink.Frames();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].Header().width8, 20);
    EXPECT_EQ(frames[0].Header().height8, 15);
}

TEST_F(EncoderThreadTest, EmptyCodecOutputIsNotDelivered)
{
    // A tiny budget with the bitrate correction: after the key frame the rest of the window is
    // skipped by the encoder and comes out empty.
    Video_Encoder_Param p = EncParam(5, 2000, 2);
    ASSERT_TRUE(m_thread->SetParam(I420(160, 120), p));
    PushAt(1000, MakeI420(160, 120, 0));
    uint32_t tick = 2000;
    EncodeAt(tick, MakeI420(160, 120, 0));
    for (int i = 1; i < 5; ++i) {
        tick += 1000;
        DrainAt(tick, MakeI420(160, 120, i * 7));
    }
    tick += 1000;
    EncodeAt(tick, MakeI420(160, 120, 35)); // the next window encodes again
    const std::vector<EncodedFrame> frames = m_sink.Frames();
    ASSERT_EQ(frames.size(), 2u) << "four skipped pictures delivered nothing";
    for (const EncodedFrame& f : frames)
        EXPECT_GT(f.bytes.size(), 8u);
}

TEST_F(EncoderThreadTest, EveryParameterChangeReopensWithAKeyFrame)
{
    const std::vector<uint8_t> pic = MakeI420(160, 120, 3);
    ASSERT_TRUE(m_thread->SetParam(I420(160, 120), EncParam(15)));
    PushAt(1000, pic);
    uint32_t tick = 2000;
    auto encodeTwo = [&] {
        EncodeAt(tick, pic);
        EncodeAt(tick + 1000, pic);
        tick += 2000;
    };
    encodeTwo();
    ASSERT_TRUE(m_thread->SetParam(I420(160, 120), EncParam(15, 300000)));
    encodeTwo();
    ASSERT_TRUE(m_thread->SetParam(I420(160, 120), EncParam(15, 300000))); // the same again
    encodeTwo();
    ASSERT_TRUE(m_thread->SetParam(I420(160, 120), EncParam(10, 300000, 0)));
    encodeTwo();
    std::vector<bool> keys;
    for (const EncodedFrame& f : m_sink.Frames())
        keys.push_back(f.key);
    EXPECT_EQ(keys, (std::vector<bool>{true, false, true, false, true, false, true, false}));
}

TEST_F(EncoderThreadTest, NothingIsQueuedOrDeliveredWhileEncodingIsOff)
{
    ASSERT_TRUE(m_thread->SetParam(I420(160, 120), EncParam(15)));
    const std::vector<uint8_t> pic = MakeI420(160, 120, 3);
    m_thread->EnableEncode(false);
    for (uint32_t t = 1000; t < 10000; t += 1000)
        PushAt(t, pic);
    m_thread->EnableEncode(true);
    // The pacing window was never started while off: the first frame now only starts it.
    PushAt(20000, pic);
    EncodeAt(21000, pic);
    EXPECT_EQ(m_sink.Count(), 1u);
}

TEST_F(EncoderThreadTest, NoEncoderOpenDeliversNothingUntilOneDoes)
{
    const std::vector<uint8_t> pic = MakeI420(160, 120, 3);
    BitmapInfoHeader bad = I420(160, 120);
    bad.biCompression = kFourCC_YUY2; // the encoder takes 4:2:0 only
    bad.biSizeImage = static_cast<uint32_t>(pic.size());
    EXPECT_FALSE(m_thread->SetParam(bad, EncParam(15)));
    PushAt(1000, pic);
    // Each frame must be handled before an encoder opens, or the thread would encode it then.
    DrainAt(2000, pic);
    DrainAt(3000, pic);
    ASSERT_TRUE(m_thread->SetParam(I420(160, 120), EncParam(15)));
    EncodeAt(4000, pic);
    ASSERT_EQ(m_sink.Count(), 1u);
    EXPECT_TRUE(m_sink.Frames()[0].key);
}

} // namespace
