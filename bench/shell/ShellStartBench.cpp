// Process start to the first paint of a program's first window, offscreen
// (QT_QPA_PLATFORM=offscreen), for the desktop client and for a bare Qt Widgets program that
// shows one empty window, in the same run:
//
//   BM_BareWindow   the bare program: the floor Qt itself sets
//   BM_LoginWindow  the client up to its login window ("TQWndLogin")
//   BM_LoginToBare  both in turns, the order changing each time: p50 of each and their ratio,
//                   which then meet the same load (run one after the other, the bare window's
//                   p50 alone moved from 33 to 48 ms between runs minutes apart)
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
#include <utility>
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

// Points the probe at `windowName` for the calls that follow.
void Probe(const char* windowName)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("LD_PRELOAD", KES_FIRST_PAINT_PROBE, 1);
    setenv("KES_FIRST_PAINT_WINDOW", windowName, 1);
    // A runtime folder of the bench's own: a client that runs elsewhere for this user would
    // otherwise take the starts over as later ones.
    static const TempHome runtime;
    setenv("XDG_RUNTIME_DIR", runtime.Path().c_str(), 1);
}

void MeasureStart(benchmark::State& state, const std::string& program, const char* windowName)
{
    Probe(windowName);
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

void BM_LoginToBare(benchmark::State& state)
{
    struct Program
    {
        const char* path;
        const char* window;
        const std::string* home = nullptr;
        std::vector<double> seconds;
    };
    Program bare{KES_BARE_WINDOW, "BareWindow", nullptr, {}};
    Program login{KES_CLIENT, "TQWndLogin", nullptr, {}};
    std::string error;
    for (Program* program : {&bare, &login})
    {
        Probe(program->window);
        if (!(program->home = WarmHome(program->path, &error)))
        {
            state.SkipWithError(error.c_str());
            return;
        }
    }
    for (auto _ : state)
    {
        for (int i = 0; i < kRepetitions; ++i)
        {
            Program* order[] = {&bare, &login};
            if (i % 2)
                std::swap(order[0], order[1]);
            for (Program* program : order)
            {
                Probe(program->window);
                const double seconds = TimeToFirstPaint(program->path, *program->home, &error);
                if (seconds < 0)
                {
                    state.SkipWithError(error.c_str());
                    return;
                }
                program->seconds.push_back(seconds);
            }
        }
        const double bareP50 = Percentile(bare.seconds, 0.5);
        const double loginP50 = Percentile(login.seconds, 0.5);
        state.SetIterationTime(loginP50);
        state.counters["bare_p50_ms"] = bareP50 * 1e3;
        state.counters["login_p50_ms"] = loginP50 * 1e3;
        state.counters["ratio"] = bareP50 > 0 ? loginP50 / bareP50 : 0.0;
    }
    unsetenv("LD_PRELOAD");
    unsetenv("KES_FIRST_PAINT_WINDOW");
}

} // namespace

BENCHMARK(BM_BareWindow)->Apply(StartStatistics);
BENCHMARK(BM_LoginWindow)->Apply(StartStatistics);
BENCHMARK(BM_LoginToBare)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
