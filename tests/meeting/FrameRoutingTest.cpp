// The meeting window's routing of main-room events: for each event, the calls the panels get, in
// order, and the window's own decisions (the presenter's state adopted and sent, the selected
// whiteboard activated, a sharing terminal taking over from the local share, the right-change
// notification).
#include "FrameFixture.h"

#include "meeting/hosts/MeetingAdaptors.h"

#include <gtest/gtest.h>

#include <functional>

namespace frametest {
namespace {

// Feeds the window one room event after another and compares the journal its recording panels and
// notification sink wrote with an exact list. A table row holds a function that prepares state and
// raises the event, plus the calls expected from it; the loop empties the journal, runs the
// function and compares. All rows share one window, one user container and the fixture's fake
// panels, so they run in order and mostly undo their own changes. A separate test looks at the
// state the window keeps when the local user becomes presenter.
struct RouteRow
{
    const char* name;
    // Rows that need the fixture capture it, set up containers or fake panels first and restore
    // them after the event.
    std::function<void(TQWndMainFrameCtrl&)> event;
    // The whole journal in order: a missing, extra or swapped call fails. An empty list means that
    // the event must reach no panel.
    QStringList calls;
};

class FrameRoutingTest : public FrameTest
{
protected:
    // Rows change the record they get and count on a fresh one the next time: the row on sound 253
    // without a desktop would fail if the state 2 set by the row before were still there.
    std::shared_ptr<RoomUserInfoObj> Remote() { return meeting::MeetingUser(kRemote); }
    // Writes to the container, so the type stays for later rows until one sets another.
    void SetRemoteTerminal(int32_t terminal)
    {
        RoomUserInfo remote;
        ASSERT_TRUE(container.m_userManager.GetUser(kRemote, remote));
        remote.TerminalType = terminal;
        ASSERT_TRUE(container.m_userManager.ModifyUser(kRemote, remote));
    }
    // A data block with just the two fields the window reads when it looks for a selected
    // whiteboard.
    static std::shared_ptr<DataBlockObj> Block(qint32 type, quint64 id)
    {
        auto block = std::make_shared<DataBlockObj>();
        block->dataType = type;
        block->dataID = id;
        return block;
    }
};

TEST_F(FrameRoutingTest, EachEventReachesItsPanelsInOrder)
{
    TQWndMainFrameCtrl& frame = Enter();
    const RouteRow rows[] = {
        {"a user online",
         [this](TQWndMainFrameCtrl& w) { w.OnUserOnline(Remote()); },
         {"User.OnUserEnter(601)", "Chat.OnUserOnline(601)", "Status.updateInlineCount()"}},
        {"a user entering with desktop, sound 253, media and two open cameras",
         [this](TQWndMainFrameCtrl& w) {
             // Each sharing field set here comes back in one call: state 2 in OnUserVNCState, 253
             // in OnUserVNCAudioState, and 3, 4 and 1 in OnUserMediaShare. The two addUserVideo
             // calls come from the cameras the remote user already has in its channel manager.
             auto user = Remote();
             user->bVNCState = 2;
             user->bVNCAudioID = 253;
             user->bAudioShareID = 3;
             user->bVideoShareID = 4;
             user->bMediaShareState = 1;
             w.OnUserEnter(user);
         },
         {"User.OnUserEnter(601)", "Chat.OnUserEnter(601)", "Status.updateInlineCount()", "Data.OnUserVNCState(601,2)",
          "Data.OnUserVNCAudioState(601,253)", "Data.OnUserMediaShare(601,3,4,1)", "Video.addUserVideo(601,0)",
          "Video.addUserVideo(601,1)"}},
        {"sound 253 without a shared desktop is not the desktop's",
         [this](TQWndMainFrameCtrl& w) {
             auto user = Remote();
             user->bVNCAudioID = 253;
             // An empty channel manager takes the two cameras away, so no addUserVideo call hides
             // what the row is about: the sound id alone starts nothing in the data panel.
             user->vclMgr = std::make_shared<VideoChannelMgrAdaptor>();
             w.OnUserEnter(user);
         },
         {"User.OnUserEnter(601)", "Chat.OnUserEnter(601)", "Status.updateInlineCount()"}},
        {"a user leaving",
         [](TQWndMainFrameCtrl& w) { w.OnUserLeave(kRemote); },
         {"Video.OnUserLeave(601)", "User.OnUserLeave(601)", "Chat.OnUserLeave(601)", "Status.updateInlineCount()",
          "Data.closeUserVNC(601)", "Data.closeUserMediaShare(601)"}},
        {"audio and video information", [](TQWndMainFrameCtrl& w) { w.OnUserAVInfoState(kRemote); },
         {"User.OnUserUpdateByUserID(601)"}},
        {"the local user speaking",
         [](TQWndMainFrameCtrl& w) { w.OnUserAudioState(kLocal, 0, 2); },
         {"Status.OnUserUpdateInfo(501)", "Data.UpdateWBBtnPage(0)", "Chat.OnUserAudioState(501,2)",
          "User.OnUserUpdateByUserID(501)"}},
        {"the local user asking to speak",
         [](TQWndMainFrameCtrl& w) { w.OnUserAudioState(kLocal, 0, 1); },
         {"Status.OnUserUpdateInfo(501)", "Data.UpdateWBBtnPage(0)", "Chat.OnUserAudioState(501,1)",
          "User.OnUserUpdateByUserID(501)"}},
        {"another user speaking", [](TQWndMainFrameCtrl& w) { w.OnUserAudioState(kRemote, 0, 2); },
         {"User.OnUserUpdateByUserID(601)"}},
        {"a video the area shows", [](TQWndMainFrameCtrl& w) { w.OnUserVideoState(kRemote, 2, 1); },
         {"Video.onUserVideoState(601,2,1)", "User.OnUserUpdateByUserID(601)"}},
        {"a video the area ignores",
         [this](TQWndMainFrameCtrl& w) {
             // The fake video area answers that it did not take the change, and the user list is
             // then not told. The row before has the answer true and both calls. It is set back
             // because all rows share the fake.
             video->videoStateAnswer = false;
             w.OnUserVideoState(kRemote, 0, 1);
             video->videoStateAnswer = true;
         },
         {"Video.onUserVideoState(601,0,1)"}},
        {"another user becoming presenter", [](TQWndMainFrameCtrl& w) { w.OnUserDataState(kRemote, 2); },
         {"Video.removeRecvVideoWhenHaveMain()", "User.OnUserUpdateByUserID(601)", "Notify(0)"}},
        {"another user becoming presenter while the local user is chair",
         [this](TQWndMainFrameCtrl& w) {
             // As chair, the local user keeps the received videos: removeRecvVideoWhenHaveMain,
             // present in the row before, is missing here. The right goes back to 2 for the rows
             // that follow.
             SetLocalRight(3);
             w.OnUserDataState(kRemote, 2);
             SetLocalRight(2);
         },
         {"User.OnUserUpdateByUserID(601)", "Notify(0)"}},
        {"the local user becoming presenter",
         [this](TQWndMainFrameCtrl& w) {
             // The container has to name the local user presenter before the event arrives, as the
             // room's data would. The helper itself leaves nothing in the journal.
             SetLocalRight(2, 2);
             // The data area shows a media share and a whiteboard, the whiteboard selected.
             tabs->blocks = {Block(4, 12), Block(1, 77)};
             // Positions count from 0, so 1 picks the block of type 1 with id 77 and the window
             // sends activeWB(77). The media block 12 in front of it gets no call.
             tabs->selectedPos = 1;
             w.OnUserDataState(kLocal, 2);
             // Takes the presenter state back, so the next row, where the same user merely asks,
             // starts from data state 0.
             SetLocalRight(2, 0);
             *tabs = {};
         },
         {"Video.removeRecvVideoWhenHaveMain()", "Status.OnUserUpdateInfo(501)", "Data.UpdateWBBtnPage(1)",
          "Data.OnUserDataState(501,2)", "Video.makeUserVideoToFirst(501,0)", "Video.resetVideoListByList()",
          "Window.onWndStateChanged(state)", "Video.resetVideoListByList(0)", "Room.OnWndState(state)",
          "Data.activeWB(77)", "Chat.OnUserDataState(501,2)",
          "User.OnUserUpdateByUserID(501)", "Notify(1)"}},
        {"the local user asking to present",
         [](TQWndMainFrameCtrl& w) { w.OnUserDataState(kLocal, 1); },
         {"Status.OnUserUpdateInfo(501)", "Data.UpdateWBBtnPage(0)", "Data.OnUserDataState(501,1)",
          "Chat.OnUserDataState(501,1)", "User.OnUserUpdateByUserID(501)", "Notify(0)"}},
        {"a terminal-16 share while the local desktop is shared",
         [this](TQWndMainFrameCtrl& w) {
             // The type 16 stays in the container, and the next row relies on it without setting
             // it. These rows cannot change places.
             SetRemoteTerminal(16);
             w.setDidVncHost(true);
             w.OnUserVNCState(kRemote, 2);
             // Checked inside the event, as the journal does not show the flag. The local share is
             // ended first, with UserVNCState(501,0), and the remote one is shown last.
             EXPECT_FALSE(w.didVncHost());
         },
         {"Data.UserVNCState(501,0)", "Window.onWndStateChanged(state)", "Video.resetVideoListByList(0)",
          "Data.OnUserVNCState(601,2)"}},
        {"a terminal-16 share while nothing local is shared",
         [](TQWndMainFrameCtrl& w) { w.OnUserVNCState(kRemote, 2); }, {"Data.OnUserVNCState(601,2)"}},
        {"another terminal's share while the local desktop is shared",
         [this](TQWndMainFrameCtrl& w) {
             // Any type but 16 would not do as proof unless it replaced the 16 left from above, so
             // it is set outright. The local share then goes on.
             SetRemoteTerminal(1);
             w.setDidVncHost(true);
             w.OnUserVNCState(kRemote, 2);
             EXPECT_TRUE(w.didVncHost());
             // The event leaves the flag up, so the row lowers it for those that follow.
             w.setDidVncHost(false);
         },
         {"Data.OnUserVNCState(601,2)"}},
        {"desktop sound", [](TQWndMainFrameCtrl& w) { w.OnUserVNCAudioState(kRemote, 253); },
         {"Data.OnUserVNCAudioState(601,253)"}},
        {"a media share", [](TQWndMainFrameCtrl& w) { w.OnUserMediaShare(kRemote, 1, 2, 3); },
         {"Data.OnUserMediaShare(601,1,2,3)"}},
        {"updated information",
         [this](TQWndMainFrameCtrl& w) { w.OnUserUpdateInfo(Remote()); },
         {"User.UpdateUserInfo(601)", "Chat.OnUserUpdateInfo(601)", "Video.OnUserUpdateInfo(601)",
          "Status.OnUserUpdateInfo(601)", "Status.updateInlineCount()"}},
        {"a whiteboard mark", [](TQWndMainFrameCtrl& w) { w.OnUserWBMarkState(kRemote, 1); },
         {"Data.OnUserWBMarkState(601,1)"}},
        {"a chat message outside full screen",
         [](TQWndMainFrameCtrl& w) {
             auto msg = std::make_shared<ChatMsgInfoObj>();
             msg->msg = QStringLiteral("hello");
             w.OnChatMsg(msg);
             // The notice count belongs to the chat item, which is hidden outside full screen;
             // here the message goes to the chat panel and the count stays 0.
             EXPECT_EQ(w.toolbarItem_Chat()->int_Notice(), 0);
         },
         {"Chat.OnChatMsg(hello)"}},
        {"audio parameters from another participant",
         [](TQWndMainFrameCtrl& w) { w.OnSetAudioParamByRemote(std::make_shared<AudioParamObj>()); },
         {"Status.OnSetAudioParam(1)"}},
        {"a system message of type 1", [](TQWndMainFrameCtrl& w) { w.OnSysMsg(1, "closing soon"); },
         {"Chat.OnSysMsg(closing soon)"}},
        {"a system message of another type", [](TQWndMainFrameCtrl& w) { w.OnSysMsg(2, "hidden"); }, {}},
        {"a right of a known user", [](TQWndMainFrameCtrl& w) { w.OnUserRight(kRemote, 3); },
         {"User.updateUserState(601)"}},
        {"a right of an unknown user", [](TQWndMainFrameCtrl& w) { w.OnUserRight(999, 3); }, {}},
        {"room chat switches",
         [](TQWndMainFrameCtrl& w) {
             // Five events give six calls. The extra one, User.hideMenu(501), falls between the
             // calls for the first and the second event.
             w.OnRoomEnableChat(true);
             w.OnRoomEnableP2PChat(false);
             w.OnRoomEnablePubChat(true);
             w.OnUserEnableChat(kRemote, false);
             w.OnUserGroupStateMsg(kRemote, 2);
         },
         {"Chat.OnRoomEnableChat(1)", "User.hideMenu(501)", "Chat.OnRoomEnableP2PChat(0)", "Chat.OnRoomEnablePubChat(1)",
          "Chat.OnUserEnableChat(601,0)", "Chat.OnUserGroupStateMsg(601,2)"}},
        {"events accepted and dropped",
         [](TQWndMainFrameCtrl& w) {
             // Raised through the interface the window implements. Nothing may reach a panel, so a
             // handler that starts to forward one of these events fails this row.
             MeetingRoomStateDelegate& delegate = w;
             delegate.OnRoomEnableVoiceMotivation(true);
             delegate.OnSyncOver(true);
             delegate.OnSetRoomLock(1);
             delegate.OnSessionReconnecting(7);
         },
         {}},
    };
    for (const RouteRow& row : rows)
    {
        SCOPED_TRACE(row.name);
        // Drops what entering the meeting or the row before left behind.
        Calls();
        row.event(frame);
        EXPECT_EQ(Calls(), row.calls);
    }
}

TEST_F(FrameRoutingTest, ABecomingPresenterSendsTheStateOnceAndAppliesNothingElse)
{
    TQWndMainFrameCtrl& frame = Enter();
    auto position = std::make_shared<DataBlockObj>();
    // The fake video area will report this block as its current arrangement when the window asks
    // for it.
    video->positions = {position};
    // Set before the event for the same reason as in the table: the window looks the local user up
    // while handling it.
    SetLocalRight(2, 2);
    frame.OnUserDataState(kLocal, 2);
    // Copies the journal without emptying it. The checks count single entries, so other calls in
    // it do no harm.
    const QStringList all = *journal;
    EXPECT_EQ(all.count("Window.onWndStateChanged(state)"), 1);
    // Adopted, not applied to the panels again.
    EXPECT_EQ(all.count("Window.meetingRoomWndStateChanged(state)"), 0);
    // The list holds shared pointers, so equality means the very block the video area reported,
    // not one with equal contents.
    EXPECT_EQ(frame.MainframeWndState()->splitArea->dataBlockList, DataBlockObjList{position});
    // No whiteboard is selected: nothing is activated.
    EXPECT_FALSE(all.join(' ').contains("activeWB"));
}

} // namespace
} // namespace frametest
