// The capture of the default sink's monitor (and the server's playback stream beside it): what
// it refuses before asking any server, a server that is not there, and on a private PulseAudio daemon whole blocks of the size asked for from
// a record stream that lives exactly as long as the capture.
#include "PulseDaemon.h"
#include "ScopedEnv.h"

#include "platform/audio/SinkMonitorCapture.h"
#include "platform/audio/SoundStreams.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

using kes_test::PulseDaemon;
using platform::PcmFormat;

namespace
{

struct RefusedCase
{
    const char* name;
    PcmFormat format;
    uint32_t blockBytes;
};

// Samples take 2 bytes, so a mono frame is 2 bytes and a stereo frame 4: 321 leaves one byte over,
// and 1922 / 4 is 480.5 frames. The huge block is a whole number of frames and is refused for its
// size alone.
const RefusedCase kRefused[] = {
    {"NoRate", {0, 1}, 320},
    {"NoChannels", {16000, 0}, 320},
    {"TooManyChannels", {16000, 200}, 320},
    {"NoBlock", {16000, 1}, 0},
    {"HalfASample", {16000, 1}, 321},
    {"HalfAStereoFrame", {48000, 2}, 1922},
    {"HugeBlock", {16000, 1}, 1u << 30},
};

class RefusedCapture : public ::testing::TestWithParam<RefusedCase>
{
};

TEST_P(RefusedCapture, AnswersNullWithTheReason)
{
    const RefusedCase& c = GetParam();
    std::string problem;
    EXPECT_EQ(platform::StartSinkMonitorCapture(
                  c.format, c.blockBytes, [](const uint8_t*, uint32_t) {}, &problem),
              nullptr);
    EXPECT_FALSE(problem.empty());
}

// Runs on the same table, so a limit changed for only one of the two streams shows up here.
TEST_P(RefusedCapture, ThePlaybackStreamRefusesTheSame)
{
    const RefusedCase& c = GetParam();
    std::string problem;
    EXPECT_EQ(platform::StartPulsePlayback("", c.format, c.blockBytes, [](uint8_t*, uint32_t) {}, &problem), nullptr);
    EXPECT_FALSE(problem.empty());
}

// The name becomes part of the test's name, so it must be unique in the table and hold only
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Formats, RefusedCapture, ::testing::ValuesIn(kRefused),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SinkMonitorCapture, FailsWithAReasonWhenNoServerAnswers)
{
    // Points libpulse at a socket that does not exist, so a server running on the developer's
    // machine is not asked.
    kes_test::ScopedEnv nowhere("PULSE_SERVER", "unix:/nonexistent/kes-no-pulse");
    std::string problem;
    EXPECT_EQ(platform::StartSinkMonitorCapture(
                  {16000, 1}, 320, [](const uint8_t*, uint32_t) {}, &problem),
              nullptr);
    EXPECT_NE(problem.find("no sound server"), std::string::npos) << problem;
    // Emptied so that the second check cannot pass on the text the first call left.
    problem.clear();
    EXPECT_EQ(platform::StartPulsePlayback("", {48000, 2}, 1920, [](uint8_t*, uint32_t) {}, &problem), nullptr);
    EXPECT_NE(problem.find("no sound server"), std::string::npos) << problem;
}

// pactl's short listing gives one line for each record stream, so counting the lines that are not
// empty counts the streams.
size_t RecordStreams(const PulseDaemon& daemon)
{
    std::istringstream text(daemon.Pactl("list short source-outputs").output);
    size_t count = 0;
    for (std::string line; std::getline(text, line);)
        count += line.empty() ? 0 : 1;
    return count;
}

TEST(SinkMonitorCapture, DeliversWholeBlocksWhileItLives)
{
    // The daemon, the mutex and the list are declared before the capture, so they outlive it even
    // when an assertion leaves the test early.
    PulseDaemon daemon;
    ASSERT_TRUE(daemon.Start());
    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<uint32_t> lengths;
    auto onBlock = [&](const uint8_t*, uint32_t length)
    {
        std::lock_guard<std::mutex> guard(mutex);
        lengths.push_back(length);
        arrived.notify_all();
    };
    std::string problem;
    // 1920 bytes are 480 stereo frames of 4 bytes, 10 ms at 48 kHz.
    auto capture = platform::StartSinkMonitorCapture({48000, 2}, 1920, onBlock, &problem);
    ASSERT_NE(capture, nullptr) << problem;
    EXPECT_EQ(RecordStreams(daemon), 1u);
    {
        // The null sink plays silence in real time: 10 blocks are 100 ms.
        std::unique_lock<std::mutex> lock(mutex);
        ASSERT_TRUE(
            arrived.wait_for(lock, std::chrono::seconds(10), [&] { return lengths.size() >= 10; }));
    }
    // Ended without holding the mutex: a block being delivered needs it, and an end that waits for
    // that block would otherwise hang.
    capture.reset();
    EXPECT_EQ(RecordStreams(daemon), 0u);
    std::lock_guard<std::mutex> guard(mutex);
    for (uint32_t length : lengths)
        EXPECT_EQ(length, 1920u);
}

} // namespace
