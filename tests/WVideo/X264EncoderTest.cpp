// The software H.264 encoder: parameter mapping read back from x264, the bitrate corrector on
// synthetic lengths, and real streams checked by ffprobe and decoded by ffmpeg.
#include "AnnexB.h"
#include "Command.h"
#include "MediaTestUtil.h"
#include "TempDir.h"
#include "VideoModuleFixture.h"
#include "WVideo/image/TImage.h"
#include "WVideo/x264/BitrateCorrector.h"
#include "WVideo/x264/VideoEncoderX264.h"

#include <gtest/gtest.h>

extern "C" {
#include <x264.h>
}

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

using namespace wvideo_test;

namespace {

// Base settings of the encoder tests: 15 fps, 512 kbit/s and a key frame interval of 60. Fields
// not set here are zero, among them the slice size, and tests override single fields afterwards.
Video_Encoder_Param Param(int mode, int speed, int quality = 80)
{
    Video_Encoder_Param p{};
    p.nEncoderID = 3;
    p.nEncoderMode = mode;
    p.nFrameRate = 15;
    p.nVBRQuality = quality;
    p.nBitRate = 512000;
    p.nKeyFrameInterval = 60;
    p.nSpeedLevel = speed;
    return p;
}

BitmapInfoHeader Format(uint32_t compression, int w, int h)
{
    BitmapInfoHeader f{};
    // IYUV has the same layout as I420, so it takes the I420 header. The compression code is
    // written afterwards, so that the encoder sees exactly the code the test asked for.
    TImage_MakeBitmapInfoHeader(compression == kFourCC_YV12 ? kCsYV12 : kCsI420, w, h, &f);
    f.biCompression = compression;
    return f;
}

// Encodes frames pictures; each output appended to stream. Returns the key-frame flags.
std::vector<bool> Encode(CVideoEncoderX264& enc, int w, int h, int frames, std::vector<uint8_t>* stream,
                         std::vector<uint8_t>* raw = nullptr, int forceKeyAt = -1, bool yv12 = false)
{
    std::vector<bool> keys;
    // One output buffer of 1 MiB serves all frames. Its size is passed as the capacity, and
    // nOutLen says how much of it the frame filled.
    std::vector<uint8_t> out(1 << 20);
    for (int i = 0; i < frames; ++i) {
        std::vector<uint8_t> pic = MakeI420(w, h, i);
        // The raw copy is taken before the chroma planes are swapped. It is therefore I420 in both
        // cases and can be compared with the decoded stream.
        if (raw)
            raw->insert(raw->end(), pic.begin(), pic.end());
        if (yv12) {
            const size_t y = static_cast<size_t>(w) * h;
            std::swap_ranges(pic.begin() + y, pic.begin() + y + y / 4, pic.begin() + y + y / 4);
        }
        // The last field asks for a key frame at index forceKeyAt. The default of -1 equals no
        // index, so nothing is forced.
        VideoEncodeFrame f{pic.data(), static_cast<uint32_t>(pic.size()), out.data(),
                           static_cast<uint32_t>(out.size()), static_cast<uint8_t>(i == forceKeyAt)};
        EXPECT_TRUE(enc.Compress(f));
        stream->insert(stream->end(), out.begin(), out.begin() + f.nOutLen);
        keys.push_back(f.bKeyFrame != 0);
    }
    return keys;
}

} // namespace

TEST(X264Params, SpeedLevelsPickPresetsWithZeroLatency)
{
    // subme is the clearest fingerprint of an x264 preset.
    struct Case
    {
        int speed;
        int subme;
        bool cabac;
    };
    // The values match the x264 presets ultrafast (0), superfast (1), veryfast (2), faster (4),
    // fast (6) and medium (7). Levels 0 and 11, at the two ends, give the same 7 as levels 9 and
    // 10.
    const Case cases[] = {
        {0, 7, true}, {1, 0, false}, {2, 1, true}, {3, 1, true}, {4, 2, true}, {5, 4, true},
        {6, 4, true}, {7, 6, true}, {8, 6, true}, {9, 7, true}, {10, 7, true}, {11, 7, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.speed);
        CVideoEncoderX264 enc;
        ASSERT_TRUE(enc.Open(Format(kFourCC_I420, 64, 48), Param(0, c.speed)));
        x264_param_t p;
        ASSERT_TRUE(enc.GetEffectiveParams(&p));
        EXPECT_EQ(p.analyse.i_subpel_refine, c.subme);
        EXPECT_EQ(p.b_cabac != 0, c.cabac);
        EXPECT_EQ(p.i_bframe, 0) << "zerolatency: no reordering";
        EXPECT_EQ(p.rc.i_lookahead, 0);
        EXPECT_EQ(p.i_width, 64);
        EXPECT_EQ(p.i_height, 48);
        // Multiplying crosswise compares the two fractions whichever way they are stored: 15/1
        // gives 15 x 1000 = 15000 x 1.
        EXPECT_EQ(p.i_fps_num * 1000, 15000u * p.i_fps_den) << "x264 keeps 15000/1000 reduced";
        EXPECT_EQ(p.b_vfr_input, 0);
    }
}

// Each case is checked twice, first on the parameters BuildParams makes and then on those x264
// reports after Open. This separates an error in the mapping from a change made by x264.
TEST(X264Params, RateControlModesAndKeyFramesAndSlices)
{
    struct Case
    {
        const char* what;
        int mode;
        int quality;
        int bitrate;
        int keyInterval;
        int sliceMax;
        int method;
        int qp;        // i_qp_constant (modes 0, 2)
        int qpMin;     // mode 0 only
        int kbits;     // mode 1 only
        int keyintMax;
    };
    // The QP is (100 - quality) / 2 + 1: quality 80 gives 11, 50 gives 26 and 100 gives 1.
    // Bitrates are cut to whole kbit/s, 64,999 to 64. A key interval below the 15 fps is raised to
    // it, as 10 is in the second case. -1, or 0 for kbits, means the value is not checked.
    const Case cases[] = {
        {"crf q80", 0, 80, 512000, 60, 0, X264_RC_CRF, 11, 11, 0, 60},
        {"crf q50", 0, 50, 512000, 10, 0, X264_RC_CRF, 26, 26, 0, 15},
        {"abr 512k", 1, 80, 512000, 60, 1200, X264_RC_ABR, -1, -1, 512, 60},
        {"abr 64k", 1, 80, 64999, 15, 0, X264_RC_ABR, -1, -1, 64, 15},
        {"cqp q50", 2, 50, 512000, 30, 0, X264_RC_CQP, 26, -1, 0, 30},
        {"cqp q100", 2, 100, 512000, 30, 500, X264_RC_CQP, 1, -1, 0, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Video_Encoder_Param param = Param(c.mode, 4, c.quality);
        param.nBitRate = c.bitrate;
        param.nKeyFrameInterval = c.keyInterval;
        param.nSliceMaxSize = c.sliceMax;
        x264_param_t built;
        // BuildParams needs no open encoder, so these are the values before x264 has had a chance
        // to adjust them.
        ASSERT_TRUE(CVideoEncoderX264::BuildParams(param, 64, 48, &built));
        EXPECT_EQ(built.rc.i_rc_method, c.method);
        if (c.qp >= 0) {
            EXPECT_EQ(built.rc.i_qp_constant, c.qp);
        }
        if (c.qpMin >= 0) {
            EXPECT_EQ(built.rc.i_qp_min, c.qpMin);
            EXPECT_EQ(built.rc.i_qp_step, 2);
        }
        if (c.mode != 2) {
            EXPECT_FLOAT_EQ(built.rc.f_rate_tolerance, 0.1f);
        }
        if (c.kbits > 0) {
            EXPECT_EQ(built.rc.i_bitrate, c.kbits);
        }
        EXPECT_EQ(built.i_keyint_max, c.keyintMax);
        // The minimum interval equals the frame rate of 15 in all the cases, also where the
        // maximum is 15 too.
        EXPECT_EQ(built.i_keyint_min, 15);
        EXPECT_EQ(built.i_slice_max_size, c.sliceMax);

        // What x264 really runs with (it may tighten the minimum key interval).
        if (c.mode == 2)
            continue; // Open replaces the quality by the corrector's; checked below
        CVideoEncoderX264 enc;
        ASSERT_TRUE(enc.Open(Format(kFourCC_I420, 64, 48), param));
        x264_param_t p;
        ASSERT_TRUE(enc.GetEffectiveParams(&p));
        EXPECT_EQ(p.rc.i_rc_method, c.method);
        EXPECT_EQ(p.i_keyint_max, c.keyintMax);
        EXPECT_EQ(p.i_slice_max_size, c.sliceMax);
        if (c.kbits > 0) {
            EXPECT_EQ(p.rc.i_bitrate, c.kbits);
        }
        if (c.qpMin >= 0) {
            EXPECT_EQ(p.rc.i_qp_min, c.qpMin);
        }
    }
}

// In mode 2 the quality passed in is not used. Open derives it from bitrate, size and frame rate,
// so the 90 asked for here ends as 50.
TEST(X264Params, ConstantQpModeStartsFromTheCurve)
{
    CVideoEncoderX264 enc;
    Video_Encoder_Param param = Param(2, 4, 90);
    ASSERT_TRUE(enc.Open(Format(kFourCC_I420, 640, 480), param));
    ASSERT_NE(enc.Corrector(), nullptr);
    // 640 x 480 has four times the pixels of 320 x 240, so 512,000 / 4 = 128,000 at the same 15
    // fps.
    EXPECT_EQ(enc.Corrector()->Normalised(), 128000);
    EXPECT_EQ(enc.Params().nVBRQuality, 50);
    x264_param_t p;
    ASSERT_TRUE(enc.GetEffectiveParams(&p));
    EXPECT_EQ(p.rc.i_rc_method, X264_RC_CQP);
    // Quality 50 becomes (100 - 50) / 2 + 1 = 26, so the value from the corrector has reached x264
    // itself.
    EXPECT_EQ(p.rc.i_qp_constant, 26);
}

TEST(X264Params, OnlyPlanar420IsAccepted)
{
    // NV12 is 4:2:0 as well, but it interleaves its two chroma components in one plane and is
    // refused like the packed formats.
    for (int cs : {kCsYUYV, kCsUYVY, kCsRGB24, kCsRGB32, kCsNV12, kCsBGRA}) {
        BitmapInfoHeader f{};
        TImage_MakeBitmapInfoHeader(cs, 64, 48, &f);
        CVideoEncoderX264 enc;
        EXPECT_FALSE(enc.Open(f, Param(0, 4))) << cs;
    }
    for (uint32_t c : {kFourCC_I420, kFourCC_IYUV, kFourCC_YV12}) {
        CVideoEncoderX264 enc;
        EXPECT_TRUE(enc.Open(Format(c, 64, 48), Param(0, 4)));
    }
    CVideoEncoderX264 enc;
    EXPECT_FALSE(enc.Reconfigure(Param(0, 4))) << "nothing open to reconfigure";
}

// Bitrates are brought to the scale of 320 x 240 at 15 fps before the curve is read, so one curve
// serves every size. A rate already at that scale stays as it is, as the 10,000 does.
TEST(BitrateCorrector, CurveAndNormalisation)
{
    EXPECT_EQ(CBitrateCorrector::NormalisedBitrate(512000, 640, 480, 15), 128000);
    EXPECT_EQ(CBitrateCorrector::NormalisedBitrate(10000, 320, 240, 15), 10000);
    struct Case
    {
        int32_t normalised;
        int32_t quality;
    };
    // The quality stays within 10 and 95. Values between two points follow a straight line and are
    // cut to a whole number: 96,000 lies halfway between 64,000 (35) and 128,000 (50), which gives
    // 42.5 and so 42.
    const Case cases[] = {
        {0, 10},         {10000, 10},    {19999, 10},    {20000, 10},      {64000, 35},
        {96000, 42},     {128000, 50},   {150000, 51},   {256000, 60},     {1024000, 80},
        {5120000, 95},   {5120001, 95},  {10000000, 95}, {3072000, 87},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CBitrateCorrector::QualityFor(c.normalised), c.quality) << c.normalised;
    EXPECT_EQ(CBitrateCorrector(640, 480, 512000, 15).Quality(), 50);
    EXPECT_EQ(CBitrateCorrector(320, 240, 10000, 15).Quality(), 10);
    EXPECT_EQ(CBitrateCorrector(320, 240, 10000000, 15).Quality(), 95);
}

TEST(BitrateCorrector, WindowsDriveTheQuality)
{
    // 320x240 at 10 fps and 100 kbit/s: normalised 150,000, quality 51; a window is 10 frames.
    struct Step
    {
        int windows;
        uint32_t bytesPerFrame;
        bool changeAtLastWindow;
        int32_t normalisedAfter;
        int32_t qualityAfter;
    };
    struct Case
    {
        const char* what;
        std::vector<Step> steps;
    };
    // The window target is 100,000 bits, one second at 10 fps. Two high windows in a row take off
    // a tenth, 150,000 to 135,000. Ten low ones at 40,000 bits would give the ratio 1.75, which is
    // held to 1.5, hence 225,000. At 64,000 bits the ratio is 1.09375, hence 164,062.
    const Case cases[] = {
        // 2000 bytes a frame ends each window at 160,000 bits (over 1.5x, under 2x).
        {"one high window waits", {{1, 2000, false, 150000, 51}}},
        {"two high windows lower the rate", {{2, 2000, true, 135000, 50}}},
        {"a normal window in between resets", {{1, 2000, false, 150000, 51}, {1, 1000, false, 150000, 51},
                                                {1, 2000, false, 150000, 51}}},
        // 500 bytes a frame: 40,000 bits, under 0.7x; the tenth such window raises the rate
        // by at most half.
        {"nine low windows wait", {{9, 500, false, 150000, 51}}},
        {"ten low windows raise", {{10, 500, true, 225000, 57}}},
        {"low run broken", {{9, 500, false, 150000, 51}, {1, 1000, false, 150000, 51},
                            {9, 500, false, 150000, 51}}},
        // 800 bytes: 64,000 bits; ratio (70,000 - 64,000) / 64,000 + 1.
        {"small raise", {{10, 800, true, 164062, 52}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new corrector is made for each case, while the steps of a case share it. That way the
        // runs of high and low windows carry over from step to step.
        CBitrateCorrector corr(320, 240, 100000, 10);
        ASSERT_EQ(corr.Normalised(), 150000);
        for (const Step& s : c.steps) {
            for (int w = 0; w < s.windows; ++w) {
                for (int f = 0; f < 10; ++f) {
                    // AddFrame reports a change only with the frame that closes a window, here the
                    // tenth, and only if that window completes the run. The other calls have to
                    // return false.
                    const bool last = w == s.windows - 1 && f == 9;
                    EXPECT_EQ(corr.AddFrame(s.bytesPerFrame), last && s.changeAtLastWindow)
                        << "window " << w << " frame " << f;
                }
            }
            EXPECT_EQ(corr.Normalised(), s.normalisedAfter);
            EXPECT_EQ(corr.Quality(), s.qualityAfter);
        }
    }
}

TEST(BitrateCorrector, FarOverFlagsTheRestOfTheWindow)
{
    CBitrateCorrector corr(320, 240, 100000, 10);
    // The flag goes up at once, in the middle of the window. The call still returns false, because
    // the quality is not changed before a window ends.
    EXPECT_FALSE(corr.AddFrame(26000)); // 208,000 bits: past twice the target
    EXPECT_TRUE(corr.FarOver());
    // The first frame and these eight make nine of the ten in the window. The call after the loop
    // closes it.
    for (int f = 1; f < 9; ++f) {
        corr.AddFrame(0); // skipped frames keep the flags
        EXPECT_TRUE(corr.FarOver());
    }
    corr.AddFrame(0);
    EXPECT_FALSE(corr.FarOver()) << "a new window starts clear";
}

// The module is initialised here so that the encoder's log lines are captured and can be searched
// with Logged.
class X264Encoder : public VideoModuleFixture
{
};

TEST_F(X264Encoder, FarOverWindowSkipsItsRemainingFramesAndTheQualityDrops)
{
    // A tiny budget: the first (key) picture alone passes twice the window's target.
    CVideoEncoderX264 enc;
    Video_Encoder_Param param = Param(2, 1);
    // At 160 x 120 and 5 fps, 2000 bit/s count as 2000 x 4 x 3 = 24,000 on the corrector's scale.
    // That is just above the 20,000 up to which the quality stays at 10, so there is still room
    // for it to drop.
    param.nBitRate = 2000;
    param.nFrameRate = 5;
    ASSERT_TRUE(enc.Open(Format(kFourCC_I420, 160, 120), param));
    // The quality is read before the first picture, because Compress may replace it when it
    // reopens the encoder.
    const int startQuality = enc.Params().nVBRQuality;
    std::vector<uint8_t> out(1 << 20);
    std::vector<uint32_t> lengths;
    // At 5 fps a window is five frames, so ten pictures make exactly the two windows that are
    // needed to lower the rate.
    for (int i = 0; i < 10; ++i) {
        std::vector<uint8_t> pic = MakeI420(160, 120, i * 7);
        VideoEncodeFrame f{pic.data(), static_cast<uint32_t>(pic.size()), out.data(),
                           static_cast<uint32_t>(out.size()), 0};
        // A skipped picture still returns true. It can be told by its output length of 0.
        ASSERT_TRUE(enc.Compress(f));
        lengths.push_back(f.nOutLen);
    }
    // Twice the target is 4000 bits, so the first picture has to exceed 500 bytes. The checks
    // below mean nothing without this, so the test ends here if it fails.
    ASSERT_GT(lengths[0] * 8, 2u * 2000) << "the first picture must pass twice the target";
    // Frames 1 to 4 are the rest of the first window. Frame 5 opens the second one, where the flag
    // is cleared.
    for (int i = 1; i < 5; ++i)
        EXPECT_EQ(lengths[i], 0u) << "frame " << i;
    EXPECT_GT(lengths[5], 0u) << "the next window encodes again";
    // Two windows in a row over budget: the encoder reopens with a lower quality.
    EXPECT_TRUE(Logged("INF:CVideoEncoderX264::Compress Adjust X264 Encoder ABRQuality Success"));
    EXPECT_LT(enc.Params().nVBRQuality, startQuality);
    x264_param_t p;
    ASSERT_TRUE(enc.GetEffectiveParams(&p));
    // The running encoder must use the QP of the new quality. A quality of 10, for example, would
    // give (100 - 10) / 2 + 1 = 46.
    EXPECT_EQ(p.rc.i_qp_constant, (100 - enc.Params().nVBRQuality) / 2 + 1);
}

class X264Stream : public VideoModuleFixture
{
};

TEST_F(X264Stream, FfprobeReadsWhatEachSpeedLevelWrites)
{
    ASSERT_TRUE(kes_test::HaveProgram("ffprobe"));
    kes_test::TempDir dir("wvideo");
    // The profile follows the tools each preset enables on 8-bit 4:2:0 input.
    struct Case
    {
        int speed;
        const char* profile;
    };
    const Case cases[] = {
        {0, "High"}, {1, "Constrained Baseline"}, {2, "Main"}, {3, "Main"}, {4, "High"},
        {5, "High"}, {6, "High"}, {7, "High"}, {8, "High"}, {9, "High"}, {10, "High"}, {11, "High"},
    };
    // The flags are true at 0, 4 and 19. The forced key frame restarts the interval count,
    // otherwise the next one would come at 15.
    const std::vector<bool> expectedKeys = {true,  false, false, false, true,  false, false,
                                            false, false, false, false, false, false, false,
                                            false, false, false, false, false, true};
    std::vector<std::string> paths;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.speed);
        CVideoEncoderX264 enc;
        Video_Encoder_Param param = Param(0, c.speed);
        // An interval of 8 is shorter than one second at 15 fps and is raised to 15, as the
        // parameter test above also expects.
        param.nKeyFrameInterval = 8; // below the frame rate: every 15 frames
        ASSERT_TRUE(enc.Open(Format(kFourCC_I420, 176, 144), param));
        std::vector<uint8_t> stream;
        // The first picture, the forced one at 4 and the interval's at 19 (4 + 15).
        EXPECT_EQ(Encode(enc, 176, 144, 20, &stream, nullptr, 4), expectedKeys);
        paths.push_back(dir.File("s" + std::to_string(c.speed) + ".h264"));
        WriteFile(paths.back(), stream);
    }
    // The streams are all written first and then probed together. Results are matched to the cases
    // by position, so paths must be filled in the order of the cases.
    const std::vector<ProbeResult> probed = ProbeAll(paths);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].speed);
        const ProbeResult& r = probed[i];
        EXPECT_EQ(r.Field("codec_name"), "h264") << r.text;
        EXPECT_EQ(r.Field("profile"), cases[i].profile);
        EXPECT_EQ(r.Field("width"), "176");
        EXPECT_EQ(r.Field("height"), "144");
        EXPECT_EQ(r.Field("nb_read_frames"), "20");
        // ffprobe must find as many key frames as the encoder flagged: the first, the forced and
        // the periodic one.
        EXPECT_EQ(r.keyFrames, 3);
    }
}

TEST_F(X264Stream, FfmpegDecodesCloseToTheInput)
{
    ASSERT_TRUE(kes_test::HaveProgram("ffmpeg"));
    kes_test::TempDir dir("wvideo");
    struct Case
    {
        const char* what;
        int mode;
        int w, h;
        bool yv12;
        // The limits lie somewhat below what the encoder reaches, so they catch a damaged or
        // shifted picture rather than a small change in quality.
        double minPsnr;
    };
    // Mode 0 keeps the preset's rate factor (quality only sets the QP floor): about 31 dB here.
    const Case cases[] = {
        {"crf i420 320x240", 0, 320, 240, false, 28.0},
        {"crf yv12 176x144", 0, 176, 144, true, 28.0},
        {"abr i420 640x480", 1, 640, 480, false, 30.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CVideoEncoderX264 enc;
        ASSERT_TRUE(enc.Open(Format(c.yv12 ? kFourCC_YV12 : kFourCC_I420, c.w, c.h), Param(c.mode, 4)));
        std::vector<uint8_t> stream;
        std::vector<uint8_t> raw;
        // The raw copy is I420 for the YV12 case too. If the encoder took the chroma planes in the
        // wrong order, the colours would differ and the PSNR would fall.
        Encode(enc, c.w, c.h, 6, &stream, &raw, -1, c.yv12);
        WriteFile(dir.File("s.h264"), stream);
        WriteFile(dir.File("in.yuv"), raw);
        const std::string size = std::to_string(c.w) + "x" + std::to_string(c.h);
        // Raw video has no header, so its pixel format and size are given before the second input.
        // The psnr filter compares the decoded stream with it. ffmpeg prints the result on
        // standard error, which is why that is joined to the captured output.
        const kes_test::CommandResult ffmpeg =
            kes_test::Run("ffmpeg -hide_banner -nostdin -i '" + dir.File("s.h264") +
                          "' -f rawvideo -pix_fmt yuv420p -s " + size + " -i '" +
                          dir.File("in.yuv") + "' -lavfi '[0:v][1:v]psnr' -f null - 2>&1");
        ASSERT_EQ(ffmpeg.exitCode, 0) << ffmpeg.output;
        const std::string& out = ffmpeg.output;
        const size_t at = out.find("average:");
        ASSERT_NE(at, std::string::npos) << out;
        // The 8 skips the text "average:", and atof stops at the first character after the number.
        const double psnr = std::atof(out.c_str() + at + 8);
        EXPECT_GE(psnr, c.minPsnr) << out.substr(at, 40);
    }
}

TEST_F(X264Stream, ReopenAndDroppedPictureRestartWithIdr)
{
    CVideoEncoderX264 enc;
    ASSERT_TRUE(enc.Open(Format(kFourCC_I420, 160, 120), Param(0, 4)));
    std::vector<uint8_t> stream;
    std::vector<bool> keys = Encode(enc, 160, 120, 3, &stream);
    EXPECT_EQ(keys, (std::vector<bool>{true, false, false}));

    // Going from mode 0 to mode 1 reopens the encoder within the same object, so its next picture
    // cannot refer to earlier ones.
    ASSERT_TRUE(enc.Reconfigure(Param(1, 4)));
    // Without this the NAL types below would include those of the first encoder, and its IDR would
    // satisfy the check.
    stream.clear();
    keys = Encode(enc, 160, 120, 2, &stream);
    EXPECT_EQ(keys, (std::vector<bool>{true, false})) << "a reopened encoder starts with IDR";
    const std::vector<int> types = NalTypes(stream);
    // NAL type 5 is an IDR slice and type 7 a sequence parameter set. With both present a decoder
    // can start at this point.
    EXPECT_NE(std::find(types.begin(), types.end(), 5), types.end());
    EXPECT_NE(std::find(types.begin(), types.end(), 7), types.end()) << "with its parameter sets";

    // A picture that does not fit is not delivered, and the stream recovers at the next.
    std::vector<uint8_t> pic = MakeI420(160, 120, 9);
    // The 16 bytes are far too few for a coded picture. The fill value shows whether anything was
    // written to them.
    std::vector<uint8_t> small(16, 0xCC);
    // Older lines are dropped so that the message searched for below must come from this call.
    ClearLoggedLines();
    VideoEncodeFrame f{pic.data(), static_cast<uint32_t>(pic.size()), small.data(), 16, 0};
    // Compress returns true even though nothing is delivered, so a caller has to look at nOutLen
    // as well.
    EXPECT_TRUE(enc.Compress(f));
    EXPECT_EQ(f.nOutLen, 0u);
    EXPECT_TRUE(std::all_of(small.begin(), small.end(), [](uint8_t b) { return b == 0xCC; }));
    EXPECT_TRUE(Logged("exceeds the output capacity"));
    stream.clear();
    keys = Encode(enc, 160, 120, 2, &stream);
    // No key frame was asked for here. The encoder makes one by itself, because the lost picture
    // would otherwise be a missing reference for those that follow.
    EXPECT_EQ(keys, (std::vector<bool>{true, false}));

    // A short input is refused rather than read past its end.
    VideoEncodeFrame shortIn{pic.data(), static_cast<uint32_t>(pic.size() - 1), small.data(), 16, 0};
    // A refused input is answered like a dropped picture, with true and a length of 0.
    EXPECT_TRUE(enc.Compress(shortIn));
    EXPECT_EQ(shortIn.nOutLen, 0u);
}
