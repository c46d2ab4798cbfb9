// The XShm capture against a real X server: Xvfb with a known picture drawn on its root window
// (run inside xvfb-run with a 640 x 480 screen, see CMakeLists.txt).
#include "platform/x11/ScreenCapture.h"

#include "platform/x11/DrawRootPicture.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <mutex>

namespace {

// Checks the screen capture byte by byte against a picture the fixture draws on the root window
// before each test. Pattern makes the bytes and SetUp draws them; Expected cuts a rectangle out of
// them, and Colours reduces a captured picture to the same three bytes per pixel, so the two
// vectors compare directly. The last test runs the capture on a thread and shares its counters
// with the callback under one mutex. The two constants must match the server's screen, since the
// rectangles at and beyond its edge are derived from them.
constexpr int kScreenWidth = 640;
constexpr int kScreenHeight = 480;

// Blue is x, green is y and red is x ^ y, each cut to eight bits, so shifted rows or swapped
// channels show up as wrong bytes. Pixel (300, 5) holds 44, 5, 41. The pattern repeats every 256
// pixels in both directions.
std::vector<uint8_t> Pattern(int width, int height)
{
    std::vector<uint8_t> bgra(static_cast<size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            uint8_t* p = &bgra[(static_cast<size_t>(y) * width + x) * 4];
            p[0] = static_cast<uint8_t>(x);
            p[1] = static_cast<uint8_t>(y);
            p[2] = static_cast<uint8_t>(x ^ y);
            p[3] = 0;
        }
    return bgra;
}

class ScreenCapturePeer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under xvfb-run";
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test compares
        // against a screen that was not drawn.
        ASSERT_TRUE(x11_test::DrawRootPicture(screen, kScreenWidth, kScreenHeight));
    }

    // The colour bytes of the screen's rectangle, alpha left out.
    std::vector<uint8_t> Expected(const platform::ScreenRect& r) const
    {
        std::vector<uint8_t> out;
        // For the rectangle 33, 17, 101 x 55 the first pixel starts at byte (17 * 640 + 33) * 4 =
        // 43652, and the result has 101 * 55 * 3 = 16665 bytes.
        for (int y = r.y; y < r.y + r.height; ++y)
            for (int x = r.x; x < r.x + r.width; ++x)
                out.insert(out.end(), &screen[(static_cast<size_t>(y) * kScreenWidth + x) * 4],
                           &screen[(static_cast<size_t>(y) * kScreenWidth + x) * 4] + 3);
        return out;
    }
    static std::vector<uint8_t> Colours(const platform::ScreenPicture& picture)
    {
        std::vector<uint8_t> out;
        // Steps over whole pixels, so picture.size has to be a multiple of 4; the grab test
        // asserts the exact size first.
        for (uint32_t i = 0; i < picture.size; i += 4)
            out.insert(out.end(), picture.bgra + i, picture.bgra + i + 3);
        return out;
    }

    std::vector<uint8_t> screen = Pattern(kScreenWidth, kScreenHeight);
};

TEST_F(ScreenCapturePeer, GrabsTheRectangleAsPackedBgraRows)
{
    // The whole screen, a part with odd origin and size, and a part that ends exactly in the
    // bottom right corner.
    for (const platform::ScreenRect rect : {platform::ScreenRect{0, 0, kScreenWidth, kScreenHeight},
                                            platform::ScreenRect{33, 17, 101, 55},
                                            platform::ScreenRect{kScreenWidth - 7, kScreenHeight - 3, 7, 3}})
    {
        SCOPED_TRACE(std::to_string(rect.x) + "," + std::to_string(rect.y) + " " + std::to_string(rect.width) + "x" +
                     std::to_string(rect.height));
        auto grabber = platform::CreateX11ScreenGrabber(rect);
        ASSERT_NE(grabber, nullptr);
        const auto picture = grabber->Grab();
        ASSERT_TRUE(picture.has_value());
        EXPECT_EQ(picture->width, rect.width);
        EXPECT_EQ(picture->height, rect.height);
        ASSERT_EQ(picture->size, static_cast<uint32_t>(rect.width * rect.height * 4));
        EXPECT_EQ(Colours(*picture), Expected(rect));
    }
}

TEST_F(ScreenCapturePeer, RectanglesOffTheScreenAndMissingDisplaysFail)
{
    // The first two reach one column or row too far: 1 + 640 is 641 on a screen 640 wide. The last
    // has an x at the top of the int range, where adding the width would overflow.
    for (const platform::ScreenRect rect :
         {platform::ScreenRect{1, 0, kScreenWidth, kScreenHeight}, platform::ScreenRect{0, 1, 10, kScreenHeight},
          platform::ScreenRect{-1, 0, 10, 10}, platform::ScreenRect{0, -1, 10, 10}, platform::ScreenRect{0, 0, 0, 10},
          platform::ScreenRect{0, 0, 10, -5}, platform::ScreenRect{2147483647, 0, 10, 10}})
        EXPECT_EQ(platform::CreateX11ScreenGrabber(rect), nullptr) << rect.x << "," << rect.y << " " << rect.width
                                                                   << "x" << rect.height;
    // The rectangle is a valid one, so only the display can be the reason for the refusal.
    EXPECT_EQ(platform::CreateX11ScreenGrabber({0, 0, 10, 10}, ":987654"), nullptr);
}

// The thread hands pictures until stopped; none comes after Stop returns.
TEST_F(ScreenCapturePeer, CaptureThreadDeliversUntilStopped)
{
    const platform::ScreenRect rect{10, 20, 64, 48};
    // These locals are used by the callback through references. They are declared before capture
    // and so destroyed after it, even when an assertion leaves the test early.
    std::mutex mutex;
    std::condition_variable arrived;
    int pictures = 0;
    bool stopped = false;
    bool lateCall = false;
    bool matches = true;
    const auto expected = Expected(rect);
    auto capture = platform::StartScreenCapture(platform::CreateX11ScreenGrabber(rect), 30,
                                                [&](const platform::ScreenPicture& picture) {
                                                    // The callback only records what it saw, under the
                                                    // mutex; the test's own thread does the asserting at
                                                    // the end.
                                                    std::lock_guard<std::mutex> guard(mutex);
                                                    lateCall = lateCall || stopped;
                                                    matches = matches && Colours(picture) == expected;
                                                    ++pictures;
                                                    arrived.notify_all();
                                                });
    ASSERT_NE(capture, nullptr);
    {
        std::unique_lock<std::mutex> lock(mutex);
        // wait_for gives up the lock while it waits, so the callback can get in. The condition
        // also covers pictures that came before the wait began, and asking for three shows that
        // the capture repeats.
        ASSERT_TRUE(arrived.wait_for(lock, std::chrono::seconds(60), [&] { return pictures >= 3; }));
    }
    // Called with the mutex free, because a callback still running needs it to finish.
    capture->Stop();
    {
        std::lock_guard<std::mutex> guard(mutex);
        // Set only after Stop has returned, so a callback that finds it true came too late.
        stopped = true;
    }
    // A second Stop, and destruction after it, have to be harmless.
    capture->Stop();
    capture.reset();
    EXPECT_FALSE(lateCall);
    EXPECT_TRUE(matches);

    // A missing grabber, or 0 in place of the 30 used above, gives no capture at all.
    EXPECT_EQ(platform::StartScreenCapture(nullptr, 30, [](const platform::ScreenPicture&) {}), nullptr);
    EXPECT_EQ(platform::StartScreenCapture(platform::CreateX11ScreenGrabber(rect), 0,
                                           [](const platform::ScreenPicture&) {}),
              nullptr);
}

} // namespace
