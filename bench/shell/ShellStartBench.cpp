// Process start to the first paint of a program's first window, offscreen
// (QT_QPA_PLATFORM=offscreen), for the desktop client and for a bare Qt Widgets program that
// shows one empty window, in the same run:
//
//   BM_BareWindow   the bare program: the floor Qt itself sets
//   BM_LoginWindow  the client up to its login window ("TQWndLogin")
//
// Each repetition starts one process. The clock runs from just before the process is spawned to
// the moment the window's first frame is out, which a probe preloaded into the program reports
// (FirstPaintProbe.cpp); the program is then stopped. Every program runs once untimed first with
// the same HOME, so the figures are those of a user who has started it before. p50 and p99 are
// over the repetitions (with 50 of them, p99 is the slowest start); goal_ratio is the time over
// the 300 ms goal. The CPU column is the benchmark's own waiting, not the program's.
#include "IdleProcess.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using idlebench::ChildProcess;
using idlebench::TempHome;

constexpr int kRepetitions = 50;
constexpr int kPaintTimeoutMs = 30000;
constexpr double kGoalSeconds = 0.3;
constexpr const char* kReportPrefix = "first-paint ";

long long MonotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

// Seconds from spawn to first paint, or a negative value with `error` set.
double TimeToFirstPaint(const std::string& program, const std::string& home, std::string* error)
{
    ChildProcess child;
    const long long start = MonotonicNs();
    if (!child.Spawn({program}, home))
    {
        *error = "could not start " + program;
        return -1;
    }
    // The report may follow an unfinished line of the program's own output.
    const std::string line = child.ReadLineUntil(
        [](const std::string& l) { return l.find(kReportPrefix) != std::string::npos; }, kPaintTimeoutMs);
    if (line.empty())
    {
        *error = "no first paint from " + program;
        return -1;
    }
    const char* figure = line.c_str() + line.find(kReportPrefix) + std::char_traits<char>::length(kReportPrefix);
    const long long painted = std::atoll(figure);
    return static_cast<double>(painted - start) / 1e9;
}

// One HOME per program, kept for the whole run and filled by an untimed first start.
const std::string* WarmHome(const std::string& program, std::string* error)
{
    static std::map<std::string, std::unique_ptr<TempHome>> homes;
    auto found = homes.find(program);
    if (found != homes.end())
        return &found->second->Path();
    auto home = std::make_unique<TempHome>();
    if (home->Path().empty())
    {
        *error = "no temporary HOME";
        return nullptr;
    }
    if (TimeToFirstPaint(program, home->Path(), error) < 0)
        return nullptr;
    return &homes.emplace(program, std::move(home)).first->second->Path();
}

void MeasureStart(benchmark::State& state, const std::string& program, const char* windowName)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("LD_PRELOAD", KES_FIRST_PAINT_PROBE, 1);
    setenv("KES_FIRST_PAINT_WINDOW", windowName, 1);
    // A runtime folder of the bench's own: a client that runs elsewhere for this user would
    // otherwise take the starts over as later ones.
    static const TempHome runtime;
    setenv("XDG_RUNTIME_DIR", runtime.Path().c_str(), 1);
    std::string error;
    const std::string* home = WarmHome(program, &error);
    for (auto _ : state)
    {
        const double seconds = home ? TimeToFirstPaint(program, *home, &error) : -1;
        if (seconds < 0)
        {
            state.SkipWithError(error.c_str());
            break;
        }
        state.SetIterationTime(seconds);
        state.counters["goal_ratio"] = seconds / kGoalSeconds;
    }
    unsetenv("LD_PRELOAD");
    unsetenv("KES_FIRST_PAINT_WINDOW");
}

// Nearest-rank percentile.
double Percentile(const std::vector<double>& values, double fraction)
{
    if (values.empty())
        return 0;
    std::vector<double> sorted = values;
    std::sort(sorted.begin(), sorted.end());
    const auto rank = static_cast<size_t>(std::ceil(fraction * static_cast<double>(sorted.size())));
    return sorted[std::clamp<size_t>(rank, 1, sorted.size()) - 1];
}

void StartStatistics(benchmark::internal::Benchmark* bench)
{
    bench->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(1)
        ->Repetitions(kRepetitions)
        ->ReportAggregatesOnly(true)
        ->ComputeStatistics("p50", [](const std::vector<double>& v) { return Percentile(v, 0.50); })
        ->ComputeStatistics("p99", [](const std::vector<double>& v) { return Percentile(v, 0.99); });
}

void BM_BareWindow(benchmark::State& state) { MeasureStart(state, KES_BARE_WINDOW, "BareWindow"); }
void BM_LoginWindow(benchmark::State& state) { MeasureStart(state, KES_CLIENT, "TQWndLogin"); }

} // namespace

BENCHMARK(BM_BareWindow)->Apply(StartStatistics);
BENCHMARK(BM_LoginWindow)->Apply(StartStatistics);
