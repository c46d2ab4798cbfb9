// CPU per hand-over on the thread that delivers, as a render or media thread pays it, with the
// main thread's run of the task included (the queue is drained every 256 deliveries, timed):
//
//   BM_BarePost            postToMainThread of an empty task: the least any hand-over costs.
//   BM_RenderNotification  one render notification through the live list of 64 bound adaptors
//                          (the one notified listed last) to its target's callback.
//   BM_SpeakerAudio        one 160-byte block through the speaker callback's sink (copied) to
//                          the panel's OnMediaData.
//
// The ratios to BM_BarePost are the figures that matter; absolute times depend on the machine.
#include "bridge/container/BridgeDataContainer.h"
#include "bridge/mainthread/QtMainThreadDispatcher.h"
#include "bridge/media/SpeakerAudioDataCallBack.h"
#include "bridge/media/VideoRenderManagerAdaptor.h"

#include "fakes/FakeRenderManager.h"
#include "meetingcore/confctrl/container/ConfDataContainer.h"

#include <QCoreApplication>
#include <QObject>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

constexpr int kDrainEvery = 256;

// The application, the hand-over and a container whose remote render manager is the fake.
struct Bench
{
    Bench()
    {
        static int argc = 1;
        static char name[] = "bridge_bench";
        static char* argv[] = {name, nullptr};
        app = std::make_unique<QCoreApplication>(argc, argv);
        dispatcher = InstallQtMainThreadDispatcher();
        container.m_pRemoteRenderManager = &manager;
    }
    ~Bench() { container.m_pRemoteRenderManager = nullptr; }
    void Drain() { QCoreApplication::processEvents(); }

    std::unique_ptr<QCoreApplication> app;
    std::shared_ptr<QtMainThreadDispatcher> dispatcher;
    fakes::FakeRenderManager manager;
    CConfDataContainer container{nullptr};
    ScopedBridgeDataContainer use{&container};
};

Bench& TheBench()
{
    static Bench bench;
    return bench;
}

class Counter
{
public:
    void onRender(const QVariantMap&) { ++count; }
    long count = 0;
};

class Panel final : public QObject, public IMediaDataSinkAdaptor
{
public:
    IMediaDataSink* getMediaDataSink() override { return nullptr; }
    void OnMediaData(quint8, quint8, const void*, quint32 dataLen, quint32, quint64) override { bytes += dataLen; }
    long bytes = 0;
};

void BM_BarePost(benchmark::State& state)
{
    Bench& bench = TheBench();
    long ran = 0;
    int pending = 0;
    for (auto _ : state)
    {
        postToMainThread([&ran] { ++ran; });
        if (++pending == kDrainEvery)
        {
            bench.Drain();
            pending = 0;
        }
    }
    bench.Drain();
    state.counters["ran"] = static_cast<double>(ran);
}
BENCHMARK(BM_BarePost);

void BM_RenderNotification(benchmark::State& state)
{
    Bench& bench = TheBench();
    std::vector<std::shared_ptr<VideoRenderManagerAdaptor>> tiles;
    std::vector<std::shared_ptr<Counter>> targets;
    quint32 last = 0;
    for (int i = 0; i < 64; ++i)
    {
        tiles.push_back(VideoRenderManagerAdaptor::initForRemoteRenderManager());
        targets.push_back(std::make_shared<Counter>());
        tiles.back()->addRender(nullptr, &last, targets.back(), MemberCallback(&Counter::onRender));
    }
    state.counters["live"] = static_cast<double>(VideoRenderManagerAdaptor::liveCount());
    int pending = 0;
    uint32_t value = 0;
    for (auto _ : state)
    {
        bench.manager.Raise(last, ++value);
        if (++pending == kDrainEvery)
        {
            bench.Drain();
            pending = 0;
        }
    }
    bench.Drain();
    state.counters["delivered"] = static_cast<double>(targets.back()->count);
}
BENCHMARK(BM_RenderNotification);

void BM_SpeakerAudio(benchmark::State& state)
{
    Bench& bench = TheBench();
    auto callBack = SpeakerAudioDataCallBack::init();
    Panel panel;
    callBack->setObj_Ui(&panel);
    IMediaDataSink* sink = callBack->audioDataSink();
    std::vector<uint8_t> block(160, 0x5A);
    int pending = 0;
    for (auto _ : state)
    {
        sink->OnMediaData(1, 0, block.data(), static_cast<uint32_t>(block.size()), 501, 0);
        if (++pending == kDrainEvery)
        {
            bench.Drain();
            pending = 0;
        }
    }
    bench.Drain();
    state.counters["bytes"] = static_cast<double>(panel.bytes);
}
BENCHMARK(BM_SpeakerAudio);

} // namespace
