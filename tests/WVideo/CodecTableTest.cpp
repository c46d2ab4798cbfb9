// The codec table and its C interface on the real configuration centre: codec choice, the
// H.265 switch, the hardware budget counters, and the module's entry and helpers.
#include "MediaTestUtil.h"
#include "ProcessorFixture.h"
#include "VideoModuleFixture.h"
#include "WVideo/codec/HWAccController.h"
#include "WVideo/codec/VideoCodecApi.h"
#include "WVideo/codec/VideoCodecLoader.h"
#include "WVideo/image/TImage.h"

#include <cstring>
#include <strings.h>
#include <optional>

using namespace wvideo_test;

namespace {

// Drives codec start and stop through the C interface and checks the results in three places: the
// returned handle, the captured log, and the configuration centre's counters for hardware slots.
// The fixtures differ in what they put into the centre, since a missing key, a "false" and a
// maximum lead down different paths. The plain tests initialise and release the module themselves,
// with no centre behind it. The loader and the hardware controller are process-wide instances, so
// a test that takes a slot or releases the centre restores it before it ends. The loader's
// acceptance rules run on a separate loader fed with fake tables.
constexpr const char* kEncCounter = "avcore.video.gpu.enc.num";
constexpr const char* kDecCounter = "avcore.video.gpu.dec.num";

// Only the id varies between calls, so a different outcome comes from codec choice and not from
// rate or quality. The braces zero the fields that are not set here.
Video_Encoder_Param EncoderParam(int32_t id)
{
    Video_Encoder_Param p{};
    p.nEncoderID = id;
    p.nEncoderMode = 0;
    p.nFrameRate = 15;
    p.nVBRQuality = 80;
    p.nBitRate = 256000;
    p.nKeyFrameInterval = 30;
    p.nSpeedLevel = 1;
    return p;
}

// An empty optional means the key is not set at all, which the tests tell apart from a value of
// "false".
struct SettingsCase
{
    const char* what;
    std::optional<const char*> h265;  // "avcore.codec.video.h265"
    std::optional<const char*> encMax; // "avcore.video.gpu.enc.num"
};

class CodecChoice : public VideoModuleFixture, public ::testing::WithParamInterface<SettingsCase>
{
protected:
    void Configure(IConfigCenter& centre) override
    {
        // Writing nothing for an empty optional keeps the absent-key path reachable; a default
        // value here would hide it.
        if (GetParam().h265)
            centre.Set("avcore.codec.video.h265", *GetParam().h265);
        if (GetParam().encMax)
            centre.Set(kEncCounter, *GetParam().encMax);
    }
};

} // namespace

// Every requested encoder id ends on the software H.264 encoder here (no other encoder is
// linked); what differs is the path: the H.265 switch, the hardware attempt and its refusal.
TEST_P(CodecChoice, EveryEncoderIdOpensSoftwareH264AndLeavesNoSlotTaken)
{
    const SettingsCase& c = GetParam();
    const BitmapInfoHeader fmt = I420(64, 48);
    // The list mixes ids that have an encoder row (3), ids with only a decoder row (6, 7, 9) and
    // ids with no row, such as 0, 100 and -1.
    for (int32_t id : {3, 4, 5, 8, 6, 7, 9, 0, 100, -1}) {
        SCOPED_TRACE(id);
        // Lines from the previous id would satisfy the checks below, so each pass starts with an
        // empty log.
        ClearLoggedLines();
        Video_Encoder_Param p = EncoderParam(id);
        VideoCodecHandle h = VIDEO_Encode_StartCompress(&p, &fmt);
        ASSERT_TRUE(VIDEO_IsHandleValid(h.pFuncs, h.hCodec));
        EXPECT_EQ(VIDEO_GetCodecType(h.pFuncs, h.hCodec), kVideoCodecH264);
        // With no maximum set the limit is 0, so the first attempt, count 1, is already an
        // overflow. With "2" the same attempt is granted and logged as 1, then returned. Either
        // way the counter reads 0 while the software encoder is open.
        if (!c.encMax)
            EXPECT_TRUE(Logged("ERR:CHWAccController:IncreaseCurHWAccEncoder CurrentHWAccEncoder[1] overflow!"));
        else
            EXPECT_TRUE(Logged("INF:CHWAccController:IncreaseCurHWAccEncoderline CurrentHWAccEncoder[1]."))
                << "the slot is granted, then given back as no hardware row exists";
        EXPECT_EQ(Counter(kEncCounter), 0);
        // An absent switch logs that the feature is disabled, while a present one logs its status.
        // The value is compared without regard to case, so "TRUE" gives 1 and "false" gives 0.
        if (id == 9) {
            if (!c.h265)
                EXPECT_TRUE(Logged("INF:VIDEO_Encode_StartCompress: disable H.265 feature!"));
            else
                EXPECT_TRUE(Logged(std::string("enable H.265 feature status [") +
                                   (strcasecmp(*c.h265, "true") == 0 ? "1" : "0") + "]"));
        }
        EXPECT_TRUE(Logged("cszShortName:X264 Encoder, isEncoder:1, isHWAccel:0"));
        VIDEO_Encode_StopCompress(&h);
        EXPECT_EQ(h.pFuncs, nullptr);
        EXPECT_EQ(h.hCodec, nullptr);
        // Stopping a software encoder must not give back a slot, as its start already did so.
        EXPECT_EQ(Counter(kEncCounter), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Settings, CodecChoice,
                         ::testing::Values(SettingsCase{"nothing set", std::nullopt, std::nullopt},
                                           SettingsCase{"h265 false", "false", std::nullopt},
                                           SettingsCase{"h265 true", "true", std::nullopt},
                                           SettingsCase{"two hw encoders", std::nullopt, "2"},
                                           SettingsCase{"h265 on, hw", "TRUE", "2"}),
                         [](const auto& info) {
                             std::string n = info.param.what;
                             // Test names take only letters, digits and underscores, so "h265 on,
                             // hw" becomes "h265_on__hw". The cast matters because isalnum is
                             // undefined for negative char values.
                             for (char& ch : n)
                                 if (!isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return n;
                         });

class CodecTable : public VideoModuleFixture
{
};

TEST_F(CodecTable, RowsInOrderAndLoadingTwiceAddsNone)
{
    auto& loader = WVideo::CVideoCodecLoader::Instance();
    ASSERT_TRUE(loader.IsLoaded());
    struct Row
    {
        uint32_t type;
        const char* name;
        bool encoder;
    };
    const Row expected[] = {
        {3, "X264 Encoder", true},          {3, "FFmpeg H.264 Decoder", false},
        {9, "FFmpeg H.265 Decoder", false}, {2, "FFmpeg WMV9 Decoder", false},
        {6, "FFmpeg VP8 Decoder", false},   {7, "FFmpeg VP9 Decoder", false},
    };
    // Asserted rather than expected, because the loop indexes six rows.
    ASSERT_EQ(loader.RowCount(), 6);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(loader.Row(i).nCodecType, expected[i].type);
        EXPECT_STREQ(loader.Row(i).szShortName, expected[i].name);
        EXPECT_EQ(loader.Row(i).bEncoder != 0, expected[i].encoder);
        EXPECT_EQ(loader.Row(i).nPriority, 50u);
        EXPECT_EQ(loader.Row(i).bHWAccel, 0);
    }
    // A repeated load reports success and leaves the table alone, and so does initialising the
    // module again.
    EXPECT_TRUE(loader.Load(9));
    WVideo_Initialize(8, CaptureLog, static_cast<IConfigCenter*>(m_centre.Get()));
    EXPECT_EQ(loader.RowCount(), 6);
    // The arguments after the type are encoder and hardware, so this asks for a hardware H.264
    // encoder, and the next for a software VP8 one.
    EXPECT_EQ(loader.Find(3, true, true), nullptr) << "no hardware rows on this platform";
    EXPECT_EQ(loader.Find(6, true, false), nullptr) << "no VP8 encoder";
}

TEST_F(CodecTable, NullHandlesAndTables)
{
    EXPECT_EQ(VIDEO_GetCodecType(nullptr, nullptr), 255);
    // The address 1 merely stands for a non-null handle; it must never be dereferenced, so the
    // null table has to be noticed first.
    EXPECT_FALSE(VIDEO_IsHandleValid(nullptr, reinterpret_cast<void*>(1)));
    VideoEncodeFrame ef{};
    VideoDecodeFrame df{};
    const VideoCodecFuncTable* x264 = WVideo::CVideoCodecLoader::Instance().Find(3, true, false);
    ASSERT_NE(x264, nullptr);
    EXPECT_FALSE(VIDEO_IsHandleValid(x264, nullptr));
    EXPECT_FALSE(VIDEO_Encode_Compress(x264, nullptr, &ef));
    EXPECT_FALSE(VIDEO_Encode_Compress(nullptr, reinterpret_cast<void*>(1), &ef));
    EXPECT_FALSE(VIDEO_Decode_Decompress(nullptr, reinterpret_cast<void*>(1), &df));
    EXPECT_FALSE(VIDEO_Decode_DecompressEx(x264, nullptr, &df, 0));
    EXPECT_FALSE(VIDEO_Decode_IsBuiltInRender(nullptr, nullptr));
    VideoCodecHandle empty;
    // An empty handle and a null pointer are both accepted by the stop calls; returning without a
    // crash is the whole check.
    VIDEO_Encode_StopCompress(&empty);
    VIDEO_Decode_StopDecompress(&empty);
    VIDEO_Encode_StopCompress(nullptr);
    const Video_Encoder_Param p = EncoderParam(3);
    EXPECT_EQ(VIDEO_Encode_StartCompress(&p, nullptr).hCodec, nullptr);
    BitmapInfoHeader rgb{};
    TImage_MakeBitmapInfoHeader(kCsRGB32, 64, 48, &rgb);
    EXPECT_EQ(VIDEO_Encode_StartCompress(&p, &rgb).hCodec, nullptr) << "x264 takes planar 4:2:0 only";
}

// One decoder slot is allowed. The encoder key is not set here, which the counter test relies on
// for its maximum of 0.
class DecoderBudget : public VideoModuleFixture
{
protected:
    void Configure(IConfigCenter& centre) override { centre.Set(kDecCounter, "1"); }
};

TEST_F(DecoderBudget, HardwareSlotIsGivenBackWhenNoHardwareDecoderOpens)
{
    const BitmapInfoHeader fmt = I420(64, 48);
    // These are the types with a decoder row. The maximum of 1 makes a leak visible: a slot kept
    // by one type would make the next attempt count 2 and be refused.
    for (uint32_t type : {2u, 3u, 6u, 7u, 9u}) {
        SCOPED_TRACE(type);
        ClearLoggedLines();
        VideoCodecHandle h = VIDEO_Decode_StartDecompress(type, &fmt);
        ASSERT_TRUE(VIDEO_IsHandleValid(h.pFuncs, h.hCodec));
        EXPECT_EQ(VIDEO_GetCodecType(h.pFuncs, h.hCodec), type);
        EXPECT_FALSE(VIDEO_Decode_IsBuiltInRender(h.pFuncs, h.hCodec));
        EXPECT_TRUE(Logged("INF:CHWAccController:IncreaseCurHWAccDecoder CurrentHWAccDecoder[1]."));
        EXPECT_TRUE(Logged("INF:CHWAccEncodeControl:DecreaseCurHWAccDecoder CurrentHWAccDecoder[0]."));
        EXPECT_EQ(Counter(kDecCounter), 0);
        VIDEO_Decode_StopDecompress(&h);
        EXPECT_EQ(h.hCodec, nullptr);
        EXPECT_TRUE(Logged("VIDEO_Decode_StopDecompress:: get decoder info."));
        EXPECT_FALSE(Logged("decrease HW decoder count"));
        EXPECT_EQ(Counter(kDecCounter), 0);
    }
    // Types without a decoder row give an empty handle, and the counter must still be 0
    // afterwards.
    for (uint32_t type : {0u, 1u, 4u, 5u, 8u, 10u})
        EXPECT_EQ(VIDEO_Decode_StartDecompress(type, &fmt).hCodec, nullptr) << type;
    EXPECT_EQ(Counter(kDecCounter), 0);
}

TEST_F(DecoderBudget, CountersNeverGoBelowZeroAndRespectTheMaximum)
{
    CHWAccController& hw = CHWAccController::Instance();
    // Decreasing at 0 leaves 0. A count of -1 would let one hardware codec too many through later.
    hw.DecreaseCurHWAccEncoder();
    EXPECT_EQ(Counter(kEncCounter), 0);
    hw.DecreaseCurHWAccDecoder();
    EXPECT_EQ(Counter(kDecCounter), 0);

    EXPECT_TRUE(hw.IncreaseCurHWAccDecoder());
    // The refused attempt is logged as 2 but the stored count stays 1, so a single decrease brings
    // it back to 0.
    EXPECT_FALSE(hw.IncreaseCurHWAccDecoder()) << "maximum 1";
    EXPECT_TRUE(Logged("ERR:CHWAccController:IncreaseCurHWAccDecoder CurrentHWAccDecoder[2] overflow!"));
    EXPECT_EQ(Counter(kDecCounter), 1);
    hw.DecreaseCurHWAccDecoder();
    EXPECT_EQ(Counter(kDecCounter), 0);
    EXPECT_FALSE(hw.IncreaseCurHWAccEncoder()) << "encoder maximum absent: 0";
    EXPECT_EQ(Counter(kEncCounter), 0);
}

TEST(VideoModule, WithoutFrameworkTheBudgetAndSwitchAreOff)
{
    ClearLoggedLines();
    WVideo_Initialize(3, CaptureLog, nullptr);
    EXPECT_TRUE(Logged("Initialized video,Module = 3."));
    // A null framework is not queried at all, so it leaves no failure line, unlike an object that
    // refuses the interface.
    EXPECT_FALSE(Logged("QueryInterface ConfigCenter Component failed"));
    EXPECT_FALSE(WVideo_GetConfigCenter());
    EXPECT_EQ(WVideo_GetModuleHandle(), 3u);
    EXPECT_FALSE(CHWAccController::Instance().IncreaseCurHWAccEncoder());
    Video_Encoder_Param p = EncoderParam(9);
    BitmapInfoHeader fmt = I420(32, 32);
    VideoCodecHandle h = VIDEO_Encode_StartCompress(&p, &fmt);
    EXPECT_EQ(VIDEO_GetCodecType(h.pFuncs, h.hCodec), kVideoCodecH264);
    EXPECT_FALSE(Logged("H.265 feature")) << "no centre, no switch to read";
    VIDEO_Encode_StopCompress(&h);
    WVideo_Release();
    EXPECT_TRUE(Logged("Release video."));
}

TEST(VideoModule, AnUnknownWithoutConfigCentreIsLogged)
{
    // An IUnknown that serves nothing.
    struct Nothing : IUnknown
    {
        HRESULT QueryInterface(REFIID, void** out) override
        {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        // The object lives on the stack, so the counts are constant and releasing it deletes
        // nothing.
        uint32_t AddRef() override { return 1; }
        uint32_t Release() override { return 1; }
    } nothing;
    ClearLoggedLines();
    WVideo_Initialize(4, CaptureLog, &nothing);
    EXPECT_TRUE(Logged("WVideo_Initialize QueryInterface ConfigCenter Component failed."));
    EXPECT_FALSE(WVideo_GetConfigCenter());
    WVideo_Release();
}

TEST_F(CodecTable, ReleaseLetsGoOfTheCentre)
{
    EXPECT_TRUE(WVideo_GetConfigCenter());
    WVideo_Release();
    EXPECT_FALSE(WVideo_GetConfigCenter());
    EXPECT_FALSE(CHWAccController::Instance().IncreaseCurHWAccDecoder())
        << "the counters no longer reach a released centre";
    // Puts the centre back before the fixture's teardown runs.
    WVideo_Initialize(7, CaptureLog, static_cast<IConfigCenter*>(m_centre.Get()));
}

TEST(VideoModule, NumberTextHelpers)
{
    EXPECT_EQ(IntToString(-5), "-5");
    // The magnitude of this value does not fit in int32_t, so a conversion that simply negates
    // would overflow.
    EXPECT_EQ(IntToString(INT32_MIN), "-2147483648");
    EXPECT_EQ(UIntToString(4294967295u), "4294967295");
    struct Case
    {
        const char* text;
        int32_t asInt;
        uint8_t asByte;
    };
    // Parsing skips leading spaces, stops at the first non-digit and gives 0 without digits. The
    // byte form wraps modulo 256 instead of clamping: 300 gives 44, -1 gives 255 and 256 gives 0.
    const Case cases[] = {
        {"", 0, 0}, {"42", 42, 42}, {"42abc", 42, 42}, {"  7", 7, 7}, {"abc", 0, 0},
        {"300", 300, 44}, {"-1", -1, 255}, {"256", 256, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(StringToInt(c.text), c.asInt) << c.text;
        EXPECT_EQ(StringToUInt8(c.text), c.asByte) << c.text;
    }
}

namespace {

// A module whose codecs test the loader's acceptance rules on a loader of their own.
void H264NotAvailable(VideoCodecInfo* i) { *i = {}; i->nCodecType = 3; }
// Differs from the H.264 entry in setting bAvailable, which the other leaves at 0.
void H265Available(VideoCodecInfo* i) { *i = {}; i->nCodecType = 9; i->bAvailable = 1; }
void* OpenDec(intptr_t, const BitmapInfoHeader*) { return nullptr; }
const VideoCodecFuncTable kFakeTables[] = {
    {H264NotAvailable, nullptr, nullptr, nullptr, nullptr, OpenDec, nullptr, nullptr, {}},
    {H265Available, nullptr, nullptr, nullptr, nullptr, OpenDec, nullptr, nullptr, {}},
};
// Claiming 3 entries makes the loader ask for index 2, which FakeInfo refuses.
int32_t FakeCount(int* n) { *n = 3; return 0; } // one more than it serves
int32_t FakeInfo(int i, VideoCodecFuncTable* t)
{
    if (i < 0 || i >= 2 || !t)
        return static_cast<int32_t>(0x80070057);
    *t = kFakeTables[i];
    return 0;
}
// Paired with a null info function, so a count of 0 must keep the loader from calling it.
int32_t NoCodecs(int* n) { *n = 0; return 0; }

} // namespace

TEST(VideoCodecLoader, UnavailableDecodersAndFailingEntriesAreSkipped)
{
    WVideo::CVideoCodecLoader loader;
    // Of the three claimed entries, index 0 is unavailable, index 1 is accepted and index 2 fails,
    // leaving one row. Loading still succeeds, and the local loader keeps the fake row out of the
    // shared table.
    ASSERT_TRUE(loader.LoadFrom(1, VideoCodecModule{NoCodecs, nullptr}, VideoCodecModule{FakeCount, FakeInfo}));
    ASSERT_EQ(loader.RowCount(), 1);
    EXPECT_EQ(loader.Row(0).nCodecType, 9u);
    EXPECT_EQ(loader.Find(3, false, false), nullptr);
}
