// Message delivery latency of the reliable-UDP state through a loopback relay that delays every
// datagram by 20 ms and drops a seeded share, beside the reference of plain datagrams through
// the same relay without loss (the floor: one trip of the path). Figures are p50/p99 in ms.
#include "LossyRelay.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

namespace {

constexpr int kMessages = 1500;
constexpr int kMessageBytes = 200;
// At 2 ms apart, 1500 messages take about 3 s to send, well inside the 60 s limit of the loops
// below.
constexpr uint32_t kPaceMs = 2;

uint64_t NowUs()
{
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count());
}

// Takes its samples by value, so sorting leaves the caller's vector as it was. A percentile is the
// sample at index q times the count, rounded down: with 1500 samples p50 is index 750 and p99
// index 1485. With no samples the figures are 0.
void Report(benchmark::State& state, std::vector<double> ms, int sent)
{
    std::sort(ms.begin(), ms.end());
    auto at = [&](double q) { return ms.empty() ? 0.0 : ms[std::min(ms.size() - 1, static_cast<size_t>(q * ms.size()))]; };
    state.counters["p50_ms"] = at(0.50);
    state.counters["p99_ms"] = at(0.99);
    state.counters["max_ms"] = ms.empty() ? 0.0 : ms.back();
    // Below 1 when the time limit ended the run before every message arrived.
    state.counters["delivered"] = static_cast<double>(ms.size()) / sent;
}

void BM_KcpDeliveryThroughRelay(benchmark::State& state)
{
    const double loss = static_cast<double>(state.range(0)) / 100.0;
    for (auto _ : state)
    {
        kcptest::KcpEndpoint a, b;
        // The endpoints come first because the relay needs their addresses. Each then takes the
        // relay as its peer, so acknowledgements cross the same delay and loss as the data.
        kcptest::LossyRelay relay(a.Socket().Addr(), b.Socket().Addr(), loss, 20, 7);
        a.SetPeer(relay.Addr());
        b.SetPeer(relay.Addr());
        std::vector<double> latency;
        std::vector<char> msg(kMessageBytes, 'k');
        int sent = 0;
        uint32_t nextSend = kcptest::NowMs();
        const uint32_t start = nextSend;
        while (static_cast<int>(latency.size()) < kMessages && kcptest::NowMs() - start < 60000)
        {
            const uint32_t now = kcptest::NowMs();
            // The signed difference keeps the comparison right when the 32-bit millisecond clock
            // wraps: one tick before the due time gives -1, so nothing is sent.
            if (sent < kMessages && static_cast<int32_t>(now - nextSend) >= 0)
            {
                // Stamped before Send, so the latency includes any wait in the sender's own queue.
                // The stamp travels in the first 8 bytes of the message, and one process reads the
                // same steady clock at both ends.
                const uint64_t t = NowUs();
                std::memcpy(msg.data(), &t, sizeof(t));
                a.Kcp().Send(msg.data(), kMessageBytes);
                // A send wakes the servicing at once, as the session's flush request does.
                a.Kcp().Update(now);
                ++sent;
                // Steps from the planned time and not from now, so a late turn is made up by the
                // next ones, one message a turn.
                nextSend += kPaceMs;
            }
            kcptest::WaitEither(a, b);
            for (const std::string& m : b.Pump(kcptest::NowMs()))
            {
                uint64_t t0 = 0;
                std::memcpy(&t0, m.data(), sizeof(t0));
                latency.push_back(static_cast<double>(NowUs() - t0) / 1000.0);
            }
            // No messages travel towards a, so the result is dropped. After the last send this is
            // the one call still driving a, whose handling of acknowledgements and resends depends
            // on it.
            a.Pump(kcptest::NowMs());
        }
        Report(state, latency, kMessages);
    }
}
// The arguments are loss in percent. One iteration already yields 1500 samples, and a further one
// would overwrite the counters.
BENCHMARK(BM_KcpDeliveryThroughRelay)->Arg(0)->Arg(2)->Arg(5)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// Reference: the same messages as bare datagrams through the relay without loss.
void BM_PlainDatagramThroughRelay(benchmark::State& state)
{
    for (auto _ : state)
    {
        kcptest::UdpSocket a, b;
        kcptest::LossyRelay relay(a.Addr(), b.Addr(), 0.0, 20, 7);
        std::vector<double> latency;
        std::vector<char> msg(kMessageBytes, 'u');
        int sent = 0;
        uint32_t nextSend = kcptest::NowMs();
        const uint32_t start = nextSend;
        // Nothing resends a datagram here, so one that goes missing keeps the loop running to the
        // 60 s limit and shows in the delivered share.
        while (static_cast<int>(latency.size()) < kMessages && kcptest::NowMs() - start < 60000)
        {
            if (sent < kMessages && static_cast<int32_t>(kcptest::NowMs() - nextSend) >= 0)
            {
                const uint64_t t = NowUs();
                std::memcpy(msg.data(), &t, sizeof(t));
                a.SendTo(msg.data(), msg.size(), relay.Addr());
                ++sent;
                nextSend += kPaceMs;
            }
            // The 1 ms timeout is shorter than the pace, so waiting for arrivals does not hold
            // back the next send.
            pollfd p{b.Fd(), POLLIN, 0};
            poll(&p, 1, 1);
            std::string d;
            while (b.Receive(d))
            {
                uint64_t t0 = 0;
                std::memcpy(&t0, d.data(), sizeof(t0));
                latency.push_back(static_cast<double>(NowUs() - t0) / 1000.0);
            }
        }
        Report(state, latency, kMessages);
    }
}
BENCHMARK(BM_PlainDatagramThroughRelay)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
