// The meeting window's requests end to end: each adaptor method against what the test room
// server received, with the values the adaptor sets itself (the caption's colour and size, the
// media-share state, the chat font), and requests that find no meeting sending nothing.
#include "MeetingRoomLoopbackFixture.h"

#include "QStringPrinter.h"
#include "meetingcore/confctrl/states/ConfStates.h"

#include <functional>

namespace
{

using namespace meetingloop;
using bridgeloop::kRoomID;
using bridgeloop::kRoomUserID;

// The second participant in the requests that name two users. Relay takes the id from here, but
// the rows that spell out whole commands contain 8302 as literal text, so a new value has to be
// changed there too.
constexpr uint32_t kOther = 8302;

// One row of the table: a call on the adaptor and the single command that must arrive for it. The
// test passes id and msgID on to find the command in the server's log, then compares its whole
// text.
struct RequestRow
{
    const char* what;
    // Takes the adaptor as an argument, so the table can be built without a meeting and the test
    // decides when each call runs.
    std::function<void(MeetingRoomStateAdaptor&)> call;
    uint16_t id;
    uint16_t msgID; // the relay's sub-id, 0 for a command of its own
    // Compared for equality, so the order of the elements counts, and an element too many or too
    // few fails the row.
    std::string text;
};

// Builds the expected text of a 6700 command, the envelope that carries a sub-command from one
// user to another. The source is written as 9001, which must stay equal to kRoomUserID. The
// destination is kOther unless a row says otherwise; the video poll row passes 0.
std::string Relay(uint16_t msgID, const std::string& inner, uint32_t dst = kOther)
{
    // An empty inner part gives a self-closing element: Relay(6718, "") ends in <msg
    // id="6718"/></cmd>, while Relay(6701, "<state val=\"1\"/>") ends in <msg id="6701"><state
    // val="1"/></msg></cmd>.
    return "<cmd id=\"6700\"><SrcUserID val=\"9001\"/><DstUserID val=\"" + std::to_string(dst) +
           "\"/><msg id=\"" + std::to_string(msgID) + "\"" +
           (inner.empty() ? "/>" : ">" + inner + "</msg>") + "</cmd>";
}

// The rows run in this order within one meeting, and the requests that close the room and log out
// stand last. A row added after them would be sent once the room had already been told to close.
std::vector<RequestRow> RequestTable()
{
    // The lambdas capture this by value, so the rows stay valid after the function has returned.
    // kOther and kRoomUserID are not locals and need no capture, which is why a row without `me`
    // can use an empty capture list.
    const quint64 me = kRoomUserID;
    return {
        {"caption: colour and size forced to 0",
         [](auto& m) { m.CmdMeetingChar(11, "cap", 12, 0xff0000, 30); }, 6515, 0,
         "<cmd id=\"6515\"><Duration val=\"11\"/><Data><Content val=\"cap\"/><RollTime val=\"12\"/>"
         "<FontColor val=\"0\"/><FontSize val=\"0\"/></Data></cmd>"},
        {"silence", [](auto& m) { m.CmdSilent(); }, 6514, 0, "<cmd id=\"6514\"/>"},
        {"desktop control", [=](auto& m) { m.VNCControlState(me, kOther, 1); }, 6700, 6701,
         Relay(6701, "<state val=\"1\"/>")},
        {"camera control", [=](auto& m) { m.ControlCamera(me, kOther, 3, 1); }, 6700, 6702,
         Relay(6702, "<cmd val=\"3\"/><ID val=\"1\"/>")},
        {"audio parameters asked", [=](auto& m) { m.AudioParamReq(me, kOther); }, 6700, 6718,
         Relay(6718, "")},
        {"video parameters asked", [=](auto& m) { m.VideoParamReq(me, kOther); }, 6700, 6737,
         Relay(6737, "")},
        {"virtual video device", [=](auto& m) { m.SetVVDev(me, kOther, 5); }, 6700, 6707,
         Relay(6707, "<VVDev val=\"5\"/>")},
        {"camera parameters asked", [=](auto& m) { m.CameraParamReq(me, kOther); }, 6700, 6708,
         Relay(6708, "")},
        {"window state, protocol flag false",
         [](auto& m)
         {
             // Only layoutMode is set, and its 4 appears twice in the expected text: as Mode and
             // as LayoutMode inside V3. The other values, such as FullDataType 6 and the two data
             // areas, are what the command carries when the object's remaining fields are left as
             // constructed.
             auto state = std::make_shared<RoomWndStateObj>();
             state->layoutMode = 4;
             m.OnWndState(state, 1, 0);
         },
         6513, 0,
         "<cmd id=\"6513\"><Mode val=\"4\"/><Full val=\"0\"/><DataActive val=\"1\"/><VideoRelayID "
         "val=\"0\"/>"
         "<FullVideoID val=\"0\"/><FullVideoMediaID val=\"0\"/><ValidFullMode "
         "val=\"1\"/><V3><ScreenID val=\"0\"/>"
         "<LayoutMode val=\"4\"/><FullDataType val=\"6\"/><FullDataID val=\"0\"/><FullUserData "
         "val=\"0\"/>"
         "<ValidFullMode val=\"1\"/><DataArea><ID val=\"1\"/><ScreenID val=\"0\"/><Style "
         "val=\"1\"/>"
         "<UserData val=\"0\"/></DataArea><DataArea><ID val=\"2\"/><ScreenID val=\"0\"/><Style "
         "val=\"2\"/>"
         "<UserData val=\"0\"/></DataArea></V3></cmd>"},
        {"room lock", [](auto& m) { m.RoomLock(1); }, 6510, 0,
         "<cmd id=\"6510\"><Lock val=\"1\"/></cmd>"},
        {"room mode", [](auto& m) { m.RoomMode(2); }, 6510, 0,
         "<cmd id=\"6510\"><Mode val=\"2\"/></cmd>"},
        {"room record", [](auto& m) { m.RoomRecord(1); }, 6510, 0,
         "<cmd id=\"6510\"><EnableRecord val=\"1\"/></cmd>"},
        {"data state", [=](auto& m) { m.UserDataState(me, 1); }, 6509, 0,
         "<cmd id=\"6509\"><UserID val=\"9001\"/><DataState val=\"1\"/></cmd>"},
        {"desktop-share state", [=](auto& m) { m.UserVNCState(me, 2); }, 6509, 0,
         "<cmd id=\"6509\"><UserID val=\"9001\"/><VNCState val=\"2\"/><VNCAudioID "
         "val=\"253\"/></cmd>"},
        {"media share: state forced to 0", [=](auto& m) { m.UserMediaShare(me, 3, 4); }, 6509, 0,
         "<cmd id=\"6509\"><UserID val=\"9001\"/><MediaShareState val=\"0\"/><AudioShareID "
         "val=\"3\"/>"
         "<VideoShareID val=\"4\"/></cmd>"},
        {"audio out mute", [=](auto& m) { m.UserAudioOutMute(me, 1); }, 6509, 0,
         "<cmd id=\"6509\"><UserID val=\"9001\"/><AudioOutMute val=\"1\"/></cmd>"},
        {"private talk", [=](auto& m) { m.UserPrivateTalkState(me, kOther, 1); }, 6509, 0,
         "<cmd id=\"6509\"><UserID val=\"9001\"/><PrivateTalk><DstUserID val=\"8302\"/><State "
         "val=\"1\"/>"
         "</PrivateTalk></cmd>"},
        {"video state", [=](auto& m) { m.UserVideoState(me, 0, 2); }, 6509, 0,
         "<cmd id=\"6509\"><UserID val=\"9001\"/><Video><ID val=\"0\"/><State "
         "val=\"2\"/></Video></cmd>"},
        {"audio state", [=](auto& m) { m.UserAudioState(me, 0, 2); }, 6509, 0,
         "<cmd id=\"6509\"><UserID val=\"9001\"/><Audio><ID val=\"0\"/><State "
         "val=\"2\"/></Audio></cmd>"},
        {"channels",
         [=](auto& m)
         {
             // The audio object stays as constructed, and the expected command then has no Audio
             // element at all; only the video channel is listed.
             auto audio = std::make_shared<AudioChannelObj>();
             VideoChannelObjMap videos;
             videos[1] = std::make_shared<VideoChannelObj>();
             // The map key and bID are both 1 and should be kept equal, because the expected ID of
             // 1 does not tell which of the two it came from.
             videos[1]->bID = 1;
             videos[1]->strName = QStringLiteral("Cam A");
             m.UserAvInfo(me, audio, videos);
         },
         6508, 0,
         "<cmd id=\"6508\"><UserID val=\"9001\"/><DefVideoDevID val=\"0\"/><Video><Operation "
         "val=\"0\"/>"
         "<ID val=\"1\"/><Name val=\"Cam A\"/></Video></cmd>"},
        {"participant without a channel manager",
         [=](auto& m)
         {
             auto user = std::make_shared<RoomUserInfoObj>();
             user->dwUserID = me;
             // The nickname is what travels as DisplayName. The phone, mobile and mail fields are
             // not filled in, and the command still lists them with empty values instead of
             // dropping them.
             user->strNickName = QStringLiteral("Alice A.");
             // This is the condition the row exists for: vclMgr is there, but it has no video
             // channel manager. A failed ASSERT returns from this lambda only, so the update would
             // not be sent and the test would then stop at the missing command.
             ASSERT_EQ(user->vclMgr->videoChannelManager(), nullptr);
             m.UserUpdateInfo(user);
         },
         6509, 0,
         "<cmd id=\"6509\"><UserID val=\"9001\"/><Info><Sex val=\"0\"/><DisplayName val=\"Alice "
         "A.\"/>"
         "<Tel val=\"\"/><Mobile val=\"\"/><EMail val=\"\"/></Info></cmd>"},
        {"whiteboard mark", [=](auto& m) { m.UserWBMarkState(me, 1); }, 6509, 0,
         "<cmd id=\"6509\"><UserID val=\"9001\"/><WBMarkState val=\"1\"/></cmd>"},
        {"ready", [](auto& m) { m.InitComplete(); }, 6517, 0, "<cmd id=\"6517\"/>"},
        {"offline members", [](auto& m) { m.ReqOfflines(); }, 6503, 0, "<cmd id=\"6503\"/>"},
        {"mixing parameters", [](auto& m) { m.AVMixParamReq(); }, 6520, 0, "<cmd id=\"6520\"/>"},
        {"chair", [](auto& m) { m.ReqChairRight(1, QStringLiteral("pw")); }, 6511, 0,
         "<cmd id=\"6511\"><ChairRight val=\"1\"/><ChairPwd val=\"pw\"/></cmd>"},
        {"chat switch", [](auto& m) { m.RoomEnableChat(1); }, 6510, 0,
         "<cmd id=\"6510\"><EnableChat val=\"1\"/></cmd>"},
        {"private chat switch", [](auto& m) { m.RoomEnableP2PChat(0); }, 6510, 0,
         "<cmd id=\"6510\"><EnableP2PChat val=\"0\"/></cmd>"},
        {"public chat switch", [](auto& m) { m.RoomEnablePubChat(1); }, 6510, 0,
         "<cmd id=\"6510\"><EnablePubChat val=\"1\"/></cmd>"},
        {"file switch", [](auto& m) { m.RoomEnableSendFile(1); }, 6510, 0,
         "<cmd id=\"6510\"><EnableSendFile val=\"1\"/></cmd>"},
        {"whiteboard save switch", [](auto& m) { m.RoomEnableSaveWB(0); }, 6510, 0,
         "<cmd id=\"6510\"><EnableSaveWB val=\"0\"/></cmd>"},
        {"presenter video switch", [](auto& m) { m.RoomReservePresenterVideo(1); }, 6510, 0,
         "<cmd id=\"6510\"><EnableKeepVideo val=\"1\"/></cmd>"},
        {"user chat", [=](auto& m) { m.UserEnableChat(me, 1); }, 6509, 0,
         "<cmd id=\"6509\"><UserID val=\"9001\"/><EnableChat val=\"1\"/></cmd>"},
        {"video poll", [=](auto& m) { m.VideoPollPreNotify(me, kOther, 1, 30); }, 6700, 6738,
         Relay(6738, "<UserID val=\"8302\"/><MediaID val=\"1\"/><RemainTime val=\"30\"/>", 0)},
        {"kick", [=](auto& m) { m.KickUser(me, kOther); }, 6506, 0,
         "<cmd id=\"6506\"><UserID val=\"8302\"/></cmd>"},
        {"close", [](auto& m) { m.CloseRoom(3, QStringLiteral("bye")); }, 6507, 0,
         "<cmd id=\"6507\"><Reason val=\"3\"/><Description val=\"bye\"/></cmd>"},
        {"logout", [](auto& m) { m.LogoutReq(kRoomUserID, kRoomID, QStringLiteral("node")); }, 6505,
         0,
         "<cmd id=\"6505\"><UserID val=\"9001\"/><RoomID val=\"101\"/><RoomSrvNodeID "
         "val=\"node\"/></cmd>"},
    };
}

// All rows share one adaptor and one running meeting. Each is checked before the next is called,
// and the first command that fails to arrive ends the test, while a wrong text is reported and the
// loop goes on.
TEST_F(MeetingRoomLoopbackTest, EveryRequestReachesTheRoomAsItsCommand)
{
    // Declared before the adaptor that receives its address, so it is destroyed after the adaptor.
    MeetingWindowRecorder window;
    MeetingRoomStateAdaptor meeting(&window);
    // A fatal failure inside a helper returns from the helper only. This wrapper ends the test as
    // well, so no row runs without a meeting.
    ASSERT_NO_FATAL_FAILURE(EnterAndStart(meeting));
    for (const RequestRow& row : RequestTable())
    {
        SCOPED_TRACE(row.what);
        // Read before the call, so that only later requests count. Many rows share an id: without
        // this mark the 6510 of the room lock row could be taken for the answer to the room mode
        // row.
        const size_t from = Requests();
        row.call(meeting);
        // The relayed rows all arrive as 6700, so the sub-id is needed to tell them apart.
        const std::optional<RoomRequest> sent = SentAfter(from, row.id, row.msgID);
        ASSERT_TRUE(sent.has_value());
        EXPECT_EQ(sent->text, row.text);
    }
}

// Sends two messages in one meeting, so a font that was right only for the first one would be
// noticed on the second.
TEST_F(MeetingRoomLoopbackTest, EveryChatMessageCarriesTheOneDefaultFont)
{
    MeetingWindowRecorder window;
    MeetingRoomStateAdaptor meeting(&window);
    ASSERT_NO_FATAL_FAILURE(EnterAndStart(meeting));
    // The face name is written as twelve escaped bytes, which keeps the comparison independent of
    // the source file's encoding. A \x escape swallows every hex digit that follows it, so the
    // last one must be followed by something else, here the escaped quote.
    const std::string kFont =
        "<Font Name=\"\xE5\xBE\xAE\xE8\xBD\xAF\xE9\x9B\x85\xE9\xBB\x91\" Width=\"0\" Height=\"14\" "
        "Weight=\"400\" Underline=\"0\" StrikeOut=\"0\" CharSet=\"1\" Italic=\"0\"/>";
    for (const char* text : {"hello", "again"})
    {
        // Marked anew for each message; otherwise "hello" could be found again when "again" is
        // expected.
        const size_t from = Requests();
        auto chat = std::make_shared<ChatMsgInfoObj>();
        chat->msg = QString::fromUtf8(text);
        chat->src_user_id = kRoomUserID;
        chat->dst_user_id = kOther;
        // The object is given a text and two user ids but no font, so the font found in the
        // command below was not supplied by this caller.
        meeting.ChatMsg(chat);
        const std::optional<RoomRequest> sent = SentAfter(from, 6512);
        ASSERT_TRUE(sent.has_value());
        EXPECT_EQ(sent->Value("Text"), text);
        EXPECT_EQ(sent->Value("DstUserID"), std::to_string(kOther));
        // The texts of the two messages differ, so the font element is searched for inside the
        // command instead of comparing the whole. On failure the full command is printed.
        EXPECT_NE(sent->text.find(kFont), std::string::npos) << sent->text;
    }
    // Checks the font at its source, including fields that the Font element does not show, such as
    // lfQuality and lfPitchAndFamily.
    const ChatFont& font = MeetingRoomStateAdaptor::DefaultChatFont();
    // strlen counts bytes, not characters: these are the twelve escaped bytes of the Name above.
    EXPECT_EQ(std::strlen(font.lfFaceName), 12u);
    EXPECT_EQ(font.lfHeight, 14);
    EXPECT_EQ(font.lfWeight, 400);
    EXPECT_EQ(font.lfCharSet, 1);
    EXPECT_EQ(font.lfQuality, 2);
    EXPECT_EQ(font.lfPitchAndFamily, 1);
    // One sum covers the eight fields that are expected to be 0. A failure tells that something is
    // set, but not which field.
    EXPECT_EQ(font.lfWidth + font.lfEscapement + font.lfOrientation + font.lfItalic +
                  font.lfUnderline + font.lfStrikeOut + font.lfOutPrecision + font.lfClipPrecision,
              0);
}

// A request finds no meeting before the start, after a reset or after the exit: it sends
// nothing. Each is followed by a request that does go, so its absence shows in the log.
TEST_F(MeetingRoomLoopbackTest, RequestsWithoutAMeetingSendNothing)
{
    // The same window serves both adaptors of this test, so it has to outlive the two of them.
    MeetingWindowRecorder window;
    MeetingRoomStateAdaptor meeting(&window);
    // Enters the room without starting the meeting on the adaptor, so the next two calls have
    // nothing to go to.
    ASSERT_NO_FATAL_FAILURE(Enter());
    meeting.RoomLock(1);
    meeting.CmdSilent();
    ASSERT_NO_FATAL_FAILURE(Start(meeting));
    // Objects that do not convert are not sent either.
    meeting.OnWndState(nullptr, 1, 1);
    meeting.UserUpdateInfo(nullptr);
    // A null audio object together with an empty video map.
    meeting.UserAvInfo(kRoomUserID, nullptr, {});
    size_t from = Requests();
    meeting.RoomMode(2);
    ASSERT_TRUE(SentAfter(from, 6510).has_value());
    EXPECT_FALSE(room.Log().Has(6514)) << "sent before the start";
    // RoomLock and RoomMode both travel as 6510. Exactly one in the log means that the RoomMode
    // just sent arrived and the RoomLock from before the start did not.
    EXPECT_EQ(room.Log().Of(6510).size(), 1u);
    EXPECT_FALSE(room.Log().Has(6513));
    // The client's own channel announcement opens its channels; a converted empty one would not.
    for (const RoomRequest& channels : room.Log().Of(6508))
        EXPECT_EQ(channels.Value("Audio/Operation"), "1") << channels.text;
    // Other 6509 commands may be in the log, so their presence proves nothing. The Info element is
    // what marks a participant update, as in the table's row for it.
    for (const RoomRequest& update : room.Log().Of(6509))
        EXPECT_EQ(update.text.find("<Info>"), std::string::npos) << update.text;

    // The window's next adaptor resets this one: the meeting goes on through the new one.
    meeting.resetMeetingRoom();
    meeting.CmdSilent();
    // The new adaptor is used without another Start: its RoomMode reaches the room in the meeting
    // that is already running.
    MeetingRoomStateAdaptor next(&window);
    from = Requests();
    next.RoomMode(3);
    ASSERT_TRUE(SentAfter(from, 6510).has_value());
    EXPECT_FALSE(room.Log().Has(6514)) << "sent after the reset";

    next.exitMeetingRoom();
    // The cast gives null if the container holds another kind of state under this number, hence
    // the check before it is used.
    auto* state = dynamic_cast<MainRoomConfState*>(container.GetStateController()->GetState(6));
    ASSERT_NE(state, nullptr);
    // After the exit the state has no main action left, and the silence request that follows must
    // find nothing to send through.
    EXPECT_EQ(state->GetMainAction(), nullptr);
    next.CmdSilent();
    // No later request can serve as a marker once the meeting is over. The test waits for the
    // logout command (6505) or a closed session, whichever comes first, and only then looks for a
    // 6514.
    ASSERT_TRUE(room.WaitFor([](const RoomServerLog& log)
                             { return log.Has(6505) || log.sessionsClosed > 0; }));
    EXPECT_FALSE(room.Log().Has(6514)) << "sent after the exit";
}

} // namespace
