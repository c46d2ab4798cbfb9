// What a process of ours costs while it has nothing to do: CPU time and context switches (each
// one a thread woken, or preempted) over a window of idling, beside a process that only sleeps,
// measured in the same run.
//
//   BM_IdleSleeper        a child that sleeps in pause(): the floor
//   BM_IdleConfserverRoom `confserver room` with no client connected
//   BM_IdleClient         a framework with one logged-in conference session (front login at
//                         the room's login site) and one idle media session (the media
//                         processor logged in at a `confserver media`, no source)
//   BM_IdleMeetingClient  the program itself ("kestrune", on Qt's offscreen platform, without
//                         a sound server) in the quiet meeting of `confserver room`: logged in
//                         by a launch link, nobody speaking, the room's loopback participant
//                         sending its camera picture, which the program receives and shows
//   BM_IdleMeetingClientSilentTiles
//                         the same, then 24 participants of the room's puppet control join
//                         with a video channel that sends nothing; besides the figures of the
//                         whole program, tile_switches_per_s is the switch rate per silent
//                         tile of the threads the program started for them (those that were
//                         not there before they joined). The quiet meeting is measured first,
//                         in the same run (quiet_switches_per_s, over the same window), and
//                         the tiles twice: while their busy indicators turn, in the first
//                         seconds after the joins (turning_switches_per_s), and in the window
//                         once they have waited long enough to show their still picture
//                         (switches_per_s); each also as a ratio to the quiet meeting
//                         (turning_ratio_to_quiet, ratio_to_quiet)
//
// The figures are the idle process's own, read from /proc (its threads' scheduler run time and
// switch counts), so the load of other programs on the machine inflates them little. The goal
// is under 1 % of one core (cpu_pct_of_core) and under 50 wake-ups a second
// (switches_per_s, voluntary plus involuntary) for the idle processes; the meeting's client
// does the work of the loopback participant's video besides. The argument is the window in
// seconds. busiest_thread_per_s is the switch rate of the thread that switched most, and
// threads_waking the number of threads that switched at least once a second on average: a
// thread that sleeps until it has work shows in neither while it has none. load_1min is the
// machine's load average as the window ended.
#include "IdleProcess.h"
#include "MeetingProcess.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

using idlebench::ChildProcess;
using idlebench::kStartTimeoutMs;
using idlebench::ProcessCost;
using idlebench::StartsWith;
using idlebench::TcpPortOf;
using idlebench::TempHome;

// Time for start-up work (first timers, first log files) to settle before the window opens.
constexpr auto kSettle = std::chrono::seconds(2);

// The media login the client makes and the media server admits.
constexpr const char* kMediaGuid = "{a1b2c3d4-e5f6-0718-293a-4b5c6d7e8f01}";
constexpr const char* kMediaUser = "1001";
constexpr const char* kMediaCode = "11";

// The address link on an announcement line "<what>: <link> application N".
std::string LinkOf(const std::string& line)
{
    const size_t start = line.find(": ");
    const size_t end = line.find(" application");
    return start == std::string::npos || end == std::string::npos ? std::string() : line.substr(start + 2, end - start - 2);
}

// Per thread: the busiest one's switches a second, and how many switched once a second or more.
void CountThreads(benchmark::State& state, const ProcessCost& before, const ProcessCost& after, double seconds)
{
    double busiest = 0;
    int waking = 0;
    for (const auto& [tid, switches] : after.switchesByThread)
    {
        const auto then = before.switchesByThread.find(tid);
        const double rate =
            static_cast<double>(switches - (then == before.switchesByThread.end() ? 0 : then->second)) / seconds;
        busiest = std::max(busiest, rate);
        waking += rate >= 1.0 ? 1 : 0;
    }
    state.counters["busiest_thread_per_s"] = busiest;
    state.counters["threads_waking"] = waking;
}

// The switches of some of a process's threads over a window, per tile and second.
struct TileThreads
{
    std::vector<pid_t> threads;
    int tiles = 0;
};

// The switches a second of the process over a window; negative when it ended meanwhile.
double SwitchesPerSecond(pid_t pid, std::chrono::milliseconds window)
{
    const ProcessCost before = ProcessCost::Of(pid);
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(window);
    const ProcessCost after = ProcessCost::Of(pid);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!before.valid || !after.valid)
        return -1;
    return static_cast<double>(after.voluntary + after.involuntary - before.voluntary - before.involuntary) / seconds;
}

// Sleeps through the window and reports the idle process's cost over it.
void MeasureIdle(benchmark::State& state, pid_t pid, const TileThreads* tiles = nullptr)
{
    const auto window = std::chrono::seconds(state.range(0));
    std::this_thread::sleep_for(kSettle);
    for (auto _ : state)
    {
        const ProcessCost before = ProcessCost::Of(pid);
        const auto start = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(window);
        const ProcessCost after = ProcessCost::Of(pid);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        if (!before.valid || !after.valid)
        {
            state.SkipWithError("the idle process ended during the window");
            return;
        }
        state.counters["cpu_pct_of_core"] = (after.cpuSeconds - before.cpuSeconds) * 100.0 / seconds;
        state.counters["switches_per_s"] =
            static_cast<double>(after.voluntary + after.involuntary - before.voluntary - before.involuntary) / seconds;
        state.counters["voluntary_per_s"] = static_cast<double>(after.voluntary - before.voluntary) / seconds;
        state.counters["threads"] = after.threads;
        CountThreads(state, before, after, seconds);
        if (tiles && tiles->tiles > 0)
        {
            uint64_t switches = 0;
            for (pid_t tid : tiles->threads)
            {
                const auto then = before.switchesByThread.find(tid);
                const auto now = after.switchesByThread.find(tid);
                if (then != before.switchesByThread.end() && now != after.switchesByThread.end())
                    switches += now->second - then->second;
            }
            state.counters["tile_threads"] = static_cast<double>(tiles->threads.size());
            state.counters["tile_switches_per_s"] = static_cast<double>(switches) / seconds / tiles->tiles;
        }
        double load[1] = {0};
        if (getloadavg(load, 1) == 1)
            state.counters["load_1min"] = load[0];
    }
}

void BM_IdleSleeper(benchmark::State& state)
{
    ChildProcess sleeper;
    if (!sleeper.SpawnSleeper())
    {
        state.SkipWithError("fork failed");
        return;
    }
    MeasureIdle(state, sleeper.Pid());
}

void BM_IdleConfserverRoom(benchmark::State& state)
{
    TempHome home;
    ChildProcess server;
    if (!server.Spawn({KES_CONFSERVER, "room", "--store", home.Path() + "/store"}, home.Path()) ||
        server.ReadLineUntil([](const std::string& line) { return StartsWith(line, "file-list server:"); },
                             kStartTimeoutMs)
            .empty())
    {
        state.SkipWithError("confserver room did not start");
        return;
    }
    MeasureIdle(state, server.Pid());
}

void BM_IdleClient(benchmark::State& state)
{
    TempHome home;
    ChildProcess room;
    const std::string loginLine = room.Spawn({KES_CONFSERVER, "room", "--store", home.Path() + "/store"}, home.Path())
                                      ? room.ReadLineUntil(
                                            [](const std::string& line) { return StartsWith(line, "login site:"); },
                                            kStartTimeoutMs)
                                      : std::string();
    const std::string loginPort = TcpPortOf(loginLine);
    ChildProcess media;
    const std::string login = std::string(kMediaGuid) + ":" + kMediaUser + ":" + kMediaCode;
    const std::string mediaLine =
        media.Spawn({KES_CONFSERVER, "media", "--login", login}, home.Path())
            ? media.ReadLineUntil([](const std::string& line) { return StartsWith(line, "media server:"); },
                                  kStartTimeoutMs)
            : std::string();
    if (loginPort.empty() || mediaLine.empty())
    {
        state.SkipWithError("the servers did not start");
        return;
    }
    ChildProcess client;
    const std::string clientHome = home.Path() + "/client";
    if (!client.Spawn({KES_IDLE_CLIENT, clientHome, loginPort, LinkOf(mediaLine), kMediaGuid, kMediaUser, kMediaCode},
                      clientHome) ||
        client.ReadLineUntil([](const std::string& line) { return line == "ready" || StartsWith(line, "failed"); },
                             kStartTimeoutMs) != "ready")
    {
        const std::vector<std::string>& lines = client.Lines();
        state.SkipWithError(lines.empty() ? "the client did not start" : lines.back().c_str());
        return;
    }
    MeasureIdle(state, client.Pid());
}

// The meeting, or the benchmark skipped with the reason it did not start.
bool StartMeeting(benchmark::State& state, const TempHome& home, ChildProcess& room, ChildProcess& client)
{
    const std::string problem = idlebench::StartMeeting(home, room, client);
    if (!problem.empty())
        state.SkipWithError(problem.c_str());
    return problem.empty();
}

void BM_IdleMeetingClient(benchmark::State& state)
{
    TempHome home;
    ChildProcess room;
    ChildProcess client;
    if (StartMeeting(state, home, room, client))
        MeasureIdle(state, client.Pid());
}

constexpr int kSilentTiles = 24;
// The tiles turn from their opening: measured after a second for their opening work, before the
// first of them has waited long enough to go still.
constexpr auto kTurningDelay = std::chrono::seconds(1);
constexpr auto kTurningWindow = std::chrono::seconds(3);
// Time for the tiles to go still (the program's wait is 5 s) before the window opens.
constexpr auto kTilesSettle = std::chrono::seconds(4);

void BM_IdleMeetingClientSilentTiles(benchmark::State& state)
{
    TempHome home;
    ChildProcess room;
    ChildProcess client;
    if (!StartMeeting(state, home, room, client))
        return;
    std::this_thread::sleep_for(kSettle);
    const double quiet = SwitchesPerSecond(client.Pid(), std::chrono::seconds(state.range(0)));
    const ProcessCost beforeTiles = ProcessCost::Of(client.Pid());
    for (int i = 0; i < kSilentTiles; ++i)
    {
        const std::string id = std::to_string(2001 + i);
        const std::string joined = "puppet: joined " + id;
        if (!room.WriteLine("join " + id + " Silent" + id + " video") ||
            room.ReadLineUntil([&](const std::string& line) { return line == joined; }, kStartTimeoutMs).empty())
        {
            state.SkipWithError("a participant did not join");
            return;
        }
    }
    std::this_thread::sleep_for(kTurningDelay);
    const double turning = SwitchesPerSecond(client.Pid(), kTurningWindow);
    std::this_thread::sleep_for(kTilesSettle);
    TileThreads tiles;
    tiles.tiles = kSilentTiles;
    for (const auto& entry : ProcessCost::Of(client.Pid()).switchesByThread)
        if (beforeTiles.switchesByThread.count(entry.first) == 0)
            tiles.threads.push_back(entry.first);
    MeasureIdle(state, client.Pid(), &tiles);
    if (quiet <= 0 || turning < 0)
        return;
    state.counters["quiet_switches_per_s"] = quiet;
    state.counters["turning_switches_per_s"] = turning;
    state.counters["turning_ratio_to_quiet"] = turning / quiet;
    state.counters["ratio_to_quiet"] = state.counters["switches_per_s"] / quiet;
}

} // namespace

BENCHMARK(BM_IdleSleeper)->Arg(10)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_IdleConfserverRoom)->Arg(10)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_IdleClient)->Arg(10)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_IdleMeetingClient)->Arg(10)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_IdleMeetingClientSilentTiles)->Arg(10)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
