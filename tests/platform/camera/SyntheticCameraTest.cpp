// The synthetic camera on a stepped clock: frames at the asked rate, the frame number readable
// from the pattern, nothing after Stop; and the camera list's override.
#include "platform/camera/SyntheticCamera.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <vector>

namespace {

using platform::CameraFrame;
using platform::CameraSize;
using platform::SteppedCameraClock;
using platform::SyntheticCamera;

// Gathers what a camera delivers. The callback keeps a pointer to this object, so the object has
// to outlive the delivery; the mutex lets a test count frames while the camera is still running.
struct Collected
{
    std::mutex mutex;
    std::vector<uint64_t> sequences;
    std::vector<int32_t> numbers;
    CameraSize size;

    platform::CameraFrameCallback Callback()
    {
        return [this](const CameraFrame& frame) {
            std::lock_guard lock(mutex);
            sequences.push_back(frame.sequence);
            // The number is decoded from the pixels, independently of frame.sequence, so a picture
            // delivered under the wrong sequence shows up.
            numbers.push_back(platform::ReadSyntheticNumberFromBgra(frame.bgra, frame.width, frame.height, frame.stride));
            size = {frame.width, frame.height};
        };
    }
    size_t Count()
    {
        std::lock_guard lock(mutex);
        return sequences.size();
    }
};

TEST(SyntheticCameraTest, DeliversTheAskedRateOnTheSteppedClock)
{
    for (int rate : {5, 15, 30}) {
        // The clock starts at 1000 rather than 0, so frame times have to be taken relative to the
        // start of the camera.
        auto clock = std::make_shared<SteppedCameraClock>(1000);
        SyntheticCamera camera({}, {}, clock);
        Collected got;
        ASSERT_EQ(camera.Start({320, 240}, rate, got.Callback()), platform::CameraError::None);
        // One step of a tenth of a second at a time: every frame due is drawn before the
        // camera waits for the next one.
        for (int step = 0; step < 20; ++step) {
            ASSERT_TRUE(clock->WaitForIdleWaiter());
            clock->Advance(100);
        }
        // The last step reaches 2000 ms, where one more frame is due; without this wait, Stop
        // could come before it is drawn.
        ASSERT_TRUE(clock->WaitForIdleWaiter());
        // Stopping comes first because the vectors are read below without the lock, and because
        // got is declared after the camera and so is destroyed before it.
        camera.Stop();
        // Frames due at 0, 1000/rate, … 2000 ms.
        EXPECT_EQ(got.Count(), static_cast<size_t>(2 * rate + 1)) << rate;
        // Sequence and drawn number must both equal the index, which rules out skipped, repeated
        // and reordered frames. At rate 15 that is 0 to 30, 31 frames in two seconds.
        for (size_t i = 0; i < got.sequences.size(); ++i) {
            EXPECT_EQ(got.sequences[i], i);
            EXPECT_EQ(got.numbers[i], static_cast<int32_t>(i));
        }
        EXPECT_EQ(got.size, (CameraSize{320, 240}));
    }
}

TEST(SyntheticCameraTest, NoFrameAfterStopAndARestartCountsFromZero)
{
    auto clock = std::make_shared<SteppedCameraClock>();
    SyntheticCamera camera({}, {}, clock);
    Collected got;
    ASSERT_EQ(camera.Start({192, 144}, 10, got.Callback()), platform::CameraError::None);
    // Lets the frame due at the start be drawn, so that the count taken after Stop is settled.
    ASSERT_TRUE(clock->WaitForIdleWaiter());
    camera.Stop();
    const size_t before = got.Count();
    // At 10 frames a second, a camera still running would have about 50 more frames due in these
    // 5000 ms.
    clock->Advance(5000);
    EXPECT_EQ(got.Count(), before);
    EXPECT_FALSE(camera.Running());

    // A fresh collector keeps the second run's frames apart, so one frame with the number 0 shows
    // that counting began again.
    Collected again;
    ASSERT_EQ(camera.Start({192, 144}, 10, again.Callback()), platform::CameraError::None);
    ASSERT_TRUE(clock->WaitForIdleWaiter());
    camera.Stop();
    ASSERT_EQ(again.Count(), 1u);
    EXPECT_EQ(again.numbers[0], 0);
}

TEST(SyntheticCameraTest, RefusesWhatItCannotDraw)
{
    SyntheticCamera camera;
    auto noop = [](const CameraFrame&) {};
    EXPECT_EQ(camera.Start({0, 240}, 15, noop), platform::CameraError::Failed);
    EXPECT_EQ(camera.Start({320, 240}, 0, noop), platform::CameraError::Failed);
    // Both sides are positive, so this is not refused as a malformed request like the two above
    // but as a size the camera does not offer.
    EXPECT_EQ(camera.Start({100000, 100000}, 15, noop), platform::CameraError::NoFormat);
    // The request that follows is well formed, so the Busy answer can only come from the failure
    // set here.
    camera.FailNextStart(platform::CameraError::Busy);
    EXPECT_EQ(camera.Start({320, 240}, 15, noop), platform::CameraError::Busy);
    EXPECT_FALSE(camera.Running());
}

TEST(SyntheticCameraTest, FrameNumbersReadBackAtEverySize)
{
    for (const CameraSize size : platform::DefaultSyntheticSizes()) {
        std::vector<uint8_t> pixels(static_cast<size_t>(size.width) * size.height * 4);
        // The values cover the 16-bit range the pattern is tested for: no bits set, a mix of set
        // and clear bits, and all bits set.
        for (uint64_t n : {0ull, 1ull, 0x5A5Aull, 65535ull}) {
            platform::RenderSyntheticFrame(pixels.data(), size.width, size.height, size.width * 4, n);
            EXPECT_EQ(platform::ReadSyntheticNumberFromBgra(pixels.data(), size.width, size.height, size.width * 4),
                      static_cast<int32_t>(n))
                << size.width << "x" << size.height;
        }
    }
    // A picture that is not the pattern reads as nothing.
    std::vector<uint8_t> grey(320 * 240 * 4, 128);
    // -1 cannot be confused with a frame number, since the numbers read back above run from 0 to
    // 65535.
    EXPECT_EQ(platform::ReadSyntheticNumberFromBgra(grey.data(), 320, 240, 320 * 4), -1);
}

// Several cameras' frames are told apart and timed by their marks: every band reads back at
// every size, the number's also through the plain reader.
TEST(SyntheticCameraTest, MarkedFramesReadBackTheirTagAndStamp)
{
    for (const CameraSize size : platform::DefaultSyntheticSizes()) {
        std::vector<uint8_t> pixels(static_cast<size_t>(size.width) * size.height * 4);
        const int32_t stride = size.width * 4;
        // Number, tag and stamp differ from one another in every round, so a reader that mixed up
        // two bands would be caught. The pairs include a stamp of 0 and one with all 16 bits set.
        for (const platform::SyntheticMarks marks : {platform::SyntheticMarks{1, 0}, platform::SyntheticMarks{24, 65535},
                                                     platform::SyntheticMarks{0xA5C3, 0x3C5A}}) {
            platform::RenderSyntheticFrame(pixels.data(), size.width, size.height, stride, 0x1234, &marks);
            const platform::SyntheticCode code =
                platform::ReadSyntheticCodeFromBgra(pixels.data(), size.width, size.height, stride);
            EXPECT_EQ(code.number, 0x1234) << size.width << "x" << size.height;
            EXPECT_EQ(code.tag, marks.tag) << size.width << "x" << size.height;
            EXPECT_EQ(code.stampMs, marks.stampMs) << size.width << "x" << size.height;
            EXPECT_EQ(platform::ReadSyntheticNumberFromBgra(pixels.data(), size.width, size.height, stride), 0x1234);
        }
    }
}

TEST(SyntheticCameraTest, ATaggedCameraMarksEachFrameWithItsTagAndClock)
{
    auto clock = std::make_shared<SteppedCameraClock>(70000); // past 16 bits: the stamp wraps
    SyntheticCamera camera({}, {}, clock, uint16_t{7});
    std::mutex mutex;
    std::vector<platform::SyntheticCode> codes;
    ASSERT_EQ(camera.Start({320, 240}, 10,
                           [&](const CameraFrame& frame) {
                               // The callback writes to locals of this test, so the camera is
                               // stopped before codes is read without the lock.
                               std::lock_guard lock(mutex);
                               codes.push_back(platform::ReadSyntheticCodeFromBgra(frame.bgra, frame.width,
                                                                                   frame.height, frame.stride));
                           }),
              platform::CameraError::None);
    // At 10 frames a second each step of 100 ms makes one frame due; with the one at the start
    // that gives four.
    for (int step = 0; step < 3; ++step) {
        ASSERT_TRUE(clock->WaitForIdleWaiter());
        clock->Advance(100);
    }
    ASSERT_TRUE(clock->WaitForIdleWaiter());
    camera.Stop();
    ASSERT_EQ(codes.size(), 4u);
    for (size_t i = 0; i < codes.size(); ++i) {
        EXPECT_EQ(codes[i].number, static_cast<int32_t>(i));
        EXPECT_EQ(codes[i].tag, 7);
        // The stamp is the clock's time modulo 65536, not the time since the start: 70000 gives
        // 4464, and the next frames carry 4564, 4664 and 4764.
        EXPECT_EQ(codes[i].stampMs, static_cast<int32_t>((70000 + 100 * i) & 0xFFFF));
    }
}

TEST(SyntheticCameraTest, AnInstalledListerAnswersForTheMachine)
{
    auto mine = std::make_shared<SyntheticCamera>(platform::CameraInfo{"id-7", "Mine", "test"});
    // The lister captures the shared pointer, so it keeps the camera alive for as long as it is
    // installed.
    platform::SetCameraLister([mine] { return platform::CameraList{mine}; });
    platform::CameraList cameras = platform::ListCameras();
    // The lister is removed before the checks because a failing ASSERT leaves the test at once,
    // and the override would otherwise stay in place for later tests in the same process.
    platform::SetCameraLister(nullptr);
    ASSERT_EQ(cameras.size(), 1u);
    EXPECT_EQ(cameras[0]->Info().name, "Mine");
}

} // namespace
