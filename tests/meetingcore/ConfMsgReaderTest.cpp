// The command readers against golden server messages: which calls each produces, the defaults
// of absent values, dropped messages and lists, over-long texts, and the records they fill.
#include "ModuleLogCapture.h"
#include "RecordingReadCallback.h"
#include "confproto/FakeSessionManager.h"

#include "meetingcore/protocol/ConfMsgProcessor.h"
#include "meetingcore/protocol/ConfMsgReader.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

using conftest::RecordingReadCallback;
using Calls = std::vector<std::string>;

namespace {

// A macro and not a constant, because the raw strings of the messages are joined with it as
// neighbouring literals when the file is compiled.
#define GUID_TEXT "{0123abcd-4567-89ef-fedc-ba9876543210}"
// The same GUID as GUID_TEXT in binary form. The first three groups are numbers; the last two,
// fedc and ba9876543210, are eight single bytes in the order of the text. Change both together.
const GUID kGuid = {0x0123ABCD, 0x4567, 0x89EF, {0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10}};

// Builds a payload the reader accepts as plain text: one leading 0 byte, then the characters
// without a terminator. The four characters <a/> become five bytes. A different first byte is
// refused, as the test with a leading 7 shows.
std::vector<uint8_t> Plain(const std::string& text)
{
    std::vector<uint8_t> payload(1, 0);
    payload.insert(payload.end(), text.begin(), text.end());
    return payload;
}

class ReaderTest : public ::testing::Test
{
protected:
    // Sends one message through ProcessMsg and returns the calls it caused. Just the call list is
    // cleared first; the records in the callback are not reset here, so check them before the next
    // Read replaces them.
    Calls Read(const std::string& text)
    {
        callback.calls.clear();
        const std::vector<uint8_t> payload = Plain(text);
        // ProcessMsg returns 0 for a dropped message as well, so this check does not tell whether
        // a message was understood. The sign of a drop is an empty list of calls.
        EXPECT_EQ(ProcessMsg(&codec, payload.data(), static_cast<uint32_t>(payload.size()), &callback, &timer), 0);
        return callback.calls;
    }

    ConfMsgCodec codec;
    RecordingReadCallback callback;
    LoginStageTimer timer;
};

// An empty calls list states that the message must be dropped without a call. The text in what is
// printed with a mismatch, since the rows have no other name.
struct GoldenMessage
{
    const char* what;
    std::string xml;
    Calls calls;
};

// Pairs each message with its exact calls in order. Ids are read as signed numbers and kept in 32
// unsigned bits: LocalUserID -2 becomes 4294967294, which is 2^32 - 2, and the missing UserID of
// the knock with the longest name arrives as 4294967295. A missing Result is passed on as -1, so
// it counts as a failed login and needs no node id, while a Result of 0 without the node id is
// dropped.
TEST_F(ReaderTest, GoldenMessagesProduceTheirCallsWithDefaults)
{
    // Some rows guard limits and list rules. A display name of 255 characters passes and one of
    // 256 drops the whole knock. The front room list counts a RoomInfo without an id, giving 2,
    // whereas the group list skips it, giving 1. A media share needs both share ids and is told
    // even without a user, as 4294967295, while the data state in the same message is then left
    // out. A Lock of -1 causes no call, and an Allow of 2 is told as 1.
    const GoldenMessage cases[] = {
        {"front login", R"(<cmd id="30001"><Result val="0"/><LocalNodeID val="N"/><LocalUserID val="-2"/></cmd>)",
         {"OnFrontUserLoginRep 0 4294967294 N"}},
        {"front login failed", R"(<cmd id="30001"><Result val="5"/></cmd>)", {"OnFrontUserLoginRep 5 0 "}},
        {"front login without node", R"(<cmd id="30001"><Result val="0"/></cmd>)", {}},
        {"front login without result", R"(<cmd id="30001"/>)", {"OnFrontUserLoginRep -1 0 "}},
        {"room list failed", R"(<cmd id="30003"><Result val="3"/><RoomNodeID val="N"/></cmd>)",
         {"OnFrontRoomListRep 3 0 0"}},
        {"room list without node", R"(<cmd id="30003"><Result val="0"/></cmd>)", {}},
        {"room list",
         R"(<cmd id="30003"><Result val="0"/><RoomNodeID val="N"/><IsTopNode val="1"/><RoomInfo><RoomID val="4"/></RoomInfo>)"
         R"(<RoomInfo/></cmd>)",
         {"OnFrontRoomListRep 0 2 1"}},
        {"room login failed", R"(<cmd id="30005"><Result val="8457"/></cmd>)", {"OnFrontRoomLoginRep 8457"}},
        {"room logout", R"(<cmd id="30009"><Result val="0"/></cmd>)", {"OnFrontRoomLogoutRep"}},
        {"user logout", R"(<cmd id="30011"/>)", {"OnFrontUserLogoutRep"}},
        {"entrance", R"(<cmd id="1100"><PlatformType val="p"/></cmd>)", {"OnEntranceConfigRep p (null)"}},
        {"user leave", R"(<cmd id="6605"><UserID val="5"/></cmd>)", {"OnUserLeave 5"}},
        {"user leave without id", R"(<cmd id="6605"/>)", {}},
        {"kick", R"(<cmd id="6606"><KickID val="1"/><UserID val="2"/></cmd>)", {"OnUserKicked 1 2"}},
        {"kick without kicker", R"(<cmd id="6606"><UserID val="2"/></cmd>)", {}},
        {"close room", R"(<cmd id="6607"/>)", {"OnCloseRoom 0"}},
        {"av info", R"(<cmd id="6608"><UserID val="9"/><Audio><Name val="Mic"/><ID val="1"/></Audio>)"
                    R"(<Video><ID val="2"/><Name val="C"/></Video><Video><ID val="2"/><Name val="D"/></Video></cmd>)",
         {"OnUserAVInfoState 9 1 1 0 0 1"}},
        {"av info, audio without name", R"(<cmd id="6608"><UserID val="9"/><Audio><ID val="1"/></Audio></cmd>)", {}},
        {"av info, video without name", R"(<cmd id="6608"><UserID val="9"/><Video><ID val="1"/></Video></cmd>)", {}},
        {"av info without user", R"(<cmd id="6608"><DefVideoDevID val="3"/></cmd>)", {}},
        {"av info, default device only", R"(<cmd id="6608"><UserID val="9"/><DefVideoDevID val="3"/></cmd>)",
         {"OnUserAVInfoState 9 0 0 1 3 0"}},
        {"user state, every value",
         R"(<cmd id="6609"><UserID val="9"/><Audio><State val="2"/></Audio><Video><ID val="1"/><State val="2"/></Video>)"
         R"(<DataState val="2"/><VNCState val="1"/><VNCAudioID val="4"/><WBMarkState val="1"/>)"
         R"(<PrivateTalk><OptUserID val="3"/><DstUserID val="4"/><State val="1"/></PrivateTalk>)"
         R"(<AudioShareID val="5"/><VideoShareID val="6"/><AudioOutMute val="1"/><Right val="3"/><EnableChat val="0"/>)"
         R"(<GroupState val="1"/><Info><Sex val="1"/></Info></cmd>)",
         {"OnUserAudioState 9 255 2", "OnUserVideoState 9 1", "OnUserDataState 9 2", "OnUserVNCState 9 1",
          "OnUserVNCAudioState 9 4", "OnWBMarkState 9 1", "OnUserPrivateTalkState 3 9 4 1",
          "OnUserMediaShare 9 5 6 2", "OnUserAudioOutMute 9 1", "OnUserRight 9 3", "OnUserEnableChat 9 0",
          "OnUserGroupState 9 1", "OnUserUpdateInfo 9"}},
        {"user state, only an audio share", R"(<cmd id="6609"><UserID val="9"/><AudioShareID val="5"/></cmd>)", {}},
        {"user state without user",
         R"(<cmd id="6609"><DataState val="2"/><AudioShareID val="5"/><VideoShareID val="6"/><MediaShareState val="0"/></cmd>)",
         {"OnUserMediaShare 4294967295 5 6 0"}},
        {"room settings",
         R"(<cmd id="6610"><Mode val="1"/><Lock val="-1"/><EnableRecord val="1"/><EnableChat val="0"/><EnableP2PChat val="1"/>)"
         R"(<EnablePubChat val="1"/><EnableSendFile val="0"/><EnableSaveWB val="1"/><EnableKeepVideo val="1"/>)"
         R"(<EnableVoiceMotivation val="0"/><EnableChatMsgCheck val="1"/><H323VideoMode val="300"/></cmd>)",
         {"OnSetRoomMode 1", "OnSetRoomRecord 1", "OnRoomEnableChat 0", "OnRoomEnableP2PChat 1",
          "OnRoomEnablePubChat 1", "OnRoomEnableSendFile 0", "OnRoomEnableSaveWB 1", "OnRoomReservePresenterVideo 1",
          "OnRoomEnableVoiceMotivation 0", "OnRoomEnableChatMsgCheck 1", "OnH323VideoMode 300"}},
        {"chair right", R"(<cmd id="6611"><ChairRight val="3"/></cmd>)", {"OnReqChairRightRet 3 -1"}},
        {"silent", R"(<cmd id="6614"/>)", {"OnSilentNotify"}},
        {"6617", R"(<cmd id="6617"/>)", {"OnCmd6617"}},
        {"6650", R"(<cmd id="6650"/>)", {"OnCmd6650"}},
        {"caption", R"(<cmd id="6615"><Data><Content val="Hi"/></Data></cmd>)", {"OnMeetingChar Hi -1 -1 2"}},
        {"caption without data", R"(<cmd id="6615"><Content val="Hi"/></cmd>)", {}},
        {"caption without content", R"(<cmd id="6615"><Data/></cmd>)", {}},
        {"file", R"(<cmd id="6616"><SrcUserID val="3"/><FileInfo><Guid val=")" GUID_TEXT R"("/><Name val="a.txt"/></FileInfo></cmd>)",
         {"OnSendFileInfo 3 a.txt 0 4294967295 0 "}},
        {"file without name", R"(<cmd id="6616"><FileInfo><Guid val=")" GUID_TEXT R"("/></FileInfo></cmd>)", {}},
        {"system message", R"(<cmd id="6618"><Msg val="note"/></cmd>)", {"OnSysMsg 1 note"}},
        {"system message without text", R"(<cmd id="6618"><Type val="2"/></cmd>)", {}},
        {"room data", R"(<cmd id="6619"><DataItem><RoomData/></DataItem></cmd>)", {}},
        {"default av", R"(<cmd id="6620"/>)", {"OnDefaultAVParam"}},
        {"osd", R"(<cmd id="6622"><DateTime><Pos val="1"/></DateTime><UserName/></cmd>)", {"OnOSDParam"}},
        {"osd without user name", R"(<cmd id="6622"><DateTime/></cmd>)", {}},
        {"group list", R"(<cmd id="6623"><RoomInfo><RoomID val="1"/></RoomInfo><RoomInfo/></cmd>)", {"OnGroupRoomList 1"}},
        {"group list, none with an id", R"(<cmd id="6623"><RoomInfo/></cmd>)", {}},
        {"enter group",
         R"(<cmd id="6624"><RoomID val="7"/><SrcUserID val="2"/><Right val="2"/><RoomSrvNodeID val="S"/>)"
         R"(<Token val="T"/><SrvAddr val="A"/></cmd>)",
         {"OnEnterGroupRoomRep 2 7 2"}},
        {"enter group without token", R"(<cmd id="6624"><RoomID val="7"/><RoomSrvNodeID val="S"/><SrvAddr val="A"/></cmd>)", {}},
        {"enter group without room", R"(<cmd id="6624"><RoomSrvNodeID val="S"/><Token val="T"/><SrvAddr val="A"/></cmd>)", {}},
        {"close groups", R"(<cmd id="6625"><RoomID val="3"/><RoomID/></cmd>)", {"OnCloseGroupRoom 2"}},
        {"close no groups", R"(<cmd id="6625"/>)", {}},
        {"main room", R"(<cmd id="6626"/>)", {"OnUserEnterMainRoomRep 0"}},
        {"depts", R"(<cmd id="6628"><Dept><NodeID val="d"/></Dept><DeptEnd/></cmd>)", {"OnDeptList 1 1"}},
        {"chat check", R"(<cmd id="6629"><SerialNumber val="4"/></cmd>)", {"OnChatMsgCheckResult 4 4294967295 -1"}},
        {"knock", R"(<cmd id="6604"><UserID val="8"/><DisplayName val="Dee"/><Online val="1"/></cmd>)",
         {"OnKnockUserNotify 8 Dee  1"}},
        {"knock without online", R"(<cmd id="6604"><UserID val="8"/><DisplayName val="Dee"/></cmd>)", {}},
        {"knock without name", R"(<cmd id="6604"><UserID val="8"/><Online val="1"/></cmd>)", {}},
        {"knock, name too long", R"(<cmd id="6604"><DisplayName val=")" + std::string(256, 'x') + R"("/><Online val="1"/></cmd>)", {}},
        {"knock, nick too long", R"(<cmd id="6604"><DisplayName val="D"/><NickName val=")" + std::string(300, 'x') +
                                     R"("/><Online val="1"/></cmd>)", {}},
        {"knock, longest name", R"(<cmd id="6604"><DisplayName val=")" + std::string(255, 'x') + R"("/><Online val="0"/></cmd>)",
         {"OnKnockUserNotify 4294967295 " + std::string(255, 'x') + "  0"}},
        {"allow knock", R"(<cmd id="6504"><UserID val="8"/><Allow val="2"/></cmd>)", {"OnAllowKnockNotify 8 1"}},
        {"unknown id", R"(<cmd id="6621"><X val="1"/></cmd>)", {}},
        {"front room request echoed", R"(<cmd id="30002"/>)", {}},
        {"no id", R"(<cmd><Result val="0"/></cmd>)", {}},
        {"not a command", R"(<command id="6614"/>)", {}},
    };
    // A mismatch is reported and the loop goes on, so one run shows each row that fails.
    for (const GoldenMessage& c : cases)
        EXPECT_EQ(Read(c.xml), c.calls) << c.what;
}

// Covers three ways a payload ends without a call: refused at its first byte, no callback to tell,
// and an id without a reader. Each returns 0 and leaves one log line.
TEST_F(ReaderTest, BadPayloadsAndMissingCallbacksAreLoggedAndDropped)
{
    // Set up before the first ProcessMsg, since the test counts the lines written from here on.
    conftest::ModuleLogCapture log;
    const std::vector<uint8_t> bad = {7, 'x'};
    EXPECT_EQ(ProcessMsg(&codec, bad.data(), 2, &callback), 0);
    const std::vector<uint8_t> good = Plain(R"(<cmd id="6621"/>)");
    // The callback is null, and the expected line names just that. The id 6621 is logged by the
    // next call, which passes a callback with the same payload.
    EXPECT_EQ(ProcessMsg(&codec, good.data(), static_cast<uint32_t>(good.size()), nullptr), 0);
    EXPECT_EQ(ProcessMsg(&codec, good.data(), static_cast<uint32_t>(good.size()), &callback), 0);
    EXPECT_TRUE(callback.calls.empty());
    const std::vector<std::string> lines = log.Lines();
    // Fatal on a mismatch, because the next lines index into the list.
    ASSERT_EQ(lines.size(), 3u);
    // The log texts are compared letter by letter, including their spelling and the line end, so
    // rewording a log message in the reader fails here.
    EXPECT_EQ(lines[0], "ProcessMsg: cann't En Data.\n");
    EXPECT_EQ(lines[1], "ProcessMsg:pReadCallback is NULL.\n");
    EXPECT_EQ(lines[2], "ProcessMsg:Command:6621.\n");
}

TEST_F(ReaderTest, FrontRepliesFillTheirRecordsAndEndTheirStages)
{
    // The stage has to be begun by hand, as no login runs in this test. The reply then closes it
    // with its result and end time, which the record is checked for below.
    timer.BeginStage(LoginStageTimer::kFrontRoom);
    Read(R"(<cmd id="30003"><Result val="0"/><RoomNodeID val="N"/><RoomInfo><Name val="R"/><RoomAppID val="65547"/>)"
         R"(<MaxUserCount val="50"/><CurUserCount val="3"/><RoomID val="42"/></RoomInfo></cmd>)");
    ASSERT_EQ(callback.rooms.size(), 1u);
    const RoomInfo& listed = callback.rooms.front();
    // The node id stands once at the top of the message and is copied into the listed room.
    EXPECT_EQ(listed.strRoomNodeID, "N");
    EXPECT_EQ(listed.strRoomName, "R");
    // The field holds 16 bits and the message sends 65547, which is 65536 + 11, so 11 is what
    // remains.
    EXPECT_EQ(listed.wRoomAppID, 11);
    EXPECT_EQ(listed.dwMaxUserCount, 50u);
    EXPECT_EQ(listed.dwCurUserCount, 3u);
    EXPECT_EQ(listed.dwRoomID, 42u);
    LoginStageTimer::Record record;
    ASSERT_TRUE(timer.GetRecord(LoginStageTimer::kFrontRoom, &record));
    EXPECT_EQ(record.result, 0);
    // An end time other than 0 shows that the reply closed the stage and did not just leave it
    // begun.
    EXPECT_NE(record.end.sec, 0);

    // The room login reply leaves out the room id, the top node flag and the verify mode, so the
    // checks below pin their defaults: 0xFFFFFFFF, 1 and 1.
    Read(R"(<cmd id="30005"><Result val="0"/><RoomNodeID val="N"/><UserRight val="3"/><RoomSrvNodeID val="S"/>)"
         R"(<Token val="T"/><Server><SrvAddr val="a"/><SrvName val="n"/></Server><Server><SrvAddr val="b"/></Server></cmd>)");
    EXPECT_EQ(callback.room.bIsTopNode, 1);
    EXPECT_EQ(callback.room.dwRoomID, 0xFFFFFFFFu);
    EXPECT_EQ(callback.room.bUserRight, 3);
    EXPECT_EQ(callback.room.nVerifyMode, 1);
    EXPECT_EQ(callback.room.strToken, "T");
    // Two servers were sent; the second has an address but no name and is left out.
    ASSERT_EQ(callback.room.lsService.size(), 1u);
    EXPECT_EQ(callback.room.lsService.front().strSrvName, "n");
}

// One reply of a successful login fills the node and department lists, the room, its
// configuration, the video settings, the local user and the servers. The shorter replies after it
// pin what happens when the room record is missing or the login failed.
TEST_F(ReaderTest, RoomLoginReplyFillsEveryRecord)
{
    timer.BeginStage(LoginStageTimer::kMeetingLogin);
    // Taken before the message is read, to give the lower bound for the start time that the reader
    // works out from the current time.
    const std::time_t before = std::time(nullptr);
    Read(R"(<cmd id="6601" ver="2.1"><Result val="0"/><UserSrvNodeID val="U"/>)"
         R"(<NodeInfo><Node><NodeID val="n1"/><NodeName val="Top"/><ParentNodeID val="0"/></Node></NodeInfo>)"
         R"(<DeptInfo><Dept><NodeID val="d1"/><NodeName val="Sales"/><ParentNodeID val="n1"/></Dept>)"
         R"(<Dept><NodeID val="d2"/></Dept></DeptInfo>)"
         R"(<RoomInfo><Name val="Board"/><EnableChatMsgCheck val="0"/><EnableChat val="0"/><StartTime val="1000"/>)"
         R"(<CurTime val="1600"/><RoomConfig><EnableVideo val="0"/><VideoBitrate val="2000"/></RoomConfig></RoomInfo>)"
         R"(<AVSetting><UseSetting val="1"/><VideoCodec val="3"/><VideoBitrate val="500"/><VideoSize val="7"/></AVSetting>)"
         R"(<UserInfo><Right val="3"/><DisplayName val="Me"/><BuyServer val="-4"/></UserInfo>)"
         R"(<AVServer><AppID val="70000"/><CheckCode val="-1"/><Addr val="av"/><Guid val=")" GUID_TEXT R"("/></AVServer>)"
         R"(<FilesServer><AppID val="9"/><Addr val="fs"/></FilesServer></cmd>)");
    ASSERT_EQ(callback.calls, Calls{"OnLoginRep 0"});
    EXPECT_EQ(callback.servers.strVer, "2.1");
    ASSERT_EQ(callback.nodes.size(), 1u);
    EXPECT_EQ(callback.nodes.front().nNodeType, 1);
    // The second department has neither a name nor a parent and is still kept, unlike the
    // incomplete entries in the server and user lists.
    ASSERT_EQ(callback.depts.size(), 2u);
    EXPECT_EQ(callback.depts.front().strNodeName, "Sales");
    // Nodes and departments arrive with the same fields; the type tells them apart, 1 for a node
    // and 2 for a department.
    EXPECT_EQ(callback.depts.front().nNodeType, 2);
    const RoomInfo& room = callback.room;
    EXPECT_EQ(room.strRoomName, "Board");
    EXPECT_EQ(room.bEnableChatMsgCheck, 1);
    EXPECT_EQ(room.bEnableChat, 0);
    EXPECT_EQ(room.bEnableP2PChat, 1);
    // The defaults of missing switches differ: voice motivation becomes 255, while private chat
    // above becomes 1. A common default for the switches would break one of the two.
    EXPECT_EQ(room.bEnableVoiceMotivation, 255);
    EXPECT_EQ(room.dwCompanyID, 0xFFFFFFFFu);
    // The server's clock is used just for a difference: 1600 - 1000 means the room started 600
    // seconds ago, and that is taken off the local time. The two bounds allow for the seconds that
    // pass while the message is read.
    EXPECT_GE(room.tStartTime, before - 600);
    EXPECT_LE(room.tStartTime, std::time(nullptr) - 600);
    EXPECT_EQ(room.bUserSrvAVSetting, 1);
    EXPECT_EQ(callback.roomConfig.bEnableVideo, 0);
    // A room record is present and EnableAudio is missing from its configuration, so it is on.
    // Compare the reply without a room record below, where the same switch is 0.
    EXPECT_EQ(callback.roomConfig.bEnableAudio, 1);
    EXPECT_EQ(callback.roomConfig.dwVideoBitrate, 2000u);
    // The message has no media bitrate; the expected figure equals the video bitrate that was
    // sent.
    EXPECT_EQ(callback.roomConfig.dwMediaBitrate, 2000u);
    EXPECT_EQ(callback.roomConfig.dwVideoRcvCountChair, 16u);
    EXPECT_EQ(callback.roomVideo.nEncoderID, 3);
    EXPECT_EQ(callback.roomVideo.nBitrate, 500);
    // The size travels as a code, here 7, which stands for 1280 by 720.
    EXPECT_EQ(callback.roomVideo.nWidth, 1280);
    EXPECT_EQ(callback.roomVideo.nHeigth, 720);
    EXPECT_EQ(callback.roomVideo.bDenoise, 1);
    EXPECT_EQ(callback.localUser.bUserRight, 3);
    // The nickname is filled from DisplayName, as the message sends no nickname.
    EXPECT_EQ(callback.localUser.strNickName, "Me");
    // A negative BuyServer of -4 is raised to 0 and does not wrap round to a large number as the
    // ids and the check code do.
    EXPECT_EQ(callback.localUser.dwBuyServer, 0u);
    // The missing user id of the local user becomes 0 here, not 0xFFFFFFFF as for the missing
    // company id above.
    EXPECT_EQ(callback.localUser.dwUserID, 0u);
    // The app id is cut to 16 bits: 70000 - 65536 leaves 4464.
    EXPECT_EQ(callback.servers.AVServer.wAppID, static_cast<uint16_t>(70000));
    EXPECT_EQ(callback.servers.AVServer.dwCheckCode, 0xFFFFFFFFu);
    EXPECT_EQ(callback.servers.AVServer.guid, kGuid);
    EXPECT_EQ(callback.servers.FilesServer.strAddr, "fs");
    LoginStageTimer::Record record;
    ASSERT_TRUE(timer.GetRecord(LoginStageTimer::kMeetingLogin, &record));
    EXPECT_EQ(record.result, 0);

    // Without a room record every switch is 0; a video size code of 2 or unknown is 320x240.
    Read(R"(<cmd id="6601"><Result val="0"/><AVSetting><UseSetting val="1"/><VideoSize val="2"/></AVSetting></cmd>)");
    EXPECT_EQ(callback.roomConfig.bEnableAudio, 0);
    // The sizes follow the same rule as the switches: with no room record they are 0 and not the
    // record's own defaults.
    EXPECT_EQ(callback.roomConfig.dwVideoWidth, 0u);
    EXPECT_EQ(callback.roomVideo.nWidth, 320);
    Read(R"(<cmd id="6601"><Result val="0"/><AVSetting><UseSetting val="1"/><VideoSize val="99"/></AVSetting></cmd>)");
    EXPECT_EQ(callback.roomVideo.nHeigth, 240);

    // With a Result other than 0 the rest of the message is not used. The callback gets the result
    // and records in their default state, so the name sent here must not show up, nor may values
    // of the earlier replies.
    Read(R"(<cmd id="6601"><Result val="12"/><RoomInfo><Name val="ignored"/></RoomInfo></cmd>)");
    EXPECT_EQ(callback.calls, Calls{"OnLoginRep 12"});
    EXPECT_EQ(callback.room.strRoomName, "");
    EXPECT_EQ(callback.roomConfig.bEnableAudio, 1) << "the record's defaults";
}

TEST_F(ReaderTest, UserListsEndAtTheFirstIncompleteUser)
{
    // A user with each required field, and with gaps placed in its device lists. The third Audio
    // has no name or state, so reading stops there: audio 2 replaces audio 1 and audio 4 is not
    // reached. The second Video is incomplete too, which leaves one channel out of three entries.
    const std::string complete =
        R"(<User><UserID val="1"/><Right val="2"/><UserLevel val="1"/><Name val="a"/><DisplayName val="A"/>)"
        R"(<DataState val="2"/><VNCState val="0"/><Audio><ID val="1"/><Name val="m1"/><State val="2"/></Audio>)"
        R"(<Audio><ID val="2"/><Name val="m2"/><State val="0"/></Audio><Audio><ID val="3"/></Audio>)"
        R"(<Audio><ID val="4"/><Name val="m4"/><State val="2"/></Audio>)"
        R"(<Video><ID val="1"/><Name val="c1"/><State val="2"/></Video><Video><ID val="2"/></Video>)"
        R"(<Video><ID val="3"/><Name val="c3"/><State val="0"/></Video></User>)";
    // A complete user at the edge of the range: UserID -1 must be kept as 0xFFFFFFFF and not be
    // taken for a missing id. Its private talk names a partner, as a talk entry has to.
    const std::string second =
        R"(<User><UserID val="-1"/><Right val="1"/><UserLevel val="0"/><Name val="b"/><DisplayName val="B"/>)"
        R"(<DataState val="0"/><VNCState val="0"/><PrivateTalk><DstUserID val="1"/><State val="2"/></PrivateTalk></User>)";
    // Lacks just the DisplayName, which is enough to make the user incomplete.
    const std::string noDisplay =
        R"(<User><UserID val="3"/><Right val="1"/><UserLevel val="0"/><Name val="c"/><DataState val="0"/><VNCState val="0"/></User>)";
    // Four users are sent and two are reported. The third has no display name, which ends the
    // list, so the complete fourth is lost as well. The users read before the gap are still
    // delivered.
    EXPECT_EQ(Read("<cmd id=\"6602\">" + complete + second + noDisplay + complete + "</cmd>"), Calls{"OnUserEnter 2"});
    const RoomUserInfo& first = callback.users[0];
    EXPECT_EQ(first.strNickName, "A");
    EXPECT_EQ(first.audioChannel.bID, 2) << "the last complete audio before an incomplete one";
    EXPECT_EQ(first.audioChannel.bHasAudio, 1);
    EXPECT_EQ(first.vclMgr.GetChannelCount(), 1u);
    // None of these three values was sent: a missing audio id of the screen share is 255, the
    // terminal type is 1 and chat is allowed.
    EXPECT_EQ(first.bVNCAudioID, 255);
    EXPECT_EQ(first.TerminalType, 1);
    EXPECT_EQ(first.bEnableChat, 1);
    EXPECT_EQ(callback.users[1].dwUserID, 0xFFFFFFFFu);
    EXPECT_EQ(callback.users[1].dwPrivateTalkDstUserID, 1u);

    // A private talk without a partner makes the whole user incomplete. As this user comes first,
    // the list ends at once, yet the call is still made, with 0 users.
    const std::string badTalk =
        R"(<User><UserID val="4"/><Right val="1"/><UserLevel val="0"/><Name val="d"/><DisplayName val="D"/>)"
        R"(<DataState val="0"/><VNCState val="0"/><PrivateTalk><State val="2"/></PrivateTalk></User>)";
    EXPECT_EQ(Read("<cmd id=\"6602\">" + badTalk + complete + "</cmd>"), Calls{"OnUserEnter 0"});

    // The member list needs no states, and its users are offline.
    const std::string member =
        R"(<User><UserID val="5"/><Right val="2"/><UserLevel val="1"/><Name val="e"/><DisplayName val="E"/>)"
        R"(<VNCState val="2"/><CallRight val="1"/></User>)";
    // Sends no DataState or VNCState, which would end a 6602 list. Message 6603 accepts it, so
    // both users are reported.
    const std::string negativeBuy =
        R"(<User><UserID val="6"/><Right val="2"/><UserLevel val="1"/><Name val="f"/><DisplayName val="F"/><BuyServer val="-1"/></User>)";
    EXPECT_EQ(Read("<cmd id=\"6603\">" + member + negativeBuy + "</cmd>"), Calls{"OnUserEnter 2"});
    EXPECT_EQ(callback.users[0].bUserState, 1);
    EXPECT_EQ(callback.users[0].bUserType, 1);
    // The message sends a VNCState of 2, but the member list does not take it over, so the state
    // stays 0.
    EXPECT_EQ(callback.users[0].bVNCState, 0);
    EXPECT_EQ(callback.users[0].bCallRight, 1);
    // The two cases must stay apart: a missing BuyServer gives 0xFFFFFFFF, a negative one is
    // raised to 0.
    EXPECT_EQ(callback.users[0].dwBuyServer, 0xFFFFFFFFu) << "absent";
    EXPECT_EQ(callback.users[1].dwBuyServer, 0u) << "negative";
}

TEST_F(ReaderTest, ChatMessagesAndTheirFonts)
{
    // The font carries its values as attributes of its own element and not in val children like
    // the other fields. It has no weight here, which must give 0, and the message number is
    // missing too, which gives 0xFFFFFFFF.
    EXPECT_EQ(Read(R"(<cmd id="6612"><SrcUserID val="1"/><DstUserID val="0"/><Text val="hi"/><NeedCheck val="1"/>)"
                   R"(<Font Name="Sans" Height="-12" Italic="1"/><SrcLiveUserName val="Real"/><SrcUserType val="2"/>)"
                   R"(<SrcLiveUserId val="7"/><DstLiveUserId val="8"/></cmd>)"),
              Calls{"OnChatMsg 1 0"});
    EXPECT_TRUE(callback.chat.need_check);
    EXPECT_EQ(callback.chat.msg_number, 0xFFFFFFFFu);
    // Fatal, because the lines below read through the optional value.
    ASSERT_TRUE(callback.chat.font.has_value());
    EXPECT_STREQ(callback.chat.font->lfFaceName, "Sans");
    EXPECT_EQ(callback.chat.font->lfHeight, -12);
    EXPECT_EQ(callback.chat.font->lfItalic, 1);
    EXPECT_EQ(callback.chat.font->lfWeight, 0);
    EXPECT_EQ(callback.chat.src_real_user.display_name, "Real");
    EXPECT_EQ(callback.chat.src_real_user.user_id, 7u);
    EXPECT_EQ(callback.chat.dst_real_user.user_id, 8u);

    // The live name has 512 characters and is treated as missing. The live id 7 is then not used
    // either: the real sender falls back to SrcUserID 1, and the receiver, for whom no live id was
    // sent, to DstUserID 2.
    EXPECT_EQ(Read(R"(<cmd id="6612"><SrcUserID val="1"/><DstUserID val="2"/><Text val="x"/><SrcLiveUserName val=")" +
                   std::string(512, 'n') + R"("/><SrcLiveUserId val="7"/></cmd>)"),
              Calls{"OnChatMsg 1 2"});
    // The message before this one had a font, so an empty value also shows that the font is not
    // carried over from one message to the next.
    EXPECT_FALSE(callback.chat.font.has_value());
    EXPECT_EQ(callback.chat.src_real_user.user_id, 1u) << "a name too long counts as absent";
    EXPECT_EQ(callback.chat.dst_real_user.user_id, 2u);

    // Each message lacks one thing or breaks one limit: an empty text, no receiver, and a font
    // name of 32 characters. A font name that is too long drops the whole message, while a live
    // name that is too long is merely ignored.
    const std::vector<std::string> dropped = {
        R"(<cmd id="6612"><SrcUserID val="1"/><DstUserID val="2"/><Text val=""/></cmd>)",
        R"(<cmd id="6612"><SrcUserID val="1"/><Text val="x"/></cmd>)",
        R"(<cmd id="6612"><SrcUserID val="1"/><DstUserID val="2"/><Text val="x"/><Font Name=")" + std::string(32, 'f') +
            R"("/></cmd>)",
    };
    for (const std::string& xml : dropped)
        EXPECT_TRUE(Read(xml).empty()) << xml;
    // The other side of the limit: 31 characters are accepted, one fewer than the refused 32,
    // which leaves room for the terminating zero in a field of 32.
    EXPECT_EQ(Read(R"(<cmd id="6612"><SrcUserID val="1"/><DstUserID val="2"/><Text val="x"/><Font Name=")" +
                   std::string(31, 'f') + R"("/></cmd>)"),
              Calls{"OnChatMsg 1 2"});
}

// Message 6613 comes in two layouts, one inside V3 and an older flat one. Both are turned into the
// same window state, so the checks below read the same record for either.
TEST_F(ReaderTest, WindowStatesInBothForms)
{
    // The new form: ids at or below 0 stay out of the full area; areas by style.
    EXPECT_EQ(Read(R"(<cmd id="6613"><V3><ScreenID val="0"/><LayoutMode val="3"/><FullArea><Style val="3"/>)"
                   R"(<ID val="0"/><ID val="-2"/></FullArea><FullDataID val="9"/><ValidFullMode val="1"/>)"
                   R"(<DataArea><ID val="1"/><Style val="2"/><UserData val="-5"/><ScreenID val="-1"/>)"
                   R"(<Item><Pos val="1"/><Data val="12"/><Type val="6"/></Item><Item><Data val="0"/></Item></DataArea>)"
                   R"(<DataArea><ID val="3"/><Style val="1"/></DataArea></V3></cmd>)"),
              Calls{"OnWndState 1 1"});
    const RoomWndState& state = callback.wndState;
    EXPECT_EQ(state.layoutMode, 3);
    EXPECT_TRUE(state.fullArea.idSet.empty());
    // A style of 3 was sent, but none of the ids was accepted, and the full area is expected with
    // style 0.
    EXPECT_EQ(state.fullArea.style, 0);
    // FullDataID gives an id and no type; the block is expected with type 6 and id 9.
    EXPECT_EQ(state.fullDataBlock.dataType, 6);
    EXPECT_EQ(state.fullDataBlock.dataID, 9u);
    // The negative UserData -5 and ScreenID -1 are raised to 0 and do not wrap round.
    EXPECT_EQ(state.splitArea.userData, 0);
    EXPECT_EQ(state.splitArea.screenID, 0);
    // The area has two items, and the one whose Data is 0 is left out.
    ASSERT_EQ(state.splitArea.dataBlockList.size(), 1u);
    EXPECT_EQ(state.splitArea.dataBlockList.front().dataID, 12u);

    EXPECT_TRUE(Read(R"(<cmd id="6613"><V3><ScreenID val="0"/></V3></cmd>)").empty()) << "no layout mode";
    // This one has a layout mode, but it names screen 2 and has no areas; it is dropped as well.
    EXPECT_TRUE(Read(R"(<cmd id="6613"><V3><ScreenID val="2"/><LayoutMode val="1"/></V3></cmd>)").empty());

    // The old form, with V2 taking over Mode and Full.
    EXPECT_EQ(Read(R"(<cmd id="6613"><Mode val="1"/><Full val="0"/><V2><Mode val="3"/><Full val="1"/></V2>)"
                   R"(<DataActive val="4"/><VideoRelayID val="6"/><FullVideoID val="5"/><Video><UserID val="5"/>)"
                   R"(<MediaID val="1"/><Pos val="2"/></Video><Video><UserID val="0"/></Video></cmd>)"),
              Calls{"OnWndState 0 0"});
    // The outer Mode is 1 and the one inside V2 is 3, so a result of 3 shows that V2 wins when
    // both are present.
    EXPECT_EQ(callback.wndState.layoutMode, 3);
    EXPECT_EQ(callback.wndState.fullArea.idSet, std::vector<uint8_t>{2});
    // In the old layout DataActive 4 ends up as the user data of the tab area and VideoRelayID 6
    // as that of the split area.
    EXPECT_EQ(callback.wndState.tabArea.userData, 4);
    EXPECT_EQ(callback.wndState.splitArea.userData, 6);
    // Two videos were sent; the one with user 0 marks an empty place and is left out.
    ASSERT_EQ(callback.wndState.splitArea.dataBlockList.size(), 1u);
    EXPECT_EQ(callback.wndState.splitArea.dataBlockList.front().pos, 2);
    EXPECT_TRUE(Read(R"(<cmd id="6613"><Full val="1"/></cmd>)").empty()) << "no mode";
}

// Message 6700 wraps a second message with its own id, together with the sender and the receiver.
// The table checks the inner messages by their calls, and that a missing sender, inner message or
// inner id drops the whole relay.
TEST_F(ReaderTest, RelaysReachTheirCalls)
{
    const std::string head = R"(<cmd id="6700"><SrcUserID val="1"/><DstUserID val="2"/>)";
    // The same wrapper with a list of receivers in place of a single one, as used by the roll call
    // rows and shared by the rows that have to fail.
    const std::string toList = R"(<cmd id="6700"><SrcUserID val="1"/><DstUserList><UserID val="2"/></DstUserList>)";
    // A GUID that cannot be parsed counts as missing, so the roll call is dropped; the rows try
    // wrong digits, 38 characters without braces and a stray space. Values that are not sent get
    // defaults, such as 255 for the receive state and 15 in the roll call. A vote that is given up
    // reports 0 selections even if some were sent. In the vote after it, one entry has no item and
    // one has no choice, so one of three is kept.
    const GoldenMessage cases[] = {
        {"vnc", head + R"(<msg id="6701"><state val="2"/></msg></cmd>)", {"OnVNCControlState 1 2 2"}},
        {"vnc without state", head + R"(<msg id="6701"/></cmd>)", {}},
        {"camera", head + R"(<msg id="6702"><cmd val="7"/></msg></cmd>)", {"OnControlCamera 1 2 7 0"}},
        {"camera without cmd", head + R"(<msg id="6702"><ID val="1"/></msg></cmd>)", {}},
        {"receive info", head + R"(<msg id="6706"/></cmd>)", {"OnTransDataReceiveInfo 1 2 255"}},
        {"vv dev", head + R"(<msg id="6707"><VVDev val="4"/></msg></cmd>)", {"OnSetVVDev 1 2 4"}},
        {"camera req", head + R"(<msg id="6708"/></cmd>)", {"OnCameraParamReq 1 2"}},
        {"audio req", head + R"(<msg id="6718"/></cmd>)", {"OnAudioParamReq 1 2"}},
        {"video req", head + R"(<msg id="6737"/></cmd>)", {"OnVideoParamReq 1 2"}},
        {"roll call to a list", toList + R"(<msg id="6721"><GUID val=")" GUID_TEXT R"("/></msg></cmd>)",
         {"OnStartQuickRollCall 1 15"}},
        {"roll call without guid", toList + R"(<msg id="6721"/></cmd>)", {}},
        {"roll calls whose guid is not one: as without",
         toList + R"(<msg id="6721"><GUID val="{0123abcd-4567-89ef-fedc-ba98765432zz}"/></msg></cmd>)", {}},
        {"stop roll call with 38 characters that are no guid",
         toList + R"(<msg id="6722"><GUID val="0123abcd-4567-89ef-fedc-ba9876543210xx"/></msg></cmd>)", {}},
        {"ack with a guid that is not one",
         head + R"(<msg id="6723"><GUID val="{0123abcd-4567-89ef-fedc-ba9876543210 }"/></msg></cmd>)", {}},
        {"stop roll call", toList + R"(<msg id="6722"><GUID val=")" GUID_TEXT R"("/></msg></cmd>)", {"OnStopQuickRollCall 1"}},
        {"ack to a list: the source is the destination",
         toList + R"(<msg id="6723"><GUID val=")" GUID_TEXT R"("/></msg></cmd>)", {"OnAckQuickRollCall 1 1"}},
        {"poll", head + R"(<msg id="6738"><UserID val="9"/><MediaID val="255"/><RemainTime val="5"/></msg></cmd>)",
         {"OnVideoPollPreNotify 1 9 255 5"}},
        {"poll without media", head + R"(<msg id="6738"><UserID val="9"/><RemainTime val="5"/></msg></cmd>)", {}},
        {"poll without time", head + R"(<msg id="6738"><UserID val="9"/><MediaID val="1"/></msg></cmd>)", {}},
        {"stop vote", head + R"(<msg id="6740"><ID val="77"/></msg></cmd>)", {"OnStopVote 1 77"}},
        {"stop vote without id", head + R"(<msg id="6740"/></cmd>)", {}},
        {"close vote", head + R"(<msg id="6741"><ID val="77"/></msg></cmd>)", {"OnCloseVote 1 77"}},
        {"vote given up", head + R"(<msg id="6743"><ID val="77"/><Giveup val="1"/><Ret><Item val="0"/><Sel val="1"/></Ret></msg></cmd>)",
         {"OnVoteResult 1 77 1 0"}},
        {"vote", head + R"(<msg id="6743"><ID val="77"/><Ret><Item val="0"/><Sel val="1"/><Sel val="2"/></Ret>)"
                        R"(<Ret><Sel val="1"/></Ret><Ret><Item val="3"/></Ret></msg></cmd>)",
         {"OnVoteResult 1 77 0 1"}},
        {"watermark", head + R"(<msg id="6748"/></cmd>)", {}},
        {"watermark ret", head + R"(<msg id="6749"><UserID val="1"/></msg></cmd>)", {}},
        {"no source", R"(<cmd id="6700"><DstUserID val="2"/><msg id="6708"/></cmd>)", {}},
        {"no msg", head + "</cmd>", {}},
        {"msg without id", head + R"(<msg/></cmd>)", {}},
    };
    for (const GoldenMessage& c : cases)
        EXPECT_EQ(Read(c.xml), c.calls) << c.what;
    // The selections stem from the row named vote, as no later row makes another call. Item 0
    // keeps both choices, 1 and 2. A new vote row added after it would change what is checked
    // here.
    EXPECT_EQ(callback.selections, (VoteSelectionMap{{0, {1, 2}}}));
}

// Covers the two vote messages with full contents: the start of a vote, where incomplete parts are
// left out, and the published result, where the counts are added.
TEST_F(ReaderTest, VotesLeaveOutItemsWithoutOptionsAndOverLongTexts)
{
    // The receiver list is empty and the message is still accepted. Of the three items, Q1 keeps
    // the option that has a text, Q2 has no option with a text and is left out, and Q3 is left out
    // because it has no Type.
    Read(R"(<cmd id="6700"><SrcUserID val="1"/><DstUserList/><msg id="6739"><ID val="77"/><Creator val="1"/>)"
         R"(<Name val="Lunch"/><Desc val=")" + std::string(1024, 'd') + R"("/><Dura val="5"/><Remem val="257"/>)"
         R"(<Item><Type val="1"/><Cont val="Q1"/><Opt><Text val="A"/></Opt><Opt/></Item>)"
         R"(<Item><Type val="1"/><Cont val="Q2"/><Opt/><Opt><Count val="3"/></Opt></Item>)"
         R"(<Item><Cont val="Q3"/><Opt><Text val="B"/></Opt></Item></msg></cmd>)");
    ASSERT_EQ(callback.calls, Calls{"OnStartVote 1"});
    EXPECT_EQ(callback.vote.dwVoteID, 77u);
    EXPECT_EQ(callback.vote.strName, "Lunch");
    // A description of 1024 characters is too long and becomes an empty text, but the vote itself
    // survives, unlike the chat message whose font name is too long.
    EXPECT_EQ(callback.vote.strDesc, "");
    EXPECT_EQ(callback.vote.dwDurationMinute, 5u);
    // Remem was sent as 257 and must end up as 1, not as a larger number.
    EXPECT_EQ(callback.vote.bRememNameVote, 1);
    ASSERT_EQ(callback.vote.vecVoteItem.size(), 1u);
    EXPECT_EQ(callback.vote.vecVoteItem[0].lsOption.size(), 1u);

    // The published result uses the same item layout with a Count for each option. The second
    // option has none, which must read as 0 votes and not drop the option.
    Read(R"(<cmd id="6700"><SrcUserID val="1"/><DstUserList/><msg id="6742"><ID val="77"/><UserCount val="6"/>)"
         R"(<Voted val="3"/><Giveup val="1"/><Item><Type val="1"/><Cont val="Q1"/><Opt><Text val="A"/><Count val="2"/></Opt>)"
         R"(<Opt><Text val="B"/></Opt></Item></msg></cmd>)");
    ASSERT_EQ(callback.calls, Calls{"OnBrdVoteResult 1"});
    EXPECT_EQ(callback.vote.dwAllUserCount, 6u);
    EXPECT_EQ(callback.vote.GetVoteUserCount(), 3u);
    EXPECT_EQ(callback.vote.vecVoteItem[0].lsOption[0].nVotedCount, 2);
    EXPECT_EQ(callback.vote.vecVoteItem[0].lsOption[1].nVotedCount, 0);
}

// What the writer sends, the reader reads back into the same records.
TEST_F(ReaderTest, WrittenRelaysReadBackUnchanged)
{
    // Stands in for the session layer and keeps the bytes the writer sends, so the test can pass
    // the real payloads on to the reader without a network.
    conftest::FakeSessionManager sessions;
    CConfMsgProcessor writer;
    ASSERT_TRUE(writer.Init(&sessions));
    // Reads the stored payloads in the order they were sent. It calls ProcessMsg directly and not
    // Read, so the calls of several messages gather in one list. Clearing the sent payloads keeps
    // a second use from reading them again.
    auto readSent = [&] {
        for (const conftest::SentPayload& sent : sessions.Sent())
            ProcessMsg(&codec, sent.bytes.data(), static_cast<uint32_t>(sent.bytes.size()), &callback);
        sessions.ClearSent();
    };

    // The fields get values other than 0, so that one lost by the writer or the reader shows up as
    // a difference.
    AudioParam audio;
    audio.nCapDevIndex = 2;
    audio.nPlayVolume = 70;
    audio.bCapVolumeAutoAdjust = 1;
    audio.nVAD = 1;
    audio.bAutoAdjust = 1;
    audio.bAudioEngine = 3;
    // The device names hold letters outside ASCII, so the round trip also checks the conversion
    // between wide strings and the text of the message.
    RemoteAudioParam remoteAudio{audio, {L"Speaker \u00e9"}, {L"Mic", L"USB \u4e2d"}};
    writer.WriteAudioParamRep(1, 2, remoteAudio);
    VideoParam video;
    video.nEncoderID = 3;
    video.nWidth = 1280;
    video.nHeigth = 720;
    video.bVSlip = 1;
    video.bDefCamera = 1;
    RemoteVideoParam remoteVideo;
    remoteVideo.nMaxBitrate = 2000000;
    remoteVideo.bEnableQos = 1;
    remoteVideo.lsVideoParam.push_back({video, L"Cam", {L"In"}});
    remoteVideo.lsVideoParam.push_back({video, L"", {}}); // no device name: skipped by the reader
    writer.WriteVideoParamRep(1, 2, remoteVideo);
    RemoteCameraParam camera;
    camera.strName = L"PTZ";
    camera.nMediaID = 4;
    camera.param.nBaudRate = 9600;
    writer.WriteSetCameraParam(1, 2, camera);
    writer.WriteTransDataReceiveInfo(1, 2, kGuid, 1);
    readSent();

    // One call for each of the four writes, in the same order. It is fatal because the checks
    // below would otherwise read records that were not filled.
    ASSERT_EQ(callback.calls, (Calls{"OnAudioParamRep 1 2", "OnVideoParamRep 1 2", "OnSetCameraParam 1 2",
                                     "OnTransDataReceiveInfo 1 2 1"}));
    EXPECT_EQ(callback.remoteAudio.lsPlayDevice, remoteAudio.lsPlayDevice);
    EXPECT_EQ(callback.remoteAudio.lsCapDevice, remoteAudio.lsCapDevice);
    EXPECT_EQ(callback.remoteAudio.param.nPlayVolume, 70);
    EXPECT_EQ(callback.remoteAudio.param.bCapVolumeAutoAdjust, 1);
    EXPECT_EQ(callback.remoteAudio.param.bAutoAdjust, 1);
    EXPECT_EQ(callback.remoteAudio.param.bAudioEngine, 3);
    // Two entries were written, but the one without a device name does not come back, so this list
    // is the one place where reading does not return what was written.
    ASSERT_EQ(callback.remoteVideo.lsVideoParam.size(), 1u);
    const RemoteVideoParamItem& item = callback.remoteVideo.lsVideoParam.front();
    EXPECT_EQ(item.szCapDevice, L"Cam");
    EXPECT_EQ(item.lsInput, std::list<std::wstring>{L"In"});
    EXPECT_EQ(item.param.nWidth, 1280);
    EXPECT_EQ(item.param.nHeigth, 720);
    EXPECT_EQ(item.param.bVSlip, 1);
    EXPECT_EQ(item.param.bDefCamera, 1);
    EXPECT_EQ(callback.remoteVideo.nMaxBitrate, 2000000);
    EXPECT_EQ(callback.camera.strName, L"PTZ");
    EXPECT_EQ(callback.camera.nMediaID, 4);
    EXPECT_EQ(callback.camera.param.nBaudRate, 9600);
    EXPECT_EQ(callback.guid, kGuid);

    // A relay without values gives the records' defaults: the audio engine 1, the flags 0.
    Read(R"(<cmd id="6700"><SrcUserID val="1"/><DstUserID val="2"/><msg id="6735"/></cmd>)");
    EXPECT_EQ(callback.audioParam.bAudioEngine, 1);
    EXPECT_EQ(callback.audioParam.nCapVolume, 0);
    Read(R"(<cmd id="6700"><SrcUserID val="1"/><DstUserID val="2"/><msg id="6705"/></cmd>)");
    // The last number was not sent either; 1 is its default.
    EXPECT_EQ(callback.calls, Calls{"OnSetVideoParam 1 2 1"});
    EXPECT_EQ(callback.videoParam.nWidth, 0);
}

} // namespace
