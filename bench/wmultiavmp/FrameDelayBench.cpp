// Frame delay through the test media server's relay: from the moment the publishing component's
// camera hands a frame to its sender's sink to the moment the subscribing component writes it
// to its render, at 0, 2 and 5 % loss on every relayed message and 20 ms relay delay each way
// (a 40 ms round trip), over UDP. Reported: p50 and p99 in ms and the share of frames that
// arrived. Budget for comparison: ITU-T G.114 recommends at most 150 ms one way.
//
// Reference in the same run: the same frames sent as plain session messages (media frames of
// the classic framing, no QoS layer, so no recovery) from one session to another over the same
// relay with the same rule.
//
// Frames are 1000 bytes, 30 a second: a plain message must fit one datagram of the UDP session.
// Arrival is seen by polling the render and the plain receiver every 200 us, the same for both.
#include "SessionHarness.h"

#include "avcommon/AVTransHeader.h"
#include "fakes/FakeRenderManager.h"
#include "fakes/FakeVideoDevice.h"
#include "frameclient/FrameClient.h"
#include "modules/ModuleList.h"
#include "sessionmanager/isessionmanager.h"
#include "testbed/media/MediaTestServer.h"
#include "wbase/WSysUtil.h"
#include "wmultiavmp/GlobalInterface.h"
#include "wmultiavmp/IMultiAVMP.h"
#include "wmultiavmp/commands/MediaText.h"
#include "wmultiavmp/MultiAVMPModule.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint16_t kApp = 31;
constexpr uint32_t kRender = 4;
constexpr uint32_t kFrames = 150;
constexpr uint32_t kFrameBytes = 1000;
constexpr auto kFrameGap = std::chrono::milliseconds(33);
constexpr auto kSettle = std::chrono::milliseconds(1500);

std::vector<uint8_t> Frame(uint32_t seq)
{
    return fakes::FakeVideoDevice::MakeFrame(seq % 30 == 0, 640, 360, seq, kFrameBytes);
}

uint32_t SeqOf(const std::vector<uint8_t>& frame)
{
    return frame.size() < avcommon::kFullVideoHeaderSize ? ~0u : avcommon::VideoFrameHeader::Read(frame.data()).timestamp;
}

struct Figures
{
    double p50 = 0;
    double p99 = 0;
    double delivered = 0;
};

// Sends kFrames, polling `received` for new frames; each frame's delay counts once.
template <typename Send, typename Received>
Figures Measure(Send send, Received received, uint32_t firstSeq)
{
    std::vector<Clock::time_point> sent(kFrames);
    std::vector<double> delays;
    size_t seen = received().size();
    auto poll = [&] {
        const auto frames = received();
        const auto now = Clock::now();
        for (; seen < frames.size(); ++seen)
        {
            const uint32_t seq = SeqOf(frames[seen]);
            if (seq >= firstSeq && seq < firstSeq + kFrames)
                delays.push_back(std::chrono::duration<double, std::milli>(now - sent[seq - firstSeq]).count());
        }
    };
    const auto start = Clock::now();
    for (uint32_t i = 0; i < kFrames; ++i)
    {
        const auto due = start + i * kFrameGap;
        while (Clock::now() < due)
        {
            poll();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        sent[i] = Clock::now();
        send(Frame(firstSeq + i));
    }
    const auto end = Clock::now() + kSettle;
    while (Clock::now() < end)
    {
        poll();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    Figures figures;
    figures.delivered = 100.0 * delays.size() / kFrames;
    if (!delays.empty())
    {
        std::sort(delays.begin(), delays.end());
        figures.p50 = delays[delays.size() / 2];
        figures.p99 = delays[std::min(delays.size() - 1, delays.size() * 99 / 100)];
    }
    return figures;
}

// The framework, the server and two components with one subscription, set up once.
class Rig
{
public:
    Rig()
    {
        char pattern[] = "/tmp/avmpbench-XXXXXX";
        m_home = mkdtemp(pattern) ? pattern : "/tmp";
        setenv("HOME", m_home.c_str(), 1);
        FrameSetComponentModules(ComponentModuleList());
        ok = FrameClient_Start(false, L"", nullptr, &m_factory) == S_OK && m_factory &&
             m_server.Start(m_factory, kApp) &&
             m_factory->CreateComponent(CLSID_SessionManager2, IID_ISessionManager2, nullptr,
                                        reinterpret_cast<void**>(&m_client)) == S_OK &&
             m_client->Start(false) == S_OK;
        if (!ok)
            return;
        testbed::media::MediaControlBehaviour behaviour;
        behaviour.grantOnLogin = {{2, "1"}};
        m_server.Control().SetBehaviour(behaviour);
        m_server.RegisterLogin("{00000001-0000-0000-0000-000000000000}", "1001", 1);
        m_server.RegisterLogin("{00000002-0000-0000-0000-000000000000}", "1002", 2);
        m_render.BindStream(kRender, 8);
        m_publisher = Make(nullptr);
        m_subscriber = Make(&m_render);
        ok = m_publisher && m_subscriber &&
             m_publisher->AddSource(2, 1, static_cast<IVideoDevice*>(&m_camera), 1) == S_OK && Login(m_publisher, 1) &&
             Login(m_subscriber, 2) && m_subscriber->StartRecvMedia(1001, 2, 1, kRender, 1) == S_OK;
        // Frames until the subscription flows.
        for (uint32_t i = 0; ok && i < 500 && m_render.Written(kRender).empty(); ++i)
        {
            m_camera.Emit(Frame(900000 + i), true);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ok = ok && !m_render.Written(kRender).empty();
        // The plain path: one sender and one receiver session on a channel of their own.
        m_server.RegisterChannel(0x5151, 0x7171);
        m_global.Initialize(m_factory, nullptr, nullptr, m_client);
        const std::string plainMediaId = wmultiavmp::IntToString(9);
        const std::string plainUserId = wmultiavmp::UIntToString(2001);
        for (bool sender : {true, false})
        {
            auto session = std::make_unique<avmptest::ProbeSession>(sender, 8, wmultiavmp::MEDIA_SESSION_TYPE_UDP);
            session->SetGlobalInterface(&m_global, nullptr);
            session->SetMediaType(2);
            session->SetMediaId(plainMediaId.c_str());
            session->SetUserId(plainUserId.c_str());
            session->SetChannel(0x5151, 0x7171);
            ok = ok && session->Start(kApp, m_server.UdpLink().c_str(), 0) &&
                 session->WaitFor([&] { return !session->LoginResults().empty(); });
            (sender ? m_plainSender : m_plainReceiver) = std::move(session);
        }
    }
    ~Rig()
    {
        m_plainSender.reset();
        m_plainReceiver.reset();
        for (IMultiAVMP* avmp : {m_subscriber, m_publisher})
            if (avmp)
            {
                avmp->Logout();
                avmp->Release();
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
        FrameDeleteDirectory(m_home.c_str());
    }

    void SetLoss(uint32_t percent)
    {
        m_server.SetRelayRule({7, percent, 20});
    }
    Figures Component(uint32_t firstSeq)
    {
        return Measure([&](const std::vector<uint8_t>& f) { m_camera.Emit(f, SeqOf(f) % 30 == 0); },
                       [&] { return m_render.Written(kRender); }, firstSeq);
    }
    Figures Plain(uint32_t firstSeq)
    {
        const uint16_t id = m_plainSender->GetSessionId();
        // One session message per frame: the media frame type, then the whole frame.
        return Measure([&](const std::vector<uint8_t>& f) {
            std::vector<uint8_t> message(1, wmultiavmp::MEDIA_FRAME_AV_DATA);
            message.insert(message.end(), f.begin(), f.end());
            m_plainSender->Writer().Send(id, message.data(), static_cast<uint32_t>(message.size()));
        },
                       [&] { return m_plainReceiver->AVData(); }, firstSeq);
    }

    bool ok = false;

private:
    IMultiAVMP* Make(IVideoRenderManager* render)
    {
        void* out = nullptr;
        if (MultiAVMP_CreateComponent(wmultiavmp::CLSID_MultiAVMP, IID_IMultiAVMP, nullptr, m_factory, &out) != S_OK)
            return nullptr;
        auto* avmp = static_cast<IMultiAVMP*>(out);
        avmp->Initialize(nullptr, render, m_client);
        return avmp;
    }
    bool Login(IMultiAVMP* avmp, uint8_t n)
    {
        GUID guid{n, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
        WBASE_NOTIFY notify{};
        notify.nNotifyMode = WBASE_NOTIFYMODE_CALLBACK;
        notify.pfnNotify = [](uint32_t, void* p1, uint64_t, uint32_t, void* user) {
            if (p1)
                static_cast<std::atomic<int>*>(user)->fetch_add(1);
            return true;
        };
        notify.pUserData = &m_logins;
        const int before = m_logins.load();
        if (avmp->Login2(guid, 1000 + n, n, kApp, m_server.AddrLink().c_str(), &notify, false) != S_OK)
            return false;
        for (int i = 0; i < 500 && m_logins.load() == before; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return m_logins.load() > before;
    }

    std::string m_home;
    IComponentFactory* m_factory = nullptr;
    testbed::media::MediaTestServer m_server;
    ISessionManager2* m_client = nullptr;
    fakes::FakeVideoDevice m_camera{8};
    fakes::FakeRenderManager m_render;
    std::atomic<int> m_logins{0};
    IMultiAVMP* m_publisher = nullptr;
    IMultiAVMP* m_subscriber = nullptr;
    wmultiavmp::CGlobalInterface m_global;
    std::unique_ptr<avmptest::ProbeSession> m_plainSender;
    std::unique_ptr<avmptest::ProbeSession> m_plainReceiver;
};

// Made by the first benchmark and released by the last one: the framework must be left before
// the program's static objects go.
Rig* g_rig = nullptr;

Rig& TheRig()
{
    if (!g_rig)
        g_rig = new Rig;
    return *g_rig;
}

uint32_t g_nextSeq = 1000;

void Report(benchmark::State& state, const Figures& figures)
{
    state.counters["p50_ms"] = figures.p50;
    state.counters["p99_ms"] = figures.p99;
    state.counters["delivered_pct"] = figures.delivered;
    state.counters["g114_budget_ms"] = 150;
}

void BM_ComponentFrameDelay(benchmark::State& state)
{
    Rig& rig = TheRig();
    if (!rig.ok)
    {
        state.SkipWithError("the components did not come up");
        return;
    }
    rig.SetLoss(static_cast<uint32_t>(state.range(0)));
    Figures figures;
    for (auto _ : state)
    {
        figures = rig.Component(g_nextSeq);
        g_nextSeq += kFrames;
    }
    Report(state, figures);
}

void BM_PlainSessionFrameDelay(benchmark::State& state)
{
    Rig& rig = TheRig();
    if (!rig.ok)
    {
        state.SkipWithError("the components did not come up");
        return;
    }
    rig.SetLoss(static_cast<uint32_t>(state.range(0)));
    Figures figures;
    for (auto _ : state)
    {
        figures = rig.Plain(g_nextSeq);
        g_nextSeq += kFrames;
    }
    Report(state, figures);
}

void BM_ReleaseRig(benchmark::State& state)
{
    for (auto _ : state)
    {
        delete g_rig;
        g_rig = nullptr;
    }
}

BENCHMARK(BM_ComponentFrameDelay)->Arg(0)->Arg(2)->Arg(5)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainSessionFrameDelay)->Arg(0)->Arg(2)->Arg(5)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReleaseRig)->Iterations(1);

} // namespace
