// The capture-and-encode source over the camera driver and a fake camera that delivers on the
// test's thread: which parameter changes keep the driver and which restart it, one
// reconfiguration for a frame of a new size, the statistics on the tick seam, the adapted
// bitrate seen through GetParam, a camera that cannot be opened, and frames of a size no
// picture of the format has.
#include "TestClock.h"
#include "VideoModuleFixture.h"
#include "fakes/FakeCamera.h"

#include "WVideo/capture/VideoCapEnc.h"
#include "WVideo/capture/VideoCapEncApi.h"
#include "WVideo/proc/VideoProcessorApi.h"

#include <gtest/gtest.h>

#include <cstring>


namespace {

using kes_fakes::FakeCamera;
using kes_fakes::ScopedCameraList;
using platform::CameraSize;

Video_CapEnc_Param CapEncParam(int32_t width = 640, int32_t height = 480)
{
    return kes_fakes::CaptureTestParam(width, height);
}

// The encoded output is discarded; the tests judge the source by its counters, the log and the
// fake camera.
void IgnoreEncoded(void*, const uint8_t*, uint32_t, bool) {}

// Holds a capture source with stream id 3, which reads its time from the test tick, and a camera
// offering two sizes. The test shares ownership of the camera, so it can deliver frames and read
// the start and stop counts at any point.
class CapEncTest : public wvideo_test::VideoModuleFixture
{
protected:
    // The tick and the camera list are in place before the source is built. TearDown goes the
    // other way: the source is destroyed first, while its camera is still listed, and the base
    // fixture comes last.
    void SetUp() override
    {
        VideoModuleFixture::SetUp();
        wvideo_test::SetTestTick(100000);
        m_camera = std::make_shared<FakeCamera>("Desk Camera", std::vector<CameraSize>{{640, 480}, {320, 240}});
        m_list = std::make_unique<ScopedCameraList>(platform::CameraList{m_camera});
        m_capenc = std::make_unique<WVideo::CVideoCapEnc>(3, nullptr, &IgnoreEncoded, nullptr, &wvideo_test::TestTick);
    }
    void TearDown() override
    {
        m_capenc.reset();
        m_list.reset();
        VideoModuleFixture::TearDown();
    }

    std::shared_ptr<FakeCamera> m_camera;
    std::unique_ptr<ScopedCameraList> m_list;
    std::unique_ptr<WVideo::CVideoCapEnc> m_capenc;
};

// The driver pointer and the camera's counts together tell a kept driver from a restarted one. The
// steps build on each other, since param carries every earlier change forward.
TEST_F(CapEncTest, BitrateAndFrameRateChangesKeepTheDriverAColourSpaceChangeRestartsIt)
{
    Video_CapEnc_Param param = CapEncParam();
    ASSERT_EQ(m_capenc->StartCapture(param), S_OK);
    WVideo::CVideoDriver* driver = m_capenc->Driver();
    ASSERT_NE(driver, nullptr);

    param.encParam.nBitRate = 800000;
    // Only the difference is checked, because starting the capture may already have reconfigured.
    uint32_t before = m_capenc->Reconfigures();
    EXPECT_EQ(m_capenc->SetParam(param), S_OK);
    EXPECT_EQ(m_capenc->Reconfigures(), before + 1);
    param.capParam.nFrameRate = 10;
    param.encParam.nFrameRate = 10;
    EXPECT_EQ(m_capenc->SetParam(param), S_OK);
    EXPECT_EQ(m_capenc->Driver(), driver);
    EXPECT_EQ(m_camera->Starts(), 1);
    EXPECT_EQ(m_camera->Stops(), 0);

    // Nothing but the colour space differs from the previous call, so the extra stop and start are
    // due to it alone.
    param.capParam.nVideoCsp = 8;
    EXPECT_EQ(m_capenc->SetParam(param), S_OK);
    EXPECT_EQ(m_camera->Stops(), 1);
    EXPECT_EQ(m_camera->Starts(), 2);
    // The rate of 10 was set earlier without a restart; the camera is opened with it only now.
    EXPECT_EQ(m_camera->StartedRate(), 10);

    param.capParam.nWidth = 320;
    param.capParam.nHeight = 240;
    EXPECT_EQ(m_capenc->SetParam(param), S_OK);
    EXPECT_EQ(m_camera->Starts(), 3);
    EXPECT_EQ(m_camera->StartedSize(), (CameraSize{320, 240}));
}

TEST_F(CapEncTest, AFrameOfANewSizeReconfiguresOnceAndTheNextGoStraightThrough)
{
    // 400 × 300 is asked; the camera opens at 640 × 480, so the first frame differs from the
    // format the driver described at the start.
    ASSERT_EQ(m_capenc->StartCapture(CapEncParam(400, 300)), S_OK);
    EXPECT_EQ(m_camera->StartedSize(), (CameraSize{640, 480}));
    // Taken after the start, so that the single step counted below comes from the frames. The
    // first of the five brings the new size, and the other four match it.
    const uint32_t before = m_capenc->Reconfigures();
    for (uint64_t n = 0; n < 5; ++n)
        ASSERT_TRUE(m_camera->Deliver(n));
    EXPECT_EQ(m_capenc->Reconfigures(), before + 1);
}

TEST_F(CapEncTest, StatisticsAfterFiveSecondsOfFrames)
{
    ASSERT_EQ(m_capenc->StartCapture(CapEncParam()), S_OK);
    // Steps of 68 and 67 ms alternate, close to 15 frames a second: 37 × 68 + 37 × 67 = 4,995.
    for (uint64_t n = 0; n < 74; ++n) {
        ASSERT_TRUE(m_camera->Deliver(n));
        wvideo_test::AdvanceTestTick(n % 2 ? 67 : 68);
    }
    // 74 frames over 4,995 ms: no record yet.
    EXPECT_EQ(wvideo_test::LoggedCount("vidcapencds"), 0u);
    // Exactly 5,000 ms after the tick set in SetUp, so the record is due at the limit itself and
    // not only beyond it. This frame is the 75th, and 75 frames in 5 seconds make the 15 shown as
    // capfr.
    wvideo_test::SetTestTick(105000);
    ASSERT_TRUE(m_camera->Deliver(74));
    ASSERT_EQ(wvideo_test::LoggedCount("vidcapencds"), 1u);
    EXPECT_TRUE(wvideo_test::Logged("{\"title\":\"vidcapencds\",\"stmid\":3,\"devid\":0,\"devname\":\"Desk Camera\","
                                    "\"capw\":640,\"caph\":480,\"capcsp\":0,\"capfr\":15}"));
    // The window restarts with the record.
    ASSERT_TRUE(m_camera->Deliver(75));
    EXPECT_EQ(wvideo_test::LoggedCount("vidcapencds"), 1u);
}

TEST_F(CapEncTest, GetParamShowsTheBitrateTheProcessorAdaptedTo)
{
    // Profile 1: the processor adapts to the bandwidth by itself.
    Video_CapEnc_Param param = CapEncParam();
    param.nProfile = 1;
    ASSERT_EQ(m_capenc->StartCapture(param), S_OK);
    // The rate is given to the processor directly, past the source. GetParam can therefore show it
    // only by asking the processor and not by returning what StartCapture was given.
    ASSERT_TRUE(WVideo_Processor_SetVideoBitRate(m_capenc->Processor(), 300000));
    Video_Encoder_Param adapted;
    ASSERT_TRUE(WVideo_Processor_GetEncoderParam(m_capenc->Processor(), &adapted));
    // Without a real change of the bitrate, the comparisons below would prove nothing.
    ASSERT_NE(adapted.nBitRate, 1500000);
    Video_CapEnc_Param got;
    ASSERT_TRUE(m_capenc->GetParam(&got));
    EXPECT_EQ(got.encParam.nBitRate, adapted.nBitRate);
    // Compares the encoder parameters as raw bytes, so a field that GetParam failed to take over
    // would show up here too.
    EXPECT_EQ(std::memcmp(&got.encParam, &adapted, sizeof(adapted)), 0);
    EXPECT_EQ(got.capParam.nWidth, 640);
}

TEST_F(CapEncTest, AFrameThatIsNotOnePictureOfTheFormatIsDropped)
{
    ASSERT_EQ(m_capenc->StartCapture(CapEncParam()), S_OK);
    // One good frame settles the format first, so a later change of the count can only come from
    // the samples below.
    ASSERT_TRUE(m_camera->Deliver(0));
    const uint32_t before = m_capenc->Reconfigures();
    const uint32_t whole = 640 * 480 * 4;
    // The largest size passed is whole + 4, so the extra 8 bytes keep each claimed size within the
    // buffer.
    std::vector<uint8_t> bytes(whole + 8, 0);
    // A whole picture is 1,228,800 bytes. The sizes tried are one pixel less, one pixel more, a
    // tiny sample and an empty one; each must log its own drop.
    for (uint32_t size : {whole - 4, whole + 4, 16u, 0u})
        m_capenc->WriteVideoSample(bytes.data(), size, 0);
    // Never handed on: the format was not changed to the bad size, nothing reconfigured.
    EXPECT_EQ(m_capenc->Reconfigures(), before);
    EXPECT_EQ(wvideo_test::LoggedCount("format, dropped"), 4u);
    // A good frame afterwards causes no reconfiguration, which shows that the format survived the
    // bad samples.
    ASSERT_TRUE(m_camera->Deliver(1));
    EXPECT_EQ(m_capenc->Reconfigures(), before);
}

TEST_F(CapEncTest, ACameraThatCannotBeOpenedFailsTheCreation)
{
    m_camera->FailStarts(platform::CameraError::Busy);
    const Video_CapEnc_Param param = CapEncParam();
    // Starts as a non-null value, so the check below proves that a failed creation writes null to
    // it.
    WVideoCapEncHandle handle = reinterpret_cast<WVideoCapEncHandle>(1);
    EXPECT_LT(WVideo_CapEnc_Create(4, &param, nullptr, &IgnoreEncoded, &handle), 0);
    EXPECT_EQ(handle, nullptr);
    EXPECT_TRUE(wvideo_test::Logged("ERR:CVideoCapEnc::StartCapture stmid[4] CreateCapture Fail"));
    EXPECT_EQ(WVideo_CapEnc_Create(4, &param, nullptr, &IgnoreEncoded, nullptr), E_INVALIDARG);

    m_camera->FailStarts(platform::CameraError::None);
    ASSERT_EQ(WVideo_CapEnc_Create(4, &param, nullptr, &IgnoreEncoded, &handle), S_OK);
    ASSERT_NE(handle, nullptr);
    EXPECT_TRUE(WVideo_CapEnc_SetUseExternalImageData(handle, true));
    WVideo_CapEnc_Destroy(&handle);
    EXPECT_EQ(handle, nullptr);
    // The fixture's own source is never started in this test and the failed creation leaves no
    // stop behind, so the one stop belongs to the destroyed handle.
    EXPECT_EQ(m_camera->Stops(), 1);
}

// Calls with a result must report failure in their own type: false, 0 or E_FAIL. Those without one
// only have to return. Destroy must accept both a pointer to a null handle and a null pointer.
TEST_F(CapEncTest, TheCInterfaceAnswersForAMissingSource)
{
    WVideoCapEncHandle none = nullptr;
    Video_CapEnc_Param param;
    int32_t value = 0;
    EXPECT_FALSE(WVideo_CapEnc_SetRawDataCallback(none, nullptr, nullptr));
    EXPECT_FALSE(WVideo_CapEnc_SetUseExternalImageData(none, true));
    EXPECT_FALSE(WVideo_CapEnc_SetVideoBitRate(none, 1));
    EXPECT_FALSE(WVideo_CapEnc_SetVideoMinBitrate(none, 1));
    EXPECT_FALSE(WVideo_CapEnc_SetAdaptationListener(none, nullptr));
    EXPECT_EQ(WVideo_CapEnc_SetParam(none, &param), E_FAIL);
    EXPECT_FALSE(WVideo_CapEnc_GetParam(none, &param));
    EXPECT_EQ(WVideo_CapEnc_GetVideoInputInfo(none, 0, nullptr, 0, nullptr), 0);
    EXPECT_EQ(WVideo_CapEnc_SetVideoInput(none, 0, 0, true), 0);
    EXPECT_EQ(WVideo_CapEnc_GetVideoInputCount(none), 0);
    EXPECT_EQ(WVideo_CapEnc_SetVideoColor(none, 0, 0), 0);
    EXPECT_EQ(WVideo_CapEnc_GetVideoColor(none, 0, &value), 0);
    EXPECT_FALSE(WVideo_CapEnc_AdjustVideoParamByWndSize(none, 320, 240));
    WVideo_CapEnc_SetText(none, L"x");
    WVideo_CapEnc_WriteVideoSample(none, nullptr, 0, 0);
    WVideo_CapEnc_Destroy(&none);
    WVideo_CapEnc_Destroy(nullptr);
}

} // namespace
