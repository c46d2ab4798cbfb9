/*
 * Checks the per-user set of video channels, kept in a map keyed by channel id. Channels are built
 * by a helper, added, changed and read back as copies, and a mock writer catches the state
 * messages the manager sends out. Calls on an absent id report failure and change nothing. The
 * last test goes through the user record that holds a manager, because copying that record must
 * copy the channels as well.
 */
#include "meetingcore/records/RoomUserInfo.h"
#include "meetingcore/records/VideoChannelManager.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

class MockVideoStateWriter : public IVideoStateWriter
{
public:
    MOCK_METHOD(void, WriteUserVideoState, (uint32_t, uint8_t, uint8_t), (override));
};

VideoChannel Channel(uint8_t id, uint8_t state = 0, std::string name = {})
{
    VideoChannel channel;
    channel.bID = id;
    channel.bState = state;
    channel.strName = std::move(name);
    return channel;
}

} // namespace

TEST(VideoChannelManager, AbsentChannelsAnswerWithoutChange)
{
    CVideoChannelManager manager;
    EXPECT_EQ(manager.m_nCurVirtualDev, -1);
    // 255 stands for "no such channel", so it cannot be mistaken for the states 0, 1 and 2 used in
    // these tests.
    EXPECT_EQ(manager.GetChannelState(3), 255);
    EXPECT_FALSE(manager.IsRecvVideo(3));
    EXPECT_FALSE(manager.IsRecvVideo());
    EXPECT_FALSE(manager.ModifyChannel(3, Channel(3)));
    EXPECT_FALSE(manager.SetChannelState(3, 2));
    EXPECT_FALSE(manager.SetChannelDevIndex(3, 1));
    EXPECT_FALSE(manager.RemoveChannel(3));
    VideoChannel out = Channel(9, 1, "kept");
    EXPECT_FALSE(manager.GetChannel(3, out));
    EXPECT_EQ(out.strName, "kept");
    EXPECT_EQ(manager.GetChannelCount(), 0u);
}

TEST(VideoChannelManager, AddOverwritesModifyKeepsTheKeyAndIdsOrderNumerically)
{
    CVideoChannelManager manager;
    // Added out of order so that the map's sorting shows: 0, 17, 255. Unsigned keys matter here,
    // since a signed byte would put 255 first as -1.
    manager.AddChannel(Channel(255, 0, "last"));
    manager.AddChannel(Channel(0, 0, "first"));
    manager.AddChannel(Channel(17, 1, "old"));
    manager.AddChannel(Channel(17, 2, "new"));
    ASSERT_EQ(manager.GetChannelCount(), 3u);
    std::vector<int> ids;
    for (const auto& [key, channel] : *manager.GetChannelMap())
        ids.push_back(key);
    EXPECT_EQ(ids, (std::vector<int>{0, 17, 255}));
    VideoChannel out;
    ASSERT_TRUE(manager.GetChannel(17, out));
    EXPECT_EQ(out.strName, "new");
    EXPECT_EQ(out.bState, 2);

    // A record naming another id changes the entry it is filed under, not the map's keys.
    ASSERT_TRUE(manager.ModifyChannel(17, Channel(40, 1, "moved")));
    ASSERT_TRUE(manager.GetChannel(17, out));
    EXPECT_EQ(out.bID, 17);
    EXPECT_EQ(out.strName, "moved");
    EXPECT_EQ(manager.GetChannelState(40), 255);

    EXPECT_TRUE(manager.SetChannelDevIndex(0, 4));
    ASSERT_TRUE(manager.GetChannel(0, out));
    EXPECT_EQ(out.nCapDevIndex, 4);
    EXPECT_TRUE(manager.RemoveChannel(0));
    EXPECT_EQ(manager.Clear(), 0);
    EXPECT_EQ(manager.GetChannelCount(), 0u);
}

TEST(VideoChannelManager, ClearStateDoneAnnouncesOnlySendingChannels)
{
    CVideoChannelManager manager;
    manager.AddChannel(Channel(0, 0));
    manager.AddChannel(Channel(1, 1));
    manager.AddChannel(Channel(2, 2));
    manager.AddChannel(Channel(9, 2));
    EXPECT_TRUE(manager.HasStateDone());
    MockVideoStateWriter writer;
    // The sequence demands channel 2 before channel 9. Channels 0 and 1 are not in state 2; a call
    // for either would match no expectation and fail the test.
    testing::InSequence order;
    EXPECT_CALL(writer, WriteUserVideoState(77u, 2, 0));
    EXPECT_CALL(writer, WriteUserVideoState(77u, 9, 0));
    manager.ClearStateDone(77, &writer);
    // The local states stay: the room's answer changes them.
    EXPECT_EQ(manager.GetChannelState(2), 2);
    // Channels 2 and 9 are still in state 2, so this really reaches the case of a missing writer.
    manager.ClearStateDone(77, nullptr);
}

TEST(VideoChannelManager, RecordCopiesCarryTheirOwnChannels)
{
    RoomUserInfo user;
    VideoChannel receiving = Channel(1);
    receiving.bRecvVideo = 1;
    user.vclMgr.AddChannel(receiving);
    user.vclMgr.m_nCurVirtualDev = 3;
    RoomUserInfo copy = user;
    EXPECT_TRUE(copy.vclMgr.IsRecvVideo(1));
    EXPECT_EQ(copy.vclMgr.m_nCurVirtualDev, 3);
    // The copy is changed after it was made; the original must still show state 0 and one channel.
    copy.vclMgr.SetChannelState(1, 2);
    copy.vclMgr.AddChannel(Channel(2));
    EXPECT_EQ(user.vclMgr.GetChannelState(1), 0);
    EXPECT_EQ(user.vclMgr.GetChannelCount(), 1u);
    EXPECT_TRUE(user.vclMgr.IsRecvVideo());
}
