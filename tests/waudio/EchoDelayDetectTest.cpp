// The echo delay detector against a direct computation of the same measure, its window and
// reporting rules, and a result function that starts the next detection from inside.
#include "AudioTestSupport.h"

#include "waudio/EchoDelayDetect.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <thread>
#include <mutex>
#include <random>
#include <vector>

using waudio::EchoDelayDetect;

namespace {

// The measure written out plainly: the mean product per overlapping sample at each lag, each
// product truncated by the overlap, and the smallest of lags 500 to 7499 (earliest on a tie).
int DirectDelay(const std::vector<int16_t>& nearSig, const std::vector<int16_t>& farSig, size_t n, int rate)
{
    int best = 500;
    double smallest = 0;
    for (int lag = 500; lag <= 7499; ++lag)
    {
        double sum = 0;
        const int overlap = static_cast<int>(n) - lag;
        for (int j = 0; j < overlap; ++j)
            sum += (farSig[static_cast<size_t>(j)] * nearSig[static_cast<size_t>(lag + j)]) / overlap;
        if (lag == 500 || sum < smallest)
        {
            smallest = sum;
            best = lag;
        }
    }
    return best * 1000 / rate;
}

std::vector<int16_t> Noise(size_t n, unsigned seed)
{
    std::mt19937 gen(seed);
    std::normal_distribution<double> dist(0, 3000);
    std::vector<int16_t> out(n);
    for (int16_t& s : out)
        s = static_cast<int16_t>(std::clamp(dist(gen), -32768.0, 32767.0));
    return out;
}

// Where the results go: every report is kept; a test waits for the count it expects.
struct Results
{
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::pair<int, int>> reports; // (state, delay)
    size_t finished = 0;                      // reports whose onReport has run
    std::function<void()> onReport;

    static int Entry(void* user, int state, int delay)
    {
        auto* self = static_cast<Results*>(user);
        std::function<void()> then;
        {
            std::lock_guard lock(self->mutex);
            self->reports.emplace_back(state, delay);
            then = self->onReport;
        }
        if (then)
            then();
        {
            std::lock_guard lock(self->mutex);
            ++self->finished;
        }
        self->changed.notify_all();
        return 0;
    }

    // Waits for the count; the bound only ends a test whose report never comes.
    bool WaitFor(size_t count)
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::minutes(2), [&] { return finished >= count; });
    }

    size_t Count()
    {
        std::lock_guard lock(mutex);
        return reports.size();
    }
};

void FeedAll(EchoDelayDetect& detector, const std::vector<int16_t>& nearSig, const std::vector<int16_t>& farSig,
             size_t total, size_t block)
{
    for (size_t at = 0; at + block <= total; at += block)
        detector.FeedDetect(nearSig.data() + at, farSig.data() + at, static_cast<uint32_t>(block));
}

} // namespace

struct DelayedCopyCase
{
    const char* name;
    int rate;
    int delaySamples;
    double gain; // negative: the copy is inverted
};

class EchoDelayDetectCopies : public ::testing::TestWithParam<DelayedCopyCase>
{
};

TEST_P(EchoDelayDetectCopies, ReportsTheLagOfTheDirectComputation)
{
    const DelayedCopyCase& c = GetParam();
    const std::vector<int16_t> farSig = Noise(EchoDelayDetect::kWindow, 7);
    std::vector<int16_t> nearSig(EchoDelayDetect::kWindow, 0);
    for (size_t i = static_cast<size_t>(c.delaySamples); i < nearSig.size(); ++i)
        nearSig[i] = static_cast<int16_t>(c.gain * farSig[i - static_cast<size_t>(c.delaySamples)]);

    Results results;
    EchoDelayDetect detector;
    ASSERT_TRUE(detector.StartDetect(&results, static_cast<uint32_t>(c.rate), &Results::Entry));
    // The window fills on the last 160-sample block and the thread computes.
    FeedAll(detector, nearSig, farSig, EchoDelayDetect::kWindow + 160, 160);
    ASSERT_TRUE(results.WaitFor(1));

    const int expected = DirectDelay(nearSig, farSig, EchoDelayDetect::kWindow, c.rate);
    EXPECT_EQ(results.reports[0], std::make_pair(1, expected));
    if (c.gain < 0)
        EXPECT_EQ(expected, c.delaySamples * 1000 / c.rate) << "an inverted copy is found at its own lag";
    else
        EXPECT_NE(expected, c.delaySamples * 1000 / c.rate) << "a copy in phase is a maximum, never the minimum";
}

INSTANTIATE_TEST_SUITE_P(Cases, EchoDelayDetectCopies,
                         ::testing::Values(DelayedCopyCase{"inverted_16k_1600", 16000, 1600, -0.5},
                                           DelayedCopyCase{"inverted_16k_600", 16000, 600, -1.0},
                                           DelayedCopyCase{"inverted_48k_4800", 48000, 4800, -0.25},
                                           DelayedCopyCase{"inphase_16k_1600", 16000, 1600, 0.5}),
                         [](const auto& info) { return std::string(info.param.name); });

struct StopCase
{
    const char* name;
    size_t collected;
    bool reports;
};

class EchoDelayDetectStop : public ::testing::TestWithParam<StopCase>
{
};

TEST_P(EchoDelayDetectStop, ReportsOnlyFromEightThousandSamples)
{
    const StopCase& c = GetParam();
    const std::vector<int16_t> signal = Noise(c.collected, 3);
    Results results;
    EchoDelayDetect detector;
    ASSERT_TRUE(detector.StartDetect(&results, 16000, &Results::Entry));
    detector.FeedDetect(signal.data(), signal.data(), static_cast<uint32_t>(c.collected));
    detector.StopDetect();
    // StopDetect reports on the caller's thread, so the count is final here.
    EXPECT_EQ(results.Count(), c.reports ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, EchoDelayDetectStop,
                         ::testing::Values(StopCase{"below", 7999, false}, StopCase{"at", 8000, true},
                                           StopCase{"none", 0, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(EchoDelayDetect, AFeedThatOverfillsCopiesOnlyTheRestAndLaterFeedsFindNothingToDo)
{
    const std::vector<int16_t> farSig = Noise(EchoDelayDetect::kWindow + 1000, 11);
    std::vector<int16_t> nearSig(farSig.size());
    for (size_t i = 0; i < nearSig.size(); ++i)
        nearSig[i] = static_cast<int16_t>(-farSig[i]);
    // What follows sample 9990 would move the minimum if it were copied: a loud inverted burst.
    std::vector<int16_t> tailNear(160), tailFar(160);
    for (size_t i = 0; i < 160; ++i)
    {
        tailFar[i] = farSig[9990 + i];
        tailNear[i] = static_cast<int16_t>(i < 10 ? nearSig[9990 + i] : 30000);
    }

    Results results;
    EchoDelayDetect detector;
    ASSERT_TRUE(detector.StartDetect(&results, 16000, &Results::Entry));
    detector.FeedDetect(nearSig.data(), farSig.data(), 9990);
    detector.FeedDetect(tailNear.data(), tailFar.data(), 160); // 9990 -> 10000, message posted
    detector.FeedDetect(tailNear.data(), tailFar.data(), 160);
    detector.FeedDetect(tailNear.data(), tailFar.data(), 160);
    ASSERT_TRUE(results.WaitFor(1));

    std::vector<int16_t> expectNear(nearSig.begin(), nearSig.begin() + EchoDelayDetect::kWindow);
    std::vector<int16_t> expectFar(farSig.begin(), farSig.begin() + EchoDelayDetect::kWindow);
    EXPECT_EQ(results.reports[0], std::make_pair(1, DirectDelay(expectNear, expectFar, EchoDelayDetect::kWindow, 16000)));

    // A report happens once: what is fed afterwards is ignored until the next start.
    FeedAll(detector, nearSig, farSig, EchoDelayDetect::kWindow + 160, 160);
    detector.StopDetect();
    EXPECT_EQ(results.Count(), 1u);
}

TEST(EchoDelayDetect, EqualCorrelationsReportTheEarliestLagEvenWithNoCoefficient)
{
    // Silence: every correlation is 0 and rho is undefined; the first lag searched is reported.
    const std::vector<int16_t> silence(EchoDelayDetect::kWindow, 0);
    Results results;
    EchoDelayDetect detector;
    ASSERT_TRUE(detector.StartDetect(&results, 16000, &Results::Entry));
    detector.FeedDetect(silence.data(), silence.data(), 8000);
    detector.StopDetect();
    ASSERT_EQ(results.Count(), 1u);
    EXPECT_EQ(results.reports[0], std::make_pair(1, 500 * 1000 / 16000));
}

TEST(EchoDelayDetect, TheResultFunctionMayStartTheNextDetection)
{
    // The thread reports without holding the lock, so starting again from inside the result
    // function neither deadlocks nor loses the new detection.
    const std::vector<int16_t> farSig = Noise(EchoDelayDetect::kWindow + 160, 5);
    std::vector<int16_t> nearSig(farSig.size(), 0);
    for (size_t i = 800; i < nearSig.size(); ++i)
        nearSig[i] = static_cast<int16_t>(-farSig[i - 800]);

    Results results;
    EchoDelayDetect detector;
    results.onReport = [&] {
        if (results.Count() == 1)
            detector.StartDetect(&results, 16000, &Results::Entry);
    };
    ASSERT_TRUE(detector.StartDetect(&results, 16000, &Results::Entry));
    FeedAll(detector, nearSig, farSig, nearSig.size(), 160);
    ASSERT_TRUE(results.WaitFor(1));
    FeedAll(detector, nearSig, farSig, nearSig.size(), 160);
    ASSERT_TRUE(results.WaitFor(2));
    EXPECT_EQ(results.reports[0], results.reports[1]);
    EXPECT_EQ(results.reports[1], std::make_pair(1, 800 * 1000 / 16000));
}

TEST(EchoDelayDetect, StopReportsWithoutHoldingTheLock)
{
    // The result function hands work to another thread that needs the detector and waits for
    // it: with the lock held across the report this would never finish.
    const std::vector<int16_t> signal = Noise(8000, 9);
    Results results;
    EchoDelayDetect detector;
    bool restarted = false;
    results.onReport = [&] {
        std::packaged_task<bool()> restart([&] { return detector.StartDetect(&results, 16000, &Results::Entry); });
        std::future<bool> done = restart.get_future();
        std::thread other(std::move(restart));
        if (done.wait_for(std::chrono::minutes(1)) == std::future_status::ready)
        {
            restarted = done.get();
            other.join();
        }
        else
        {
            ADD_FAILURE() << "the other thread is still waiting for the detector's lock";
            other.detach(); // it goes on once the report returns
        }
    };
    ASSERT_TRUE(detector.StartDetect(&results, 16000, &Results::Entry));
    detector.FeedDetect(signal.data(), signal.data(), 8000);
    detector.StopDetect();
    EXPECT_EQ(results.Count(), 1u);
    EXPECT_TRUE(restarted);
}

// Without a detection the thread sleeps: its loop does not turn until a full window's message
// comes, which it then handles at once, in one turn.
TEST(EchoDelayDetect, AnIdleDetectorSleepsUntilAWindowIsFull)
{
    EchoDelayDetect detector;
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    EXPECT_EQ(detector.Turns(), 0u) << "the thread woke with nothing to do";
    const std::vector<int16_t> signal = Noise(EchoDelayDetect::kWindow, 5);
    Results results;
    ASSERT_TRUE(detector.StartDetect(&results, 16000, &Results::Entry));
    // One feed that fills the window: one message.
    detector.FeedDetect(signal.data(), signal.data(), EchoDelayDetect::kWindow);
    ASSERT_TRUE(results.WaitFor(1));
    EXPECT_EQ(detector.Turns(), 1u);
}
