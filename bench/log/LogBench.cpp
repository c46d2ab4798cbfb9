// Enabled lines per second and the cost of a suppressed statement, against spdlog set up the
// same way: an asynchronous logger with one writer thread and a 10000-line queue, a file flushed
// after every line, the same header fields (local time with microseconds, level, thread, source
// file and line) and the same text.
#include "log/Log.h"
#include "log/LogMgr.h"

#include <benchmark/benchmark.h>
#include <spdlog/async.h>
#include <spdlog/details/file_helper.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace Kestrune;

constexpr int kBatch = 1000;

// A private folder for one benchmark.
struct BenchDir
{
    BenchDir()
    {
        std::string pattern = (fs::temp_directory_path() / "kes-logbench-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        path = pattern;
    }
    ~BenchDir()
    {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    fs::path path;
};

// Counts lines once the file writer before it has them.
class CountingWriter final : public ILogWriter
{
public:
    std::atomic<int64_t> lines{0};
    void Write(const char*, unsigned, LogLevel) override
    {
        lines.fetch_add(1, std::memory_order_release);
    }
};

// spdlog's file sink plus a line counter (its own file sink is final).
class CountingFileSink final : public spdlog::sinks::base_sink<std::mutex>
{
public:
    explicit CountingFileSink(const std::string& path) { m_file.open(path, false); }
    std::atomic<int64_t> lines{0};

protected:
    void sink_it_(const spdlog::details::log_msg& msg) override
    {
        spdlog::memory_buf_t formatted;
        formatter_->format(msg, formatted);
        m_file.write(formatted);
        lines.fetch_add(1, std::memory_order_release);
    }
    void flush_() override { m_file.flush(); }

private:
    spdlog::details::file_helper m_file;
};

void WaitFor(const std::atomic<int64_t>& counter, int64_t target)
{
    while (counter.load(std::memory_order_acquire) < target)
        std::this_thread::yield();
}

struct KesFixture
{
    explicit KesFixture(LogLevel level, bool scramble = false)
    {
        manager = GetLogMgr();
        LoggerConfig config;
        std::snprintf(config.szLogFolder, sizeof(config.szLogFolder), "%s/", dir.path.c_str());
        std::snprintf(config.szLoggerName, sizeof(config.szLoggerName), "Bench");
        config.bScramble = scramble;
        id = manager->AddLogger(&config, level);
        manager->AddLogWriter(id, &counter);
    }
    ~KesFixture()
    {
        manager->RemoveLogger(id);
        manager->RemoveLogWriterByName("Bench", &counter);
        ReleaseLogMgr();
    }
    BenchDir dir;
    ILogMgr* manager = nullptr;
    int64_t id = 0;
    CountingWriter counter;
};

struct SpdFixture
{
    explicit SpdFixture(spdlog::level::level_enum level)
    {
        pool = std::make_shared<spdlog::details::thread_pool>(10000, 1);
        sink = std::make_shared<CountingFileSink>((dir.path / "bench.log").string());
        logger = std::make_shared<spdlog::async_logger>("bench", sink, pool,
                                                        spdlog::async_overflow_policy::block);
        logger->set_formatter(std::make_unique<spdlog::pattern_formatter>(
            " %H:%M:%S.%f %L %t %s %#] %v", spdlog::pattern_time_type::local, "\r\n"));
        logger->set_level(level);
        logger->flush_on(spdlog::level::trace);
    }
    ~SpdFixture()
    {
        logger.reset();
        pool.reset();
    }
    BenchDir dir;
    std::shared_ptr<spdlog::details::thread_pool> pool;
    std::shared_ptr<CountingFileSink> sink;
    std::shared_ptr<spdlog::async_logger> logger;
};

// Enabled lines: a batch of 1000 statements, then wait until the file has all of them.
void BM_Kestrune_Lines(benchmark::State& state)
{
    KesFixture fx(LOGLEVEL_TRACE, state.range(0) != 0);
    int64_t sent = 0;
    for (auto _ : state)
    {
        for (int i = 0; i < kBatch; ++i)
            KES_LOG_TO(fx.manager, fx.id, LOGLEVEL_TRACE,
                       "CConfSession::OnData seq=%d user=%s bytes=%u rtt=%.3f\n", i,
                       "participant-42", 1380u, 12.5);
        sent += kBatch;
        WaitFor(fx.counter.lines, sent);
    }
    state.SetItemsProcessed(sent);
}
BENCHMARK(BM_Kestrune_Lines)->Arg(0)->Arg(1)->ArgName("scramble")->UseRealTime();

void BM_Spdlog_Lines(benchmark::State& state)
{
    SpdFixture fx(spdlog::level::trace);
    int64_t sent = 0;
    for (auto _ : state)
    {
        for (int i = 0; i < kBatch; ++i)
            fx.logger->log(spdlog::source_loc{__FILE__, __LINE__, SPDLOG_FUNCTION},
                           spdlog::level::debug,
                           "CConfSession::OnData seq={} user={} bytes={} rtt={:.3f}", i,
                           "participant-42", 1380u, 12.5);
        sent += kBatch;
        WaitFor(fx.sink->lines, sent);
    }
    state.SetItemsProcessed(sent);
}
BENCHMARK(BM_Spdlog_Lines)->UseRealTime();

// A statement below the logger's level, through a module's own pair.
void BM_Kestrune_Suppressed(benchmark::State& state)
{
    KesFixture fx(LOGLEVEL_WARNING);
    int i = 0;
    for (auto _ : state)
    {
        KES_LOG_TO(fx.manager, fx.id, LOGLEVEL_TRACE, "CConfSession::OnData seq=%d user=%s\n", i,
                   "participant-42");
        benchmark::DoNotOptimize(++i);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Kestrune_Suppressed);

// The same through the program-wide pair, as most call sites do.
void BM_Kestrune_SuppressedGlobalPair(benchmark::State& state)
{
    KesFixture fx(LOGLEVEL_WARNING);
    g_pLogMgr = fx.manager;
    g_hLogger = fx.id;
    int i = 0;
    for (auto _ : state)
    {
        KES_LOGT("CConfSession::OnData seq=%d user=%s\n", i, "participant-42");
        benchmark::DoNotOptimize(++i);
    }
    g_pLogMgr = nullptr;
    g_hLogger = 0;
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Kestrune_SuppressedGlobalPair);

void BM_Spdlog_Suppressed(benchmark::State& state)
{
    SpdFixture fx(spdlog::level::warn);
    int i = 0;
    for (auto _ : state)
    {
        fx.logger->log(spdlog::source_loc{__FILE__, __LINE__, SPDLOG_FUNCTION},
                       spdlog::level::debug, "CConfSession::OnData seq={} user={}", i,
                       "participant-42");
        benchmark::DoNotOptimize(++i);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Spdlog_Suppressed);

// Resident memory of the pages currently in use, in KiB.
long ResidentKiB()
{
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// What logging costs a process that writes a few lines through eight module loggers.
void BM_Kestrune_FewLinesMemory(benchmark::State& state)
{
    for (auto _ : state)
    {
        BenchDir dir;
        const long before = ResidentKiB();
        ILogMgr* manager = GetLogMgr();
        int64_t ids[8];
        for (int n = 0; n < 8; ++n)
        {
            LoggerConfig config;
            std::snprintf(config.szLogFolder, sizeof(config.szLogFolder), "%s/", dir.path.c_str());
            std::snprintf(config.szLoggerName, sizeof(config.szLoggerName), "Module%d", n);
            ids[n] = manager->AddLogger(&config, LOGLEVEL_TRACE);
        }
        for (int64_t id : ids)
        {
            for (int i = 0; i < 20; ++i)
                KES_LOG_TO(manager, id, LOGLEVEL_TRACE, "line %d\n", i);
            KES_LOG_TO(manager, id, LOGLEVEL_ERROR, "sync\n");
        }
        state.counters["rss_kib"] = static_cast<double>(ResidentKiB() - before);
        ReleaseLogMgr();
    }
}
BENCHMARK(BM_Kestrune_FewLinesMemory)->Iterations(1);

} // namespace
