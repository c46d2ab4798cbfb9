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
#include "RelayBench.h"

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

using avmpbench::Figures;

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
    return avmpbench::Summarise(std::move(delays), kFrames);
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
        m_global.Initialize(m_factory, nullptr, nullptr, m_client);
        ok = ok && m_plain.Start(m_server, m_global, kApp, 2);
    }
    ~Rig()
    {
        m_plain.Stop();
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
        return Measure([&](const std::vector<uint8_t>& f) { m_plain.Send(f); }, [&] { return m_plain.Received(); },
                       firstSeq);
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
        return avmpbench::LoginComponent(avmp, n, kApp, m_server.AddrLink(), m_logins);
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
    avmpbench::PlainPath m_plain;
};

uint32_t g_nextSeq = 1000;

void BM_ComponentFrameDelay(benchmark::State& state)
{
    avmpbench::MeasureAtLoss<Rig>(state, [](Rig& rig) {
        const Figures figures = rig.Component(g_nextSeq);
        g_nextSeq += kFrames;
        return figures;
    });
}

void BM_PlainSessionFrameDelay(benchmark::State& state)
{
    avmpbench::MeasureAtLoss<Rig>(state, [](Rig& rig) {
        const Figures figures = rig.Plain(g_nextSeq);
        g_nextSeq += kFrames;
        return figures;
    });
}

BENCHMARK(BM_ComponentFrameDelay)->Arg(0)->Arg(2)->Arg(5)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainSessionFrameDelay)->Arg(0)->Arg(2)->Arg(5)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(avmpbench::ReleaseRig<Rig>)->Iterations(1);

} // namespace
