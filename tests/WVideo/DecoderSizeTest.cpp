// A stream that announces pictures larger than a decoder was opened for: the codec refuses the
// size before it allocates a picture of it, the refusal is logged, and the decoder takes a
// stream of its own size afterwards; one only a little larger is refused alike. A kept picture
// is reported by its size before the caller makes room and copies it. The streams are the peer
// streams of the ffmpeg command line (libx264, libx265, libvpx).
#include "Command.h"
#include "MediaTestUtil.h"
#include "PeerStreams.h"
#include "ProcessorFixture.h"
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
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

using namespace wvideo_test;

namespace {

constexpr int64_t kHugePixels = int64_t{4096} * 2304;

// The one key frame of a peer stream.
const std::vector<uint8_t>& OneKeyFrame(const std::string& name)
{
    static const std::vector<uint8_t> none;
    const PeerStream& s = GetPeerStream(name);
    EXPECT_EQ(s.frames.size(), 1u) << name;
    return s.frames.size() == 1 ? s.frames[0] : none;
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
    const std::vector<uint8_t>& huge = OneKeyFrame("h264_huge");
    ASSERT_FALSE(huge.empty());
    const PeerStream& own = GetPeerStream("h264");
    ASSERT_FALSE(own.path.empty());

    const BitmapInfoHeader format = I420(own.width, own.height);
    FFMPEG_DEC::DecoderContext* ctx = FFMPEG_DEC::_DllDecOpen(&format, kVideoCodecH264);
    ASSERT_NE(ctx, nullptr);
    // The bound FFmpeg checks before it makes a picture: the opened size, not the stream's.
    EXPECT_EQ(ctx->codecCtx->max_pixels, FFMPEG_DEC::MaxDecodePixels(own.width, own.height));
    EXPECT_LT(ctx->codecCtx->max_pixels, kHugePixels);

    std::vector<uint8_t> out(static_cast<size_t>(own.width) * own.height * 3 / 2);
    VideoDecodeFrame frame{huge.data(), static_cast<int32_t>(huge.size()), out.data(), 0};
    EXPECT_FALSE(FFMPEG_DEC::_DllDecDecode(ctx, &frame, 1));
    // The codec took the announced size and refused its picture: the decode failed on the
    // bound, which is what the log line says.
    EXPECT_EQ(int64_t{ctx->codecCtx->width} * ctx->codecCtx->height, kHugePixels);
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
    dec.DecodeBuffer(huge.data(), huge.size());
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
    const Case cases[] = {{"h264_360p", kVideoCodecH264, true},
                          {"hevc_360p", kVideoCodecH265, false},
                          {"vp8_360p", kVideoCodecVP8, true},
                          {"vp9_360p", kVideoCodecVP9, false}};
    const int w = 64;
    const int h = 48;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stream);
        const std::vector<uint8_t>& coded = OneKeyFrame(c.stream);
        ASSERT_FALSE(coded.empty());
        ASSERT_GT(640 * 360, FFMPEG_DEC::MaxDecodePixels(w, h));
        ClearLoggedLines();
        const BitmapInfoHeader format = I420(w, h);
        VideoCodecHandle handle = VIDEO_Decode_StartDecompress(c.type, &format);
        ASSERT_TRUE(VIDEO_IsHandleValid(handle.pFuncs, handle.hCodec));
        std::vector<uint8_t> out(static_cast<size_t>(w) * h * 3 / 2);
        VideoDecodeFrame f{coded.data(), static_cast<int32_t>(coded.size()), out.data(), 0};
        EXPECT_FALSE(VIDEO_Decode_Decompress(handle.pFuncs, handle.hCodec, &f));
        VIDEO_Decode_StopDecompress(&handle);
        EXPECT_EQ(Refusals("ERR:_DllDecDecode: picture larger than 64x48 refused."), 1);

        if (!c.standAlone)
            continue;
        PictureCount counter;
        VideoDecoderEx dec(&counter);
        dec.SetInPicWidth(w);
        dec.SetInPicHeight(h);
        dec.StartDecoder(static_cast<int>(c.type));
        ClearLoggedLines();
        dec.DecodeBuffer(coded.data(), coded.size());
        EXPECT_EQ(counter.pictures, 0);
        EXPECT_EQ(Refusals("ERR:VideoDecoderEx: picture larger than the decoder's size refused."), 1);
    }
}

// Within the codec's alignment a larger picture passes the context's bound: it is refused all
// the same, with the same line, and nothing is kept for a caller to copy. (A size that rounds up
// to the stream's in 16-pixel blocks, H.264 crops the pictures to.)
TEST_F(DecoderSize, PictureLargerWithinTheAlignmentIsRefused)
{
    const PeerStream& own = GetPeerStream("h264");
    ASSERT_EQ(own.width, 176);
    ASSERT_EQ(own.height, 144);
    const BitmapInfoHeader format = I420(160, 144);
    ASSERT_GE(FFMPEG_DEC::MaxDecodePixels(160, 144), int64_t{176} * 144);
    FFMPEG_DEC::DecoderContext* ctx = FFMPEG_DEC::_DllDecOpen(&format, kVideoCodecH264);
    ASSERT_NE(ctx, nullptr);
    ClearLoggedLines();
    VideoDecodeFrame f{own.frames[0].data(), static_cast<int32_t>(own.frames[0].size()), nullptr, 0};
    EXPECT_FALSE(FFMPEG_DEC::_DllDecDecode(ctx, &f, kDecodeKeep));
    EXPECT_EQ(Refusals("ERR:_DllDecDecode: picture larger than 160x144 refused."), 1);
    std::vector<uint8_t> out(176 * 144 * 3 / 2);
    VideoDecodeFrame copy{nullptr, 0, out.data(), static_cast<int32_t>(out.size())};
    EXPECT_FALSE(FFMPEG_DEC::_DllDecDecode(ctx, &copy, kDecodeCopyKept)) << "nothing kept";
    FFMPEG_DEC::_DllDecClose(ctx);
}

// A kept picture's bytes come without any room given; copied into room of exactly that size it
// is the picture a copy-out gives, and too little room takes nothing of it.
TEST_F(DecoderSize, KeptPictureIsReportedThenCopied)
{
    const PeerStream& own = GetPeerStream("h264");
    const BitmapInfoHeader format = I420(own.width, own.height);
    VideoCodecHandle handle = VIDEO_Decode_StartDecompress(kVideoCodecH264, &format);
    ASSERT_TRUE(VIDEO_IsHandleValid(handle.pFuncs, handle.hCodec));
    const int32_t bytes = own.width * own.height * 3 / 2;
    for (size_t i = 0; i < own.frames.size(); ++i) {
        SCOPED_TRACE(i);
        VideoDecodeFrame f{own.frames[i].data(), static_cast<int32_t>(own.frames[i].size()), nullptr, 0};
        ASSERT_TRUE(VIDEO_Decode_DecompressEx(handle.pFuncs, handle.hCodec, &f, kDecodeKeep));
        EXPECT_EQ(f.nOutLen, bytes);
        std::vector<uint8_t> small(static_cast<size_t>(bytes) - 1, 0xA5);
        VideoDecodeFrame tooSmall{nullptr, 0, small.data(), static_cast<int32_t>(small.size())};
        EXPECT_FALSE(VIDEO_Decode_DecompressEx(handle.pFuncs, handle.hCodec, &tooSmall, kDecodeCopyKept));
        EXPECT_EQ(std::count(small.begin(), small.end(), 0xA5), static_cast<std::ptrdiff_t>(small.size()));
        std::vector<uint8_t> out(static_cast<size_t>(bytes));
        VideoDecodeFrame copy{nullptr, 0, out.data(), bytes};
        ASSERT_TRUE(VIDEO_Decode_DecompressEx(handle.pFuncs, handle.hCodec, &copy, kDecodeCopyKept));
        EXPECT_EQ(copy.nOutLen, bytes);
        EXPECT_TRUE(out == own.pictures[i]);
    }
    VIDEO_Decode_StopDecompress(&handle);
}

// The bound leaves room for a picture of the opened size, follows that size only up to the
// largest picture a frame header can announce (4095 x 8 on either side), and lets an empty
// size take nothing.
TEST(DecoderPixelBound, FitsTheOpenedSizeUpToTheHeadersLargest)
{
    for (const auto& [w, h] : {std::pair{16, 16}, {176, 144}, {1920, 1080}, {32760, 32760}})
        EXPECT_GE(FFMPEG_DEC::MaxDecodePixels(w, h), int64_t{w} * h) << w << "x" << h;
    EXPECT_LT(FFMPEG_DEC::MaxDecodePixels(1920, 1080), int64_t{1920} * 1080 * 2);
    EXPECT_EQ(FFMPEG_DEC::MaxDecodePixels(65535, 100000), FFMPEG_DEC::MaxDecodePixels(32760, 32760));
    EXPECT_LE(FFMPEG_DEC::MaxDecodePixels(32760, 32760), int64_t{INT32_MAX});
    EXPECT_EQ(FFMPEG_DEC::MaxDecodePixels(0, 240), 0);
    EXPECT_EQ(FFMPEG_DEC::MaxDecodePixels(-320, 240), 0);
}
