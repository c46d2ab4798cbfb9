// The whole QoS path on a simulated 40 ms round trip: a send-side and a receive-side client
// exchange every datagram through two impaired links (20 ms each way, random loss), on a
// manual clock stepped by 1 ms, so a minute of stream takes a fraction of a second and the
// same seed gives the same run. Reported per loss rate and medium:
//   recovered_pct   frames delivered whole, in percent of frames sent
//   added_ms_mean   mean delay a delivered frame spent beyond the link's 20 ms (waiting for
//   added_ms_p95    parity or a retransmission, and the in-order hold-back behind it), and
//                   its 95th percentile
// Reference in the same run: the same clients with FEC parity and retransmission switched off
// ("NoRepair"), i.e. what the link alone delivers.
#include "QosLinkTransport.h"

#include "avqostransfer/AVQosClientR.h"
#include "avqostransfer/AVQosClientS.h"
#include "avqostransfer/ParamConfig.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace avqos_transfer;

constexpr uint32_t kOneWayMs = 20;
constexpr uint32_t kStreamMs = 60000;
constexpr uint32_t kDrainMs = 2000;

class Sink final : public IAVQosSampleCallback
{
public:
    explicit Sink(const ManualQosClock& clock) : m_clock(clock) {}
    void OnAudioSample(const uint8_t* d, uint32_t n, const char*, const char*) override { Add(d, n); }
    void OnVideoSample(const uint8_t* d, uint32_t n, const char*, const char*) override { Add(d, n); }
    std::map<uint32_t, uint32_t> arrived; // index → time

private:
    void Add(const uint8_t* d, uint32_t n)
    {
        if (n < 4)
            return;
        uint32_t index = 0;
        std::memcpy(&index, d, 4);
        arrived.emplace(index, m_clock.Now());
    }
    const ManualQosClock& m_clock;
};

void RunLoopback(benchmark::State& state, uint8_t mediaType, bool repair)
{
    const double loss = state.range(0) / 100.0;
    double recovered = 0, mean = 0, p95 = 0;
    for (auto _ : state)
    {
        ManualQosClock clock(1000);
        CParamConfig config("/tmp/kes-qos-bench-QosCfg.xml");
        kestest::LossProfile profile;
        profile.randomLoss = loss;
        profile.delayMs = kOneWayMs;
        profile.seed = 2024;
        kestest::LossyLink forward(profile);
        profile.seed = 4048;
        kestest::LossyLink backward(profile);
        kestest::QosLinkTransport toReceiver(forward, clock);
        kestest::QosLinkTransport toSender(backward, clock);
        Sink sink(clock);

        CAVQosClientS sender(mediaType, "ch", "sess", &config, &clock);
        CAVQosClientR receiver(mediaType, "ch", "sess", &clock);
        sender.SetCallback(&toReceiver, nullptr);
        receiver.SetCallback(&toSender, &sink);
        if (!repair)
        {
            sender.SetFEC(false, 4, 0);
            sender.SetNackParam(false);
            receiver.SetNackParam(false);
        }

        const uint32_t period = mediaType == kMediaAudio ? 20 : 40;
        std::map<uint32_t, uint32_t> sent;
        std::vector<std::vector<uint8_t>> due;
        uint32_t index = 0;
        for (uint32_t t = 0; t < kStreamMs + kDrainMs; ++t)
        {
            clock.Set(1000 + t);
            if (t % period == 0)
            {
                const bool counted = t < kStreamMs;
                const uint32_t length =
                    mediaType == kMediaAudio ? 160 : (index % 25 == 0 ? 9000 : 1500 + (index * 977) % 2500);
                std::vector<uint8_t> frame(length, static_cast<uint8_t>(index));
                std::memcpy(frame.data(), &index, 4);
                if (counted)
                    sent.emplace(index, clock.Now());
                if (mediaType == kMediaAudio)
                    sender.WriteAudioSample(frame.data(), length, 20);
                else
                    sender.WriteVideoSample(frame.data(), length, index % 25 == 0);
                ++index;
            }
            due.clear();
            forward.TakeDue(clock.Now(), due);
            for (const auto& d : due)
                receiver.OnRecvData(d.data(), static_cast<uint32_t>(d.size()));
            if (t % 10 == 0)
                receiver.OnPeriodic();
            due.clear();
            backward.TakeDue(clock.Now(), due);
            for (const auto& d : due)
                sender.OnRecvMsg(d.data(), static_cast<uint32_t>(d.size()), "ch", "sess");
        }

        std::vector<uint32_t> added;
        for (const auto& [i, at] : sent)
        {
            auto it = sink.arrived.find(i);
            if (it != sink.arrived.end())
                added.push_back(it->second - at - std::min(it->second - at, kOneWayMs));
        }
        recovered = 100.0 * added.size() / sent.size();
        std::sort(added.begin(), added.end());
        double sum = 0;
        for (uint32_t a : added)
            sum += a;
        mean = added.empty() ? 0 : sum / added.size();
        p95 = added.empty() ? 0 : added[std::min(added.size() - 1, added.size() * 95 / 100)];
    }
    state.counters["recovered_pct"] = recovered;
    state.counters["added_ms_mean"] = mean;
    state.counters["added_ms_p95"] = p95;
}

void BM_QosAudio(benchmark::State& s) { RunLoopback(s, kMediaAudio, true); }
void BM_QosVideo(benchmark::State& s) { RunLoopback(s, kMediaVideo, true); }
void BM_NoRepairAudio(benchmark::State& s) { RunLoopback(s, kMediaAudio, false); }
void BM_NoRepairVideo(benchmark::State& s) { RunLoopback(s, kMediaVideo, false); }

void LossRates(benchmark::internal::Benchmark* b)
{
    b->Arg(2)->Arg(5)->Arg(10)->Iterations(1)->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_QosAudio)->Apply(LossRates);
BENCHMARK(BM_NoRepairAudio)->Apply(LossRates);
BENCHMARK(BM_QosVideo)->Apply(LossRates);
BENCHMARK(BM_NoRepairVideo)->Apply(LossRates);

} // namespace
