// Post-to-get cost of the thread message queue across two threads, against a plain
// mutex + condition-variable deque doing the same hand-over.
#include "wbase/WClock.h"
#include "wbase/WThread.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

using namespace WBASELIB;

namespace {

// Consumer thread: counts messages and records the latest post-to-get latency sum.
class Consumer : public WThread
{
public:
    std::atomic<uint64_t> received{0};
    std::atomic<uint64_t> latencyUsSum{0};
    uint32_t ThreadProc() override
    {
        WBASE_MSG msg;
        int rc;
        while ((rc = GetMessage(kInfinite, &msg)) != MSG_QUIT)
        {
            if (rc != MSG_OK)
                continue;
            latencyUsSum.fetch_add(GetMicroseconds() - msg.nParam, std::memory_order_relaxed);
            received.fetch_add(1, std::memory_order_release);
        }
        return 0;
    }
};

void BM_WThreadPostToGet(benchmark::State& state)
{
    Consumer consumer;
    consumer.Start();
    uint64_t sent = 0;
    for (auto _ : state)
    {
        // Back off when the bounded queue is full: a refused post is not a hand-over.
        while (!consumer.PostMessage(1000, nullptr, GetMicroseconds()))
            std::this_thread::yield();
        ++sent;
    }
    while (consumer.received.load(std::memory_order_acquire) < sent)
        std::this_thread::yield();
    consumer.Stop();
    state.SetItemsProcessed(static_cast<int64_t>(sent));
    state.counters["mean_latency_us"] =
        sent ? static_cast<double>(consumer.latencyUsSum.load()) / static_cast<double>(sent) : 0;
}
BENCHMARK(BM_WThreadPostToGet)->UseRealTime();

// One message in flight at a time: pure wake-up latency.
void BM_WThreadPingPong(benchmark::State& state)
{
    Consumer consumer;
    consumer.Start();
    uint64_t sent = 0;
    for (auto _ : state)
    {
        consumer.PostMessage(1000, nullptr, GetMicroseconds());
        ++sent;
        while (consumer.received.load(std::memory_order_acquire) < sent)
        {
        }
    }
    consumer.Stop();
    state.SetItemsProcessed(static_cast<int64_t>(sent));
}
BENCHMARK(BM_WThreadPingPong)->UseRealTime();

void BM_StdDequePostToGet(benchmark::State& state)
{
    std::mutex m;
    std::condition_variable cv;
    std::deque<WBASE_MSG> q;
    bool quit = false;
    std::atomic<uint64_t> received{0};
    std::thread consumer([&] {
        for (;;)
        {
            std::unique_lock lock(m);
            cv.wait(lock, [&] { return quit || !q.empty(); });
            if (quit && q.empty())
                return;
            q.pop_front();
            lock.unlock();
            received.fetch_add(1, std::memory_order_release);
        }
    });
    uint64_t sent = 0;
    for (auto _ : state)
    {
        {
            std::lock_guard lock(m);
            q.push_back(WBASE_MSG{1000, nullptr, GetMicroseconds()});
        }
        cv.notify_one();
        ++sent;
    }
    {
        std::lock_guard lock(m);
        quit = true;
    }
    cv.notify_one();
    consumer.join();
    state.SetItemsProcessed(static_cast<int64_t>(sent));
}
BENCHMARK(BM_StdDequePostToGet)->UseRealTime();

} // namespace
