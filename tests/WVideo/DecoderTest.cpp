// The FFmpeg decoders through the codec interface, on streams the ffmpeg command line made,
// compared with the pictures ffmpeg itself decodes from them; the layouts and sizes that are
// not delivered; the WMV9 private-data rules; VideoDecoderEx in each output format.
#include "Command.h"
#include "MediaTestUtil.h"
#include "PeerStreams.h"
#include "VideoModuleFixture.h"
#include "WVideo/codec/VideoCodecApi.h"
#include "WVideo/ffdec/FFDecoder.h"
#include "WVideo/ffdec/VideoDecoderEx.h"
#include "WVideo/image/TImage.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <cstring>
#include <optional>

using namespace wvideo_test;

namespace {

// Drives the FFmpeg decoders at three levels: the codec table through the VIDEO_Decode calls, the
// _DllDec functions underneath it, and VideoDecoderEx with a delegate. Peer streams pair coded
// frames with reference pictures, so output is compared byte for byte, or by PSNR where a scaler
// lies in between. DecodeAll carries the table tests: it opens, feeds the frames in order and
// closes. Refusals show in return values, in the context and in the captured log, which has to be
// cleared before the call whose lines are checked.
BitmapInfoHeader OutputFormat(uint32_t compression, int w, int h)
{
    BitmapInfoHeader f{};
    // The helper takes a colour space and not a FourCC, so the code asked for is written over
    // biCompression afterwards.
    TImage_MakeBitmapInfoHeader(compression == kFourCC_YV12 ? kCsYV12 : kCsI420, w, h, &f);
    f.biCompression = compression;
    return f;
}

// Turns I420 into YV12, or back, by exchanging the two chroma planes. For 176x144, y is 25344 and
// a chroma plane 6336 bytes, so [25344, 31680) trades places with [31680, 38016). Width and height
// must be even, or y / 4 would not be the size of a plane.
std::vector<uint8_t> SwapChroma(std::vector<uint8_t> pic, int w, int h)
{
    const size_t y = static_cast<size_t>(w) * h;
    std::swap_ranges(pic.begin() + y, pic.begin() + y + y / 4, pic.begin() + y + y / 4);
    return pic;
}

// Result of one DecodeAll run. After a successful open, the pictures and the refused calls add up
// to the frames fed; after a failed open both stay at zero.
struct Decoded
{
    std::vector<std::vector<uint8_t>> pictures;
    int refused = 0;
};

// One handle serves all the frames, so later ones can refer to earlier ones and a size change
// happens in mid-stream. A failed open is reported here and gives an empty result.
Decoded DecodeAll(uint32_t codecType, const BitmapInfoHeader& format,
                  const std::vector<std::vector<uint8_t>>& frames)
{
    Decoded d;
    VideoCodecHandle h = VIDEO_Decode_StartDecompress(codecType, &format);
    EXPECT_TRUE(VIDEO_IsHandleValid(h.pFuncs, h.hCodec));
    if (!h.hCodec)
        return d;
    // Room for one whole 4:2:0 picture: 176 x 144 x 3 / 2 = 38016 bytes. The decoder is given only
    // the pointer, with 0 in the length field, which after a delivery holds the picture's bytes.
    std::vector<uint8_t> out(static_cast<size_t>(format.biWidth) * format.biHeight * 3 / 2);
    for (const auto& frame : frames) {
        // Wiped before each call, so a picture left by the previous frame cannot pass for this
        // one's.
        std::fill(out.begin(), out.end(), 0);
        VideoDecodeFrame f{frame.data(), static_cast<int32_t>(frame.size()), out.data(), 0};
        if (VIDEO_Decode_Decompress(h.pFuncs, h.hCodec, &f)) {
            EXPECT_EQ(f.nOutLen, static_cast<int32_t>(out.size()));
            d.pictures.push_back(out);
        } else {
            ++d.refused;
        }
    }
    VIDEO_Decode_StopDecompress(&h);
    return d;
}

// The peer streams are made by the ffmpeg program. Without it the fatal assertion in SetUp keeps
// the test body from running at all.
class Decoders : public VideoModuleFixture
{
protected:
    void SetUp() override
    {
        VideoModuleFixture::SetUp();
        av_log_set_level(AV_LOG_QUIET); // the refused streams make FFmpeg talk
        ASSERT_TRUE(kes_test::HaveProgram("ffmpeg"));
    }
};

} // namespace

// Five streams in two chroma orders, 8 pictures each: 80 exact comparisons.
TEST_F(Decoders, PeerStreamsDecodeToExactlyFfmpegsPictures)
{
    struct Case
    {
        const char* stream;
        uint32_t type;
    };
    // Gray H.264 belongs in this list because it is delivered as a full-size 4:2:0 picture, while
    // gray HEVC is among the refused layouts further down.
    const Case cases[] = {{"h264", kVideoCodecH264}, {"hevc", kVideoCodecH265},
                          {"vp8", kVideoCodecVP8},   {"vp9", kVideoCodecVP9},
                          {"h264_gray", kVideoCodecH264}};
    for (const Case& c : cases) {
        for (uint32_t order : {kFourCC_I420, kFourCC_YV12}) {
            SCOPED_TRACE(std::string(c.stream) + (order == kFourCC_YV12 ? " YV12" : " I420"));
            const PeerStream& s = GetPeerStream(c.stream);
            ASSERT_FALSE(s.path.empty());
            ASSERT_EQ(s.frames.size(), 8u);
            ASSERT_EQ(s.pictures.size(), 8u);
            const Decoded d = DecodeAll(c.type, OutputFormat(order, s.width, s.height), s.frames);
            EXPECT_EQ(d.refused, 0) << "each frame's picture comes out of its own call";
            ASSERT_EQ(d.pictures.size(), s.pictures.size());
            for (size_t i = 0; i < d.pictures.size(); ++i) {
                // The references are I420, so for YV12 output the expected picture is the
                // reference with its chroma planes exchanged.
                const std::vector<uint8_t> expected =
                    order == kFourCC_YV12 ? SwapChroma(s.pictures[i], s.width, s.height) : s.pictures[i];
                EXPECT_TRUE(d.pictures[i] == expected) << "picture " << i;
            }
        }
    }
}

TEST_F(Decoders, UnknownCodecsAndOutputLayoutsAreRefusedAtOpen)
{
    const BitmapInfoHeader i420 = OutputFormat(kFourCC_I420, 176, 144);
    // Both entry points must refuse the same ids. The table takes an unsigned one, so -1 reaches
    // it as 0xFFFFFFFF.
    for (int32_t id : {0, 1, 4, 5, 8, 10, -1}) {
        EXPECT_EQ(FFMPEG_DEC::_DllDecOpen(&i420, id), nullptr) << id;
        EXPECT_EQ(VIDEO_Decode_StartDecompress(static_cast<uint32_t>(id), &i420).hCodec, nullptr) << id;
    }
    EXPECT_EQ(FFMPEG_DEC::_DllDecOpen(nullptr, kVideoCodecH264), nullptr);
    // The codec id is valid here, which leaves the layout as the only ground for refusal. IYUV has
    // the same plane order as I420 and is refused all the same: the code itself has to match.
    for (uint32_t bad : {kFourCC_NV12, kFourCC_IYUV, kBiRgb}) {
        BitmapInfoHeader f = i420;
        f.biCompression = bad;
        // Cleared on each turn, or the line logged for the previous layout would satisfy the
        // check.
        ClearLoggedLines();
        EXPECT_EQ(FFMPEG_DEC::_DllDecOpen(&f, kVideoCodecH264), nullptr) << bad;
        EXPECT_TRUE(Logged("Not support csp converter."));
    }
    // Decoding without a context reports failure, and closing without one must simply return, so a
    // caller may pass on the null of a failed open.
    EXPECT_FALSE(FFMPEG_DEC::_DllDecDecode(nullptr, nullptr, 1));
    FFMPEG_DEC::_DllDecClose(nullptr);
}

TEST_F(Decoders, PicturesOfAnotherSizeAreNotDelivered)
{
    const PeerStream& big = GetPeerStream("h264");
    const PeerStream& small = GetPeerStream("h264_small");
    ASSERT_FALSE(big.path.empty());
    ASSERT_FALSE(small.path.empty());
    // The sender switches size mid-stream (new parameter sets and an IDR).
    std::vector<std::vector<uint8_t>> frames = big.frames;
    frames.insert(frames.end(), small.frames.begin(), small.frames.end());
    frames.insert(frames.end(), big.frames.begin(), big.frames.end());
    const Decoded d = DecodeAll(kVideoCodecH264, OutputFormat(kFourCC_I420, 176, 144), frames);
    // Only the 8 small frames in the middle are refused. The 16 pictures are the two runs of the
    // big stream, so index 8 is the first one after the switch back.
    EXPECT_EQ(d.refused, 8);
    ASSERT_EQ(d.pictures.size(), 16u);
    EXPECT_TRUE(d.pictures[8] == big.pictures[0]) << "back at the expected size, delivered again";

    // Here the decoder is opened for a size the stream never has, so no frame of it may come out.
    const Decoded wrong = DecodeAll(kVideoCodecH264, OutputFormat(kFourCC_I420, 160, 120), big.frames);
    EXPECT_TRUE(wrong.pictures.empty());
}

// Each decoder is opened for the stream's own size, so that only the pixel layout can cause the
// refusal.
TEST_F(Decoders, LayoutsOtherThan8Bit420AreRefusedWithoutACrash)
{
    struct Case
    {
        const char* stream;
        uint32_t type;
    };
    const Case cases[] = {{"h264_444", kVideoCodecH264},
                          {"hevc_gray", kVideoCodecH265},
                          {"h264_10bit", kVideoCodecH264},
                          {"vp9_444", kVideoCodecVP9}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stream);
        const PeerStream& s = GetPeerStream(c.stream);
        ASSERT_FALSE(s.path.empty());
        ASSERT_FALSE(s.frames.empty());
        const Decoded d = DecodeAll(c.type, OutputFormat(kFourCC_I420, s.width, s.height), s.frames);
        EXPECT_TRUE(d.pictures.empty());
        EXPECT_EQ(d.refused, static_cast<int>(s.frames.size()));
        // Also the self-rendering path (no copy) reports nothing delivered.
        const BitmapInfoHeader f = OutputFormat(kFourCC_I420, s.width, s.height);
        FFMPEG_DEC::DecoderContext* ctx = FFMPEG_DEC::_DllDecOpen(&f, static_cast<int32_t>(c.type));
        ASSERT_NE(ctx, nullptr);
        // A null output pointer goes with mode 0, in which no picture is copied out; the return
        // value alone tells whether one was delivered.
        VideoDecodeFrame frame{s.frames[0].data(), static_cast<int32_t>(s.frames[0].size()), nullptr, 0};
        EXPECT_FALSE(FFMPEG_DEC::_DllDecDecode(ctx, &frame, 0));
        FFMPEG_DEC::_DllDecClose(ctx);
    }
}

TEST_F(Decoders, TruncatedAndEmptyFramesAreRefused)
{
    const PeerStream& s = GetPeerStream("h264");
    const BitmapInfoHeader f = OutputFormat(kFourCC_I420, s.width, s.height);
    FFMPEG_DEC::DecoderContext* ctx = FFMPEG_DEC::_DllDecOpen(&f, kVideoCodecH264);
    ASSERT_NE(ctx, nullptr);
    std::vector<uint8_t> out(static_cast<size_t>(s.width) * s.height * 3 / 2);
    // Each of the three frames breaks one thing only: a length of zero, a negative length, then a
    // null pointer with a plausible length.
    VideoDecodeFrame empty{s.frames[0].data(), 0, out.data(), 0};
    EXPECT_FALSE(FFMPEG_DEC::_DllDecDecode(ctx, &empty, 1));
    VideoDecodeFrame negative{s.frames[0].data(), -5, out.data(), 0};
    EXPECT_FALSE(FFMPEG_DEC::_DllDecDecode(ctx, &negative, 1));
    VideoDecodeFrame noInput{nullptr, 10, out.data(), 0};
    EXPECT_FALSE(FFMPEG_DEC::_DllDecDecode(ctx, &noInput, 1));
    // Half of the key frame: whatever FFmpeg makes of it, nothing is read past the bytes given.
    std::vector<uint8_t> half(s.frames[0].begin(), s.frames[0].begin() + s.frames[0].size() / 2);
    // half holds just these bytes in its own allocation, so a read past them would leave the
    // vector instead of running on into the rest of the key frame.
    VideoDecodeFrame cut{half.data(), static_cast<int32_t>(half.size()), out.data(), 0};
    FFMPEG_DEC::_DllDecDecode(ctx, &cut, 1);
    FFMPEG_DEC::_DllDecClose(ctx);
}

namespace {

// 'I', little-endian length, bytes.
std::vector<uint8_t> Wmv9Frame(int32_t length, std::vector<uint8_t> privateData,
                               std::vector<uint8_t> payload = {0x00, 0x11, 0x22, 0x33, 0x44})
{
    // The length is written as given and not taken from privateData, so a test can make it lie:
    // Wmv9Frame(8, kHeaderA, {}) promises 8 bytes and carries 4. Shifting it as unsigned gives 11
    // 00 00 00 for 17 and FF FF FF FF for -1.
    std::vector<uint8_t> f = {'I'};
    for (int i = 0; i < 4; ++i)
        f.push_back(static_cast<uint8_t>(static_cast<uint32_t>(length) >> (8 * i)));
    f.insert(f.end(), privateData.begin(), privateData.end());
    f.insert(f.end(), payload.begin(), payload.end());
    return f;
}

const std::vector<uint8_t> kHeaderA = {0x4F, 0x29, 0x1A, 0x01}; // WMV3 main profile headers
// Differs from kHeaderA in the first byte only, so a change is seen by content while the length
// stays 4.
const std::vector<uint8_t> kHeaderB = {0x4E, 0x29, 0x1A, 0x01};

// Brings head to exactly n bytes, filling with zeros; an n below its size would cut it.
std::vector<uint8_t> Padded(const std::vector<uint8_t>& head, size_t n)
{
    std::vector<uint8_t> v = head;
    v.resize(n, 0);
    return v;
}

} // namespace

// Each case is a sequence of frames on one fresh context, because what a frame does depends on the
// private data the earlier ones left there. Every step checks the open state and both log lines,
// and the return value where it is fixed.
TEST_F(Decoders, Wmv9PrivateDataRules)
{
    struct Step
    {
        std::vector<uint8_t> frame;
        std::optional<bool> result; // unset where FFmpeg's answer to a made-up payload is its own
        bool openAfter;       // the codec context is open after the call
        bool changedLogged;   // "wmv9 codec private data changed."
        bool failedLogged;    // "Failed to open wmv9 codec."
    };
    struct Case
    {
        const char* what;
        std::vector<Step> steps;
    };
    // A first byte other than 'I' means no private data. Such a frame is refused while the codec
    // is unopened, and delivers once an earlier frame has opened it.
    const std::vector<uint8_t> plain = {'X', 0x00, 0x11, 0x22};
    // Malformed lengths are refused silently, before any open is tried. An empty block is well
    // formed, so it gets as far as the open and logs its failure. After a failed open even a good
    // header is refused, without a second log line. Five bytes that begin with the stored four
    // still count as changed data, because the length differs.
    const Case cases[] = {
        {"plain frame first leaves it unopened, private data opens it",
         {{plain, false, false, false, false}, {Wmv9Frame(4, kHeaderA), {}, true, false, false}}},
        {"17 bytes refused, 16 accepted",
         {{Wmv9Frame(17, Padded(kHeaderA, 17)), false, false, false, false},
          {Wmv9Frame(16, Padded(kHeaderA, 16)), {}, true, false, false}}},
        {"negative length refused", {{Wmv9Frame(-1, {}), false, false, false, false}}},
        {"length past the frame refused",
         {{Wmv9Frame(8, kHeaderA, {}), false, false, false, false},
          {std::vector<uint8_t>{'I', 4, 0}, false, false, false, false},
          {std::vector<uint8_t>{'I'}, false, false, false, false}}},
        // Once open, a frame without private data decodes with its first byte skipped.
        {"unchanged data does not reopen",
         {{Wmv9Frame(4, kHeaderA), {}, true, false, false}, {Wmv9Frame(4, kHeaderA), {}, true, false, false},
          {plain, true, true, false, false}}},
        {"changed data reopens",
         {{Wmv9Frame(4, kHeaderA), {}, true, false, false}, {Wmv9Frame(4, kHeaderB), {}, true, true, false}}},
        {"changed length reopens",
         {{Wmv9Frame(4, kHeaderA), {}, true, false, false},
          {Wmv9Frame(5, Padded(kHeaderA, 5)), {}, true, true, false}}},
        {"a failed open is final",
         {{Wmv9Frame(4, {0, 0, 0, 0}), false, false, false, true},
          {Wmv9Frame(4, kHeaderA), false, false, false, false}}},
        {"an empty private block cannot open", {{Wmv9Frame(0, {}), false, false, false, true}}},
    };
    const BitmapInfoHeader f = OutputFormat(kFourCC_I420, 176, 144);
    std::vector<uint8_t> out(176 * 144 * 3 / 2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // For WMV9 this gives a context whose codec is not open yet; the first accepted private
        // block opens it.
        FFMPEG_DEC::DecoderContext* ctx = FFMPEG_DEC::_DllDecOpen(&f, kVideoCodecWMV9);
        ASSERT_NE(ctx, nullptr);
        for (size_t i = 0; i < c.steps.size(); ++i) {
            SCOPED_TRACE(i);
            const Step& s = c.steps[i];
            // Cleared before every step, so the two log checks speak of this frame alone.
            ClearLoggedLines();
            VideoDecodeFrame frame{s.frame.data(), static_cast<int32_t>(s.frame.size()), out.data(), 0};
            const bool delivered = FFMPEG_DEC::_DllDecDecode(ctx, &frame, 1);
            if (s.result) {
                EXPECT_EQ(delivered, *s.result);
            }
            // The codec context may be null while nothing is open, so the pointer is tested before
            // FFmpeg is asked.
            EXPECT_EQ(ctx->codecCtx != nullptr && avcodec_is_open(ctx->codecCtx) > 0, s.openAfter);
            EXPECT_EQ(Logged("wmv9 codec private data changed."), s.changedLogged);
            EXPECT_EQ(Logged("Failed to open wmv9 codec."), s.failedLogged);
        }
        FFMPEG_DEC::_DllDecClose(ctx);
    }
}

// Tests the prefix parser alone, without a codec: whether the frame is accepted, how many bytes
// precede the payload, and whether a private block was there.
TEST(Wmv9Prefix, ReaderTable)
{
    struct Case
    {
        const char* what;
        std::vector<uint8_t> frame;
        bool ok;
        int32_t consumed;
        // Follows the 'I' marker and not the length: a block of zero bytes still counts as
        // present.
        bool present;
    };
    // An 'I' prefix takes 1 marker byte, 4 length bytes and the data: 5 + 4 = 9 for the four-byte
    // case, which leaves the final 9 as payload. Without the marker one byte is consumed. The huge
    // length is INT32_MAX, so it has to be refused without forming 5 + length, which would
    // overflow int32_t.
    const Case cases[] = {
        {"empty", {}, false, 0, false},
        {"padding byte", {'X', 1, 2}, true, 1, false},
        {"lone I", {'I'}, false, 0, false},
        {"short length field", {'I', 1, 0, 0}, false, 0, false},
        {"zero length", {'I', 0, 0, 0, 0}, true, 5, true},
        {"four bytes", {'I', 4, 0, 0, 0, 1, 2, 3, 4, 9}, true, 9, true},
        {"length beyond frame", {'I', 4, 0, 0, 0, 1, 2, 3}, false, 0, false},
        {"length 17", Wmv9Frame(17, Padded({}, 17)), false, 0, false},
        {"huge length", {'I', 0xFF, 0xFF, 0xFF, 0x7F, 0}, false, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FFMPEG_DEC::Wmv9PrivateData stored;
        // No frame in the table announces a length of 3, so finding 3 afterwards shows that
        // nothing was stored.
        stored.length = 3;
        FFMPEG_DEC::Wmv9Prefix p;
        EXPECT_EQ(FFMPEG_DEC::ReadWmv9Prefix(c.frame.data(), static_cast<int32_t>(c.frame.size()), stored, &p),
                  c.ok);
        // The prefix is looked at only for accepted frames; in the other rows the last two columns
        // are fillers.
        if (c.ok) {
            EXPECT_EQ(p.consumed, c.consumed);
            EXPECT_EQ(p.present, c.present);
        } else {
            EXPECT_EQ(stored.length, 3) << "a refused frame leaves the stored data alone";
        }
    }
}

namespace {

// Keeps its own copy of each picture, so the tests can compare them after the whole stream has
// been fed. With stopInside set it also stops the sender from within the callback.
class Collector : public IVideoDecoderExDelegate
{
public:
    void DecoderOutput(VideoDecoderEx* sender, const uint8_t* picture, size_t length) override
    {
        // Copied before the stop, so the picture's memory is not read once the decoder has been
        // shut down.
        pictures.emplace_back(picture, picture + length);
        if (stopInside)
            sender->StopDecoder(); // the decoder's lock is not held here
    }
    std::vector<std::vector<uint8_t>> pictures;
    bool stopInside = false;
};

// Makes the reference for one output format from an I420 picture. Source and target have the same
// size, so only the pixel format changes, and alignment 1 keeps the rows free of padding: 176x144
// gives 101376 bytes as BGRA and 50688 as RGB565.
std::vector<uint8_t> Convert(const std::vector<uint8_t>& i420, int w, int h, AVPixelFormat to)
{
    const int size = av_image_get_buffer_size(to, w, h, 1);
    std::vector<uint8_t> out(static_cast<size_t>(size));
    uint8_t* sd[4];
    int sl[4];
    // Copies no pixels: it only works out plane pointers into the vector and the row strides, so
    // i420 must stay alive until the scaling is done.
    av_image_fill_arrays(sd, sl, i420.data(), AV_PIX_FMT_YUV420P, w, h, 1);
    uint8_t* dd[4];
    int dl[4];
    av_image_fill_arrays(dd, dl, out.data(), to, w, h, 1);
    SwsContext* sws = sws_getContext(w, h, AV_PIX_FMT_YUV420P, w, h, to, SWS_FAST_BILINEAR, nullptr, nullptr, nullptr);
    sws_scale(sws, sd, sl, 0, h, dd, dl);
    sws_freeContext(sws);
    return out;
}

} // namespace

TEST_F(Decoders, VideoDecoderExDeliversEachOutputFormat)
{
    struct Case
    {
        int outputFormat;
        AVPixelFormat pixfmt;
    };
    // Formats 2 and 5 are both expected as little-endian RGB565; 2 is also what a new decoder
    // starts with, as checked below.
    const Case cases[] = {{0, AV_PIX_FMT_BGRA},
                          {1, AV_PIX_FMT_RGB24},
                          {2, AV_PIX_FMT_RGB565LE},
                          {3, AV_PIX_FMT_YUV420P},
                          {5, AV_PIX_FMT_RGB565LE}};
    for (const char* name : {"h264", "vp8"}) {
        const PeerStream& s = GetPeerStream(name);
        ASSERT_FALSE(s.path.empty());
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(name) + " format " + std::to_string(c.outputFormat));
            Collector out;
            VideoDecoderEx dec(&out);
            EXPECT_EQ(dec.OutputFormat(), 2);
            dec.SetInPicWidth(s.width);
            dec.SetInPicHeight(s.height);
            dec.SetOutputFormat(c.outputFormat);
            // The literals are codec ids: 6 for the VP8 stream, 3 for the H.264 one.
            dec.StartDecoder(std::string(name) == "vp8" ? 6 : 3);
            for (const auto& f : s.frames)
                dec.DecodeBuffer(f.data(), f.size());
            // One callback per frame is required, and the fatal form keeps the loop below from
            // indexing pictures that never came.
            ASSERT_EQ(out.pictures.size(), s.pictures.size());
            for (size_t i = 0; i < s.pictures.size(); ++i) {
                const std::vector<uint8_t> ref = Convert(s.pictures[i], s.width, s.height, c.pixfmt);
                // The same scaler on differently aligned buffers may take another SIMD path.
                EXPECT_GE(Psnr(out.pictures[i], ref), 45.0) << "picture " << i;
            }
        }
    }
}

// The first four decoders share one collector, which must still be empty after each of them, so a
// stray picture fails every later check too. The last decoder does deliver and has a collector of
// its own.
TEST_F(Decoders, VideoDecoderExIgnoresWhatItCannotDeliver)
{
    const PeerStream& s = GetPeerStream("h264");
    Collector out;
    {
        // The inner scope destroys this decoder before the check, so a picture delivered during
        // its teardown would be caught as well.
        VideoDecoderEx idle(&out);
        idle.DecodeBuffer(s.frames[0].data(), s.frames[0].size()); // never started
        idle.SetInPicWidth(s.width);
        idle.SetInPicHeight(s.height);
        idle.StartDecoder(7); // VP9 is not one of its codecs
        idle.DecodeBuffer(s.frames[0].data(), s.frames[0].size());
    }
    EXPECT_TRUE(out.pictures.empty());

    VideoDecoderEx wrongSize(&out);
    wrongSize.SetInPicWidth(160);
    wrongSize.SetInPicHeight(120);
    // Without an argument the decoder takes H.264, as the last decoder of this test shows by
    // delivering a picture.
    wrongSize.StartDecoder();
    for (const auto& f : s.frames)
        wrongSize.DecodeBuffer(f.data(), f.size());
    EXPECT_TRUE(out.pictures.empty()) << "a picture of another size is not scaled from stale planes";

    const PeerStream& full = GetPeerStream("h264_444");
    VideoDecoderEx fullDec(&out);
    // The size is the stream's own this time, which leaves the 4:4:4 layout as the reason nothing
    // comes out.
    fullDec.SetInPicWidth(full.width);
    fullDec.SetInPicHeight(full.height);
    fullDec.StartDecoder();
    for (const auto& f : full.frames)
        fullDec.DecodeBuffer(f.data(), f.size());
    EXPECT_TRUE(out.pictures.empty());

    // WMV9 without private data never opens; a refused prefix stops the frame.
    VideoDecoderEx wmv(&out);
    wmv.SetInPicWidth(176);
    wmv.SetInPicHeight(144);
    wmv.StartDecoder(2);
    const std::vector<uint8_t> plain = {'X', 1, 2, 3};
    wmv.DecodeBuffer(plain.data(), plain.size());
    // One byte over the 16 that a private block may have, so the frame ends at its prefix although
    // the header bytes are the usual ones.
    const std::vector<uint8_t> tooLong = Wmv9Frame(17, Padded(kHeaderA, 17));
    wmv.DecodeBuffer(tooLong.data(), tooLong.size());
    EXPECT_TRUE(out.pictures.empty());

    // The delegate may stop the decoder from inside its callback.
    Collector stopper;
    stopper.stopInside = true;
    VideoDecoderEx dec(&stopper);
    dec.SetInPicWidth(s.width);
    dec.SetInPicHeight(s.height);
    dec.StartDecoder();
    for (const auto& f : s.frames)
        dec.DecodeBuffer(f.data(), f.size());
    // The loop goes on feeding the stopped decoder, and those calls must add nothing to the first
    // picture. Getting here at all shows that the stop inside the callback did not hang.
    EXPECT_EQ(stopper.pictures.size(), 1u);
}
