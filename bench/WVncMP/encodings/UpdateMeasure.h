// The measuring loop of the encoding benchmarks: one full update per iteration, requested and
// read by our viewer, with the CPU time of the server's thread per update.
#pragma once

#include "PeerSessions.h"

#include <benchmark/benchmark.h>

#include <pthread.h>
#include <time.h>

#include <cstddef>
#include <thread>

namespace peers {

inline double cpuSeconds(std::thread& t)
{
    clockid_t clock;
    timespec ts = {};
    if (pthread_getcpuclockid(t.native_handle(), &clock) != 0 || clock_gettime(clock, &ts) != 0)
        return 0;
    return static_cast<double>(ts.tv_sec) + ts.tv_nsec * 1e-9;
}

// Sets the counters "server_ms" (the server thread's CPU time per update) and "bytes" (of the
// last update), and answers the bytes.
inline size_t measureUpdates(benchmark::State& state, OurViewer& viewer, std::thread& server)
{
    size_t bytes = 0;
    const double cpuStart = cpuSeconds(server);
    for (auto _ : state) {
        viewer.requestAgain();
        bytes = viewer.readUpdate();
    }
    // The server has sent all of the last update once the viewer has read it; what it does
    // next is wait for a request.
    state.counters["server_ms"] =
        (cpuSeconds(server) - cpuStart) * 1e3 / static_cast<double>(state.iterations());
    state.counters["bytes"] = static_cast<double>(bytes);
    return bytes;
}

} // namespace peers
