// What the delay benchmarks through the test media server's relay share: the figures they
// report, the components' login, and the plain path of two probe sessions on a channel of their
// own that each benchmark measures against.
#pragma once

#include "DelayFigures.h"
#include "SessionHarness.h"

#include "testbed/media/MediaTestServer.h"
#include "wmultiavmp/GlobalInterface.h"
#include "wmultiavmp/IMultiAVMP.h"
#include "wmultiavmp/commands/MediaText.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace avmpbench {

// The counters every delay benchmark reports, with ITU-T G.114's one-way budget beside them.
inline void Report(benchmark::State& state, const Figures& figures)
{
    state.counters["p50_ms"] = figures.p50;
    state.counters["p99_ms"] = figures.p99;
    state.counters["delivered_pct"] = figures.delivered;
    state.counters["g114_budget_ms"] = 150;
}

// Sends count frames on the plain path, frame i at start + i * gap, and measures each one's way
// to its arrival, looked for every 200 us until settle after the last send. seqOf answers the
// sequence number a received frame carries (nothing for one too short to carry it); frame(seq)
// makes the frame to send.
template <typename Plain, typename SeqOf, typename MakeFrame>
Figures PlainDelays(Plain& plain, uint32_t firstSeq, uint32_t count, std::chrono::nanoseconds gap,
                    std::chrono::nanoseconds settle, SeqOf seqOf, MakeFrame frame)
{
    using Clock = std::chrono::steady_clock;
    std::vector<Clock::time_point> sent(count);
    std::vector<double> delays;
    size_t seen = plain.Received().size();
    auto poll = [&] {
        const auto frames = plain.Received();
        const auto at = Clock::now();
        for (; seen < frames.size(); ++seen)
        {
            const auto seq = seqOf(frames[seen]);
            if (seq && *seq >= firstSeq && *seq < firstSeq + count)
                delays.push_back(std::chrono::duration<double, std::milli>(at - sent[*seq - firstSeq]).count());
        }
    };
    const auto start = Clock::now();
    for (uint32_t i = 0; i < count; ++i)
    {
        while (Clock::now() < start + i * gap)
        {
            poll();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        sent[i] = Clock::now();
        plain.Send(frame(firstSeq + i));
    }
    const auto end = Clock::now() + settle;
    while (Clock::now() < end)
    {
        poll();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return Summarise(std::move(delays), count);
}

// The set-up of a benchmark program, made by its first benchmark and released by its last one
// (ReleaseRig): the framework must be left before the program's static objects go.
template <typename Rig>
Rig*& RigSlot()
{
    static Rig* rig = nullptr;
    return rig;
}

template <typename Rig>
Rig& TheRig()
{
    if (!RigSlot<Rig>())
        RigSlot<Rig>() = new Rig;
    return *RigSlot<Rig>();
}

template <typename Rig>
void ReleaseRig(benchmark::State& state)
{
    for (auto _ : state)
    {
        delete RigSlot<Rig>();
        RigSlot<Rig>() = nullptr;
    }
}

// One measurement at the loss the benchmark's argument names: the rig's SetLoss, then run()
// for the figures it reports.
template <typename Rig, typename Run>
void MeasureAtLoss(benchmark::State& state, Run run)
{
    Rig& rig = TheRig<Rig>();
    if (!rig.ok)
    {
        state.SkipWithError("the rig did not come up");
        return;
    }
    rig.SetLoss(static_cast<uint32_t>(state.range(0)));
    Figures figures;
    for (auto _ : state)
        figures = run(rig);
    Report(state, figures);
}

// Logs a component in as user 1000 + n and waits for its owner's success notice.
inline bool LoginComponent(IMultiAVMP* avmp, uint8_t n, uint16_t app, const std::string& link, std::atomic<int>& logins)
{
    GUID guid{n, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
    WBASE_NOTIFY notify{};
    notify.nNotifyMode = WBASE_NOTIFYMODE_CALLBACK;
    notify.pfnNotify = [](uint32_t, void* p1, uint64_t, uint32_t, void* user) {
        if (p1)
            static_cast<std::atomic<int>*>(user)->fetch_add(1);
        return true;
    };
    notify.pUserData = &logins;
    const int before = logins.load();
    if (avmp->Login2(guid, 1000 + n, n, app, link.c_str(), &notify, false) != S_OK)
        return false;
    for (int i = 0; i < 500 && logins.load() == before; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return logins.load() > before;
}

// One sender and one receiver session of the classic framing, no QoS layer, on a channel of
// their own over UDP: frames sent on it arrive as plain session messages or not at all. Frames
// larger than one datagram take TCP sessions instead (the relay drops whole messages there too).
class PlainPath
{
public:
    bool Start(testbed::media::MediaTestServer& server, wmultiavmp::CGlobalInterface& global, uint16_t app,
               uint8_t mediaType, uint32_t sessionType = wmultiavmp::MEDIA_SESSION_TYPE_UDP)
    {
        const std::string link =
            sessionType == wmultiavmp::MEDIA_SESSION_TYPE_TCP ? server.TcpLink() : server.UdpLink();
        server.RegisterChannel(0x5151, 0x7171);
        const std::string mediaId = wmultiavmp::IntToString(9);
        const std::string userId = wmultiavmp::UIntToString(2001);
        bool ok = true;
        for (bool sender : {true, false})
        {
            auto session = std::make_unique<avmptest::ProbeSession>(sender, 8, sessionType);
            session->SetGlobalInterface(&global, nullptr);
            session->SetMediaType(mediaType);
            session->SetMediaId(mediaId.c_str());
            session->SetUserId(userId.c_str());
            session->SetChannel(0x5151, 0x7171);
            ok = ok && session->Start(app, link.c_str(), 0) &&
                 session->WaitFor([&] { return !session->LoginResults().empty(); });
            (sender ? m_sender : m_receiver) = std::move(session);
        }
        return ok;
    }
    void Stop()
    {
        m_sender.reset();
        m_receiver.reset();
    }
    // One session message: the media frame type, then the whole frame.
    void Send(const std::vector<uint8_t>& frame)
    {
        std::vector<uint8_t> message(1, wmultiavmp::MEDIA_FRAME_AV_DATA);
        message.insert(message.end(), frame.begin(), frame.end());
        m_sender->Writer().Send(m_sender->GetSessionId(), message.data(), static_cast<uint32_t>(message.size()));
    }
    std::vector<std::vector<uint8_t>> Received() { return m_receiver->AVData(); }

private:
    std::unique_ptr<avmptest::ProbeSession> m_sender;
    std::unique_ptr<avmptest::ProbeSession> m_receiver;
};

} // namespace avmpbench
