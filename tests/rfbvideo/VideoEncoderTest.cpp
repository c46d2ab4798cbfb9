// The Video encoder and decoder joined by a message writer and reader in memory: pictures,
// sizes, header bytes, key frames, reopening and the viewers that get no Video rectangles.
#include "VideoTestSupport.h"

#include "CodecLoop.h"
#include "EncodingImages.h"
#include "LogCapture.h"

#include "rfbvideo/FrameRateMeter.h"
#include "rfbvideo/VideoFormats.h"

#include "WVncMP/rfb/encodings/encodings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

// libx264 itself leaks a few hundred bytes each time it refuses to open an encoder; that is
// not the leak these tests look for.
class LibX264LeaksIgnored
{
public:
#if defined(__SANITIZE_ADDRESS__)
    LibX264LeaksIgnored() { __lsan_disable(); }
    ~LibX264LeaksIgnored() { __lsan_enable(); }
#endif
    LibX264LeaksIgnored(const LibX264LeaksIgnored&) = delete;
    LibX264LeaksIgnored& operator=(const LibX264LeaksIgnored&) = delete;
};

using rfbvideo_test::VideoRect;
using rfbvideo_test::VideoRectsOf;

inline rfb::PixelFormat rgb555() { return rfb::PixelFormat(16, 15, false, true, 31, 31, 31, 10, 5, 0); }

class VideoEncoderTest : public ::testing::Test
{
protected:
    VideoEncoderTest() { rfbvideo_test::EnsureVideoReady(); }

    // Logs of both Video channels.
    void CaptureLogs()
    {
        rfb::LogWriter::setLogParams("VideoEncoder:video-test:100");
        rfb::LogWriter::setLogParams("VideoDecoder:video-test:100");
    }
    size_t CountLogged(const std::string& text) const
    {
        return static_cast<size_t>(std::count_if(log.lines.begin(), log.lines.end(), [&](const LoggedLine& l) {
            return l.text.find(text) != std::string::npos;
        }));
    }

    // Writes one update of r through the Video encoder, as a writer does: answers the
    // encoder's result, the update's bytes in *bytes and leaves actual as the encoder did.
    static bool WriteUpdate(CodecLoop& loop, rfb::ManagedPixelBuffer& fb, const rfb::Rect& r,
                            rfb::Rect* actual, std::vector<uint8_t>* bytes)
    {
        loop.wire.clear();
        loop.writer.writeFramebufferUpdateStart();
        const bool sent = loop.writer.writeRect(r, rfb::encodingVideo, &fb, actual);
        loop.writer.writeFramebufferUpdateEnd();
        bytes->assign(loop.wire.data(), loop.wire.data() + loop.wire.length());
        return sent;
    }

    // One frame of the whole of fb; expects it to be sent.
    VideoRect Encode(CodecLoop& loop, rfb::ManagedPixelBuffer& fb)
    {
        bool whole = false;
        const std::vector<uint8_t> bytes = loop.encode(&fb, fb.getRect(), rfb::encodingVideo, &whole);
        EXPECT_TRUE(whole);
        const std::vector<VideoRect> rects = VideoRectsOf(bytes);
        EXPECT_EQ(rects.size(), 1u);
        return rects.empty() ? VideoRect{} : rects.front();
    }

    rfbvideo_test::ParameterReset params;
    CaptureLogger log{"video-test"};
};

struct PsnrCase
{
    const char* name;
    rfb::PixelFormat pf;
    double minPsnr;
};

class VideoRoundTrip : public VideoEncoderTest, public ::testing::WithParamInterface<PsnrCase>
{
};

// Desktop pictures that change from update to update (the codec predicts from the last one)
// arrive close to what was sent, in every pixel format the encoding serves.
TEST_P(VideoRoundTrip, EveryUpdateDecodesCloseToTheFramebuffer)
{
    const PsnrCase& c = GetParam();
    CodecLoop loop(c.pf, 640, 480);
    rfb::ManagedPixelBuffer fb(c.pf, 640, 480);
    for (unsigned seed = 1; seed <= 4; ++seed) {
        encimg::draw(fb, encimg::Picture::kDesktop, seed);
        loop.roundTrip(&fb, fb.getRect(), rfb::encodingVideo);
        ASSERT_EQ(loop.handler.images, static_cast<int>(seed));
        const double quality = encimg::psnr(c.pf, fb.data(), loop.handler.fb.data(), 640 * 480);
        EXPECT_GE(quality, c.minPsnr) << c.name << " update " << seed;
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, VideoRoundTrip,
                         ::testing::Values(PsnrCase{"rgb888", encimg::rgb888(), 24.0},
                                           PsnrCase{"rgb565", encimg::rgb565(), 24.0},
                                           PsnrCase{"rgb555", rgb555(), 24.0}),
                         [](const auto& info) { return std::string(info.param.name); });

// A screen whose sides are no multiples of 8 travels as the largest picture of multiples of 8
// inside it; the strip beyond is not sent, and actual says so.
TEST_F(VideoEncoderTest, SizeRoundsDownToMultiplesOfEight)
{
    CodecLoop loop(encimg::rgb888(), 1366, 768);
    rfb::ManagedPixelBuffer fb(encimg::rgb888(), 1366, 768);
    encimg::draw(fb, encimg::Picture::kDesktop);
    bool whole = false;
    rfb::Rect actual;
    const std::vector<uint8_t> bytes =
        loop.encode(&fb, rfb::Rect(0, 0, 1366, 768), rfb::encodingVideo, &whole, &actual);
    EXPECT_TRUE(whole);
    EXPECT_EQ(actual, rfb::Rect(0, 0, 1360, 768));
    const std::vector<VideoRect> rects = VideoRectsOf(bytes);
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_EQ(rects[0].x, 0);
    EXPECT_EQ(rects[0].y, 0);
    EXPECT_EQ(rects[0].w, 1360);
    EXPECT_EQ(rects[0].h, 768);
    // Rows of the picture are 1360 pixels of a 1366-pixel framebuffer row.
    loop.decode(bytes);
    std::vector<uint8_t> sent(1360u * 768 * 4);
    std::vector<uint8_t> got(sent.size());
    fb.getImage(sent.data(), rfb::Rect(0, 0, 1360, 768));
    loop.handler.fb.getImage(got.data(), rfb::Rect(0, 0, 1360, 768));
    EXPECT_GE(encimg::psnr(encimg::rgb888(), sent.data(), got.data(), 1360u * 768), 24.0);

    // An area away from the origin keeps its place and rounds its own size.
    const std::vector<VideoRect> inner =
        VideoRectsOf(loop.encode(&fb, rfb::Rect(3, 5, 3 + 100, 5 + 63), rfb::encodingVideo, &whole, &actual));
    ASSERT_EQ(inner.size(), 1u);
    EXPECT_EQ(inner[0].x, 3);
    EXPECT_EQ(inner[0].y, 5);
    EXPECT_EQ(inner[0].w, 96);
    EXPECT_EQ(inner[0].h, 56);
    EXPECT_EQ(actual, rfb::Rect(3, 5, 99, 61));
}

// An area under 8 pixels wide or high has no picture: nothing is written.
TEST_F(VideoEncoderTest, AreaNarrowerThanEightPixelsIsNotSent)
{
    CodecLoop loop(encimg::rgb888(), 64, 64);
    rfb::ManagedPixelBuffer fb(encimg::rgb888(), 64, 64);
    for (const rfb::Rect& r : {rfb::Rect(0, 0, 7, 64), rfb::Rect(0, 0, 64, 7)}) {
        rfb::Rect actual(1, 2, 3, 4);
        std::vector<uint8_t> bytes;
        EXPECT_FALSE(WriteUpdate(loop, fb, r, &actual, &bytes));
        EXPECT_EQ(actual, rfb::Rect(1, 2, 3, 4)) << "actual untouched";
        EXPECT_EQ(bytes, (std::vector<uint8_t>{0, 0, 0, 0})) << "an update without rectangles";
    }
}

TEST_F(VideoEncoderTest, FirstFrameIsAKeyFrameOfCodecThree)
{
    CodecLoop loop(encimg::rgb888(), 320, 240);
    rfb::ManagedPixelBuffer fb(encimg::rgb888(), 320, 240);
    encimg::draw(fb, encimg::Picture::kDesktop);
    const VideoRect first = Encode(loop, fb);
    EXPECT_EQ(first.header, 0x31);
    ASSERT_GE(first.frame.size(), 5u);
    // The frame is the codec's own Annex B output.
    EXPECT_EQ(first.frame[0], 0);
    EXPECT_EQ(first.frame[1], 0);
    const VideoRect second = Encode(loop, fb);
    EXPECT_EQ(second.header, 0x30);
}

TEST_F(VideoEncoderTest, ForceKeyFrameIsOneShot)
{
    CodecLoop loop(encimg::rgb888(), 320, 240);
    rfb::ManagedPixelBuffer fb(encimg::rgb888(), 320, 240);
    encimg::draw(fb, encimg::Picture::kDesktop);
    Encode(loop, fb);
    EXPECT_EQ(Encode(loop, fb).header, 0x30);
    rfb::VideoParameters::forceKeyFrame.setParam(true);
    EXPECT_EQ(Encode(loop, fb).header, 0x31);
    EXPECT_FALSE(rfb::VideoParameters::forceKeyFrame);
    EXPECT_EQ(Encode(loop, fb).header, 0x30);
}

// Fifteen seconds after the last key frame the next frame is one, on the millisecond clock.
TEST_F(VideoEncoderTest, KeyFrameAfterFifteenSeconds)
{
    rfbvideo_test::ClockShift clock;
    CodecLoop loop(encimg::rgb888(), 320, 240);
    rfb::ManagedPixelBuffer fb(encimg::rgb888(), 320, 240);
    encimg::draw(fb, encimg::Picture::kDesktop);
    EXPECT_EQ(Encode(loop, fb).header, 0x31);
    clock.Advance(10000);
    EXPECT_EQ(Encode(loop, fb).header, 0x30);
    clock.Advance(5000);
    EXPECT_EQ(Encode(loop, fb).header, 0x31);
    // The interval starts again at that key frame.
    clock.Advance(10000);
    EXPECT_EQ(Encode(loop, fb).header, 0x30);
}

// The key-frame time survives a reopening: a new quality does not restart the interval.
TEST_F(VideoEncoderTest, KeyFrameTimeSurvivesReopening)
{
    rfbvideo_test::ClockShift clock;
    CodecLoop loop(encimg::rgb888(), 320, 240);
    rfb::ManagedPixelBuffer fb(encimg::rgb888(), 320, 240);
    encimg::draw(fb, encimg::Picture::kDesktop);
    Encode(loop, fb);
    clock.Advance(16000);
    rfb::VideoParameters::qualityLevel.setParam(60);
    // A fresh codec starts with a key frame whatever the encoder asks for.
    EXPECT_EQ(Encode(loop, fb).header, 0x31);
    EXPECT_EQ(Encode(loop, fb).header, 0x30);
}

TEST_F(VideoEncoderTest, QualityLevelReopensTheCodecAndFrameRateDoesNot)
{
    CaptureLogs();
    CodecLoop loop(encimg::rgb888(), 320, 240);
    rfb::ManagedPixelBuffer fb(encimg::rgb888(), 320, 240);
    encimg::draw(fb, encimg::Picture::kDesktop);
    Encode(loop, fb);
    EXPECT_EQ(CountLogged("create video encoder,width = 320,height = 240,bitcount = 32,codec = 3,quality = 35.\n"), 1u);

    rfb::VideoParameters::frameRate.setParam(30);
    Encode(loop, fb);
    EXPECT_EQ(CountLogged("create video encoder"), 1u);

    rfb::VideoParameters::qualityLevel.setParam(50);
    Encode(loop, fb);
    EXPECT_EQ(CountLogged("create video encoder"), 2u);
    EXPECT_EQ(CountLogged("quality = 50.\n"), 1u);
}

// A codec that does not open writes nothing, and every later frame tries again. x264 takes
// no picture wider than 16384 pixels.
TEST_F(VideoEncoderTest, CodecThatDoesNotOpenWritesNothing)
{
    CaptureLogs();
    CodecLoop loop(encimg::rgb888(), 16392, 16);
    rfb::ManagedPixelBuffer fb(encimg::rgb888(), 16392, 16);
    for (int attempt = 1; attempt <= 2; ++attempt) {
        rfb::Rect actual(1, 2, 3, 4);
        std::vector<uint8_t> bytes;
        {
            LibX264LeaksIgnored refusal;
            EXPECT_FALSE(WriteUpdate(loop, fb, fb.getRect(), &actual, &bytes));
        }
        EXPECT_EQ(actual, rfb::Rect(1, 2, 3, 4)) << "actual untouched";
        EXPECT_EQ(bytes, (std::vector<uint8_t>{0, 0, 0, 0})) << "an update without rectangles";
        EXPECT_EQ(CountLogged("failed to create video encoder,width = 16392,height = 16,bitcount = 32,codec = 3,"
                              "quality = 35.\n"),
                  static_cast<size_t>(attempt));
    }
    // A size the codec takes opens at once.
    std::vector<uint8_t> bytes;
    rfb::Rect actual;
    EXPECT_TRUE(WriteUpdate(loop, fb, rfb::Rect(0, 0, 16384, 16), &actual, &bytes));
    EXPECT_EQ(actual, rfb::Rect(0, 0, 16384, 16));
}

// A codec the codec layer has no encoder for is sent as the H.264 it opens instead, and the
// header byte says so: the viewer picks its decoder by that byte.
TEST_F(VideoEncoderTest, HeaderNamesTheCodecThatReallyOpened)
{
    CodecLoop loop(encimg::rgb888(), 64, 48);
    rfb::ManagedPixelBuffer fb(encimg::rgb888(), 64, 48);
    encimg::draw(fb, encimg::Picture::kDesktop);
    rfb::VideoParameters::codecID.setParam(2); // WMV9: decoded here, never encoded
    const std::vector<uint8_t> bytes = loop.encode(&fb, fb.getRect(), rfb::encodingVideo);
    const std::vector<VideoRect> rects = VideoRectsOf(bytes);
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_EQ(rects[0].header, 0x31);
    loop.decode(bytes);
    EXPECT_EQ(loop.handler.images, 1);
}

// Viewers whose pixels the codec layer does not take get no Video rectangle and an update
// without rectangles; the area stays to be sent.
TEST_F(VideoEncoderTest, EightBitAndColourMappedViewersGetNoVideoRectangle)
{
    const rfb::PixelFormat formats[] = {
        encimg::bgr233(),
        rfb::PixelFormat(8, 8, false, false, 0, 0, 0, 0, 0, 0),
        rfb::PixelFormat(16, 16, false, false, 0, 0, 0, 0, 0, 0),
        rfb::PixelFormat(32, 24, false, false, 0, 0, 0, 0, 0, 0),
    };
    for (const rfb::PixelFormat& pf : formats) {
        CodecLoop loop(pf, 64, 48);
        rfb::ManagedPixelBuffer fb(pf, 64, 48);
        rfb::Rect actual(1, 2, 3, 4);
        std::vector<uint8_t> bytes;
        EXPECT_FALSE(WriteUpdate(loop, fb, fb.getRect(), &actual, &bytes)) << pf.bpp;
        EXPECT_EQ(actual, rfb::Rect(1, 2, 3, 4)) << "actual untouched";
        EXPECT_EQ(bytes, (std::vector<uint8_t>{0, 0, 0, 0})) << "an update without rectangles";
    }
}

TEST(VideoFormats, SixteenBitViewersGetRgb5OnlyWithAGreenMaximumOf31)
{
    struct Case
    {
        rfb::PixelFormat pf;
        uint32_t compression;
    } cases[] = {
        {rgb555(), kFourCC_RGB5},
        {encimg::rgb565(), kBiRgb},
        {encimg::rgb888(), kBiRgb},
    };
    for (const Case& c : cases) {
        const BitmapInfoHeader f = rfb::RgbFormat(64, 48, c.pf);
        EXPECT_EQ(f.biCompression, c.compression) << c.pf.bpp << "/" << c.pf.greenMax;
        EXPECT_EQ(f.biBitCount, c.pf.bpp);
        EXPECT_EQ(f.biSize, 40u);
        EXPECT_EQ(f.biWidth, 64);
        EXPECT_EQ(f.biHeight, 48);
        EXPECT_EQ(f.biPlanes, 1);
        EXPECT_EQ(f.biSizeImage, 64u * 48 * c.pf.bpp / 8);
    }
    const BitmapInfoHeader i420 = rfb::I420Format(1360, 768);
    EXPECT_EQ(i420.biCompression, 0x30323449u);
    EXPECT_EQ(i420.biBitCount, 12);
    EXPECT_EQ(i420.biSizeImage, 1360u * 768 * 12 / 8);
}

// A frame of a megabyte or more is logged as huge and sent all the same.
TEST_F(VideoEncoderTest, HugeFrameIsStillSent)
{
    CaptureLogs();
    rfb::VideoParameters::qualityLevel.setParam(100);
    CodecLoop loop(encimg::rgb888(), 1920, 1080);
    rfb::ManagedPixelBuffer fb(encimg::rgb888(), 1920, 1080);
    encimg::draw(fb, encimg::Picture::kNoise);
    const std::vector<uint8_t> bytes = loop.encode(&fb, fb.getRect(), rfb::encodingVideo);
    const std::vector<VideoRect> rects = VideoRectsOf(bytes);
    ASSERT_EQ(rects.size(), 1u);
    ASSERT_GE(rects[0].frame.size(), 1048576u);
    EXPECT_EQ(CountLogged("VIDEO_Encode_Compress,huge frame,frame len = " + std::to_string(rects[0].frame.size())), 1u);
    loop.decode(bytes);
    EXPECT_EQ(loop.handler.images, 1);
}

// Every 60th frame of an encoder and of a decoder takes a frame-rate reading; the first one
// of the process is always logged.
TEST_F(VideoEncoderTest, FrameRateIsLoggedOnTheSixtiethFrame)
{
    CaptureLogs();
    CodecLoop loop(encimg::rgb888(), 16, 16);
    rfb::ManagedPixelBuffer fb(encimg::rgb888(), 16, 16);
    for (int frame = 1; frame < 60; ++frame) {
        encimg::draw(fb, encimg::Picture::kNoise, static_cast<unsigned>(frame));
        loop.roundTrip(&fb, fb.getRect(), rfb::encodingVideo);
    }
    EXPECT_EQ(CountLogged("enc framerate["), 0u);
    EXPECT_EQ(CountLogged("dec framerate["), 0u);
    loop.roundTrip(&fb, fb.getRect(), rfb::encodingVideo);
    EXPECT_EQ(loop.handler.images, 60);
    EXPECT_EQ(CountLogged("enc framerate["), 1u);
    EXPECT_EQ(CountLogged("dec framerate["), 1u);
}

TEST(FrameRateMeter, LogsOnceASecondWithSeventyThousandOverTheInterval)
{
    rfb::FrameRateMeter meter("rate[%d]");
    EXPECT_EQ(meter.Reading(1000), std::optional<int>(70)); // after the process-start reading 0
    EXPECT_EQ(meter.Reading(1999), std::nullopt);
    EXPECT_EQ(meter.Reading(2100), std::optional<int>(63));
    EXPECT_EQ(meter.Reading(2900), std::nullopt);
    EXPECT_EQ(meter.Reading(4100), std::optional<int>(35));
}

} // namespace
