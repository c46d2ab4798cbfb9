// Mouth-to-ear latency of the audio device: from the moment a block is captured from the fake
// stream layer to the moment its audio is played, through the publishing media processor, the
// test media server's relay (20 ms each way, 0, 2 and 5 % loss on every relayed message) and the
// subscribing media processor, over UDP, AMR-WB at 16 kHz. The fake sound card's clock moves in
// 10 ms steps at the pace of real time, so a delay in samples is a delay in time. Each 20 ms
// tone burst, one every 300 ms, is found again in the played signal by its onset; its tone, one
// of eight, names it among the bursts of the last 2.4 s, so that a delay beyond the 300 ms
// between bursts is not taken for a short one. Reported: p50
// and p99 in ms and the share of bursts heard. Also by stage, p50 and p99 of each step between
// four stamps of a burst: captured (the card hands over its first block), encoded (the device
// hands the first packet with energy from then on to its sinks), arrived (the subscription
// hands that packet, named by its header's time stamp, to the device and its data sink) and
// played (the card is given its onset to play).
//
// Reference in the same run: frames of the same size and rate sent as plain session messages
// (the classic media framing, no QoS layer) from one session to another over the same relay with
// the same rule, their arrival polled every 200 us. Budget: ITU-T G.114's 150 ms one way. Goal:
// p50 at most the plain path's plus one 20 ms frame and the jitter buffer's start delay.
#include "RelayBench.h"

#include "fakes/FakeAudioManager.h"

#include "WAVDevice/AudioDevice.h"
#include "WAVDevice/IAudioDataSink.h"
#include "avcommon/AVTransHeader.h"
#include "frameclient/FrameClient.h"
#include "modules/ModuleList.h"
#include "sessionmanager/isessionmanager.h"
#include "testbed/media/MediaTestServer.h"
#include "waudio/WAudio.h"
#include "wbase/WSysUtil.h"
#include "wmultiavmp/GlobalInterface.h"
#include "wmultiavmp/IMediaDataSink.h"
#include "wmultiavmp/IMultiAVMP.h"
#include "wmultiavmp/MultiAVMPModule.h"
#include "wmultiavmp/commands/MediaText.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint16_t kApp = 31;
constexpr uint32_t kRate = 48000;
constexpr uint32_t kBurstEvery = kRate * 3 / 10; // 300 ms
constexpr uint32_t kBurstLength = kRate / 50;    // 20 ms
constexpr uint32_t kBursts = 60;
constexpr int16_t kOnsetLevel = 2000;
// A packet of two AMR-WB frames at 23.85 kbit/s and its header, every 40 ms.
constexpr uint32_t kPlainPayload = 120;
constexpr auto kPlainGap = std::chrono::milliseconds(40);

std::atomic<fakes::ManagerOnFakes*> g_streams{nullptr};

// A frame behind the full audio header whose timestamp names it.
std::vector<uint8_t> PlainFrame(uint32_t seq)
{
    avcommon::AudioFrameHeader header;
    header.codec = 3;
    header.encoderFields = 1;
    header.timestamp = seq;
    header.durationIndex = 1;
    std::vector<uint8_t> frame(avcommon::kFullAudioHeaderSize + kPlainPayload, 0x5A);
    header.Write(frame.data());
    return frame;
}

waudio::CAudioManagerBase* MakeCard()
{
    auto* made = new fakes::ManagerOnFakes({fakes::FakeSoundDevice{"Bench card", 1, 1, {{kRate, 1}}}});
    g_streams.store(made);
    return made;
}

// Burst n is a tone of ToneHz(n % kTones).
constexpr uint32_t kTones = 8;
constexpr double ToneHz(uint32_t tone)
{
    return 500.0 + 250.0 * tone;
}

// Bursts of a tone at known capture frames, quiet between them.
int16_t BurstSample(uint64_t frame)
{
    const uint64_t at = frame % kBurstEvery;
    if (at >= kBurstLength)
        return 0;
    const double hz = ToneHz(static_cast<uint32_t>(frame / kBurstEvery % kTones));
    return static_cast<int16_t>(12000.0 * std::sin(2.0 * 3.14159265358979 * hz * static_cast<double>(at) / kRate));
}

// The tone of the burst played from frame onset: of the eight, the one with the most power in
// the 15 ms from there (Goertzel), when it has at least four times the power of any other;
// none when the burst came out too mangled to tell.
std::optional<uint32_t> ToneAt(const std::vector<int16_t>& played, size_t onset)
{
    constexpr size_t kWindow = kRate * 15 / 1000;
    if (onset + kWindow > played.size())
        return std::nullopt;
    std::array<double, kTones> power{};
    for (uint32_t tone = 0; tone < kTones; ++tone)
    {
        const double coefficient = 2.0 * std::cos(2.0 * 3.14159265358979 * ToneHz(tone) / kRate);
        double s1 = 0;
        double s2 = 0;
        for (size_t i = onset; i < onset + kWindow; ++i)
        {
            const double s0 = played[i] + coefficient * s1 - s2;
            s2 = s1;
            s1 = s0;
        }
        power[tone] = s1 * s1 + s2 * s2 - coefficient * s1 * s2;
    }
    const auto best = static_cast<uint32_t>(std::max_element(power.begin(), power.end()) - power.begin());
    for (uint32_t tone = 0; tone < kTones; ++tone)
        if (tone != best && power[tone] * 4 > power[best])
            return std::nullopt;
    return best;
}

using avmpbench::Figures;
using avmpbench::Summarise;

constexpr uint32_t kBlock = kRate / 100; // the card's 10 ms step

int64_t NowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

// The base library's tick at a steady-clock time: both count CLOCK_MONOTONIC.
uint32_t TickAt(int64_t ns)
{
    return static_cast<uint32_t>(ns / 1000000) & avcommon::kTimestampMask;
}

// When each packet, named by its header's time stamp, passed one stage, and whether it carried
// sound (the sender's energy in its header).
class PacketStamps
{
public:
    struct Stamp
    {
        int64_t at = 0;
        bool sound = false;
    };
    void Add(const void* data, uint32_t length)
    {
        if (length < avcommon::kFullAudioHeaderSize)
            return;
        const auto header = avcommon::AudioFrameHeader::Read(static_cast<const uint8_t*>(data));
        const int64_t now = NowNs();
        std::lock_guard lock(m_mutex);
        m_at.emplace(header.timestamp, Stamp{now, ((header.encoderFields >> 5) & 0x7F) != 0});
    }
    std::map<uint32_t, Stamp> Take()
    {
        std::lock_guard lock(m_mutex);
        return std::exchange(m_at, {});
    }

private:
    std::mutex m_mutex;
    std::map<uint32_t, Stamp> m_at;
};

// The device's packets as they leave it, and the subscription's as it hands them on.
class EncodedSink final : public IAudioDataSink
{
public:
    int32_t OnAudioData(const void* data, uint32_t length, uint64_t) override
    {
        stamps.Add(data, length);
        return 0;
    }
    PacketStamps stamps;
};

class ArrivalSink final : public IMediaDataSink
{
public:
    void OnMediaData(uint8_t, uint8_t, const uint8_t* data, uint32_t length, uint32_t, uint64_t) override
    {
        stamps.Add(data, length);
    }
    PacketStamps stamps;
};

// When the card stepped over each 10 ms block of its clock (capture and play step together).
class BlockTimes
{
public:
    void Stamp(uint64_t firstFrame)
    {
        m_at[(firstFrame / kBlock) % m_at.size()].store(NowNs(), std::memory_order_release);
    }
    // The time of a frame of the card's clock; 0 when its block was not stepped over.
    int64_t At(uint64_t frame) const
    {
        const int64_t block = m_at[(frame / kBlock) % m_at.size()].load(std::memory_order_acquire);
        return block == 0 ? 0 : block + static_cast<int64_t>(frame % kBlock) * 1000000000 / kRate;
    }

private:
    std::array<std::atomic<int64_t>, 1u << 16> m_at{}; // ten minutes of blocks
};

// The framework, the server, the device and two components with one subscription, set up once.
class Rig
{
public:
    Rig()
    {
        char pattern[] = "/tmp/wavdevbench-XXXXXX";
        m_home = mkdtemp(pattern) ? pattern : "/tmp";
        setenv("HOME", m_home.c_str(), 1);
        FrameSetComponentModules(ComponentModuleList());
        WAudioSetCreateForTesting(&MakeCard);
        ok = FrameClient_Start(false, L"", nullptr, &m_factory) == S_OK && m_factory &&
             m_server.Start(m_factory, kApp) &&
             m_factory->CreateComponent(CLSID_SessionManager2, IID_ISessionManager2, nullptr,
                                        reinterpret_cast<void**>(&m_client)) == S_OK &&
             m_client->Start(false) == S_OK &&
             m_factory->CreateComponent(CLSID_AudioDevice, IID_IAudioDevice, nullptr,
                                        reinterpret_cast<void**>(&m_device)) == S_OK;
        if (!ok)
            return;
        m_device->UpdateAudioDevice();
        m_streams = g_streams.load();
        m_streams->SetCaptureSource([this](uint64_t first, int16_t* samples, uint32_t frames, int channels) {
            m_blocks.Stamp(first);
            for (uint32_t i = 0; i < frames; ++i)
                for (int c = 0; c < channels; ++c)
                    samples[i * static_cast<uint32_t>(channels) + static_cast<uint32_t>(c)] = BurstSample(first + i);
        });
        ok = m_device->StartAudioDevice(0, 0) == S_OK;
        testbed::media::MediaControlBehaviour behaviour;
        behaviour.grantOnLogin = {{1, "0"}};
        m_server.Control().SetBehaviour(behaviour);
        m_server.RegisterLogin("{00000001-0000-0000-0000-000000000000}", "1001", 1);
        m_server.RegisterLogin("{00000002-0000-0000-0000-000000000000}", "1002", 2);
        m_publisher = Make(nullptr);
        m_subscriber = Make(m_device);
        m_source = m_device->AddSource(1, nullptr);
        ok = ok && m_publisher && m_subscriber && m_source != 0 &&
             m_publisher->AddSource(1, 0, m_device, 1) == S_OK && Login(m_publisher, 1) && Login(m_subscriber, 2) &&
             m_subscriber->StartRecvMedia(1001, 1, 0, m_source, 1) == S_OK &&
             m_subscriber->SetDataSink(1001, 0, 1, 0, &m_arrived) == S_OK &&
             m_device->AddCapDataSink(&m_encoded, 9) == S_OK;
        // Audio until the subscription plays it.
        for (uint32_t i = 0; ok && i < 500 && Peak(m_streams->Played()) < kOnsetLevel; ++i)
            Run(10);
        ok = ok && Peak(m_streams->Played()) >= kOnsetLevel;
        // The plain path: one sender and one receiver session on a channel of their own.
        m_global.Initialize(m_factory, nullptr, nullptr, m_client);
        ok = ok && m_plain.Start(m_server, m_global, kApp, 1);
    }
    ~Rig()
    {
        m_plain.Stop();
        if (m_subscriber)
            m_subscriber->SetDataSink(1001, 0, 1, 0, nullptr);
        if (m_device)
            m_device->RemoveCapDataSink(&m_encoded);
        for (IMultiAVMP* avmp : {m_subscriber, m_publisher})
            if (avmp)
            {
                avmp->Logout();
                avmp->Release();
            }
        if (m_device)
        {
            m_device->StopAudioDevice();
            m_device->Release();
        }
        m_global.Uninitialize();
        if (m_client)
        {
            m_client->Stop();
            m_client->Release();
        }
        m_server.Stop();
        if (m_factory)
            m_factory->Release();
        FrameClient_Exit();
        WAudioSetCreateForTesting(nullptr);
        FrameDeleteDirectory(m_home.c_str());
    }

    void SetLoss(uint32_t percent) { m_server.SetRelayRule({7, percent, 20}); }

    // kBursts bursts captured; each one's delay is its played onset's frame less its captured one.
    Figures Device()
    {
        // Start on a burst boundary of the capture clock, and let the last burst arrive.
        const uint64_t now = m_streams->Played().size();
        const uint64_t first = (now / kBurstEvery + 1) * kBurstEvery;
        Run(static_cast<uint32_t>((first - now) * 1000 / kRate));
        const size_t from = m_streams->Played().size();
        m_encoded.stamps.Take();
        m_arrived.stamps.Take();
        Run(kBursts * 300 + 500);
        const std::vector<int16_t> played = m_streams->Played();
        std::vector<double> delays;
        std::vector<std::pair<uint64_t, uint64_t>> heard; // captured, played
        size_t quietSince = from;
        for (size_t i = from; i < played.size(); ++i)
        {
            if (std::abs(static_cast<int32_t>(played[i])) < kOnsetLevel)
                continue;
            // An onset after at least 100 ms of quiet belongs to the latest burst of its tone
            // captured before it.
            if (i - quietSince >= kRate / 10)
            {
                uint64_t burst = i / kBurstEvery;
                const std::optional<uint32_t> tone = ToneAt(played, i);
                while (tone && burst > 0 && burst % kTones != *tone)
                    --burst;
                const uint64_t captured = burst * kBurstEvery;
                if (tone && captured >= first && captured < first + static_cast<uint64_t>(kBursts) * kBurstEvery)
                {
                    delays.push_back(static_cast<double>(i - captured) * 1000.0 / kRate);
                    heard.emplace_back(captured, i);
                }
            }
            quietSince = i;
        }
        MeasureStages(heard);
        return Summarise(delays, kBursts);
    }

    // The same number of frames, each the size of an encoded packet, as plain session messages.
    Figures Plain(uint32_t firstSeq)
    {
        const uint32_t count = kBursts * 300 / 40;
        return avmpbench::PlainDelays(
            m_plain, firstSeq, count, kPlainGap, std::chrono::milliseconds(1500),
            [](const std::vector<uint8_t>& frame) -> std::optional<uint32_t> {
                if (frame.size() < avcommon::kFullAudioHeaderSize)
                    return std::nullopt;
                return avcommon::AudioFrameHeader::Read(frame.data()).timestamp;
            },
            [this](uint32_t seq) { return PlainFrame(seq); });
    }

    bool ok = false;
    // The last Device run's steps: captured to encoded, to arrived, to played.
    static constexpr const char* kStepNames[] = {"encode", "arrive", "play"};
    std::array<Figures, 3> steps{};

private:
    // The steps of the bursts heard, each given by its captured and played frame.
    void MeasureStages(const std::vector<std::pair<uint64_t, uint64_t>>& heard)
    {
        const std::map<uint32_t, PacketStamps::Stamp> encoded = m_encoded.stamps.Take();
        const std::map<uint32_t, PacketStamps::Stamp> arrived = m_arrived.stamps.Take();
        std::array<std::vector<double>, 3> delays;
        for (const auto& [captured, playedAt] : heard)
        {
            const int64_t capturedAt = m_blocks.At(captured);
            if (capturedAt == 0)
                continue;
            // A packet's stamp is the tick its first frame was captured at, about: the burst's
            // packet is the first one with sound stamped from a block before the burst on.
            const uint32_t tick = TickAt(capturedAt);
            std::optional<uint32_t> packet;
            uint32_t earliest = 1000;
            for (const auto& [ts, stamp] : encoded)
            {
                const uint32_t after = (ts - tick + 60) & avcommon::kTimestampMask;
                if (stamp.sound && after < earliest)
                {
                    earliest = after;
                    packet = ts;
                }
            }
            if (!packet)
                continue;
            const auto arrival = arrived.find(*packet);
            const int64_t at[] = {capturedAt, encoded.at(*packet).at,
                                  arrival == arrived.end() ? 0 : arrival->second.at, m_blocks.At(playedAt)};
            if (std::find(std::begin(at), std::end(at), 0) != std::end(at))
                continue;
            for (size_t step = 0; step < delays.size(); ++step)
                delays[step].push_back(static_cast<double>(at[step + 1] - at[step]) / 1e6);
        }
        for (size_t step = 0; step < delays.size(); ++step)
            steps[step] = Summarise(std::move(delays[step]), kBursts);
    }

    static int32_t Peak(const std::vector<int16_t>& samples)
    {
        int32_t peak = 0;
        for (int16_t s : samples)
            peak = std::max(peak, std::abs(static_cast<int32_t>(s)));
        return peak;
    }
    // The fake card's clock in 10 ms steps at the pace of real time.
    void Run(uint32_t ms)
    {
        auto next = Clock::now();
        for (uint32_t done = 0; done < ms; done += 10)
        {
            m_streams->AdvanceMs(10);
            next += std::chrono::milliseconds(10);
            std::this_thread::sleep_until(next);
        }
    }
    IMultiAVMP* Make(IAudioDevice* device)
    {
        void* out = nullptr;
        if (MultiAVMP_CreateComponent(wmultiavmp::CLSID_MultiAVMP, IID_IMultiAVMP, nullptr, m_factory, &out) != S_OK)
            return nullptr;
        auto* avmp = static_cast<IMultiAVMP*>(out);
        avmp->Initialize(device, nullptr, m_client);
        return avmp;
    }
    bool Login(IMultiAVMP* avmp, uint8_t n)
    {
        return avmpbench::LoginComponent(avmp, n, kApp, m_server.AddrLink(), m_logins);
    }

    std::string m_home;
    BlockTimes m_blocks;
    EncodedSink m_encoded;
    ArrivalSink m_arrived;
    IComponentFactory* m_factory = nullptr;
    testbed::media::MediaTestServer m_server;
    ISessionManager2* m_client = nullptr;
    IAudioDevice* m_device = nullptr;
    fakes::ManagerOnFakes* m_streams = nullptr;
    uint32_t m_source = 0;
    std::atomic<int> m_logins{0};
    IMultiAVMP* m_publisher = nullptr;
    IMultiAVMP* m_subscriber = nullptr;
    wmultiavmp::CGlobalInterface m_global;
    avmpbench::PlainPath m_plain;
};

uint32_t g_nextSeq = 1000;

void BM_MouthToEar(benchmark::State& state)
{
    avmpbench::MeasureAtLoss<Rig>(state, [](Rig& rig) { return rig.Device(); });
    if (const Rig* rig = avmpbench::RigSlot<Rig>())
    {
        for (size_t step = 0; step < rig->steps.size(); ++step)
        {
            state.counters[std::string(Rig::kStepNames[step]) + "_p50"] = rig->steps[step].p50;
            state.counters[std::string(Rig::kStepNames[step]) + "_p99"] = rig->steps[step].p99;
        }
    }
}

void BM_PlainSessionDelay(benchmark::State& state)
{
    avmpbench::MeasureAtLoss<Rig>(state, [](Rig& rig) {
        const Figures figures = rig.Plain(g_nextSeq);
        g_nextSeq += kBursts * 300 / 40;
        return figures;
    });
}

BENCHMARK(BM_MouthToEar)->Arg(0)->Arg(2)->Arg(5)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainSessionDelay)->Arg(0)->Arg(2)->Arg(5)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(avmpbench::ReleaseRig<Rig>)->Iterations(1);

} // namespace
