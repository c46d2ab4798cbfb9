// The camera driver over the platform camera layer: which size a camera is opened at for each
// request, the centred crop and the repacking of padded rows (on pattern pixels), the default
// camera for an index out of range, the format it describes, a camera that cannot be opened;
// and the camera list functions of the module.
#include "VideoModuleFixture.h"
#include "fakes/FakeCamera.h"

#include "WVideo/capture/CameraVideoDriver.h"
#include "WVideo/capture/CaptureDevices.h"

#include <gtest/gtest.h>

#include <cstring>
#include <cwchar>
#include <mutex>
#include <vector>

namespace {

using kes_fakes::FakeCamera;
using kes_fakes::ScopedCameraList;
using platform::CameraSize;

// Keeps a copy of each sample, because the callback receives only a pointer and a size. Both
// vectors grow under the same lock, so frames[i] and times[i] belong to the same delivery. The
// tests read the vectors without the lock, which they do only after StopCapture or after a failed
// start.
class FrameCollector final : public WVideo::CVideoDataCallback
{
public:
    void OnVideoSample(const uint8_t* buffer, uint32_t size, double time) override
    {
        std::lock_guard lock(m_mutex);
        frames.emplace_back(buffer, buffer + size);
        times.push_back(time);
    }
    std::mutex m_mutex;
    std::vector<std::vector<uint8_t>> frames;
    std::vector<double> times;
};

// The frame rate is fixed at 15, the value the ladder test expects the camera to be started with.
Video_Capture_Param Request(int32_t width, int32_t height, int32_t device = 0, int32_t csp = 9)
{
    Video_Capture_Param param;
    param.nCapDevIndex = device;
    param.nWidth = width;
    param.nHeight = height;
    param.nFrameRate = 15;
    param.nVideoCsp = csp;
    return param;
}

class CameraDriverTest : public wvideo_test::VideoModuleFixture
{
};

// Each case builds its own camera, list and driver, so the start and stop counts begin at zero and
// one case cannot influence the next.
TEST_F(CameraDriverTest, OpensTheFirstLadderSizeTheCameraOffersDownFromTheRequest)
{
    struct Case
    {
        CameraSize request;
        std::vector<CameraSize> offered;
        CameraSize expected;
    };
    const std::vector<CameraSize> all{{1280, 720}, {960, 540}, {640, 480}, {352, 288}, {320, 240}};
    // A request need not be a ladder size itself: 400 × 300 opens 640 × 480 when that is offered,
    // and 352 × 288 when the camera has only that and 320 × 240. 1920 × 1080 takes the largest of
    // the listed sizes the camera has. In the last row the camera offers nothing at all, and the
    // driver is still expected to start it, at 192 × 144.
    const Case cases[] = {
        {{320, 240}, {{320, 240}}, {320, 240}},
        {{400, 300}, {{1280, 720}, {640, 480}, {320, 240}}, {640, 480}},
        {{400, 300}, {{352, 288}, {320, 240}}, {352, 288}},
        {{1920, 1080}, all, {1280, 720}},
        {{1920, 1080}, {{960, 540}, {640, 480}}, {960, 540}},
        {{1920, 1080}, {{640, 480}, {320, 240}}, {640, 480}},
        {{1920, 1080}, {{320, 240}}, {320, 240}},
        // A smaller request never climbs the ladder.
        {{320, 240}, {{1280, 720}, {640, 480}}, {640, 480}},
        // No rung offered: the camera's smallest size.
        {{640, 480}, {{1600, 1200}, {800, 600}, {176, 144}}, {176, 144}},
        {{640, 480}, {}, {192, 144}},
    };
    for (const Case& c : cases) {
        auto camera = std::make_shared<FakeCamera>("cam", c.offered);
        ScopedCameraList list({camera});
        WVideo::CCameraVideoDriver driver;
        FrameCollector frames;
        ASSERT_EQ(driver.StartCapture(Request(c.request.width, c.request.height), &frames), S_OK);
        EXPECT_EQ(camera->StartedSize(), c.expected) << c.request.width << "x" << c.request.height;
        EXPECT_EQ(camera->StartedRate(), 15);
        // The collector is declared after the driver and so is destroyed before it. Stopping here
        // ends the deliveries while the callback object still exists.
        driver.StopCapture();
        EXPECT_EQ(camera->Stops(), 1);
    }
    // Checked after the loop, so it is enough that one of the cases logged each line. The refusal
    // of 1280 × 720 fits the 1920 × 1080 requests made to cameras that lack that size.
    EXPECT_TRUE(wvideo_test::Logged("Try capture size 640*480, supported."));
    EXPECT_TRUE(wvideo_test::Logged("Try capture size 1280*720, not supported."));
}

TEST_F(CameraDriverTest, AnOversizedFrameIsCroppedFromItsMiddle)
{
    // The camera ignores the size asked and sends 1280 × 720.
    auto camera = std::make_shared<FakeCamera>("cam", std::vector<CameraSize>{{640, 480}}, CameraSize{1280, 720});
    ScopedCameraList list({camera});
    WVideo::CCameraVideoDriver driver;
    FrameCollector frames;
    ASSERT_EQ(driver.StartCapture(Request(640, 480), &frames), S_OK);
    // The number selects the pattern. The same 37 goes to RenderSyntheticFrame below, which makes
    // the two pictures comparable byte for byte.
    ASSERT_TRUE(camera->Deliver(37));
    driver.StopCapture();

    ASSERT_EQ(frames.frames.size(), 1u);
    // This must hold before the row loop, which indexes the frame up to 640 × 480 × 4 bytes.
    ASSERT_EQ(frames.frames[0].size(), 640u * 480 * 4);
    std::vector<uint8_t> whole(1280u * 720 * 4);
    platform::RenderSyntheticFrame(whole.data(), 1280, 720, 1280 * 4, 37);
    // The crop drops (1280 - 640) / 2 = 320 pixels on the left and (720 - 480) / 2 = 120 rows at
    // the top. Output row 0 therefore equals the source from byte (120 × 1280 + 320) × 4 = 615,680
    // on. The assertion ends the test at the first row that differs.
    for (int y = 0; y < 480; ++y)
        ASSERT_EQ(0, std::memcmp(&frames.frames[0][static_cast<size_t>(y) * 640 * 4],
                                 &whole[(static_cast<size_t>(y + 120) * 1280 + 320) * 4], 640 * 4))
            << "row " << y;
}

TEST_F(CameraDriverTest, PaddedRowsArePackedAndTheFormatFollowsTheFrames)
{
    auto camera = std::make_shared<FakeCamera>("cam", std::vector<CameraSize>{{320, 240}});
    ScopedCameraList list({camera});
    WVideo::CCameraVideoDriver driver;
    FrameCollector frames;
    // Colour space 9 asked; the frames are still described as 32-bit BGRA.
    ASSERT_EQ(driver.StartCapture(Request(320, 240, 0, 9), &frames), S_OK);
    // The format is read after the start but before any frame, so it must already be filled in by
    // then.
    BitmapInfoHeader format{};
    driver.GetFormat(&format);
    EXPECT_EQ(format.biSize, 40u);
    EXPECT_EQ(format.biBitCount, 32);
    EXPECT_EQ(format.biPlanes, 1);
    EXPECT_EQ(format.biCompression, kBiRgb);
    EXPECT_EQ(format.biSizeImage, 320u * 240 * 4);

    // The second argument makes the fake send padded rows, while the expected picture is rendered
    // with a stride of exactly 320 × 4 = 1,280 bytes. Comparing the whole vectors also compares
    // their sizes, so padding left in the output would fail the test even if the pixels were
    // right.
    ASSERT_TRUE(camera->Deliver(5, 96));
    driver.StopCapture();
    ASSERT_EQ(frames.frames.size(), 1u);
    std::vector<uint8_t> expected(320u * 240 * 4);
    platform::RenderSyntheticFrame(expected.data(), 320, 240, 320 * 4, 5);
    EXPECT_EQ(frames.frames[0], expected);
    EXPECT_GT(frames.times[0], 0.0);
}

// The cameras live outside the loop, so their start counts add up over the four drivers. With two
// cameras, index 1 opens the second. Index 2, the first one past the end, falls back to the first
// camera just as -1 and 99 do, which gives the counts 1 and 3.
TEST_F(CameraDriverTest, AnIndexOutOfRangeOpensTheDefaultCamera)
{
    auto first = std::make_shared<FakeCamera>("first", std::vector<CameraSize>{{320, 240}});
    auto second = std::make_shared<FakeCamera>("second", std::vector<CameraSize>{{320, 240}});
    ScopedCameraList list({first, second});
    for (int32_t index : {1, 2, -1, 99}) {
        WVideo::CCameraVideoDriver driver;
        FrameCollector frames;
        ASSERT_EQ(driver.StartCapture(Request(320, 240, index), &frames), S_OK);
        driver.StopCapture();
    }
    EXPECT_EQ(second->Starts(), 1);
    EXPECT_EQ(first->Starts(), 3);
}

// The start only has to return a negative result, the sign of a failed HRESULT. The test does not
// tie a camera error to a particular code.
TEST_F(CameraDriverTest, ACameraThatCannotBeOpenedFailsTheStart)
{
    auto camera = std::make_shared<FakeCamera>("cam", std::vector<CameraSize>{{320, 240}});
    for (platform::CameraError error :
         {platform::CameraError::Busy, platform::CameraError::NotFound, platform::CameraError::NoFormat}) {
        camera->FailStarts(error);
        ScopedCameraList list({camera});
        WVideo::CCameraVideoDriver driver;
        FrameCollector frames;
        EXPECT_LT(driver.StartCapture(Request(320, 240), &frames), 0);
        // Nothing is delivered by a driver that did not start.
        driver.WriteVideoSample(std::vector<uint8_t>(320 * 240 * 4).data(), 320 * 240 * 4, 0);
        EXPECT_TRUE(frames.frames.empty());
    }
    // With an empty list there is no default camera to fall back on either, so index 0 must fail
    // as well.
    ScopedCameraList none(platform::CameraList{});
    WVideo::CCameraVideoDriver driver;
    FrameCollector frames;
    EXPECT_LT(driver.StartCapture(Request(320, 240), &frames), 0);
}

// Covers two ways in after a stop: the camera, whose Deliver now reports false, and a direct call
// of WriteVideoSample on the driver. The direct call passes the very bytes that were accepted
// before the stop, so their size cannot be the reason they are refused.
TEST_F(CameraDriverTest, NoFrameReachesTheCallbackAfterStop)
{
    auto camera = std::make_shared<FakeCamera>("cam", std::vector<CameraSize>{{320, 240}});
    ScopedCameraList list({camera});
    WVideo::CCameraVideoDriver driver;
    FrameCollector frames;
    ASSERT_EQ(driver.StartCapture(Request(320, 240), &frames), S_OK);
    ASSERT_TRUE(camera->Deliver(1));
    driver.StopCapture();
    EXPECT_FALSE(camera->Deliver(2));
    driver.WriteVideoSample(frames.frames[0].data(), static_cast<uint32_t>(frames.frames[0].size()), 0);
    EXPECT_EQ(frames.frames.size(), 1u);
    EXPECT_TRUE(wvideo_test::Logged("WriteVideoSample input error"));
}

class CaptureDeviceListTest : public wvideo_test::VideoModuleFixture
{
};

TEST_F(CaptureDeviceListTest, CountNamesAndRecords)
{
    auto a = std::make_shared<FakeCamera>("Front Camera");
    auto b = std::make_shared<FakeCamera>("Caméra USB");
    ScopedCameraList list({a, b});
    EXPECT_EQ(WVideo_GetCaptureDeviceCount(), 2);

    // The buffer holds exactly 64 characters, the smallest length these tests see accepted; 63 is
    // refused below.
    wchar_t name[64];
    // The result counts wide characters without the terminator: "Caméra USB" gives 10, although é
    // takes two bytes in UTF-8.
    EXPECT_EQ(WVideo_GetCaptureDeviceName(1, name, 64), 10);
    EXPECT_STREQ(name, L"Caméra USB");
    // Out of range: the default camera.
    EXPECT_EQ(WVideo_GetCaptureDeviceName(7, name, 64), 12);
    EXPECT_STREQ(name, L"Front Camera");
    EXPECT_EQ(WVideo_GetCaptureDeviceName(0, nullptr, 64), 0);
    // The marker in the first element shows that a refused call leaves the buffer untouched.
    wchar_t small[63] = {L'x'};
    EXPECT_EQ(WVideo_GetCaptureDeviceName(0, small, 63), 0);
    EXPECT_EQ(small[0], L'x');

    // The array is one record larger than the list. The result is the smaller of capacity and
    // camera count: 1 for a capacity of 1, and 2 for a capacity of 3.
    VideoCapDevInfo records[3];
    EXPECT_EQ(WVideo_GetCaptureDeviceInfo(nullptr, 3), 0);
    EXPECT_EQ(WVideo_GetCaptureDeviceInfo(records, 1), 1);
    EXPECT_EQ(WVideo_GetCaptureDeviceInfo(records, 3), 2);
    EXPECT_EQ(records[1].nDevID, 1);
    EXPECT_STREQ(records[1].szName, L"Caméra USB");
    EXPECT_STREQ(records[1].szIdentifier, L"fake:Caméra USB");
    EXPECT_STREQ(records[1].szDescription, L"fake camera");
    EXPECT_EQ(records[1].pPlugin, nullptr);
    EXPECT_EQ(WVideo_StubZero(), 0);
}

TEST_F(CaptureDeviceListTest, LongNamesAreCutAndNoCameraNamesTheDefault)
{
    // 2,000 characters exceed both limits checked here: the caller's 64-element buffer, which
    // keeps 63 and a terminator, and the record's name field, which keeps 255.
    auto a = std::make_shared<FakeCamera>(std::string(2000, 'n'));
    {
        ScopedCameraList list({a});
        wchar_t name[64];
        EXPECT_EQ(WVideo_GetCaptureDeviceName(0, name, 64), 63);
        EXPECT_EQ(std::wcslen(name), 63u);
        VideoCapDevInfo record;
        ASSERT_EQ(WVideo_GetCaptureDeviceInfo(&record, 1), 1);
        EXPECT_EQ(std::wcslen(record.szName), 255u);
    }
    // The block above has already ended the first list's lifetime, so the two lists never overlap.
    // With no camera the count is 0, yet index 0 still yields a placeholder name of 21 characters.
    ScopedCameraList none(platform::CameraList{});
    EXPECT_EQ(WVideo_GetCaptureDeviceCount(), 0);
    wchar_t name[64];
    EXPECT_EQ(WVideo_GetCaptureDeviceName(0, name, 64), 21);
    EXPECT_STREQ(name, L"Default Video Capture");
}

} // namespace
