// Every request of the meeting window, sent through the in-meeting action on a real room session
// and checked on the test room server's record: the command, the relay's sub-id where it is one,
// and the values the action itself decides.
#include "RoomEntryFixture.h"

#include "meetingcore/confctrl/actions/ConfMainAction.h"

namespace {

using namespace roomentry;
using testbed::room::RoomRequest;

// Sends one call per table row through the main action of a running meeting and compares what the
// room server recorded. StartMeeting brings an entered room to the point where the main action
// exists and the opening requests have arrived; the log length taken then is the base index. Rows
// supplies the calls with the ids they must produce. The test sends the whole table back to back,
// waits until the log has grown by that many, and pairs row i with the recorded request at base
// plus i. The pairing needs each call to yield exactly one request, in sending order.
constexpr uint32_t kPeer = 9002;

// One call and the record it must leave. Both ids are compared because one alone is ambiguous:
// 6741 is the command of CallInvitation with sub-id 0, but also the sub-id of CloseVote under
// command 6700.
struct RequestRow
{
    const char* name;
    // The second argument is the id of the main session. CloseGroupRoom is the one row that passes
    // it on; the others leave it unnamed.
    std::function<void(IConfMainAction&, uint16_t roomSession)> send;
    uint16_t id;
    uint16_t msgID; // the relay's sub-id, 0 when the command is no relay
    // Left empty where the two ids are enough, and tested before use because calling an empty
    // std::function throws. UserVNCState shows what it is for: the call passes a user and 1, while
    // the check expects 253 under VNCAudioID, which the action has to supply itself.
    std::function<void(const RoomRequest&)> check;
};

// Adds the step from an entered room to a running meeting, and detaches its own window before the
// base fixture is torn down.
class MeetingRequestsTest : public RoomEntryTest
{
protected:
    // Returns void because the ASSERT macros leave a function with a plain return. The steps build
    // on each other: entry must have ended with result 0 before startup is reported as successful,
    // the window is attached before the meeting starts so that it is in place from the first
    // callback, and the main action is checked for only after StartMeetingRoom.
    void StartMeeting()
    {
        Enter(0);
        ASSERT_EQ(listener.Finals(), (Heard{"result 0"}));
        startup()->StartupSuccess();
        main()->SetUICallback(&window);
        main()->StartMeetingRoom();
        ASSERT_NE(main()->GetMainAction(), nullptr);
        // The meeting's own first requests: ready, departments, devices.
        ASSERT_TRUE(room.WaitFor([](const testbed::room::RoomServerLog& log) { return log.Has(6508); }));
    }
    void TearDown() override
    {
        // The window belongs to this derived fixture and is destroyed before the base part, so the
        // pointer to it is dropped first, while both sides still exist.
        main()->SetUICallback(nullptr);
        RoomEntryTest::TearDown();
    }
    // Overrides nothing, so the callbacks run the bodies they inherit; these tests look at the
    // server's record and not at the window.
    struct : MainRoomConfStateCallback
    {
    } window;
};

// Builds the table in sending order. Lambdas that use the local guid, peers, callee or group
// capture them by value, because they run after this function has returned and references would
// dangle by then. The two OnWndState rows must stay next to each other, as the test finds the
// second through the index of the first.
std::vector<RequestRow> Rows()
{
    const GUID guid = {0x11223344, 0x5566, 0x7788, {1, 2, 3, 4, 5, 6, 7, 8}};
    const UserIdList peers = {kPeer};
    // Makes a check for one value of the recorded request. A missing value is replaced by a marker
    // text, so it fails the comparison with a readable message: for Lock and 1, a request without
    // Lock reports the marker against 1. The path is kept as a bare pointer, so it must outlive
    // the row, as the string literals used here do; the expected text is copied.
    auto value = [](const char* path, std::string expected) {
        return [path, expected](const RoomRequest& r) { EXPECT_EQ(r.Value(path).value_or("<absent>"), expected) << path; };
    };
    CallUserInfo callee;
    callee.strCalleeNum = "100";
    GroupRoomInfo group;
    group.dwRoomID = 7;
    return {
        {"SendFileInfo", [=](IConfMainAction& a, uint16_t) { a.SendFileInfo(peers, guid, "a.txt", 10, 5, 4, "TCP:1.2.3.4:1;"); }, 6516, 0, {}},
        {"TransDataReceiveInfo", [=](IConfMainAction& a, uint16_t) { a.TransDataReceiveInfo(kRoomUserID, kPeer, guid, 1); }, 6700, 6706, {}},
        {"CmdMeetingChar", [](IConfMainAction& a, uint16_t) { a.CmdMeetingChar(10, "hello", 3, 0xFF, 12); }, 6515, 0, {}},
        {"Cmd6550", [](IConfMainAction& a, uint16_t) { a.Cmd6550(); }, 6550, 0, {}},
        {"CmdSilent", [](IConfMainAction& a, uint16_t) { a.CmdSilent(); }, 6514, 0, {}},
        {"AllowKnockNotify", [](IConfMainAction& a, uint16_t) { a.AllowKnockNotify(kPeer, 1); }, 6504, 0, {}},
        {"VNCControlState", [](IConfMainAction& a, uint16_t) { a.VNCControlState(kRoomUserID, kPeer, 1); }, 6700, 6701, {}},
        {"ControlCamera", [](IConfMainAction& a, uint16_t) { a.ControlCamera(kRoomUserID, kPeer, 1, 0); }, 6700, 6702, {}},
        {"AudioParamReq", [](IConfMainAction& a, uint16_t) { a.AudioParamReq(kRoomUserID, kPeer); }, 6700, 6718, {}},
        {"AudioParamRep", [](IConfMainAction& a, uint16_t) { a.AudioParamRep(kRoomUserID, kPeer, RemoteAudioParam{}); }, 6700, 6719, {}},
        {"SetAudioParam", [](IConfMainAction& a, uint16_t) { a.SetAudioParam(kRoomUserID, kPeer, AudioParam{}); }, 6700, 6735, {}},
        {"VideoParamReq", [](IConfMainAction& a, uint16_t) { a.VideoParamReq(kRoomUserID, kPeer); }, 6700, 6737, {}},
        {"VideoParamRep", [](IConfMainAction& a, uint16_t) { a.VideoParamRep(kRoomUserID, kPeer, RemoteVideoParam{}); }, 6700, 6720, {}},
        {"SetVideoParam", [](IConfMainAction& a, uint16_t) { a.SetVideoParam(kRoomUserID, kPeer, VideoParam{}, 1); }, 6700, 6705, {}},
        {"SetVVDev", [](IConfMainAction& a, uint16_t) { a.SetVVDev(kRoomUserID, kPeer, 2); }, 6700, 6707, value("msg/VVDev", "2")},
        {"CameraParamReq", [](IConfMainAction& a, uint16_t) { a.CameraParamReq(kRoomUserID, kPeer); }, 6700, 6708, {}},
        {"CameraParamRep", [](IConfMainAction& a, uint16_t) { a.CameraParamRep(kRoomUserID, kPeer, {RemoteCameraParam{}}); }, 6700, 6709, {}},
        {"SetCameraParam", [](IConfMainAction& a, uint16_t) { a.SetCameraParam(kRoomUserID, kPeer, RemoteCameraParam{}); }, 6700, 6710, {}},
        {"OnWndState new protocol", [](IConfMainAction& a, uint16_t) { a.OnWndState(RoomWndState{}, 1, 1); }, 6513, 0, {}},
        {"OnWndState old protocol", [](IConfMainAction& a, uint16_t) { a.OnWndState(RoomWndState{}, 1, 0); }, 6513, 0, {}},
        {"ChatMsg", [](IConfMainAction& a, uint16_t) { a.ChatMsg(ChatMsgInfo{}); }, 6512, 0, {}},
        {"ChatMsgCheckResult", [](IConfMainAction& a, uint16_t) { a.ChatMsgCheckResult(ChatMsgInfo{}, 1); }, 6529, 0, {}},
        {"RoomLock", [](IConfMainAction& a, uint16_t) { a.RoomLock(1); }, 6510, 0, value("Lock", "1")},
        {"RoomMode", [](IConfMainAction& a, uint16_t) { a.RoomMode(2); }, 6510, 0, value("Mode", "2")},
        {"RoomRecord", [](IConfMainAction& a, uint16_t) { a.RoomRecord(1); }, 6510, 0, value("EnableRecord", "1")},
        {"UserDataState", [](IConfMainAction& a, uint16_t) { a.UserDataState(kPeer, 2); }, 6509, 0, value("DataState", "2")},
        {"UserVNCState", [](IConfMainAction& a, uint16_t) { a.UserVNCState(kRoomUserID, 1); }, 6509, 0, value("VNCAudioID", "253")},
        {"UserMediaShare", [](IConfMainAction& a, uint16_t) { a.UserMediaShare(kRoomUserID, 1, 2, 1); }, 6509, 0, {}},
        {"UserAudioOutMute", [](IConfMainAction& a, uint16_t) { a.UserAudioOutMute(kPeer, 1); }, 6509, 0, {}},
        {"UserPrivateTalkState", [](IConfMainAction& a, uint16_t) { a.UserPrivateTalkState(kRoomUserID, kPeer, 1); }, 6509, 0, {}},
        {"UserVideoState", [](IConfMainAction& a, uint16_t) { a.UserVideoState(kRoomUserID, 0, 2); }, 6509, 0, {}},
        {"UserAudioState", [](IConfMainAction& a, uint16_t) { a.UserAudioState(kRoomUserID, 0, 2); }, 6509, 0, {}},
        {"UserAvInfo", [](IConfMainAction& a, uint16_t) { a.UserAvInfo(kRoomUserID, AudioChannel{}, 0, {}); }, 6508, 0, {}},
        {"UserUpdateInfo", [](IConfMainAction& a, uint16_t) { a.UserUpdateInfo(RoomUserInfo{}); }, 6509, 0, {}},
        {"UserWBMarkState", [](IConfMainAction& a, uint16_t) { a.UserWBMarkState(kPeer, 1); }, 6509, 0, {}},
        {"CloseRoom", [](IConfMainAction& a, uint16_t) { a.CloseRoom(1, "over"); }, 6507, 0, {}},
        {"KickUser", [](IConfMainAction& a, uint16_t) { a.KickUser(kRoomUserID, kPeer); }, 6506, 0, {}},
        {"InitComplete", [](IConfMainAction& a, uint16_t) { a.InitComplete(); }, 6517, 0, {}},
        {"ReqOfflines", [](IConfMainAction& a, uint16_t) { a.ReqOfflines(); }, 6503, 0, {}},
        {"LoginReq",
         [](IConfMainAction& a, uint16_t) {
             a.LoginReq(3, 1, "srv", kRoomID, kRoomUserID, "alice", 1, "token", 1, ClientCapability{}, 0);
         },
         6501, 0, value("RoomPassword", "")},
        {"AVMixParamReq", [](IConfMainAction& a, uint16_t) { a.AVMixParamReq(); }, 6520, 0, {}},
        {"SetAVMixParam", [](IConfMainAction& a, uint16_t) { a.SetAVMixParam(1, AudioMixParam{}, VideoMixParam{}); }, 6521, 0, {}},
        {"SetOSDParam", [](IConfMainAction& a, uint16_t) { a.SetOSDParam(VideoOSDParam{}); }, 6522, 0, {}},
        {"StartQuickRollCall", [=](IConfMainAction& a, uint16_t) { a.StartQuickRollCall(kRoomUserID, peers, guid, 30); }, 6700, 6721, {}},
        {"StopQuickRollCall", [=](IConfMainAction& a, uint16_t) { a.StopQuickRollCall(kRoomUserID, peers, guid); }, 6700, 6722, {}},
        {"AckQuickRollCall", [=](IConfMainAction& a, uint16_t) { a.AckQuickRollCall(kRoomUserID, kPeer, guid); }, 6700, 6723, {}},
        {"ReqChairRight", [](IConfMainAction& a, uint16_t) { a.ReqChairRight(1, "chair"); }, 6511, 0, {}},
        {"RoomEnableChat", [](IConfMainAction& a, uint16_t) { a.RoomEnableChat(0); }, 6510, 0, value("EnableChat", "0")},
        {"RoomEnableP2PChat", [](IConfMainAction& a, uint16_t) { a.RoomEnableP2PChat(0); }, 6510, 0, value("EnableP2PChat", "0")},
        {"RoomEnablePubChat", [](IConfMainAction& a, uint16_t) { a.RoomEnablePubChat(0); }, 6510, 0, value("EnablePubChat", "0")},
        {"RoomEnableSendFile", [](IConfMainAction& a, uint16_t) { a.RoomEnableSendFile(0); }, 6510, 0, value("EnableSendFile", "0")},
        {"RoomEnableSaveWB", [](IConfMainAction& a, uint16_t) { a.RoomEnableSaveWB(1); }, 6510, 0, value("EnableSaveWB", "1")},
        {"RoomReservePresenterVideo", [](IConfMainAction& a, uint16_t) { a.RoomReservePresenterVideo(1); }, 6510, 0, value("EnableKeepVideo", "1")},
        {"RoomEnableVoiceMotivation", [](IConfMainAction& a, uint16_t) { a.RoomEnableVoiceMotivation(1); }, 6510, 0, value("EnableVoiceMotivation", "1")},
        {"UserEnableChat", [](IConfMainAction& a, uint16_t) { a.UserEnableChat(kPeer, 0); }, 6509, 0, {}},
        {"VideoPollPreNotify", [](IConfMainAction& a, uint16_t) { a.VideoPollPreNotify(kRoomUserID, kPeer, 0, 5); }, 6700, 6738, {}},
        {"StartVote", [=](IConfMainAction& a, uint16_t) { a.StartVote(kRoomUserID, peers, CVoteInfo{}); }, 6700, 6739, {}},
        {"StopVote", [](IConfMainAction& a, uint16_t) { a.StopVote(kRoomUserID, 3); }, 6700, 6740, {}},
        {"CloseVote", [](IConfMainAction& a, uint16_t) { a.CloseVote(kRoomUserID, 3); }, 6700, 6741, {}},
        {"BrdVoteResult", [=](IConfMainAction& a, uint16_t) { a.BrdVoteResult(kRoomUserID, peers, CVoteInfo{}); }, 6700, 6742, {}},
        {"VoteResult", [](IConfMainAction& a, uint16_t) { a.VoteResult(kRoomUserID, kPeer, 3, 0, {{0, {1}}}); }, 6700, 6743, {}},
        {"CreateGroupRoom", [=](IConfMainAction& a, uint16_t) { a.CreateGroupRoom({group}); }, 6523, 0, {}},
        {"EnterGroupRoomReq", [](IConfMainAction& a, uint16_t) { a.EnterGroupRoomReq(7, {{kPeer, GroupRoomUser{kPeer, 2}}}); }, 6524, 0, {}},
        {"EnterMainRoomReq", [=](IConfMainAction& a, uint16_t) { a.EnterMainRoomReq(peers); }, 6526, 0, {}},
        {"UserGroupState", [](IConfMainAction& a, uint16_t) { a.UserGroupState(kPeer, 1); }, 6509, 0, {}},
        {"CloseGroupRoom", [](IConfMainAction& a, uint16_t session) { a.CloseGroupRoom({7}, session); }, 6525, 0, value("RoomID", "7")},
        {"ClientWaterMark", [](IConfMainAction& a, uint16_t) { a.ClientWaterMark(kRoomUserID); }, 6700, 6748, {}},
        {"ClientWaterMarkRet", [](IConfMainAction& a, uint16_t) { a.ClientWaterMarkRet(kRoomUserID, kPeer); }, 6700, 6749, {}},
        {"WaterMarkStat", [](IConfMainAction& a, uint16_t) { a.WaterMarkStat(1, 60); }, 6519, 0, {}},
        {"CallInvitation", [=](IConfMainAction& a, uint16_t) { a.CallInvitation({callee}, 1); }, 6741, 0, {}},
        {"CallInvitationByList", [](IConfMainAction& a, uint16_t) { a.CallInvitationByList({"100"}, 1); }, 6743, 0, {}},
        {"Hangup", [](IConfMainAction& a, uint16_t) { a.Hangup(kPeer, kRoomID, 1); }, 6746, 0, {}},
        {"LogoutReq", [](IConfMainAction& a, uint16_t) { a.LogoutReq(kRoomUserID, kRoomID, "srv"); }, 6505, 0, {}},
    };
}

// A call that sent nothing or sent twice would put every later row out of step, so the total is
// checked before any row is compared.
TEST_F(MeetingRequestsTest, EveryRequestReachesTheRoomServerAsItsCommand)
{
    StartMeeting();
    IConfMainAction* action = main()->GetMainAction();
    // Taken after StartMeeting has seen request 6508, so the requests logged up to then lie below
    // this index. With 4 of them logged, row 0 is looked up at index 4 and row 10 at index 14.
    const size_t before = room.Log().requests.size();
    const std::vector<RequestRow> rows = Rows();
    // Nothing is awaited between the calls, so the later comparison by index also proves that
    // sending order is kept. Rows that follow CloseRoom or KickUser must arrive like the rest.
    for (const RequestRow& row : rows)
        row.send(*action, container.GetMainSessionID());
    // Waits for at least the expected number and leaves a surplus to the exact count below. If the
    // wait fails, the message tells how many new requests did arrive.
    ASSERT_TRUE(room.WaitFor([&](const testbed::room::RoomServerLog& log) {
        return log.requests.size() >= before + rows.size();
    })) << room.Log().requests.size() - before;
    // The loop works on this copy, so its references stay valid whatever the server logs in the
    // meantime.
    const std::vector<RoomRequest> requests = room.Log().requests;
    // Fatal on purpose: the loop indexes up to before + rows.size() - 1, and with a wrong total
    // its row-by-row failures would mislead.
    ASSERT_EQ(requests.size(), before + rows.size());
    for (size_t i = 0; i < rows.size(); ++i)
    {
        // Names the row in any failure below, since the ids do not identify the call: several rows
        // share 6509 or 6510 with sub-id 0.
        SCOPED_TRACE(rows[i].name);
        const RoomRequest& got = requests[before + i];
        EXPECT_EQ(got.id, rows[i].id);
        EXPECT_EQ(got.msgID, rows[i].msgID);
        if (rows[i].check)
            rows[i].check(got);
    }
    // The new-protocol flag stays with the window: both layouts went out alike.
    const auto wnd = std::find_if(rows.begin(), rows.end(), [](const RequestRow& r) { return r.id == 6513; });
    // The search stops at the first row with 6513, the new-protocol one at row 18, which makes at
    // + 1 the old-protocol one at row 19. With before at 4, the texts at 22 and 23 are compared.
    const size_t at = before + static_cast<size_t>(wnd - rows.begin());
    EXPECT_EQ(requests[at].text, requests[at + 1].text);
}

} // namespace
