// Run under xvfb-run at 1280 x 720 (see CMakeLists.txt). The desktop share's latency on a real
// screen beside x11vnc serving the same Xvfb display to a libvncclient client, in the same run:
//
//  - input: a neutral key press ('a') or left-button press given to the viewer's fake view goes
//    through the event filter, its connection, the viewer component, the loopback relay and
//    the host component, which injects it into the X server; timed until the server delivers
//    it to a window on the screen. Beside it the libvncclient client sends the same event to
//    x11vnc. The two paths take turns, one event at a time.
//  - frames: a drawing in that window, timed until the viewer's frame sink (memory mode,
//    through the relay) holds a frame that shows it, and until x11vnc's client holds a
//    framebuffer that shows it. Both paths watch the same drawings.
//
// Each reports p50 and p99 in milliseconds for both paths and the ratios (ours over x11vnc's),
// with the host reaching the relay over reliable UDP and over TCP.
#include "BenchFramework.h"
#include "DelayFigures.h"
#include "IdleProcess.h"
#include "InputWindow.h"
#include "ShareInputChain.h"

#include "WVncMP/mem/IVncFrameSink.h"

#include <benchmark/benchmark.h>
#include <rfb/rfbclient.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using x11_test::WindowEvent;

constexpr int kScreenW = 1280, kScreenH = 720;
// The test window in the middle of the screen; input aims at its centre, frames are watched at
// a point well away from where the pointer stands (the host draws the cursor into its frames).
constexpr int kWindowX = 320, kWindowY = 180, kWindowW = 640, kWindowH = 360;
constexpr int kAimX = 640, kAimY = 360;
constexpr int kWatchX = 400, kWatchY = 240;
constexpr int kInputSamples = 200;
constexpr int kFrameSamples = 150;
constexpr uint32_t kKeysymA = 0x61;

using avmpbench::Figures;
using avmpbench::Summarise;

void Report(benchmark::State& state, const Figures& ours, const Figures& x11vnc)
{
    state.counters["ours_p50_ms"] = ours.p50;
    state.counters["ours_p99_ms"] = ours.p99;
    state.counters["x11vnc_p50_ms"] = x11vnc.p50;
    state.counters["x11vnc_p99_ms"] = x11vnc.p99;
    state.counters["p50_ratio"] = x11vnc.p50 > 0 ? ours.p50 / x11vnc.p50 : 0;
    state.counters["p99_ratio"] = x11vnc.p99 > 0 ? ours.p99 / x11vnc.p99 : 0;
    state.counters["ours_delivered_pct"] = ours.delivered;
    state.counters["x11vnc_delivered_pct"] = x11vnc.delivered;
}

double MsSince(Clock::time_point start, Clock::time_point end)
{
    return std::chrono::duration<double, std::milli>(end - start).count();
}

// A grey level a path must show at the watched point, and when it first did.
class Watch
{
public:
    void Arm(int grey)
    {
        m_grey = -1;
        m_seen = 0;
        m_grey = grey;
    }
    // On the path's thread: the grey level it shows at the watched point now.
    void Shows(int grey)
    {
        const int want = m_grey.load();
        if (want >= 0 && std::abs(grey - want) <= 20 && m_seen.load() == 0)
            m_seen = Clock::now().time_since_epoch().count();
    }
    // When it was first seen; none yet.
    std::optional<Clock::time_point> Seen() const
    {
        const int64_t at = m_seen.load();
        if (at == 0)
            return std::nullopt;
        return Clock::time_point(Clock::duration(at));
    }

private:
    std::atomic<int> m_grey{-1};
    std::atomic<int64_t> m_seen{0};
};

// Our viewer's frames (I420) as they are handed over: the watched point's luma back to grey.
class WatchingSink : public IVncFrameSink
{
public:
    explicit WatchingSink(Watch& watch) : m_watch(watch) {}
    intptr_t OnFrame(uint32_t width, uint32_t height, uint32_t length, const uint8_t* bytes) override
    {
        if (width != kScreenW || height != kScreenH || length < width * height)
            return 0;
        const int luma = bytes[static_cast<size_t>(kWatchY) * width + kWatchX];
        m_watch.Shows((luma - 16) * 255 / 219);
        return 0;
    }

private:
    Watch& m_watch;
};

// x11vnc on the display named by DISPLAY and a libvncclient client connected to it, whose
// server messages are handled on a thread of its own. The client's sends and its handling of
// server messages (which sends update requests) take turns under one lock.
class X11vncPeer
{
public:
    ~X11vncPeer()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        if (m_client)
            rfbClientCleanup(m_client);
        m_process.Stop();
    }

    // Empty when the client is connected; else why not.
    std::string Start(Watch* watch)
    {
        rfbClientLog = rfbClientErr = &Quiet;
        const char* display = std::getenv("DISPLAY");
        if (!display)
            return "no DISPLAY: run under xvfb-run";
        const int base = 20000 + static_cast<int>(getpid() % 20000);
        if (!m_process.Spawn({"/usr/bin/x11vnc", "-display", display, "-autoport", std::to_string(base), "-localhost",
                              "-nopw", "-shared", "-forever", "-norc", "-no6", "-q"},
                             m_home.Path()))
            return "x11vnc did not start (scripts/install-deps installs it)";
        const std::string port =
            m_process.ReadLineUntil([](const std::string& line) { return line.rfind("PORT=", 0) == 0; }, 30000);
        if (port.empty())
            return "x11vnc named no port";
        m_client = rfbGetClient(8, 3, 4);
        m_client->serverHost = strdup("127.0.0.1");
        m_client->serverPort = std::atoi(port.c_str() + 5);
        rfbClientSetClientData(m_client, &kTag, this);
        m_client->FinishedFrameBufferUpdate = &X11vncPeer::Finished;
        m_watch = watch;
        if (!rfbInitClient(m_client, nullptr, nullptr)) {
            m_client = nullptr; // rfbInitClient frees it on failure
            return "libvncclient did not connect to x11vnc";
        }
        m_thread = std::thread([this] { Run(); });
        return {};
    }

    void Key(uint32_t keysym, bool down)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        SendKeyEvent(m_client, keysym, down ? TRUE : FALSE);
    }
    void Pointer(int x, int y, int mask)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        SendPointerEvent(m_client, x, y, mask);
    }

private:
    static void Quiet(const char*, ...) {}
    static void Finished(rfbClient* client)
    {
        auto* self = static_cast<X11vncPeer*>(rfbClientGetClientData(client, &kTag));
        if (!self || !self->m_watch || client->width != kScreenW || client->height != kScreenH)
            return;
        // 32-bit pixels, red in the lowest byte: a grey has the same value in each.
        const uint8_t* p = client->frameBuffer + (static_cast<size_t>(kWatchY) * client->width + kWatchX) * 4;
        self->m_watch->Shows(p[1]);
    }

    void Run()
    {
        while (!m_stop) {
            const int n = WaitForMessage(m_client, 5000);
            if (n < 0)
                return;
            if (n == 0 && m_client->buffered == 0)
                continue;
            std::lock_guard<std::mutex> guard(m_lock);
            if (!HandleRFBServerMessage(m_client))
                return;
        }
    }

    static inline int kTag = 0;
    idlebench::TempHome m_home;
    idlebench::ChildProcess m_process;
    rfbClient* m_client = nullptr;
    Watch* m_watch = nullptr;
    std::mutex m_lock;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// The test window, our share and x11vnc with its client, all on the same display.
struct Paths
{
    // False, with the benchmark skipped and why, when one of them did not come up.
    bool Start(benchmark::State& state, const e2e::ShareInputChain::Options& options, Watch* x11vncWatch)
    {
        std::string why;
        if (!window.Open(kWindowX, kWindowY, kWindowW, kWindowH))
            why = "no X display: run under xvfb-run";
        if (why.empty())
            why = chain.Start(options);
        if (why.empty())
            why = x11vnc.Start(x11vncWatch);
        if (!why.empty())
            state.SkipWithError(why.c_str());
        return why.empty();
    }

    x11_test::InputWindow window;
    e2e::ShareInputChain chain{vncbench::Framework("sharelatency")};
    X11vncPeer x11vnc;
};

// Waits for the next event of kind in the window; its arrival time.
std::optional<Clock::time_point> Arrival(x11_test::InputWindow& window, WindowEvent::Kind kind)
{
    const auto end = Clock::now() + 2s;
    while (Clock::now() < end)
        if (const auto e = window.Next(std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now())))
            if (e->kind == kind)
                return e->at;
    return std::nullopt;
}

// One event on one path: sends it (press and release), returns the press's delay in ms.
template <typename Send>
std::optional<double> InputDelay(x11_test::InputWindow& window, bool pointer, Send send)
{
    window.Drain();
    const auto start = Clock::now();
    send();
    const auto pressed = Arrival(window, pointer ? WindowEvent::Kind::ButtonDown : WindowEvent::Kind::KeyDown);
    Arrival(window, pointer ? WindowEvent::Kind::ButtonUp : WindowEvent::Kind::KeyUp);
    if (!pressed)
        return std::nullopt;
    return MsSince(start, *pressed);
}

void BM_InputLatency(benchmark::State& state)
{
    const bool pointer = state.range(0) == 1;
    const bool kcp = state.range(1) == 1;
    Paths paths;
    if (!paths.Start(state, {.hostAcceptsInput = true, .hostOverKcp = kcp}, nullptr))
        return;
    x11_test::InputWindow& window = paths.window;
    e2e::ShareInputChain& chain = paths.chain;
    X11vncPeer& x11vnc = paths.x11vnc;
    std::mt19937 random(72);
    std::vector<double> ours, theirs;
    for (auto _ : state) {
        for (int i = 0; i < kInputSamples; ++i) {
            if (auto d = InputDelay(window, pointer, [&] {
                    if (pointer)
                        chain.Click(kAimX, kAimY);
                    else
                        chain.Type(u"a");
                }))
                ours.push_back(*d);
            std::this_thread::sleep_for(std::chrono::milliseconds(10 + random() % 20));
            if (auto d = InputDelay(window, pointer, [&] {
                    if (pointer) {
                        x11vnc.Pointer(kAimX, kAimY, 1);
                        x11vnc.Pointer(kAimX, kAimY, 0);
                    } else {
                        x11vnc.Key(kKeysymA, true);
                        x11vnc.Key(kKeysymA, false);
                    }
                }))
                theirs.push_back(*d);
            std::this_thread::sleep_for(std::chrono::milliseconds(10 + random() % 20));
        }
    }
    Report(state, Summarise(ours, kInputSamples), Summarise(theirs, kInputSamples));
}

void BM_FrameLatency(benchmark::State& state)
{
    const bool kcp = state.range(0) == 1;
    Watch oursWatch, theirWatch;
    WatchingSink sink(oursWatch);
    Paths paths;
    if (!paths.Start(state, {.hostAcceptsInput = true, .sink = &sink, .hostOverKcp = kcp}, &theirWatch))
        return;
    x11_test::InputWindow& window = paths.window;
    e2e::ShareInputChain& chain = paths.chain;
    std::mt19937 random(71);
    std::vector<double> ours, theirs;
    for (auto _ : state) {
        for (int i = 0; i < kFrameSamples; ++i) {
            // Dark and light in turn, so that every drawing changes the watched point.
            const int grey = i % 2 ? 0xC0 : 0x30;
            oursWatch.Arm(grey);
            theirWatch.Arm(grey);
            const auto start = Clock::now();
            window.Fill(static_cast<uint32_t>(grey) * 0x010101u);
            chain.WaitFor([&] { return oursWatch.Seen() && theirWatch.Seen(); }, 3s);
            if (const auto at = oursWatch.Seen())
                ours.push_back(MsSince(start, *at));
            if (const auto at = theirWatch.Seen())
                theirs.push_back(MsSince(start, *at));
            // Away from any pacing's rhythm.
            std::this_thread::sleep_for(std::chrono::milliseconds(60 + random() % 80));
        }
    }
    Report(state, Summarise(ours, kFrameSamples), Summarise(theirs, kFrameSamples));
}

// The host reaches the relay over reliable UDP (kcp:1), as in the share end-to-end test, or TCP.
BENCHMARK(BM_InputLatency)
    ->ArgNames({"pointer", "kcp"})
    ->ArgsProduct({{0, 1}, {1, 0}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameLatency)->ArgName("kcp")->Arg(1)->Arg(0)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
