// Host-name cache: five-minute lifetime on the clock seam, renewal, failures, concurrency.
#include "LogCapture.h"

#include "sessionmanager/dialers/domaincache.h"

#include "wbase/WClock.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace {

// The resolver reads the answers and counts each call in asked, both under mutex because a cache
// may call it from several threads. Time moves only through the process-wide clock offset, so an
// entry can age five minutes without the test sleeping.
class DomainCacheTest : public ::testing::Test
{
protected:
    // The offset outlives the fixture: without this reset the next test would start on a moved
    // clock.
    void TearDown() override { WBASELIB::SetClockOffsetForTesting(0); }

    // Adds to the present offset, so steps accumulate: 299000 and then 1000 put the clock 300000
    // ms ahead.
    void Advance(int64_t ms) { WBASELIB::SetClockOffsetForTesting(WBASELIB::GetClockOffsetForTesting() + ms); }

    // The returned function captures this, so a cache built on it must not be used after the
    // fixture is gone.
    HostResolver Resolver()
    {
        return [this](const char* host) {
            std::lock_guard<std::mutex> guard(mutex);
            // Counted before the lookup, so that a name without an answer counts as asked too.
            ++asked[host];
            auto it = answers.find(host);
            return it == answers.end() ? INADDR_NONE : it->second;
        };
    }
    int Asked(const std::string& name)
    {
        std::lock_guard<std::mutex> guard(mutex);
        // A name that was never asked is inserted here with a count of 0.
        return asked[name];
    }

    std::mutex mutex;
    // The two spellings have different addresses, so a cache that mixed them up would return a
    // visibly wrong one.
    std::map<std::string, uint32_t> answers{{"server.example", inet_addr("192.0.2.1")},
                                            {"Server.example", inet_addr("192.0.2.2")}};
    std::map<std::string, int> asked;
};

TEST_F(DomainCacheTest, NullNameAnswersZero)
{
    CDomainCache cache(Resolver());
    EXPECT_EQ(cache.Resolve(nullptr), 0u);
}

TEST_F(DomainCacheTest, AnswerIsKeptForFiveMinutes)
{
    LogCapture log;
    CDomainCache cache(Resolver());
    EXPECT_EQ(cache.Resolve("server.example"), inet_addr("192.0.2.1"));
    EXPECT_EQ(log.Count("Resolve Domain: server.example,IP: "), 1u);
    // Real time passes too: a margin of a second keeps the entry young enough.
    Advance(299000);
    EXPECT_EQ(cache.Resolve("server.example"), inet_addr("192.0.2.1"));
    EXPECT_EQ(Asked("server.example"), 1);
    EXPECT_EQ(log.Count("Resolve Domain: "), 1u) << "a cached answer logs nothing";

    // The entry's age is now 299000 + 1000 = 300000 ms plus the real time passed, which is enough
    // for a renewal.
    Advance(1000);
    // Changed only now: getting the old address below would mean the expired entry was still
    // served.
    answers["server.example"] = inet_addr("192.0.2.9");
    EXPECT_EQ(cache.Resolve("server.example"), inet_addr("192.0.2.9"));
    EXPECT_EQ(Asked("server.example"), 2);
    // The renewal restarted the entry's time.
    Advance(299000);
    EXPECT_EQ(cache.Resolve("server.example"), inet_addr("192.0.2.9"));
    EXPECT_EQ(Asked("server.example"), 2);
}

TEST_F(DomainCacheTest, FailedRenewalDropsTheName)
{
    LogCapture log;
    CDomainCache cache(Resolver());
    ASSERT_EQ(cache.Resolve("server.example"), inet_addr("192.0.2.1"));
    answers.erase("server.example");
    Advance(300000);
    EXPECT_EQ(cache.Resolve("server.example"), INADDR_NONE);
    EXPECT_EQ(Asked("server.example"), 3) << "the renewal and one fresh lookup";
    // The number is INADDR_NONE, 0xFFFFFFFF, printed as an unsigned decimal.
    EXPECT_EQ(log.Count("Resolve Domain Failed: 4294967295."), 1u);
    // Gone from the list: the next call asks again at once, without the renewal message.
    EXPECT_EQ(cache.Resolve("server.example"), INADDR_NONE);
    EXPECT_EQ(Asked("server.example"), 4);
    EXPECT_EQ(log.Count("Resolve Domain Failed"), 1u);
}

TEST_F(DomainCacheTest, UnknownNameLeavesNoEntry)
{
    CDomainCache cache(Resolver());
    EXPECT_EQ(cache.Resolve("nowhere.example"), INADDR_NONE);
    EXPECT_EQ(cache.Resolve("nowhere.example"), INADDR_NONE);
    // Two calls, two lookups: a failure is not cached, so a name that starts to resolve is found
    // by the next call.
    EXPECT_EQ(Asked("nowhere.example"), 2);
}

TEST_F(DomainCacheTest, NamesAreCaseSensitive)
{
    CDomainCache cache(Resolver());
    EXPECT_EQ(cache.Resolve("server.example"), inet_addr("192.0.2.1"));
    EXPECT_EQ(cache.Resolve("Server.example"), inet_addr("192.0.2.2"));
    // Asks for the first spelling again to show that the second did not replace its entry; both
    // counts stay at 1.
    EXPECT_EQ(cache.Resolve("server.example"), inet_addr("192.0.2.1"));
    EXPECT_EQ(Asked("server.example"), 1);
    EXPECT_EQ(Asked("Server.example"), 1);
}

// A lookup that hangs holds up no other name: the resolver runs outside the cache's lock.
TEST_F(DomainCacheTest, SlowLookupDoesNotBlockOtherNames)
{
    std::mutex gate;
    std::condition_variable cv;
    bool release = false;
    std::atomic<bool> slowEntered{false};
    CDomainCache cache([&](const char* host) -> uint32_t {
        if (std::string(host) == "slow.example")
        {
            slowEntered = true;
            std::unique_lock<std::mutex> lock(gate);
            // The predicate covers both a spurious wake-up and a release that was set before the
            // wait began.
            cv.wait(lock, [&] { return release; });
            return inet_addr("192.0.2.7");
        }
        return inet_addr("192.0.2.8");
    });
    std::thread slow([&] { EXPECT_EQ(cache.Resolve("slow.example"), inet_addr("192.0.2.7")); });
    // Without this wait the fast lookup could finish before the slow one has started, and the test
    // would prove nothing.
    while (!slowEntered)
        std::this_thread::yield();
    // Release is set only after this call returns, so a cache that held its lock during a lookup
    // would hang here.
    EXPECT_EQ(cache.Resolve("fast.example"), inet_addr("192.0.2.8"));
    {
        std::lock_guard<std::mutex> lock(gate);
        release = true;
    }
    cv.notify_all();
    // The thread uses the cache and the locals by reference, so it must end before they are
    // destroyed.
    slow.join();
}

TEST(DomainCacheSystem, ResolvesLocalhostAndRefusesGarbage)
{
    EXPECT_EQ(CDomainCache::SystemResolve("localhost"), inet_addr("127.0.0.1"));
    // The top-level domain .invalid is reserved and never delegated, so the name cannot come to
    // exist.
    EXPECT_EQ(CDomainCache::SystemResolve("no-such-host.invalid"), INADDR_NONE);
    EXPECT_EQ(CDomainCache::SystemResolve(nullptr), INADDR_NONE);
}

} // namespace
