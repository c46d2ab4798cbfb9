// A meeting where everyone's camera is on, from 1 to 24 senders: what the program ("kestrune", on
// Qt's offscreen platform, without a sound server) costs as camera participants are added.
//
// Each run starts `confserver room --cameras N --videos 25`: N participants, each with its own
// media session and a synthetic camera whose pictures carry the sender's id, frame number and
// capture time, sending at the size and rate the automatic profile takes from the viewers. The
// program enters the meeting as a person does; a chair lays the meeting out as the video area
// alone in the smallest layout that shows all N (1, 4, 9, 16, 25 places), as a person would
// choose it. After a settling time the window opens; over it are measured, for the program:
//
//   cpu_pct_of_core       its CPU time (all threads) as a share of one core
//   rss_mib               its resident memory at the window's end
//   switches_per_s        its wake-ups (voluntary plus involuntary switches) a second
//   busiest_thread_pct    the CPU share of its busiest thread (100: a thread that cannot keep up)
//   tiles_drawing         the tiles that drew a camera's frames in the window
//   fps_sent_per_tile     frames the senders sent a second, on average over the tiles
//   fps_drawn_per_tile    distinct frames each tile drew a second, on average
//   drawn_pct             frames drawn of the frames sent, over all tiles
//   delay_p50_ms/p99_ms   camera to screen of the first sender's tile: from the capture time
//                         drawn into its picture to the paint that drew it first
//   settle_s              the settling time before the window
//   site_cpu_pct, site_cpu_pct_per_stream
//                         what the site (its media server, the senders' cameras and encoders)
//                         costs, in all and per stream it forwards
//
// and each of the program's figures as a ratio to N = 1 of the same run (*_x1), so that the
// growth per participant reads directly. Frames drawn and the delay come from the program's
// draw probe (KES_DRAW_PROBE, meeting/video/DrawProbe.h). The machine's load at the window's end
// is load_1min: the figures of a busy machine are the program's own time, but its delays and
// dropped frames are not. The argument is N.
//
// The settling time is 10 s, or KES_SCALE_SETTLE_S seconds: a tile's play-out delay follows the
// worst arrival since the join and wins it back only gradually, a third at a time, so a run
// that waits longer measures the meeting in its steady state rather than just after the join.
#include "IdleProcess.h"
#include "MeetingProcess.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using idlebench::ChildProcess;
using idlebench::ProcessCost;
using idlebench::StartsWith;
using idlebench::TempHome;

constexpr int kSettleSeconds = 10;
constexpr auto kWindow = std::chrono::seconds(20);
// The draw probe writes its lines once a second: the last ones are read after that.
constexpr auto kProbeFlush = std::chrono::milliseconds(2500);
constexpr uint32_t kChair = 4001;
constexpr const char* kRoomVideos = "25";

std::chrono::seconds Settle()
{
    const char* asked = std::getenv("KES_SCALE_SETTLE_S");
    const int seconds = asked && *asked ? std::atoi(asked) : kSettleSeconds;
    return std::chrono::seconds(seconds > 0 ? seconds : kSettleSeconds);
}

int SplitFor(int senders)
{
    for (int split : {1, 4, 9, 16, 25, 36, 49, 64})
        if (split >= senders)
            return split;
    return 64;
}

struct Draw
{
    int number;
    int stampMs;
    long long drawnMs;
};

// The probe's lines of each sender (by its mark) drawn within [fromMs, toMs).
std::map<int, std::vector<Draw>> ReadDraws(const std::string& path, long long fromMs, long long toMs)
{
    std::map<int, std::vector<Draw>> draws;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line))
    {
        std::istringstream fields(line);
        int tag = 0;
        Draw draw{};
        if (!(fields >> tag >> draw.number >> draw.stampMs >> draw.drawnMs))
            continue;
        if (draw.drawnMs >= fromMs && draw.drawnMs < toMs)
            draws[tag].push_back(draw);
    }
    return draws;
}

// The frames a sender sent over the window and how many of them its tile drew: the spans of
// frame numbers the tile drew, from the first to the last, and the distinct numbers in them. A
// camera started anew (its size changed) counts from 0 again: a number well below the one
// before begins a new span.
std::pair<double, double> SentAndDrawn(const std::vector<Draw>& list)
{
    constexpr int kRestart = 30;
    double sent = 0;
    double drawn = 0;
    std::set<int> span;
    for (const Draw& draw : list)
    {
        if (!span.empty() && draw.number + kRestart < *span.rbegin())
        {
            sent += *span.rbegin() - *span.begin() + 1;
            drawn += static_cast<double>(span.size());
            span.clear();
        }
        span.insert(draw.number);
    }
    if (!span.empty())
    {
        sent += *span.rbegin() - *span.begin() + 1;
        drawn += static_cast<double>(span.size());
    }
    return {sent, drawn};
}

double Percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return -1;
    std::sort(values.begin(), values.end());
    const size_t at = std::min(values.size() - 1, static_cast<size_t>(p * static_cast<double>(values.size())));
    return values[at];
}

long long SteadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The words after `key` in a "cost ..." answer, as a number; -1 when missing.
double CostValue(const std::string& answer, const std::string& key)
{
    std::istringstream words(answer);
    std::string word;
    while (words >> word)
        if (word == key && words >> word)
            return std::atof(word.c_str());
    return -1;
}

// The program's figures of the N = 1 run, for the ratios of the later ones.
std::map<std::string, double>& FirstRun()
{
    static std::map<std::string, double> figures;
    return figures;
}

void Report(benchmark::State& state, const std::map<std::string, double>& figures)
{
    static const std::set<std::string> kScaled = {"cpu_pct_of_core", "rss_mib",         "switches_per_s",
                                                  "fps_drawn_per_tile", "delay_p50_ms", "delay_p99_ms"};
    if (state.range(0) == 1)
        FirstRun() = figures;
    for (const auto& [name, value] : figures)
    {
        state.counters[name] = value;
        const auto first = FirstRun().find(name);
        if (kScaled.count(name) != 0 && first != FirstRun().end() && first->second > 0)
            state.counters[name + "_x1"] = value / first->second;
    }
}

void BM_MeetingCameras(benchmark::State& state)
{
    const int senders = static_cast<int>(state.range(0));
    TempHome home;
    ChildProcess room;
    ChildProcess client;
    const std::string probe = home.Path() + "/draws";
    const std::string problem = idlebench::StartMeeting(home, room, client,
                                                        {"--cameras", std::to_string(senders), "--videos", kRoomVideos},
                                                        {"KES_DRAW_PROBE=" + probe});
    if (!problem.empty())
    {
        state.SkipWithError(problem.c_str());
        return;
    }
    const std::string chair = std::to_string(kChair);
    const std::string split = std::to_string(SplitFor(senders));
    if (idlebench::Puppet(room, "join " + chair + " Chair chair") != "joined " + chair ||
        idlebench::Puppet(room, "layout " + chair + " " + split) != "layout " + chair + " " + split)
    {
        state.SkipWithError("the chair did not lay the meeting out");
        return;
    }
    std::this_thread::sleep_for(Settle());
    for (auto _ : state)
    {
        idlebench::Puppet(room, "cost");
        const ProcessCost before = ProcessCost::Of(client.Pid());
        const long long fromMs = SteadyMs();
        std::this_thread::sleep_for(kWindow);
        const ProcessCost after = ProcessCost::Of(client.Pid());
        const long long toMs = SteadyMs();
        const std::string siteCost = idlebench::Puppet(room, "cost");
        const double rss = idlebench::ResidentMiB(client.Pid());
        const double seconds = static_cast<double>(toMs - fromMs) / 1000.0;
        state.SetIterationTime(seconds);
        if (!before.valid || !after.valid)
        {
            state.SkipWithError("the program ended during the window");
            return;
        }
        std::map<std::string, double> figures;
        figures["cpu_pct_of_core"] = (after.cpuSeconds - before.cpuSeconds) * 100.0 / seconds;
        figures["rss_mib"] = rss;
        figures["switches_per_s"] =
            static_cast<double>(after.voluntary + after.involuntary - before.voluntary - before.involuntary) / seconds;
        double busiest = 0;
        pid_t busiestThread = 0;
        for (const auto& [tid, cpu] : after.cpuSecondsByThread)
        {
            const auto then = before.cpuSecondsByThread.find(tid);
            const double share = (cpu - (then == before.cpuSecondsByThread.end() ? 0 : then->second)) * 100.0 / seconds;
            if (share > busiest)
            {
                busiest = share;
                busiestThread = tid;
            }
        }
        figures["busiest_thread_pct"] = busiest;
        figures["threads"] = after.threads;
        figures["settle_s"] = static_cast<double>(Settle().count());

        std::this_thread::sleep_for(kProbeFlush);
        const std::map<int, std::vector<Draw>> draws = ReadDraws(probe, fromMs, toMs);
        double sent = 0;
        double drawn = 0;
        for (const auto& [tag, list] : draws)
        {
            const auto [spanned, distinct] = SentAndDrawn(list);
            sent += spanned;
            drawn += distinct;
        }
        const double tiles = static_cast<double>(draws.size());
        figures["tiles_drawing"] = tiles;
        figures["fps_sent_per_tile"] = tiles > 0 ? sent / tiles / seconds : 0;
        figures["fps_drawn_per_tile"] = tiles > 0 ? drawn / tiles / seconds : 0;
        figures["drawn_pct"] = sent > 0 ? drawn * 100.0 / sent : 0;
        std::vector<double> delays;
        if (!draws.empty())
        {
            std::set<int> seen;
            for (const Draw& draw : draws.begin()->second)
                if (seen.insert(draw.number).second)
                    delays.push_back(static_cast<double>((draw.drawnMs - draw.stampMs) & 0xFFFF));
        }
        figures["delay_p50_ms"] = Percentile(delays, 0.50);
        figures["delay_p99_ms"] = Percentile(delays, 0.99);
        figures["site_cpu_pct"] = CostValue(siteCost, "cpu_pct");
        figures["site_cpu_pct_per_stream"] = CostValue(siteCost, "cpu_pct_per_stream");
        figures["site_streams"] = CostValue(siteCost, "streams");
        double load[1] = {0};
        if (getloadavg(load, 1) == 1)
            figures["load_1min"] = load[0];
        Report(state, figures);
        std::fprintf(stderr, "N=%d busiest thread %s at %.0f %%\n", senders,
                     idlebench::ThreadName(client.Pid(), busiestThread).c_str(), busiest);
    }
}

} // namespace

BENCHMARK(BM_MeetingCameras)
    ->Arg(1)
    ->Arg(4)
    ->Arg(9)
    ->Arg(16)
    ->Arg(24)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);
