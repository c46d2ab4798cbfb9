// The V4L2 camera against a fake of its device calls: listing, sizes, format negotiation,
// conversion to BGRA, repacking of padded rows, and every kind of bad device or frame, which
// must end in an error code or a dropped frame and never in a read past a buffer.
#include "FakeV4L2Device.h"
#include "JpegFrame.h"

#include "platform/camera/V4L2Camera.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <mutex>

namespace {

using camera_test::FakeFormat;
using camera_test::FakeV4L2Device;
using platform::CameraError;
using platform::CameraFrame;
using platform::CameraSize;

// YUYV of one luma value and neutral chroma, left half dark and right half light, with the
// device's row padding filled with bytes that would show as colour if read.
std::vector<uint8_t> TwoToneYuyv(int width, int height, uint32_t padding)
{
    // YUYV takes two bytes per pixel, so a row 320 wide with 64 bytes of padding is 704 bytes long
    // and 240 rows take 168960 bytes.
    const size_t stride = static_cast<size_t>(width) * 2 + padding;
    std::vector<uint8_t> bytes(stride * static_cast<size_t>(height), 0xEE);
    for (int y = 0; y < height; ++y) {
        uint8_t* row = bytes.data() + stride * static_cast<size_t>(y);
        for (int x = 0; x < width; ++x) {
            row[x * 2] = x < width / 2 ? 40 : 200;
            // The odd bytes hold U and V in turn, and 128 means no colour for both, so blue, green
            // and red must come out equal.
            row[x * 2 + 1] = 128;
        }
    }
    return bytes;
}

// Tests start a camera, push frames into the fake, wait until they are consumed, stop, and only
// then look at m_frames. Some read m_frames without the mutex, which relies on Stop having ended
// the callbacks.
class V4L2CameraTest : public ::testing::Test
{
protected:
    // Also called by hand between the cases of one test, where the new device drops every fault
    // set on the old one. It does not clear the collected frames.
    void SetUp() override
    {
        m_device = std::make_shared<FakeV4L2Device>();
        // 640x480 is in both formats, 320x240 only in YUYV and 1280x720 only in Motion JPEG, so
        // the size a test asks for decides which format it exercises.
        m_device->formats = {{V4L2_PIX_FMT_YUYV, {{640, 480}, {320, 240}}},
                             {V4L2_PIX_FMT_MJPEG, {{1280, 720}, {640, 480}}}};
    }

    std::shared_ptr<platform::V4L2Camera> Camera()
    {
        const platform::CameraList cameras = platform::ListV4L2Cameras(m_device);
        EXPECT_EQ(cameras.size(), 1u);
        // The cast is unchecked and holds only while ListV4L2Cameras makes V4L2Camera objects. An
        // empty list gives null, after the EXPECT above has already failed the test; ASSERT cannot
        // be used in a function that returns a value.
        return cameras.empty() ? nullptr : std::static_pointer_cast<platform::V4L2Camera>(cameras.front());
    }

    // The callback captures the fixture, so the camera must be stopped before the fixture goes.
    CameraError Start(platform::V4L2Camera& camera, CameraSize size)
    {
        return camera.Start(size, 15, [this](const CameraFrame& frame) {
            std::lock_guard lock(m_mutex);
            // The pixels are copied because the tests look at them long after the callback has
            // returned. A 320x240 frame is 1280 × 240 = 307200 bytes.
            m_frames.push_back(std::vector<uint8_t>(frame.bgra, frame.bgra + static_cast<size_t>(frame.stride) * frame.height));
            m_sizes.push_back({frame.width, frame.height});
            EXPECT_EQ(frame.stride, frame.width * 4);
        });
    }

    size_t FrameCount()
    {
        std::lock_guard lock(m_mutex);
        return m_frames.size();
    }

    std::shared_ptr<FakeV4L2Device> m_device;
    std::mutex m_mutex;
    std::vector<std::vector<uint8_t>> m_frames;
    std::vector<CameraSize> m_sizes;
};

TEST_F(V4L2CameraTest, ListsCaptureNodesOnlyWithTheirNames)
{
    auto camera = Camera();
    ASSERT_TRUE(camera);
    EXPECT_EQ(camera->Info().name, "Fake Camera");
    EXPECT_EQ(camera->Info().id, "usb-0000:00:14.0-1");
    EXPECT_NE(camera->Info().description.find("/dev/video0"), std::string::npos);
    // Listing has to open each node to ask about it, and must close it again.
    EXPECT_EQ(m_device->OpenDescriptors(), 0);

    // A metadata node can stream too, so the streaming flag alone must not get it listed.
    m_device->capabilities = V4L2_CAP_META_CAPTURE | V4L2_CAP_STREAMING;
    EXPECT_TRUE(platform::ListV4L2Cameras(m_device).empty());
    // The capabilities are put back first, so that the failing open is the only reason left for an
    // empty list.
    m_device->capabilities = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING;
    m_device->openError = EACCES;
    EXPECT_TRUE(platform::ListV4L2Cameras(m_device).empty());
}

TEST_F(V4L2CameraTest, SizesAreTheUnionOfTheConvertibleFormatsLargestFirst)
{
    // If H.264 counted, 1920x1080 would head the list. 640x480 comes from two formats and must
    // still appear once.
    m_device->formats.push_back({V4L2_PIX_FMT_H264, {{1920, 1080}}});
    auto camera = Camera();
    const std::vector<CameraSize> expected{{1280, 720}, {640, 480}, {320, 240}};
    EXPECT_EQ(camera->Sizes(), expected);
    EXPECT_EQ(m_device->OpenDescriptors(), 0);
}

TEST_F(V4L2CameraTest, YuyvWherePossibleMotionJpegWhereOnlyItHasTheSize)
{
    struct Case
    {
        CameraSize asked;
        uint32_t format;
    };
    for (const Case& c : {Case{{640, 480}, V4L2_PIX_FMT_YUYV}, Case{{1280, 720}, V4L2_PIX_FMT_MJPEG}}) {
        // Both passes use the same device, so the second also shows that Stop left it fit to be
        // started again.
        auto camera = Camera();
        ASSERT_EQ(Start(*camera, c.asked), CameraError::None);
        EXPECT_EQ(m_device->Negotiated().pixelformat, c.format);
        EXPECT_TRUE(m_device->Streaming());
        camera->Stop();
        EXPECT_FALSE(m_device->Streaming());
        EXPECT_EQ(m_device->OpenDescriptors(), 0);
    }
}

TEST_F(V4L2CameraTest, PaddedYuyvRowsComeOutPackedAndInPlace)
{
    // Set before Start, because V4L2 reports the row length together with the negotiated format.
    m_device->rowPadding = 64;
    auto camera = Camera();
    ASSERT_EQ(Start(*camera, {320, 240}), CameraError::None);
    m_device->Push(TwoToneYuyv(320, 240, 64));
    // Without this wait, Stop could come before the frame has been handled.
    ASSERT_TRUE(m_device->WaitUntilConsumed());
    camera->Stop();
    ASSERT_EQ(FrameCount(), 1u);
    const std::vector<uint8_t>& bgra = m_frames[0];
    ASSERT_EQ(bgra.size(), 320u * 240 * 4);
    // A wrong stride shifts the picture further with each row. Read as 640 bytes a row instead of
    // 704, row 120 would begin at byte 76800, which is pixel 32 of row 109, and x = 159 would land
    // on the light half.
    for (int y : {0, 120, 239}) {
        for (int x : {0, 159, 160, 319}) {
            const uint8_t* p = &bgra[(static_cast<size_t>(y) * 320 + x) * 4];
            // Luma 40 gives 24 × 255 / 219 = 27.9 and luma 200 gives 184 × 255 / 219 = 214.2; the
            // tolerance leaves room for the converter's rounding.
            const int expected = x < 160 ? 28 : 214; // (Y - 16) × 255 / 219
            EXPECT_NEAR(p[0], expected, 3) << x << "," << y;
            EXPECT_NEAR(p[1], expected, 3) << x << "," << y;
            EXPECT_NEAR(p[2], expected, 3) << x << "," << y;
        }
    }
}

TEST_F(V4L2CameraTest, MotionJpegIsDecodedAndAPictureOfAnotherSizeDropped)
{
    auto camera = Camera();
    ASSERT_EQ(Start(*camera, {1280, 720}), CameraError::None);
    m_device->Push(camera_test::SolidJpeg(1280, 720, 200, 100, 50));
    // A valid picture, but not of the negotiated size, so it must be counted as dropped and not
    // handed on.
    m_device->Push(camera_test::SolidJpeg(640, 480, 200, 100, 50));
    ASSERT_TRUE(m_device->WaitUntilConsumed());
    camera->Stop();
    ASSERT_EQ(FrameCount(), 1u);
    EXPECT_EQ(camera->FramesDropped(), 1u);
    // The centre pixel. The JPEG was made from red 200, green 100, blue 50, and BGRA puts blue
    // first; the tolerance is for the lossy compression.
    const uint8_t* p = &m_frames[0][(360u * 1280 + 640) * 4];
    EXPECT_NEAR(p[0], 50, 4);
    EXPECT_NEAR(p[1], 100, 4);
    EXPECT_NEAR(p[2], 200, 4);
}

TEST_F(V4L2CameraTest, ShortLongFlaggedAndGarbageFramesAreDropped)
{
    auto camera = Camera();
    ASSERT_EQ(Start(*camera, {320, 240}), CameraError::None);
    const std::vector<uint8_t> good = TwoToneYuyv(320, 240, 0);
    // A whole frame is 640 × 240 = 153600 bytes, so 1000 bytes end within the second row.
    m_device->Push(std::vector<uint8_t>(good.begin(), good.begin() + 1000));       // short
    m_device->Push(good, static_cast<int64_t>(good.size()) * 2);                    // longer than the buffer
    m_device->Push(good, -1, true);                                                 // the driver's error flag
    // The good frame comes last to show that three drops in a row do not end the stream.
    m_device->Push(good);                                                           // a good one
    ASSERT_TRUE(m_device->WaitUntilConsumed());
    camera->Stop();
    EXPECT_EQ(FrameCount(), 1u);
    EXPECT_EQ(camera->FramesDropped(), 3u);

    // Motion JPEG that is not a picture at all.
    auto jpegCamera = Camera();
    ASSERT_EQ(Start(*jpegCamera, {1280, 720}), CameraError::None);
    // The first push never has the JPEG start marker FF D8; the second has the marker and nothing
    // after it.
    m_device->Push(std::vector<uint8_t>(5000, 0xFF));
    m_device->Push({0xFF, 0xD8});
    ASSERT_TRUE(m_device->WaitUntilConsumed());
    jpegCamera->Stop();
    // The count is 2 and not 5 because it belongs to the camera, and this is a new one.
    EXPECT_EQ(jpegCamera->FramesDropped(), 2u);
}

TEST_F(V4L2CameraTest, ADeviceThatCannotBeUsedFailsTheStartAndKeepsNothingOpen)
{
    struct Case
    {
        const char* what;
        // A plain function pointer is enough since the lambdas capture nothing; each gets the
        // device as its argument.
        void (*prepare)(FakeV4L2Device&);
        CameraError expected;
    };
    // The faults strike at different depths: a failed open leaves nothing to undo, while a failed
    // stream on comes when the device is already open and set up.
    const Case cases[] = {
        {"busy", [](FakeV4L2Device& d) { d.openError = EBUSY; }, CameraError::Busy},
        {"gone", [](FakeV4L2Device& d) { d.openError = ENODEV; }, CameraError::NotFound},
        {"busy at stream on", [](FakeV4L2Device& d) { d.streamOnError = EBUSY; }, CameraError::Busy},
        {"only unconvertible formats", [](FakeV4L2Device& d) { d.formats = {{V4L2_PIX_FMT_H264, {{640, 480}}}}; },
         CameraError::NoFormat},
        {"driver insists on another format", [](FakeV4L2Device& d) { d.forcedPixelFormat = V4L2_PIX_FMT_NV12; },
         CameraError::NoFormat},
        {"not a streaming device", [](FakeV4L2Device& d) { d.capabilities = V4L2_CAP_VIDEO_CAPTURE; },
         CameraError::NoFormat},
    };
    for (const Case& c : cases) {
        SetUp();
        // Made directly, so listing plays no part, and the fault is set only afterwards, so Start
        // is what has to meet it.
        auto camera = std::make_shared<platform::V4L2Camera>(m_device, "/dev/video0", platform::CameraInfo{});
        c.prepare(*m_device);
        EXPECT_EQ(Start(*camera, {640, 480}), c.expected) << c.what;
        EXPECT_EQ(m_device->OpenDescriptors(), 0) << c.what;
        EXPECT_FALSE(m_device->Streaming()) << c.what;
    }
}

TEST_F(V4L2CameraTest, AVanishedDeviceEndsTheFramesAndStopStillCleansUp)
{
    auto camera = Camera();
    ASSERT_EQ(Start(*camera, {320, 240}), CameraError::None);
    m_device->Push(TwoToneYuyv(320, 240, 0));
    // The first frame must be through before the device vanishes, or the count of one below would
    // depend on timing.
    ASSERT_TRUE(m_device->WaitUntilConsumed());
    m_device->Vanish();
    m_device->Push(TwoToneYuyv(320, 240, 0));
    camera->Stop();
    EXPECT_EQ(FrameCount(), 1u);
    EXPECT_EQ(m_device->OpenDescriptors(), 0);
}

} // namespace
