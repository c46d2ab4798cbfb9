// A stream that announces pictures larger than a decoder was opened for: the codec refuses the
// size before it allocates a picture of it, the refusal is logged, and the decoder takes a
// stream of its own size afterwards. Streams come from the ffmpeg command line (libx264 and the
// other encoders of the peer streams).
#include "Command.h"
#include "MediaTestUtil.h"
#include "PeerStreams.h"
#include "TempDir.h"
#include "VideoModuleFixture.h"
#include "WVideo/codec/VideoCodecApi.h"
#include "WVideo/ffdec/FFDecodeStep.h"
#include "WVideo/ffdec/FFDecoder.h"
#include "WVideo/ffdec/VideoDecoderEx.h"
#include "WVideo/image/TImage.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/log.h>
}

#include <algorithm>
#include <string>
#include <vector>

using namespace wvideo_test;

namespace {

constexpr int kHugeWidth = 4096;
constexpr int kHugeHeight = 2304;

BitmapInfoHeader I420(int w, int h)
{
    BitmapInfoHeader f{};
    TImage_MakeBitmapInfoHeader(kCsI420, w, h, &f);
    return f;
}

// One key frame of a flat picture, its sequence parameter set announcing kHugeWidth x
// kHugeHeight.
const std::vector<std::vector<uint8_t>>& HugeH264()
{
    static kes_test::TempDir dir("wvideo-size");
    static const std::vector<std::vector<uint8_t>> frames = [] {
        const std::string path = dir.File("huge.h264");
        const kes_test::CommandResult made = kes_test::Run(
            "ffmpeg -hide_banner -nostdin -v error -f lavfi -i color=gray:size=" + std::to_string(kHugeWidth) +
            "x" + std::to_string(kHugeHeight) +
            ":rate=15 -frames:v 1 -c:v libx264 -preset ultrafast -bf 0 -pix_fmt yuv420p -y '" + path + "' 2>&1");
        EXPECT_EQ(made.exitCode, 0) << made.output;
        return made.exitCode == 0 ? SplitFrames(path) : std::vector<std::vector<uint8_t>>{};
    }();
    return frames;
}

int Refusals(const std::string& line)
{
    const std::vector<std::string> lines = LoggedLines();
    return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&](const std::string& logged) {
        return logged.find(line) != std::string::npos;
    }));
}

struct PictureCount : IVideoDecoderExDelegate
{
    void DecoderOutput(VideoDecoderEx*, const uint8_t*, size_t) override { ++pictures; }
    int pictures = 0;
};

class DecoderSize : public VideoModuleFixture
{
protected:
    void SetUp() override
    {
        VideoModuleFixture::SetUp();
        av_log_set_level(AV_LOG_QUIET); // FFmpeg reports each refusal itself
        ASSERT_TRUE(kes_test::HaveProgram("ffmpeg"));
    }
};

} // namespace

TEST_F(DecoderSize, HugeH264IsRefusedBeforeItsPicturesAreAllocated)
{
    const std::vector<std::vector<uint8_t>>& huge = HugeH264();
    ASSERT_EQ(huge.size(), 1u);
    const PeerStream& own = GetPeerStream("h264");
    ASSERT_FALSE(own.path.empty());

    const BitmapInfoHeader format = I420(own.width, own.height);
    FFMPEG_DEC::DecoderContext* ctx = FFMPEG_DEC::_DllDecOpen(&format, kVideoCodecH264);
    ASSERT_NE(ctx, nullptr);
    // The bound FFmpeg checks before it makes a picture: the opened size, not the stream's.
    EXPECT_EQ(ctx->codecCtx->max_pixels, FFMPEG_DEC::MaxDecodePixels(own.width, own.height));
    EXPECT_LT(ctx->codecCtx->max_pixels, int64_t{kHugeWidth} * kHugeHeight);

    std::vector<uint8_t> out(static_cast<size_t>(own.width) * own.height * 3 / 2);
    VideoDecodeFrame frame{huge[0].data(), static_cast<int32_t>(huge[0].size()), out.data(), 0};
    EXPECT_FALSE(FFMPEG_DEC::_DllDecDecode(ctx, &frame, 1));
    // The codec took the announced size and refused its picture: the decode failed on the
    // bound, which is what the log line says.
    EXPECT_EQ(int64_t{ctx->codecCtx->width} * ctx->codecCtx->height, int64_t{kHugeWidth} * kHugeHeight);
    EXPECT_EQ(Refusals("ERR:_DllDecDecode: picture larger than 176x144 refused."), 1);

    // The stream of the decoder's own size that follows decodes as ever.
    int delivered = 0;
    for (const auto& coded : own.frames) {
        VideoDecodeFrame f{coded.data(), static_cast<int32_t>(coded.size()), out.data(), 0};
        delivered += FFMPEG_DEC::_DllDecDecode(ctx, &f, 1) ? 1 : 0;
    }
    EXPECT_EQ(delivered, static_cast<int>(own.frames.size()));
    EXPECT_TRUE(out == own.pictures.back());
    FFMPEG_DEC::_DllDecClose(ctx);

    // The stand-alone decoder opens its codec with the same bound.
    PictureCount counter;
    VideoDecoderEx dec(&counter);
    dec.SetInPicWidth(320);
    dec.SetInPicHeight(240);
    dec.SetOutputFormat(VideoDecoderEx::kOutputI420);
    dec.StartDecoder(kVideoCodecH264);
    ClearLoggedLines();
    dec.DecodeBuffer(huge[0].data(), huge[0].size());
    EXPECT_EQ(counter.pictures, 0);
    EXPECT_EQ(Refusals("ERR:VideoDecoderEx: picture larger than the decoder's size refused."), 1);
}

// Every codec of the plug-in, and both of the stand-alone decoder, refuse a stream larger than
// the size they were opened for, through the codec table as the render proxies open them.
TEST_F(DecoderSize, EveryCodecRefusesAStreamLargerThanItsSize)
{
    struct Case
    {
        const char* stream;
        uint32_t type;
        bool standAlone; // one of VideoDecoderEx's codecs too
    };
    const Case cases[] = {{"h264", kVideoCodecH264, true},
                          {"hevc", kVideoCodecH265, false},
                          {"vp8", kVideoCodecVP8, true},
                          {"vp9", kVideoCodecVP9, false}};
    // Small enough that the 176x144 streams exceed its bound, alignment room included.
    const int w = 64;
    const int h = 48;
    ASSERT_LT(FFMPEG_DEC::MaxDecodePixels(w, h), 176 * 144);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stream);
        const PeerStream& s = GetPeerStream(c.stream);
        ASSERT_FALSE(s.path.empty());
        ASSERT_GT(s.width * s.height, FFMPEG_DEC::MaxDecodePixels(w, h));
        ClearLoggedLines();
        const BitmapInfoHeader format = I420(w, h);
        VideoCodecHandle handle = VIDEO_Decode_StartDecompress(c.type, &format);
        ASSERT_TRUE(VIDEO_IsHandleValid(handle.pFuncs, handle.hCodec));
        std::vector<uint8_t> out(static_cast<size_t>(w) * h * 3 / 2);
        int delivered = 0;
        for (const auto& coded : s.frames) {
            VideoDecodeFrame f{coded.data(), static_cast<int32_t>(coded.size()), out.data(), 0};
            delivered += VIDEO_Decode_Decompress(handle.pFuncs, handle.hCodec, &f) ? 1 : 0;
        }
        VIDEO_Decode_StopDecompress(&handle);
        EXPECT_EQ(delivered, 0);
        EXPECT_GE(Refusals("ERR:_DllDecDecode: picture larger than 64x48 refused."), 1);

        if (!c.standAlone)
            continue;
        PictureCount counter;
        VideoDecoderEx dec(&counter);
        dec.SetInPicWidth(w);
        dec.SetInPicHeight(h);
        dec.StartDecoder(static_cast<int>(c.type));
        ClearLoggedLines();
        for (const auto& coded : s.frames)
            dec.DecodeBuffer(coded.data(), coded.size());
        EXPECT_EQ(counter.pictures, 0);
        EXPECT_GE(Refusals("ERR:VideoDecoderEx: picture larger than the decoder's size refused."), 1);
    }
}

// The bound follows the opened size up to the largest picture a frame header can announce
// (4095 x 8 on either side), with room for the codecs' row alignment.
TEST(DecoderPixelBound, FollowsTheOpenedSizeUpToTheHeadersLargest)
{
    struct Row
    {
        int w, h;
        int64_t bound;
    };
    const Row rows[] = {
        {176, 144, 192 * 192},
        {1920, 1080, 1920 * 1088},
        {32760, 32760, int64_t{32768} * 32768},
        {65535, 100000, int64_t{32768} * 32768},
        {0, 240, 0},
        {-320, 240, 0},
    };
    for (const Row& r : rows)
        EXPECT_EQ(FFMPEG_DEC::MaxDecodePixels(r.w, r.h), r.bound) << r.w << "x" << r.h;
}
