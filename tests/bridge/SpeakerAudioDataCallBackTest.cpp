// The speaker audio callback against the fake media processor, which feeds its data sinks from a
// thread of its own out of one reused buffer: blocks reach the panel on the main thread in order
// with their bytes intact, user data 0; nothing reaches a panel that is not set or is gone; and
// once the callback object is gone its sink, still held by the processor, hands nothing over.
#include "MediaAdaptorFixture.h"

#include "bridge/media/MultiAVMPAdaptor.h"
#include "bridge/media/SpeakerAudioDataCallBack.h"

#include "fakes/FakeMultiAVMP.h"

#include <QObject>

#include <gtest/gtest.h>

#include <thread>

namespace speakertest {

using namespace mediatest;

// The participant panel's part: a QObject that makes the callback object and keeps what arrives.
class PanelRecorder final : public QObject, public IMediaDataSinkAdaptor
{
public:
    explicit PanelRecorder(std::shared_ptr<SpeakerAudioDataCallBack> callBack) : callBack(std::move(callBack)) {}

    IMediaDataSink* getMediaDataSink() override { return callBack->audioDataSink(); }
    void OnMediaData(quint8 mediaType, quint8 mediaID, const void* data, quint32 dataLen, quint32 userID,
                     quint64 userData) override
    {
        const auto* bytes = static_cast<const uint8_t*>(data);
        blocks.emplace_back(bytes, bytes + dataLen);
        heads.push_back({mediaType, mediaID, userID, userData});
        threads.push_back(std::this_thread::get_id());
    }

    struct Head
    {
        quint8 type, id;
        quint32 user;
        quint64 data;
        bool operator==(const Head&) const = default;
    };
    std::shared_ptr<SpeakerAudioDataCallBack> callBack;
    std::vector<std::vector<uint8_t>> blocks;
    std::vector<Head> heads;
    std::vector<std::thread::id> threads;
};

std::vector<std::vector<uint8_t>> Blocks(size_t count)
{
    std::vector<std::vector<uint8_t>> blocks;
    for (size_t i = 0; i < count; ++i)
        blocks.emplace_back(160, static_cast<uint8_t>(i + 1));
    return blocks;
}

class SpeakerAudioDataCallBackTest : public MediaAdaptorTest
{
protected:
    void SetUp() override
    {
        MediaAdaptorTest::SetUp();
        Create();
        processor = MultiAVMPAdaptor::init();
        ASSERT_NE(processor, nullptr);
    }
    fakes::FakeMultiAVMP* Fake() { return dynamic_cast<fakes::FakeMultiAVMP*>(container.m_pMultiAVMP); }

    std::shared_ptr<MultiAVMPAdaptor> processor;
};

TEST_F(SpeakerAudioDataCallBackTest, AudioReachesThePanelOnTheMainThreadInOrderWithItsBytes)
{
    PanelRecorder panel(SpeakerAudioDataCallBack::init());
    panel.callBack->setObj_Ui(&panel);
    EXPECT_EQ(panel.callBack->obj_Ui(), &panel);
    ASSERT_EQ(processor->setDataSink(0, 0x55, 1, 0, &panel), 0);
    ASSERT_NE(Fake(), nullptr);
    Fake()->Feed(1, 0, 501, Blocks(50));
    Fake()->WaitFed();
    // The processor has overwritten its buffer since; the panel still gets what was sent.
    ASSERT_TRUE(ProcessMainThreadEventsUntil([&panel] { return panel.blocks.size() == 50; }));
    EXPECT_EQ(panel.blocks, Blocks(50));
    EXPECT_EQ(panel.heads, std::vector<PanelRecorder::Head>(50, PanelRecorder::Head{1, 0, 501, 0}));
    EXPECT_EQ(panel.threads, std::vector<std::thread::id>(50, std::this_thread::get_id()));
}

TEST_F(SpeakerAudioDataCallBackTest, NothingReachesAPanelThatIsNotSetOrIsGone)
{
    auto callBack = SpeakerAudioDataCallBack::init();
    auto panel = std::make_unique<PanelRecorder>(callBack);
    ASSERT_EQ(processor->setDataSink(0, 0, 1, 0, panel.get()), 0);
    Fake()->Feed(1, 0, 501, Blocks(3));
    Fake()->WaitFed();
    Drain();
    EXPECT_TRUE(panel->blocks.empty());

    callBack->setObj_Ui(panel.get());
    Fake()->Feed(1, 0, 501, Blocks(2));
    Fake()->WaitFed();
    panel.reset();
    EXPECT_EQ(callBack->obj_Ui(), nullptr);
    Drain();
}

TEST_F(SpeakerAudioDataCallBackTest, ASinkTheProcessorStillHoldsOutlivesItsCallBackObject)
{
    auto callBack = SpeakerAudioDataCallBack::init();
    PanelRecorder panel(callBack);
    callBack->setObj_Ui(&panel);
    ASSERT_EQ(processor->setDataSink(0, 0, 1, 0, &panel), 0);
    const size_t retired = RetiredNotifyCount();
    panel.callBack.reset();
    callBack.reset();
    EXPECT_EQ(RetiredNotifyCount(), retired + 1);
    Fake()->Feed(1, 0, 501, Blocks(3));
    Fake()->WaitFed();
    Drain();
    EXPECT_TRUE(panel.blocks.empty());
}

} // namespace speakertest
