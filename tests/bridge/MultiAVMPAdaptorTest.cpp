// The media processor adaptor against the fake media processor: every method's operation and
// arguments as the fake records them (types and ids masked to 8 bits, the limits in order, the
// mixer user id's low half in and the answer zero-extended), the processor's results widened, the
// loss rates copied in order, and, once the container has released the processor, 0 from every
// method with nothing touched.
#include "MediaAdaptorFixture.h"

#include "bridge/media/MultiAVMPAdaptor.h"

#include "fakes/FakeMultiAVMP.h"
#include "wmultiavmp/IMediaDataSink.h"

#include <gtest/gtest.h>

#include <functional>

namespace multiavmptest {

using namespace mediatest;

// Drops whatever it receives. The tests only need a sink whose address is not null.
class NullMediaSink final : public IMediaDataSink
{
public:
    void OnMediaData(uint8_t, uint8_t, const uint8_t*, uint32_t, uint32_t, uint64_t) override {}
};

// The wrapper that setDataSink accepts. The processor is given the inner sink, which the fake logs
// as ptr, while a null wrapper is logged as null.
class SinkObject final : public IMediaDataSinkAdaptor
{
public:
    // Points into this object and hands over no ownership, so the object has to live as long as
    // the sink is in use.
    IMediaDataSink* getMediaDataSink() override { return &sink; }
    void OnMediaData(quint8, quint8, const void*, quint32, quint32, quint64) override {}
    NullMediaSink sink;
};

// One adaptor method, used by three tests: with the processor alive, with each operation failing,
// and after the release.
struct Row
{
    const char* op; // the fake's operation, answered with E_FAIL in the results test
    std::function<qint64(MultiAVMPAdaptor&)> call;
    std::string logged; // empty: the fake does not log the operation
};

class MultiAVMPAdaptorTest : public MediaAdaptorTest
{
protected:
    // Builds the rows afresh on each call. Two of them capture this to reach m_sink and m_mixer,
    // so rows must not outlive the fixture. Most ids have bits above the low eight: 0x1FF must
    // arrive as 255 and 0x203 as 3. The first argument of setDataSink is cut to 32 bits, so
    // 0x100000042 is logged as 66.
    std::vector<Row> Rows()
    {
        // Four different values, so that two limits passed in the wrong order would show in the
        // log.
        auto limits = std::make_shared<VideoMaxParamObj>();
        limits->nMaxWidth = 640;
        limits->nMaxHeight = 480;
        limits->nMaxFrameRate = 25;
        limits->nMaxBitrate = 800000;
        return {
            {"AddSource", [](MultiAVMPAdaptor& a) { return a.addSource(0x101, 0x1FF, nullptr); },
             "MultiAVMP.AddSource(1,255,null)"},
            {"RemoveSource", [](MultiAVMPAdaptor& a) { return a.removeSource(0x102, 0x203); },
             "MultiAVMP.RemoveSource(2,3)"},
            {"RemoveAllSources", [](MultiAVMPAdaptor& a) { return a.removeAllSource(); },
             "MultiAVMP.RemoveAllSources()"},
            {"EnableAutoAdjust", [](MultiAVMPAdaptor& a) { return a.enableAutoAdjust(0x101, 0x104, true); },
             "MultiAVMP.EnableAutoAdjust(1,4,true)"},
            {"SetVideoSourceMaxParam", [limits](MultiAVMPAdaptor& a) { return a.setVideoSource(0x105, limits); },
             "MultiAVMP.SetVideoSourceMaxParam(5,640,480,25,800000)"},
            {"EnableSend", [](MultiAVMPAdaptor& a) { return a.enableSend(0x202, 0x106, false); },
             "MultiAVMP.EnableSend(2,6,false)"},
            {"StartRecvMedia", [](MultiAVMPAdaptor& a) { return a.startRecvMedia(0xFFFFFFF0u, 0x102, 0x107, 9); },
             "MultiAVMP.StartRecvMedia(4294967280,2,7,9)"},
            {"StopRecvMedia", [](MultiAVMPAdaptor& a) { return a.stopRecvMedia(77, 1, 0x100); },
             "MultiAVMP.StopRecvMedia(77,1,0)"},
            {"PauseRecvMedia", [](MultiAVMPAdaptor& a) { return a.pauseRecvMedia(77, 0x302, 1, true); },
             "MultiAVMP.PauseRecvMedia(77,2,1,true)"},
            {"SetDataSink",
             [this](MultiAVMPAdaptor& a) { return a.setDataSink(0x100000042ull, 0x1234567890ull, 0x101, 0x102, &m_sink); },
             "MultiAVMP.SetDataSink(66,1,2,ptr)"},
            {"GetMixerUserID",
             [this](MultiAVMPAdaptor& a) {
                 // Set again on every call, since the call may overwrite it. The upper half is not
                 // zero, which shows whether it is dropped on the way in and cleared on the way
                 // out.
                 m_mixer = 0x100000005ull;
                 return a.getMixerUserID(&m_mixer);
             },
             ""},
            {"EnableReuseUdpPort", [](MultiAVMPAdaptor& a) { return a.enableReuseUdpPort(true); },
             "MultiAVMP.EnableReuseUdpPort(true)"},
        };
    }

    SinkObject m_sink;
    quint64 m_mixer = 0;
};

TEST_F(MultiAVMPAdaptorTest, EachMethodCallsItsOperationWithTheMaskedArguments)
{
    // The top bit of the 32-bit answer is set on purpose: extended with its sign it would come
    // back as 0xFFFFFFFFFFFFFFFE, not 0xFFFFFFFE.
    components.settings.mixerUserID = 0xFFFFFFFEu;
    Create();
    auto adaptor = MultiAVMPAdaptor::init();
    ASSERT_NE(adaptor, nullptr);
    EXPECT_EQ(adaptor->multiAVMP(), container.m_pMultiAVMP);
    for (const Row& row : Rows())
    {
        SCOPED_TRACE(row.logged);
        components.log.Clear();
        EXPECT_EQ(row.call(*adaptor), 0);
        // A row without a logged text expects an empty log. The mixer query is such a row, so its
        // argument is checked through the fake further down.
        EXPECT_EQ(components.log.Calls(), row.logged.empty() ? Calls{} : Calls{row.logged});
    }
    // The low half went in; the answer comes back zero-extended, the upper half cleared.
    auto* fake = dynamic_cast<fakes::FakeMultiAVMP*>(container.m_pMultiAVMP);
    ASSERT_NE(fake, nullptr);
    EXPECT_EQ(fake->LastMixerQuery(), 5u);
    // The second argument of setDataSink is missing from the log line; it must arrive with all its
    // bits.
    EXPECT_EQ(fake->LastSinkValue(), 0x1234567890ull);
    EXPECT_EQ(m_mixer, 0xFFFFFFFEull);
    // A null sink object removes the sink.
    components.log.Clear();
    adaptor->setDataSink(0, 0, 1, 1, nullptr);
    EXPECT_EQ(components.log.Calls(), Calls{"MultiAVMP.SetDataSink(0,1,1,null)"});
    EXPECT_EQ(*adaptor->getMultiAVMPPtr(), container.m_pMultiAVMP);
}

TEST_F(MultiAVMPAdaptorTest, TheProcessorsResultsComeBackWidenedWithTheirSign)
{
    // The rows are needed here for their operation names only, so they can be built before there
    // is an adaptor.
    for (const Row& row : Rows())
        components.settings.results["MultiAVMP"][row.op] = E_FAIL;
    Create();
    auto adaptor = MultiAVMPAdaptor::init();
    ASSERT_NE(adaptor, nullptr);
    for (const Row& row : Rows())
    {
        SCOPED_TRACE(row.logged);
        // 0x80004005 is E_FAIL. Read as a signed 32-bit number and then widened it is -2147467259;
        // widened without its sign it would be 2147500037, and a check for a negative result would
        // miss it.
        EXPECT_EQ(row.call(*adaptor), static_cast<qint64>(static_cast<int32_t>(0x80004005u)));
    }
}

TEST_F(MultiAVMPAdaptorTest, TheLossRatesAreCopiedInOrderWhateverTheResult)
{
    // Six different rates, so any two swapped fields would be noticed, together with a failing
    // result that must not stop the copy.
    components.settings.qos = MultiAVQosState{1, 2, 3, 4, 5, 6};
    components.settings.results["MultiAVMP"]["GetQosState"] = E_FAIL;
    Create();
    auto adaptor = MultiAVMPAdaptor::init();
    ASSERT_NE(adaptor, nullptr);
    auto state = std::make_shared<MultiavQosStateObj>();
    EXPECT_EQ(adaptor->getQosState(state), static_cast<int32_t>(E_FAIL));
    EXPECT_EQ((std::vector<qint32>{state->nUpMaxLostRate, state->nUpMinLostRate, state->nUpAvgLostRate,
                                   state->nDownMaxLostRate, state->nDownMinLostRate, state->nDownAvgLostRate}),
              (std::vector<qint32>{1, 2, 3, 4, 5, 6}));
}

TEST_F(MultiAVMPAdaptorTest, OutsideAMeetingThereIsNoAdaptor)
{
    // Asked before Create, when the container has no processor yet.
    EXPECT_EQ(MultiAVMPAdaptor::init(), nullptr);
    // The second way to have none: the container is created, but making its processor fails.
    components.settings.failCreate = {"MultiAVMP"};
    Create();
    EXPECT_EQ(MultiAVMPAdaptor::init(), nullptr);
}

TEST_F(MultiAVMPAdaptorTest, OnceTheContainerReleasedTheProcessorEveryMethodAnswersZeroAndTouchesNothing)
{
    components.settings.qos = MultiAVQosState{1, 2, 3, 4, 5, 6};
    Create();
    // Taken while the processor is alive and held across the release, which is the case under
    // test.
    auto adaptor = MultiAVMPAdaptor::init();
    ASSERT_NE(adaptor, nullptr);
    container.DestroyComponent();
    // Makes sure the processor is really gone; otherwise the zeros below could be ordinary
    // successes.
    ASSERT_TRUE(components.log.Has("MultiAVMP.Released"));
    components.log.Clear();
    for (const Row& row : Rows())
    {
        SCOPED_TRACE(row.logged);
        EXPECT_EQ(row.call(*adaptor), 0);
    }
    // The value the mixer row put in before its call, upper half included, so nothing was written
    // back.
    EXPECT_EQ(m_mixer, 0x100000005ull);
    auto state = std::make_shared<MultiavQosStateObj>();
    // A marker value: a copy of the configured rates would turn it into 6, and nUpMaxLostRate into
    // 1.
    state->nDownAvgLostRate = 42;
    EXPECT_EQ(adaptor->getQosState(state), 0);
    EXPECT_EQ(state->nDownAvgLostRate, 42);
    EXPECT_EQ(state->nUpMaxLostRate, 0);
    // The adaptor created before the release now reads null here, where a live processor gives the
    // container's own pointer.
    EXPECT_EQ(*adaptor->getMultiAVMPPtr(), nullptr);
    EXPECT_TRUE(components.log.Calls().empty());
}

} // namespace multiavmptest
