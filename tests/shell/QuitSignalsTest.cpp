// Quitting on a signal: SIGTERM, SIGINT and SIGHUP reach the quit function on the main loop,
// once; a second signal while the quit runs ends the process at once; the earlier handling
// comes back when the handlers go. The quit's time limit on a clock the test steps: nothing
// before the limit, the expiry at it, none once the limit is stopped; the limit as the
// deployment's settings give it.
#include "shell/DeploymentSettings.h"
#include "shell/start/QuitSignals.h"
#include "shell/start/QuitTimeLimit.h"

#include "ShellTestEnv.h"
#include "TempDir.h"

#include "platform/ISecretStore.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <condition_variable>
#include <csignal>
#include <future>
#include <mutex>
#include <vector>

namespace {

using shelltest::RunUntil;

class QuitSignalsTest : public ::testing::TestWithParam<int>
{
};

TEST_P(QuitSignalsTest, FirstSignalReachesTheQuitOnTheMainLoopOnce)
{
    std::vector<int> quits;
    {
        const shell::QuitSignals signals([&quits](int signal) { quits.push_back(signal); });
        ASSERT_TRUE(signals.installed());
        ASSERT_EQ(raise(GetParam()), 0);
        // The handler only wrote into the pipe: the quit waits for the loop.
        EXPECT_TRUE(quits.empty());
        ASSERT_TRUE(RunUntil([&] { return !quits.empty(); }));
        EXPECT_EQ(quits, std::vector<int>{GetParam()});
    }
    // Gone with the handlers: the earlier handling is back (here: a handler that notes it).
    static volatile sig_atomic_t noted = 0;
    struct sigaction note = {};
    note.sa_handler = [](int) { noted = 1; };
    struct sigaction before = {};
    ASSERT_EQ(sigaction(GetParam(), &note, &before), 0);
    {
        const shell::QuitSignals signals([](int) {});
    }
    ASSERT_EQ(raise(GetParam()), 0);
    EXPECT_EQ(noted, 1);
    sigaction(GetParam(), &before, nullptr);
}

TEST_P(QuitSignalsTest, SecondSignalDuringTheQuitExitsAtOnce)
{
    const int signal = GetParam();
    EXPECT_EXIT(
        {
            const shell::QuitSignals signals([](int) {});
            raise(signal);
            raise(signal);
            // Not reached: the second signal ends the process without the quit's help.
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(128 + signal), "");
}

INSTANTIATE_TEST_SUITE_P(Signals, QuitSignalsTest, ::testing::Values(SIGTERM, SIGINT, SIGHUP));

// A clock the test steps; it knows what the sleeper last saw, so that "not yet" can be told
// without waiting for anything but the sleeper's own look at the time.
class SteppedClock final : public shell::QuitClock
{
public:
    int64_t NowMs() override
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_now;
    }
    bool SleepUntil(int64_t deadlineMs) override
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_deadline = deadlineMs;
        m_changed.wait(lock, [&] {
            m_seen = m_now;
            m_looked.notify_all();
            return m_interrupted || m_now >= deadlineMs;
        });
        return !m_interrupted;
    }
    void Interrupt() override
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_interrupted = true;
        m_changed.notify_all();
    }
    // Moves the time on and waits until the sleeper has looked at it.
    void Step(int64_t ms)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_now += ms;
        m_changed.notify_all();
        m_looked.wait(lock, [&] { return m_seen == m_now; });
    }
    // The deadline the sleeper waits for, once one sleeps.
    int64_t Deadline()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_looked.wait(lock, [&] { return m_deadline >= 0; });
        return m_deadline;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::condition_variable m_looked;
    int64_t m_now = 1000;
    int64_t m_seen = -1;
    int64_t m_deadline = -1;
    bool m_interrupted = false;
};

TEST(QuitTimeLimitTest, ExpiresAtTheLimitAfterItsStartAndNotBefore)
{
    SteppedClock clock;
    std::promise<void> expired;
    std::atomic<int> expiries{0};
    shell::QuitTimeLimit limit(std::chrono::seconds(5), [&] {
        if (expiries++ == 0)
            expired.set_value();
    }, &clock);
    limit.Start();
    limit.Start(); // a second start keeps the first deadline
    EXPECT_EQ(clock.Deadline(), 1000 + 5000);
    clock.Step(4999);
    EXPECT_EQ(expiries.load(), 0);
    clock.Step(1);
    expired.get_future().wait();
    EXPECT_EQ(expiries.load(), 1);
}

TEST(QuitTimeLimitTest, StoppedBeforeTheLimitNeverExpires)
{
    SteppedClock clock;
    std::atomic<int> expiries{0};
    {
        shell::QuitTimeLimit limit(std::chrono::seconds(5), [&] { ++expiries; }, &clock);
        limit.Start();
        EXPECT_EQ(clock.Deadline(), 6000);
        clock.Step(4000);
    }
    EXPECT_EQ(expiries.load(), 0);
    // Never started: nothing to stop.
    shell::QuitTimeLimit idle(std::chrono::seconds(5), [&] { ++expiries; }, &clock);
}

TEST(QuitTimeLimitTest, TheDeploymentSetsTheLimitWithinItsRange)
{
    kes_test::TempDir dir{"kes-shell-quit"};
    const shelltest::ScopedEnv dirs{"XDG_CONFIG_DIRS", dir.Path().c_str()};
    const QString folder = QString::fromStdString(dir.Path().string()) + "/" + platform::GetAppId();
    ASSERT_TRUE(QDir().mkpath(folder));
    struct Case
    {
        const char* file;
        int seconds;
    };
    const Case cases[] = {
        {"", shell::DeploymentSettings::kDefaultQuitTimeLimitSeconds},
        {"[Quit]\nTimeLimitSeconds=12\n", 12},
        {"[Quit]\nTimeLimitSeconds=1\n", 1},
        {"[Quit]\nTimeLimitSeconds=300\n", 300},
        {"[Quit]\nTimeLimitSeconds=0\n", shell::DeploymentSettings::kDefaultQuitTimeLimitSeconds},
        {"[Quit]\nTimeLimitSeconds=-3\n", shell::DeploymentSettings::kDefaultQuitTimeLimitSeconds},
        {"[Quit]\nTimeLimitSeconds=301\n", shell::DeploymentSettings::kDefaultQuitTimeLimitSeconds},
        {"[Quit]\nTimeLimitSeconds=soon\n", shell::DeploymentSettings::kDefaultQuitTimeLimitSeconds},
        {"[Quit]\nTimeLimitSeconds=2.5\n", shell::DeploymentSettings::kDefaultQuitTimeLimitSeconds},
    };
    for (const Case& c : cases)
    {
        QFile file(folder + "/deployment.conf");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.file);
        file.close();
        EXPECT_EQ(shell::DeploymentSettings::Read().quitTimeLimitSeconds, c.seconds) << c.file;
    }
}

} // namespace
