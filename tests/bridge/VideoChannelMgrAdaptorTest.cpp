/*
 * Checks that the adaptor turns calls on shared VideoChannelObj objects into operations on the
 * CVideoChannelManager it owns. The fixture installs a real manager, so a test can write through
 * the adaptor and read the manager directly, or change the manager and read through the adaptor.
 * Two tests build the adaptor without the fixture: one leaves it without a manager, the other
 * watches when managers are freed. Announcements go to a strict mock, so one that was not expected
 * fails the test.
 */
#include "bridge/objects/VideoChannelMgrAdaptor.h"

#include "QStringPrinter.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

// Counts its own destruction, so a test sees which manager the adaptor freed.
class CountedManager : public CVideoChannelManager
{
public:
    explicit CountedManager(int* freed) : m_freed(freed) {}
    // Runs through a unique_ptr to the base because the base destructor is virtual, which override
    // checks. The counter must outlive the manager.
    ~CountedManager() override { ++*m_freed; }

private:
    int* m_freed;
};

class MockStateWriter : public IVideoStateWriter
{
public:
    MOCK_METHOD(void, WriteUserVideoState, (uint32_t, uint8_t, uint8_t), (override));
};

std::shared_ptr<VideoChannelObj> AdaptorChannel(quint8 id, quint8 state, const char* name)
{
    auto channel = std::make_shared<VideoChannelObj>();
    channel->bID = id;
    channel->bState = state;
    channel->strName = name;
    return channel;
}

class VideoChannelMgrAdaptorTest : public testing::Test
{
protected:
    VideoChannelMgrAdaptorTest() { m_adaptor.setVideoChannelManager(std::make_unique<CVideoChannelManager>()); }

    // Dereferences without a check, which holds only because the constructor above installed a
    // manager.
    CVideoChannelManager& Manager() { return *m_adaptor.videoChannelManager(); }

    VideoChannelMgrAdaptor m_adaptor;
};

TEST_F(VideoChannelMgrAdaptorTest, ChannelsAreAddedReadChangedAndRemovedAsObjects)
{
    EXPECT_FALSE(m_adaptor.hasVideo());
    EXPECT_EQ(m_adaptor.getCurVirtualDev(), -1);

    m_adaptor.addChannel(AdaptorChannel(1, 0, "front"));
    m_adaptor.addChannel(AdaptorChannel(2, 2, "side"));
    // A null object adds nothing: three calls leave a count of 2.
    m_adaptor.addChannel(nullptr);
    EXPECT_TRUE(m_adaptor.hasVideo());
    EXPECT_EQ(m_adaptor.getChannelCount(), 2u);
    EXPECT_TRUE(m_adaptor.hasStateDone());

    auto read = AdaptorChannel(0, 0, "");
    EXPECT_TRUE(m_adaptor.getChannel(2, read));
    EXPECT_EQ(read->bState, 2);
    EXPECT_EQ(read->strName, "side");

    EXPECT_TRUE(m_adaptor.motifyChannel(1, AdaptorChannel(1, 1, "renamed")));
    EXPECT_FALSE(m_adaptor.motifyChannel(9, AdaptorChannel(9, 1, "absent")));
    // Channel 2 exists, so it is the null object that is refused here, and the stored state stays
    // 2.
    EXPECT_FALSE(m_adaptor.motifyChannel(2, nullptr));
    EXPECT_EQ(m_adaptor.getChannelState(2), 2);
    EXPECT_EQ(m_adaptor.getChannelCount(), 2u);
    EXPECT_EQ(m_adaptor.getChannelState(1), 1);

    EXPECT_TRUE(m_adaptor.setChannelState(1, 2));
    EXPECT_TRUE(m_adaptor.setChannelDevIndex(1, 5));
    EXPECT_FALSE(m_adaptor.setChannelState(9, 2));
    EXPECT_FALSE(m_adaptor.setChannelDevIndex(9, 5));
    VideoChannel stored;
    // Reads the manager's own record: the two setters changed state and device index and left the
    // name from motifyChannel alone.
    ASSERT_TRUE(Manager().GetChannel(1, stored));
    EXPECT_EQ(stored.bState, 2);
    EXPECT_EQ(stored.nCapDevIndex, 5);
    EXPECT_EQ(stored.strName, "renamed");

    // Channel 2 ends with state 0 and bRecvVideo 1, channel 1 with state 2. Only channel 2 counts
    // as receiving, so the state does not decide it.
    Manager().SetChannelState(2, 0);
    VideoChannel receiving;
    Manager().GetChannel(2, receiving);
    receiving.bRecvVideo = 1;
    Manager().ModifyChannel(2, receiving);
    EXPECT_TRUE(m_adaptor.isRecvVideo(2));
    EXPECT_FALSE(m_adaptor.isRecvVideo(1));
    EXPECT_TRUE(m_adaptor.isRecvVideo());

    m_adaptor.rmvChannel(2);
    EXPECT_FALSE(m_adaptor.isRecvVideo());
    m_adaptor.operateAllChannel(3);
    EXPECT_EQ(m_adaptor.getChannelCount(), 1u);
    m_adaptor.clear();
    EXPECT_FALSE(m_adaptor.hasVideo());
}

TEST_F(VideoChannelMgrAdaptorTest, AbsentChannelFillsTheObjectFromAnEmptyChannel)
{
    auto channel = AdaptorChannel(7, 2, "kept");
    channel->nCapDevIndex = 4;
    EXPECT_FALSE(m_adaptor.getChannel(7, channel));
    EXPECT_EQ(channel->bID, 0);
    EXPECT_EQ(channel->bState, 0);
    EXPECT_EQ(channel->nCapDevIndex, 0);
    EXPECT_EQ(channel->strName, "kept"); // an empty core text keeps the object's
    // 255 means there is no such channel, which keeps it apart from a real state 0.
    EXPECT_EQ(m_adaptor.getChannelState(7), 255);
}

TEST_F(VideoChannelMgrAdaptorTest, ChannelMapIsANewMapOfCopies)
{
    m_adaptor.addChannel(AdaptorChannel(3, 2, "cam"));
    auto first = m_adaptor.getChannelMap();
    ASSERT_TRUE(first.has_value());
    ASSERT_EQ(first->size(), 1);
    // Writes through an object of the first map. The second map still says "cam", so the manager's
    // record was not reached.
    first->value(3)->strName = "changed";
    auto second = m_adaptor.getChannelMap();
    ASSERT_TRUE(second.has_value());
    EXPECT_NE(second->value(3), first->value(3));
    EXPECT_EQ(second->value(3)->strName, "cam");
}

TEST_F(VideoChannelMgrAdaptorTest, VirtualDeviceIsTheManagers)
{
    m_adaptor.setCurVirtualDev(4);
    EXPECT_EQ(Manager().m_nCurVirtualDev, 4);
    EXPECT_EQ(m_adaptor.getCurVirtualDev(), 4);
}

TEST_F(VideoChannelMgrAdaptorTest, ClearStateDoneAnnouncesSendingChannelsUnderTheLow32BitsOfTheUser)
{
    m_adaptor.addChannel(AdaptorChannel(1, 2, ""));
    m_adaptor.addChannel(AdaptorChannel(2, 1, ""));
    testing::StrictMock<MockStateWriter> writer;
    // 0x100000005 cut to 32 bits is 5. Channel 1 has state 2 and is announced with 0; channel 2
    // has state 1, and a call for it would fail the strict mock.
    EXPECT_CALL(writer, WriteUserVideoState(5, 1, 0));
    m_adaptor.clearStateDone(0x100000005ULL, &writer);
    m_adaptor.clearStateDone(5);
    EXPECT_EQ(m_adaptor.getChannelState(1), 2);
}

TEST(VideoChannelMgrAdaptor, WithoutManagerEveryMethodDoesNothing)
{
    VideoChannelMgrAdaptor adaptor;
    auto channel = AdaptorChannel(1, 2, "kept");
    testing::StrictMock<MockStateWriter> writer;

    EXPECT_EQ(adaptor.videoChannelManager(), nullptr);
    EXPECT_FALSE(adaptor.isRecvVideo(1));
    EXPECT_FALSE(adaptor.isRecvVideo());
    adaptor.addChannel(channel);
    adaptor.rmvChannel(1);
    adaptor.operateAllChannel(1);
    adaptor.clear();
    adaptor.clearStateDone(1, &writer);
    EXPECT_FALSE(adaptor.motifyChannel(1, channel));
    EXPECT_FALSE(adaptor.getChannel(1, channel));
    // Without a manager the object stays as it was, unlike an absent channel, which resets its
    // numbers to 0.
    EXPECT_EQ(channel->bState, 2);
    EXPECT_EQ(channel->strName, "kept");
    EXPECT_EQ(adaptor.getChannelState(1), 255);
    EXPECT_FALSE(adaptor.setChannelState(1, 2));
    EXPECT_FALSE(adaptor.setChannelDevIndex(1, 2));
    EXPECT_FALSE(adaptor.hasStateDone());
    EXPECT_EQ(adaptor.getChannelCount(), 0u);
    adaptor.setCurVirtualDev(5);
    EXPECT_EQ(adaptor.getCurVirtualDev(), -1);
    EXPECT_FALSE(adaptor.getChannelMap().has_value());
    EXPECT_FALSE(adaptor.hasVideo());
    EXPECT_EQ(adaptor.videoChannelManager(), nullptr);
}

TEST(VideoChannelMgrAdaptor, OwnsItsManagerAndFreesAReplacedOne)
{
    int freedFirst = 0;
    int freedSecond = 0;
    {
        VideoChannelMgrAdaptor adaptor;
        adaptor.setVideoChannelManager(std::make_unique<CountedManager>(&freedFirst));
        // The second call frees the first manager at once; the second manager lives until the
        // adaptor leaves the scope.
        adaptor.setVideoChannelManager(std::make_unique<CountedManager>(&freedSecond));
        EXPECT_EQ(freedFirst, 1);
        EXPECT_EQ(freedSecond, 0);
    }
    EXPECT_EQ(freedSecond, 1);
}

} // namespace
