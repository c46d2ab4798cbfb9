// The meeting window's notify, called directly slot by slot: what each event of the in-meeting
// action and the file list becomes at the window, and that the events the window does not hear
// reach it as nothing at all. Then: a new value object for every event, a list of arrivals as
// single arrivals, and a gone window.
#include "MeetingWindowRecorder.h"
#include "QStringPrinter.h"
#include "bridge/states/CMeetingRoomNotify.h"

#include <gtest/gtest.h>

#include <cstring>
#include <cwchar>
#include <functional>
#include <set>

namespace
{

using meetingwindow::MeetingWindowRecorder;
using Lines = std::vector<std::string>;

// Drives the notify's slots by hand and compares the lines a recording window wrote for them.
// SlotTable pairs a call on each slot with the lines expected from it; one test walks the table
// with a live window, and the last one replays it after the window is destroyed. The tests between
// them look at lists, object identity and text that cannot be decoded. Nothing runs an event loop
// between a call and the check, so a message has to reach the window before the slot returns. Take
// hands out the lines gathered so far and leaves none behind, which lets one window serve many
// checks.
RoomUserInfo Participant(uint32_t id, const char* name)
{
    RoomUserInfo user;
    user.dwUserID = id;
    user.strUserName = name;
    return user;
}

// The sixteen bytes all differ, so a swapped or lost byte shows up in the text. The small values
// also need their leading zeros: 0x0506 has to print as 0506.
const GUID kFile = {0x01020304, 0x0506, 0x0708, {0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0x0f, 0x10}};
// Here the leading digits are high, so a sign extension while formatting would show, and the
// letters pin the lower case.
const GUID kFolder = {0xa0b0c0d0, 0xe0f0, 0x1122, {0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xaa}};
// The first three groups are Data1 to Data3 as numbers. Data4 is split after its second byte: 09
// 0a make the fourth group and the other six bytes the fifth. The text has no braces.
constexpr const char* kFileText = "'01020304-0506-0708-090a-0b0c0d0e0f10'";
constexpr const char* kFolderText = "'a0b0c0d0-e0f0-1122-3344-5566778899aa'";

// An item whose own id and parent id differ. The expected lines for slots 61 and 63 carry only the
// file's id, so a mix-up of the two fields fails the test.
WFILELISTITEM FileItem()
{
    // Value initialisation zeroes the fields that are not set below, so the remaining texts are
    // terminated.
    WFILELISTITEM item{};
    item.guidFile = kFile;
    item.guidParent = kFolder;
    std::wcscpy(item.szDisplayName, L"report.pdf");
    return item;
}

// One call and what the window must hear from it. The call takes the interface and not the
// concrete class, so the generic lambdas in the table resolve their methods on
// MainRoomConfStateCallback.
struct SlotRow
{
    // Only a label for the failure trace and the coverage check; it does not select the method
    // called, so it has to be kept in step with the lambda by hand.
    int slot;
    std::function<void(MainRoomConfStateCallback&)> call;
    // Compared as a whole, so an extra line or a different order fails too. An empty list means
    // the slot must stay silent.
    Lines heard;
};

// Every slot of the interface in its order, slot 0 being the action's result.
std::vector<SlotRow> SlotTable()
{
    // The id lies above 2147483647, the largest signed 32-bit value. If it passed through such an
    // integer on its way to the window, it would print as -294967295.
    const RoomUserInfo ann = Participant(4000000001u, "ann");
    RoomWndState wnd;
    wnd.screenID = 2;
    wnd.layoutMode = 3;
    ChatMsgInfo chat;
    // Sender and receiver differ so that exchanging them would change the expected line.
    chat.src_user_id = 7;
    chat.dst_user_id = 8;
    chat.msg = "hi";
    AudioParam audio;
    audio.nCapVolume = 66;
    VideoParam video;
    video.nWidth = 640;
    // The lambdas that use these locals capture them by value, because the rows are called after
    // this function has returned and its locals are gone. Constants at namespace scope, such as
    // kFolder, need no capture.
    const GUID guid = kFile;
    // Several arguments probe conversions. Slot 5 passes 256, which must arrive as 1, although
    // cutting it to one byte would give 0; slots 24, 32, 45 and 93 likewise turn -1, 7 or 2 into
    // 1. Slot 55 passes 0xFFFFFFFE and expects the same bits read as signed, -2, while the last
    // value of slot 51 must stay unsigned at 4000000000. Where a slot takes several numbers, they
    // mostly differ, so that exchanged arguments show.
    return {
        {0, [](auto& n) { n.OnActionResult(-5); }, {}},
        {1, [=](auto& n) { n.OnUserOnline(ann); }, {"OnUserOnline 4000000001 'ann'"}},
        {2, [=](auto& n) { n.OnUserEnter(ann); }, {"OnUserEnter 4000000001 'ann'"}},
        {3, [=](auto& n) { n.OnUsersEnter({ann}); }, {"OnUserEnter 4000000001 'ann'"}},
        {4, [](auto& n) { n.OnUserLeave(9); }, {"OnUserLeave 9"}},
        {5, [](auto& n) { n.OnSyncOver(256); }, {"OnSyncOver 1"}},
        {6, [](auto& n) { n.OnUserAVInfoState(9); }, {"OnUserAVInfoState 9"}},
        {7, [](auto& n) { n.OnUserAudioState(9, 1, 2); }, {"OnUserAudioState 9 1 2"}},
        {8, [](auto& n) { n.OnUserDataState(9, 2); }, {"OnUserDataState 9 2"}},
        {9, [](auto& n) { n.OnUserVideoState(9, 2, 1); }, {"OnUserVideoState 9 2 1"}},
        {10, [](auto& n) { n.OnUserVNCState(9, 2); }, {"OnUserVNCState 9 2"}},
        {11, [](auto& n) { n.OnUserVNCAudioState(9, 3); }, {"OnUserVNCAudioState 9 3"}},
        {12, [](auto& n) { n.OnUserMediaShare(9, 1, 2, 3); }, {"OnUserMediaShare 9 1 2 3"}},
        {13, [](auto& n) { n.OnUserAudioOutMute(9, 1); }, {"OnUserAudioOutMute 9 1"}},
        {14,
         [](auto& n) { n.OnUserPrivateTalkState(1, 2, 3, 4, 5); },
         {"OnUserPrivateTalkState 1 2 3 4 5"}},
        {15,
         [](auto& n) {
             // The entry goes in as one struct, and the window gets its members as four separate
             // values in the order of this initialiser.
             n.OnProprcessUserPrivateTalkState(PrivateTalkEntry{1, 2, 3, 1});
         },
         {"OnProprcessUserPrivateTalkState 1 2 3 1"}},
        {16, [=](auto& n) { n.OnUserUpdateInfo(ann); }, {"OnUserUpdateInfo 4000000001 'ann'"}},
        {17, [](auto& n) { n.OnUserWBMarkState(9, 1); }, {"OnUserWBMarkState 9 1"}},
        {18, [](auto& n) { n.OnSetRoomMode(2); }, {"OnSetRoomMode 2"}},
        {19, [](auto& n) { n.OnSetRoomLock(1); }, {"OnSetRoomLock 1"}},
        {20, [](auto& n) { n.OnSetRoomRecord(1); }, {"OnSetRoomRecord 1"}},
        {21, [](auto& n) { n.OnChatMsgCheckResult(1, 2, 3); }, {}},
        {22, [](auto& n) { n.OnMeetingChar("caption", 1, 2, 3); }, {}},
        {23, [](auto& n) { n.OnCmd6650(); }, {}},
        {24, [=](auto& n) { n.OnWndState(wnd, -1, 7); }, {"OnWndState 2 3 1 1"}},
        {25, [=](auto& n) { n.OnChatMsg(chat); }, {"OnChatMsg 7 8 'hi'"}},
        {26, [](auto& n) { n.OnVNCControlState(1, 2, 3); }, {"OnVNCControlState 1 2 3"}},
        {27, [](auto& n) { n.OnAudioParamRep(1, 2, RemoteAudioParam{}); }, {}},
        {28, [](auto& n) { n.OnVideoParamRep(1, 2, RemoteVideoParam{}); }, {}},
        {29,
         [=](auto& n) { EXPECT_TRUE(n.OnSetAudioParamByRemote(audio)); },
         {"OnSetAudioParamByRemote 66"}},
        {30,
         [=](auto& n) { EXPECT_TRUE(n.OnSetVideoParamByRemote(video)); },
         {"OnSetVideoParamByRemote 640"}},
        {31, [](auto& n) { n.OnCameraParamRep(1, 2, {}); }, {}},
        {32,
         [](auto& n) { n.OnKnockUserNotify(9, "Bob B.", "bobby", 2); },
         {"OnKnockUserNotify 9 'Bob B.' 1"}},
        {33, [=](auto& n) { n.OnSendFileInfo(1, guid, "f", 2, 3, 4, "link"); }, {}},
        {34, [=](auto& n) { n.OnTransDataReceiveInfo(1, 2, guid, 3); }, {}},
        {35, [](auto& n) { n.OnDefaultAVParam(AudioMixParam{}, VideoMixParam{}); }, {}},
        {36, [](auto& n) { n.OnSysMsg(-2, "notice"); }, {"OnSysMsg -2 'notice'"}},
        {37, [=](auto& n) { n.OnStartQuickRollCall(1, guid, 30); }, {}},
        {38, [=](auto& n) { n.OnStopQuickRollCall(1, guid); }, {}},
        {39, [=](auto& n) { n.OnAckQuickRollCall(1, 2, guid); }, {}},
        {40, [](auto& n) { n.OnUserRight(9, 3); }, {"OnUserRight 9 3"}},
        {41, [](auto& n) { n.OnReqChairRightRet(1, -8472); }, {"OnReqChairRightRet 1 -8472"}},
        {42, [](auto& n) { n.OnRoomEnableChatMsgCheck(1); }, {}},
        {43, [](auto& n) { n.OnRoomEnableChat(1); }, {"OnRoomEnableChat 1"}},
        {44, [](auto& n) { n.OnRoomEnableP2PChat(0); }, {"OnRoomEnableP2PChat 0"}},
        {45, [](auto& n) { n.OnRoomEnablePubChat(-1); }, {"OnRoomEnablePubChat 1"}},
        {46, [](auto& n) { n.OnRoomEnableSendFile(1); }, {"OnRoomEnableSendFile 1"}},
        {47, [](auto& n) { n.OnRoomEnableSaveWB(1); }, {"OnRoomEnableSaveWB 1"}},
        {48, [](auto& n) { n.OnRoomReservePresenterVideo(1); }, {"OnRoomReservePresenterVideo 1"}},
        {49, [](auto& n) { n.OnRoomEnableVoiceMotivation(1); }, {"OnRoomEnableVoiceMotivation 1"}},
        {50, [](auto& n) { n.OnUserEnableChat(9, 0); }, {"OnUserEnableChat 9 0"}},
        {51,
         [](auto& n) { n.OnVideoPollPreNotify(1, 2, 3, 4000000000u); },
         {"OnVideoPollPreNotify 1 2 3 4000000000"}},
        {52, [](auto& n) { n.OnOSDParam(VideoOSDParam{}); }, {}},
        {53, [](auto& n) { n.OnSilentNotify(); }, {"OnSilentNotify"}},
        {54, [](auto& n) { n.OnUserKicked(9); }, {"OnUserKicked 9"}},
        {55, [](auto& n) { n.OnCloseRoom(0xFFFFFFFEu); }, {"OnCloseRoom -2"}},
        {56, [](auto& n) { n.OnStartVote(1, CVoteInfo{}); }, {}},
        {57, [](auto& n) { n.OnStopVote(1, 77); }, {"OnStopVote 1 77"}},
        {58, [](auto& n) { n.OnCloseVote(1, 77); }, {}},
        {59, [](auto& n) { n.OnBrdVoteResult(1, CVoteInfo{}); }, {}},
        {60, [](auto& n) { n.OnVoteResult(1, 77, 0, {}); }, {}},
        {61,
         [](auto& n) { n.OnAddFile(FileItem()); },
         {std::string("OnAddFile ") + kFileText + " 'report.pdf'"}},
        {62, [=](auto& n) { n.OnDelFile(guid); }, {std::string("OnDelFile ") + kFileText}},
        {63,
         [](auto& n) { n.OnAddDir(FileItem()); },
         {std::string("OnAddDir ") + kFileText + " 'report.pdf'"}},
        {64, [](auto& n) { n.OnDelDir(kFolder); }, {std::string("OnDelDir ") + kFolderText}},
        {65,
         [=](auto& n) { n.OnRenameRep(guid, L"b\u00e9ta.txt", 0); },
         {std::string("OnRenameRep ") + kFileText + " 'b\u00e9ta.txt' 0"}},
        {66,
         [=](auto& n) { n.OnMoveFileRep(guid, kFolder, 3); },
         {std::string("OnMoveFileRep ") + kFileText + " " + kFolderText + " 3"}},
        {67, [](auto& n) { n.OnGroupRoomList({GroupRoomInfo{}}); }, {}},
        {68, [](auto& n) { n.OnUserGroupStateMsg(9, 1); }, {"OnUserGroupStateMsg 9 1"}},
        {69, [](auto& n) { n.OnEnterGroupRoomRep(1, GroupRoomInfo{}, 2); }, {}},
        {70, [](auto& n) { n.OnUserEnterMainRoomRep(9); }, {"OnUserEnterMainRoomRep 9"}},
        {71,
         [](auto& n) {
             // The list holds two ids, so the silence expected here does not come from having
             // nothing to report.
             n.OnCloseGroupRoom({1, 2});
         },
         {}},
        {72, [](auto& n) { n.OnSessionReconnecting(12); }, {"OnSessionReconnecting 12"}},
        {73, [](auto& n) { n.OnSessionReconnected(12); }, {"OnSessionReconnected 12"}},
        {74, [](auto& n) { n.OnSessionClosed(12); }, {"OnSessionClosed 12"}},
        {75,
         [=](auto& n) { n.OnMainRoomUserOnline(ann); },
         {"OnMainRoomUserOnline 4000000001 'ann'"}},
        {76,
         [=](auto& n) { n.OnMainRoomUserEnter(ann); },
         {"OnMainRoomUserEnter 4000000001 'ann'"}},
        {77, [](auto& n) { n.OnMainRoomUserLeave(9); }, {"OnMainRoomUserLeave 9"}},
        {78, [](auto& n) { n.OnMainRoomUserAVInfoState(9); }, {"OnMainRoomUserAVInfoState 9"}},
        {79, [](auto& n) { n.OnReserved1(); }, {}},
        {80, [](auto& n) { n.OnReserved2(); }, {}},
        {81, [](auto& n) { n.OnReserved3(); }, {}},
        {82, [](auto& n) { n.OnReserved4(); }, {}},
        {83, [](auto& n) { n.OnReserved5(); }, {}},
        {84, [](auto& n) { n.OnReserved6(); }, {}},
        {85, [](auto& n) { n.OnReserved7(); }, {}},
        {86, [](auto& n) { n.OnReserved8(); }, {}},
        {87, [](auto& n) { n.OnReserved9(); }, {}},
        {88, [](auto& n) { n.OnReserved10(); }, {}},
        {89, [](auto& n) { n.OnReserved11(); }, {}},
        {90, [](auto& n) { n.OnReserved12(); }, {}},
        {91, [](auto& n) { n.OnReserved13(); }, {}},
        {92, [](auto& n) { n.OnReserved14(); }, {}},
        {93, [](auto& n) { n.OnSetWaterMark(2, 30); }, {"OnSetWaterMark 1 30"}},
        {94, [](auto& n) { n.OnCallInvitationRep({CallUserInfo{}}); }, {}},
        {95, [](auto& n) { n.OnCallUserStateNotify(CallUserInfo{}); }, {}},
        {96, [](auto& n) { n.OnCalleeStateNotify(CallUserInfo{}); }, {}},
        {97, [](auto& n) { n.OnCallUserListNotify(CallUserInfo{}, 1); }, {}},
        {98, [](auto& n) { n.OnCallReserved4(1, 2, 3, 4, 5); }, {}},
        {99, [](auto& n) { n.OnCallReserved5(1, 2, 3, 4, 5); }, {}},
        {100, [](auto& n) { n.OnH323VideoMode(1); }, {}},
        {101, [](auto& n) { n.OnCallReserved6(1, 2, 3, 4, 5); }, {}},
        {102, [](auto& n) { n.OnControlCamera(1, 2, 3, 4); }, {}},
        {103, [](auto& n) { n.OnRoomStarted(); }, {}},
        {104, [](auto& n) { n.OnRoomEvent2(); }, {}},
        {105, [](auto& n) { n.OnRoomEvent3(); }, {}},
        {106, [](auto& n) { n.OnRoomExit(); }, {}},
    };
}

// Runs the whole table through one notify and one window. When a slot is added to the interface,
// the table needs a row for it and the totals at the end need to change with it.
TEST(MeetingRoomNotifyTest, EverySlotSendsItsOneMessageOrNothing)
{
    MeetingWindowRecorder window;
    CMeetingRoomNotify notify;
    notify.setUICallback(&window);
    const std::vector<SlotRow> rows = SlotTable();
    // Collects the distinct slot numbers, since the number of rows alone would not reveal a
    // repeated label.
    std::set<int> slots;
    // Counts the rows that expect a line, not the lines received, so a failing comparison in the
    // loop does not disturb the total.
    size_t sending = 0;
    for (const SlotRow& row : rows)
    {
        SCOPED_TRACE("slot " + std::to_string(row.slot));
        slots.insert(row.slot);
        row.call(notify);
        // Taking the lines after each call ties them to that row; a late or surplus message would
        // otherwise be blamed on a later slot.
        EXPECT_EQ(window.Take(), row.heard);
        sending += row.heard.empty() ? 0 : 1;
    }
    // The table covers the 107 slots once each: 58 send, 49 stay silent.
    EXPECT_EQ(rows.size(), 107u);
    // If a row were labelled 5 twice and 6 were missing, there would still be 107 rows but only
    // 106 distinct slots.
    EXPECT_EQ(slots.size(), 107u);
    // The set is ordered, so its last element is the highest slot. With 107 distinct labels, none
    // negative, a highest of 106 means that 0 to 106 are all there.
    EXPECT_EQ(*slots.rbegin(), 106);
    EXPECT_EQ(sending, 58u);
}

// The ids come as 3, 1, 2, which is neither rising nor falling, so a notify that sorted the list
// or walked it backwards would fail.
TEST(MeetingRoomNotifyTest, ThreeArrivalsInOneListGiveThreeSingleArrivalsInOrder)
{
    MeetingWindowRecorder window;
    CMeetingRoomNotify notify;
    notify.setUICallback(&window);
    notify.OnUsersEnter({Participant(3, "c"), Participant(1, "a"), Participant(2, "b")});
    EXPECT_EQ(window.Take(),
              (Lines{"OnUserEnter 3 'c'", "OnUserEnter 1 'a'", "OnUserEnter 2 'b'"}));
}

// The recorder keeps the objects it was handed, so the test can compare their addresses and then
// change one of them.
TEST(MeetingRoomNotifyTest, EveryEventHandsOverANewObject)
{
    MeetingWindowRecorder window;
    CMeetingRoomNotify notify;
    notify.setUICallback(&window);
    const RoomUserInfo ann = Participant(5, "ann");
    notify.OnUserEnter(ann);
    notify.OnUserEnter(ann);
    // An update lands in the same users list as an arrival, which is why three entries are
    // expected below after two arrivals and one update.
    notify.OnUserUpdateInfo(ann);
    notify.OnAddFile(FileItem());
    notify.OnAddFile(FileItem());
    // Has to be a fatal check: the lines after it index the list and would read past its end if an
    // object were missing.
    ASSERT_EQ(window.users.size(), 3u);
    EXPECT_NE(window.users[0], window.users[1]);
    EXPECT_NE(window.users[1], window.users[2]);
    ASSERT_EQ(window.files.size(), 2u);
    EXPECT_NE(window.files[0], window.files[1]);
    // What the window changes in one does not show in the next.
    window.users[0]->strUserName = QStringLiteral("changed");
    // The same source record is sent again. If the notify kept and reused its first object for
    // this user, the name would still read as changed.
    notify.OnUserEnter(ann);
    EXPECT_EQ(window.users.back()->strUserName, QStringLiteral("ann"));
}

// Bad text must not swallow the event: each call still gives its one line, with the other values
// intact and <null> where the text could not be read.
TEST(MeetingRoomNotifyTest, TextsThatDoNotDecodeArriveAsNoText)
{
    MeetingWindowRecorder window;
    CMeetingRoomNotify notify;
    notify.setUICallback(&window);
    // The bytes 0xFF and 0xFE occur nowhere in valid UTF-8, so the name cannot be decoded. The
    // nickname is valid but does not appear in the expected line.
    notify.OnKnockUserNotify(9, "\xff\xfe", "nick", 0);
    // Null pointers are an accepted input and give the same <null> as undecodable bytes.
    notify.OnKnockUserNotify(9, nullptr, nullptr, 1);
    notify.OnKnockUserNotify(9, "", "nick", 1);
    // 0xC3 opens a two-byte UTF-8 sequence, and the text ends before the second byte, so this
    // covers a truncated character.
    notify.OnSysMsg(1, "\xc3");
    // 0xD800 is half of a surrogate pair and no character of its own. The array is written out by
    // hand to place that value, so it also needs its own closing zero.
    const wchar_t badWide[] = {static_cast<wchar_t>(0xD800), 0};
    notify.OnRenameRep(kFile, badWide, 1);
    // A null wide text is treated like a null narrow one; the result code 2 still has to arrive.
    notify.OnRenameRep(kFile, nullptr, 2);
    EXPECT_EQ(window.Take(), (Lines{"OnKnockUserNotify 9 <null> 0", "OnKnockUserNotify 9 <null> 1",
                                    "OnKnockUserNotify 9 '' 1", "OnSysMsg 1 <null>",
                                    std::string("OnRenameRep ") + kFileText + " <null> 1",
                                    std::string("OnRenameRep ") + kFileText + " <null> 2"}));
}

// Covers the window going first while events keep coming. The window is held by a unique_ptr so
// that it can be destroyed in the middle of the test while the notify lives on.
TEST(MeetingRoomNotifyTest, AGoneWindowHearsNothingAndRemoteChangesAreStillAccepted)
{
    auto window = std::make_unique<MeetingWindowRecorder>();
    CMeetingRoomNotify notify;
    notify.setUICallback(window.get());
    window.reset();
    // Nobody called setUICallback again, so the notify has to notice the destruction by itself and
    // report no window.
    EXPECT_EQ(notify.uiCallback(), nullptr);
    // Under AddressSanitizer a call into the destroyed window would stop the test here.
    for (const SlotRow& row : SlotTable())
        row.call(notify);
    // The two remote-change slots return a value to their caller, and it has to be true even with
    // no window to pass the change to. The rows for slots 29 and 30 check the same inside their
    // lambdas.
    EXPECT_TRUE(notify.OnSetAudioParamByRemote(AudioParam{}));
    EXPECT_TRUE(notify.OnSetVideoParamByRemote(VideoParam{}));
}

} // namespace
