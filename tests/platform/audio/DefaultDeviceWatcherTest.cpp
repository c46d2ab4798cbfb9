// The default-device watcher on a private PulseAudio daemon with two null sinks and two null
// sources: each change of the default sink or source is reported once, on the watcher's thread,
// a default set to itself is no change, and nothing is reported once the watcher is gone.
#include "PulseDaemon.h"

#include "platform/audio/DefaultDeviceWatcher.h"
#include "platform/audio/ManualDefaultDevices.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

using kes_test::PulseDaemon;
using platform::SoundSide;

namespace {

// What the watcher reported, with the threads it reported on.
class Reports
{
public:
    platform::IDefaultDeviceWatcher::Callback Callback()
    {
        return [this](SoundSide side) {
            std::lock_guard lock(m_mutex);
            m_sides.push_back(side);
            m_threads.push_back(std::this_thread::get_id());
            m_changed.notify_all();
        };
    }
    // Waits until that many reports came (at most a few seconds), then answers them all.
    std::vector<SoundSide> WaitFor(size_t count)
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait_for(lock, std::chrono::seconds(5), [&] { return m_sides.size() >= count; });
        return m_sides;
    }
    std::vector<std::thread::id> Threads()
    {
        std::lock_guard lock(m_mutex);
        return m_threads;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<SoundSide> m_sides;
    std::vector<std::thread::id> m_threads;
};

class DefaultDeviceWatcherTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(daemon.Start());
        ASSERT_TRUE(daemon.AddSecondDevices());
    }
    void Pactl(const std::string& command) { ASSERT_EQ(daemon.Pactl(command).exitCode, 0) << command; }

    PulseDaemon daemon;
};

} // namespace

TEST_F(DefaultDeviceWatcherTest, EachDefaultChangeIsReportedOnceOnTheWatchersThread)
{
    Reports reports;
    std::string problem;
    auto watcher = platform::StartPulseDefaultDeviceWatcher(reports.Callback(), &problem);
    ASSERT_NE(watcher, nullptr) << problem;

    Pactl(std::string("set-default-sink ") + PulseDaemon::kSecondSinkName);
    EXPECT_EQ(reports.WaitFor(1), std::vector<SoundSide>{SoundSide::Output});
    // The same default again, and a change that is no default, report nothing; the source's
    // change that follows is the next report.
    Pactl(std::string("set-default-sink ") + PulseDaemon::kSecondSinkName);
    Pactl("set-sink-volume " + std::string(PulseDaemon::kSinkName) + " 50%");
    Pactl(std::string("set-default-source ") + PulseDaemon::kSecondSourceName);
    EXPECT_EQ(reports.WaitFor(2), (std::vector<SoundSide>{SoundSide::Output, SoundSide::Input}));
    Pactl(std::string("set-default-sink ") + PulseDaemon::kSinkName);
    EXPECT_EQ(reports.WaitFor(3), (std::vector<SoundSide>{SoundSide::Output, SoundSide::Input, SoundSide::Output}));
    for (std::thread::id thread : reports.Threads())
        EXPECT_NE(thread, std::this_thread::get_id());

    watcher.reset();
    Pactl(std::string("set-default-source ") + PulseDaemon::kSourceName);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(reports.WaitFor(0).size(), 3u) << "nothing after the watcher is gone";
}

TEST_F(DefaultDeviceWatcherTest, NoServerGivesNoWatcherAndTheReason)
{
    daemon.Stop();
    Reports reports;
    std::string problem;
    EXPECT_EQ(platform::StartPulseDefaultDeviceWatcher(reports.Callback(), &problem), nullptr);
    EXPECT_FALSE(problem.empty());
}

TEST(ManualDefaultDevices, StandsInForTheWatcherWhileItLives)
{
    Reports reports;
    {
        platform::ManualDefaultDevices devices;
        auto watcher = platform::StartDefaultDeviceWatcher(reports.Callback());
        ASSERT_NE(watcher, nullptr);
        EXPECT_EQ(devices.WatcherCount(), 1);
        devices.Change(SoundSide::Input);
        EXPECT_EQ(reports.WaitFor(1), std::vector<SoundSide>{SoundSide::Input});
        watcher.reset();
        EXPECT_EQ(devices.WatcherCount(), 0);
        devices.Change(SoundSide::Output);
        EXPECT_EQ(reports.WaitFor(0).size(), 1u);
        EXPECT_EQ(devices.StartCount(), 1);
    }
}
