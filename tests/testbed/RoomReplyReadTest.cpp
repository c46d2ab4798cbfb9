// The room server's meeting-login reply, written by the testbed's own writer, read back by the
// client's reader: every group lands in the record the client fills, so a value the server
// misnames or misplaces shows up as the reader's default.
#include "testbed/room/RoomPreset.h"
#include "testbed/room/RoomReply.h"
#include "testbed/room/RoomTestServer.h"

#include "../meetingcore/RecordingReadCallback.h"
#include "meetingcore/protocol/ConfMsgReader.h"

#include <gtest/gtest.h>

namespace {

using namespace testbed::room;

// Takes one reply through writer, packer and reader in memory, with no session or server between
// them, so a mismatch lies in how the two sides name or place a value.
struct ReadBack
{
    conftest::RecordingReadCallback callback;
    ConfMsgCodec codec;

    // The result is passed apart from the room, so the same full room can produce either an
    // admission or a refusal.
    void Read(const MeetingRoom& room, int32_t result)
    {
        const std::unique_ptr<testbed::conf::Command> reply = LoginReply(room, result);
        // Compressed, as the server sends a reply of this size.
        const std::vector<uint8_t> payload = reply->Pack(true);
        ProcessMsg(&codec, payload.data(), static_cast<uint32_t>(payload.size()), &callback);
    }
};

TEST(RoomReplyReadTest, TheClientsReaderFindsEveryGroupOfThePresetRoom)
{
    RoomPresetInput input;
    input.roomServerLink = "TCP:127.0.0.1:9;";
    input.videoCount = 25; // a 5 x 5 layout's videos, shown and received
    input.services.media = ServiceEndpoint{31, "TCP:127.0.0.1:4000;", "{00000000-0000-0000-0000-0000000000AB}", nullptr};
    input.services.files = ServiceEndpoint{4, "TCP:127.0.0.1:4004;", "", nullptr};
    RoomPreset preset = MakeRoomPreset(input);
    // A reference, not a copy: the changes below must reach the room that is read back, while
    // preset.checkCodes stays at hand for comparison.
    MeetingRoom& room = preset.room;
    room.departments = {{"d1", "Sales", "room-node-1"}};
    // EnableChatMsgCheck goes out as 0 but is expected back as 1, so that field is no plain copy
    // of the value sent.
    room.room.Set("EnableChatMsgCheck", 0).Set("EnableVoiceMotivation", 1);
    room.avSetting.Set("UseSetting", 1).Set("VideoSize", 7).Set("VideoBitrate", 900);
    room.user.Set("DisplayName", "Alice A.").Set("BuyServer", -5).Set("DeptID", "d1");

    ReadBack read;
    read.Read(room, 0);
    // Exactly one callback, with result 0. Stopping here on a mismatch keeps the field checks from
    // reporting defaults one by one.
    ASSERT_EQ(read.callback.calls, std::vector<std::string>{"OnLoginRep 0"});
    const auto& c = read.callback;
    EXPECT_EQ(c.servers.strVer, "1.2");
    // The size is asserted first because front() on an empty vector is undefined. The same holds
    // for the departments.
    ASSERT_EQ(c.nodes.size(), 1u);
    EXPECT_EQ(c.nodes.front().nNodeType, 1);
    EXPECT_EQ(c.nodes.front().strNodeID, "room-node-1");
    ASSERT_EQ(c.depts.size(), 1u);
    EXPECT_EQ(c.depts.front().nNodeType, 2);
    EXPECT_EQ(c.depts.front().strParentID, "room-node-1");
    EXPECT_EQ(c.room.strRoomName, "Weekly");
    EXPECT_EQ(c.room.dwCompanyID, 1u);
    EXPECT_EQ(c.room.bEnableRecord, 1);
    EXPECT_EQ(c.room.bEnableChatMsgCheck, 1); // present and 0
    EXPECT_EQ(c.room.bEnableVoiceMotivation, 1);
    EXPECT_EQ(c.room.bUserSrvAVSetting, 1);
    EXPECT_EQ(c.roomConfig.bEnableVideo, 1);
    EXPECT_EQ(c.roomConfig.dwVideoWidth, 640u);
    EXPECT_EQ(c.roomConfig.dwVideoHeight, 480u);
    EXPECT_EQ(c.roomConfig.dwMediaBitrate, 512u);
    EXPECT_EQ(c.roomConfig.dwVideoFrameRate, 15u);
    // The single videoCount of 25 has to arrive in three fields: the broadcast count and both
    // receive counts.
    EXPECT_EQ(c.roomConfig.dwVideoBrdCount, 25u);
    EXPECT_EQ(c.roomConfig.dwVideoRcvCountChair, 25u);
    EXPECT_EQ(c.roomConfig.dwVideoRcvCountAttender, 25u);
    EXPECT_EQ(c.roomVideo.nWidth, 1280);
    EXPECT_EQ(c.roomVideo.nHeigth, 720);
    EXPECT_EQ(c.localUser.bUserRight, 2);
    EXPECT_EQ(c.localUser.strNickName, "Alice A.");
    EXPECT_EQ(c.localUser.strDeptID, "d1");
    EXPECT_EQ(c.localUser.strNodeID, "room-node-1");
    EXPECT_EQ(c.localUser.dwBuyServer, 0u); // negative values become 0
    EXPECT_EQ(c.servers.AVServer.wAppID, 31);
    // The preset chose this code itself, so the expected value is looked up there and not written
    // as a literal.
    EXPECT_EQ(c.servers.AVServer.dwCheckCode, preset.checkCodes.at("AVServer"));
    EXPECT_EQ(c.servers.AVServer.strAddr, "TCP:127.0.0.1:4000;");
    // The last two hex digits of the Guid text, AB, belong in the last byte of the structure.
    EXPECT_EQ(c.servers.AVServer.guid.Data4[7], 0xAB);
    EXPECT_EQ(c.servers.VNCServer.wAppID, 0); // no desktop share advertised
    EXPECT_EQ(c.servers.FilesServer.wAppID, 4);
    EXPECT_EQ(c.servers.FilesServer.strAddr, "TCP:127.0.0.1:4004;");
}

// The room handed over is complete, so the empty node list and room name show that a refusal
// passes none of it on.
TEST(RoomReplyReadTest, ARefusalCarriesTheResultAlone)
{
    RoomPresetInput input;
    input.roomServerLink = "TCP:127.0.0.1:9;";
    ReadBack read;
    read.Read(MakeRoomPreset(input).room, kResultNeedRoomPassword);
    // The number is spelled out, so this also pins the value of kResultNeedRoomPassword.
    EXPECT_EQ(read.callback.calls, std::vector<std::string>{"OnLoginRep 8457"});
    EXPECT_TRUE(read.callback.nodes.empty());
    EXPECT_TRUE(read.callback.room.strRoomName.empty());
}

} // namespace
