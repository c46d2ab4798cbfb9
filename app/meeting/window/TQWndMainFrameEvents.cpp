// The main-room events: which panel gets which call, in which order, and the few decisions the
// window takes itself.
#include "meeting/window/TQWndMainFrameCtrl.h"

#include "bridge/UserMgrAdaptor.h"
#include "meeting/hosts/MeetingAdaptors.h"
#include "meeting/participants/ParticipantCodes.h"
#include "platform/ui/NotificationCenter.h"
#include "shell/TQCommonString.h"
#include "uikit/bars/TQWidgetToolBarItem.h"

#include <QVariantMap>

namespace {

// OnUserVNCState treats this one value as a running share; another value from a remote user counts
// as the end of it.
constexpr quint8 kSharingDesktop = 2;
constexpr quint8 kDesktopAudioID = 253;
constexpr quint8 kChannelOpen = 2;
constexpr qint32 kWhiteboardData = 1;
constexpr qint32 kShareTerminal = 16;

} // namespace

// The member list gets the same call as for an entering user; only the chat tells the cases apart.
// Unlike EnterUser, this path does not look at the shares or video channels the user object
// carries.
void TQWndMainFrameCtrl::OnUserOnline(const UserObj& user)
{
    m_panels.meetingUser->OnUserEnter(user);
    m_panels.chat->OnUserOnline(user);
    m_panels.statusBar->updateInlineCount();
}

void TQWndMainFrameCtrl::OnUserPresent(const UserObj& user)
{
    EnterUser(user, false);
}

void TQWndMainFrameCtrl::OnUserEnter(const UserObj& user)
{
    EnterUser(user, true);
}

// Shared by OnUserPresent and OnUserEnter, which differ only in the chat call. After the panels
// know the user, the shares and open cameras recorded in the object are passed on as if their own
// events had arrived, so that somebody who is already sharing shows up at once.
void TQWndMainFrameCtrl::EnterUser(const UserObj& user, bool announce)
{
    m_panels.meetingUser->OnUserEnter(user);
    if (announce)
        m_panels.chat->OnUserEnter(user);
    else
        m_panels.chat->OnUserPresent(user);
    m_panels.statusBar->updateInlineCount();
    // The list, the chat and the count are served before this test, so they are called for a null
    // user as well; everything below reads the object's fields.
    if (!user)
        return;
    if (user->bVNCState == kSharingDesktop)
    {
        // The local user is kept out of m_remoteSharers here and in OnUserVNCState, so the set
        // holds other people's shares only.
        if (user->dwUserID != LocalUserID())
            m_remoteSharers.insert(user->dwUserID);
        m_panels.dataArea->OnUserVNCState(user->dwUserID, kSharingDesktop);
    }
    // Desktop sound is passed on only with a running desktop share, and after it: an audio ID of
    // 253 with bVNCState 0 is ignored here.
    if (user->bVNCAudioID == kDesktopAudioID && user->bVNCState == kSharingDesktop)
        m_panels.dataArea->OnUserVNCAudioState(user->dwUserID, kDesktopAudioID);
    // One non-zero ID is enough, and both are handed over: audio 0 with video 3 still makes the
    // call.
    if (user->bAudioShareID != 0 || user->bVideoShareID != 0)
        m_panels.dataArea->OnUserMediaShare(user->dwUserID, user->bAudioShareID, user->bVideoShareID,
                                            user->bMediaShareState);
    // The optional is held in a named variable because the loop runs over the map inside it;
    // looping over a dereferenced temporary would leave the range dangling. A user without vclMgr
    // yields nullopt and adds no video. Each open channel is added separately, so two open
    // channels make two calls.
    if (const std::optional<VideoChannelObjMap> channels = user->vclMgr ? user->vclMgr->getChannelMap() : std::nullopt)
        for (const std::shared_ptr<VideoChannelObj>& channel : *channels)
            if (channel && channel->bState == kChannelOpen)
                m_panels.videoArea->addUserVideo(user->dwUserID, channel->bID);
}

void TQWndMainFrameCtrl::OnUserLeave(quint64 dwUserID)
{
    m_panels.videoArea->OnUserLeave(dwUserID);
    m_panels.meetingUser->OnUserLeave(dwUserID);
    m_panels.chat->OnUserLeave(dwUserID);
    m_panels.statusBar->updateInlineCount();
    m_panels.dataArea->closeUserVNC(dwUserID);
    m_panels.dataArea->closeUserMediaShare(dwUserID);
    // Once the ID is gone, a late stop event for this user finds nothing to remove in
    // OnUserVNCState, and no "share ended" line is written for somebody who has left.
    m_remoteSharers.remove(dwUserID);
}

void TQWndMainFrameCtrl::OnUserAVInfoState(quint64 dwUserID)
{
    m_panels.meetingUser->OnUserUpdateByUserID(dwUserID);
}

void TQWndMainFrameCtrl::OnUserAudioState(quint64 dwUserID, quint8, quint8 bAudioState)
{
    if (dwUserID == LocalUserID())
    {
        // The refresh reads the state from LocalUser(), not from bAudioState, so the local user
        // object must already hold the new state when this event arrives.
        updateUserRightData();
        // A request writes no line, but the chat reads how it ends against it.
        m_panels.chat->OnUserAudioState(dwUserID, bAudioState);
    }
    m_panels.meetingUser->OnUserUpdateByUserID(dwUserID);
}

void TQWndMainFrameCtrl::OnUserDataState(quint64 dwUserID, quint8 bDataState)
{
    const std::shared_ptr<RoomUserInfoObj> local = LocalUser();
    // Applies whoever the new presenter is, the local user included; a local chair is exempt.
    if (bDataState == kPresenter && local->bUserRight != kChair)
        m_panels.videoArea->removeRecvVideoWhenHaveMain();
    // Becomes true in two cases: the local user turns presenter, or the data-user lookup at the
    // end succeeds with user ID 0.
    bool notify = false;
    if (dwUserID == LocalUserID())
    {
        updateUserRightData();
        m_panels.dataArea->OnUserDataState(dwUserID, bDataState);
        if (bDataState == kPresenter)
        {
            // The local user's first video channel is moved to the front before the video list is
            // read back below. The emptiness test has to stay ahead of first(), which needs at
            // least one element.
            const std::optional<VideoChannelObjMap> channels =
                local->vclMgr ? local->vclMgr->getChannelMap() : std::nullopt;
            if (channels && !channels->isEmpty() && channels->first())
                m_panels.videoArea->makeUserVideoToFirst(dwUserID, channels->first()->bID);
            // The list goes straight into the shared window state, which is then handed to
            // onWndStateChanged; swapping the two lines would apply the layout with the old list.
            m_mainframeWndState->splitArea->dataBlockList = m_panels.videoArea->resetVideoListByList();
            onWndStateChanged(m_mainframeWndState);
            const std::shared_ptr<AreaDataObj>& tabs = m_mainframeWndState->tabArea;
            const DataBlockObjList& blocks = tabs->dataBlockList;
            // userData serves as the index of the selected tab, so both ends are checked: with
            // three blocks, 0 to 2 pass, while -1 and 3 select nothing.
            if (!blocks.isEmpty() && tabs->userData >= 0 && blocks.size() > tabs->userData)
            {
                // Only a selected whiteboard is activated; a tab with another data type is left as
                // it is.
                const std::shared_ptr<DataBlockObj>& selected = blocks.at(tabs->userData);
                if (selected && selected->dataType == kWhiteboardData)
                    m_panels.dataArea->activeWB(selected->dataID);
            }
            m_panels.chat->OnUserDataState(dwUserID, bDataState);
            notify = true;
        }
        else
        {
            m_panels.chat->OnUserDataState(dwUserID, bDataState);
        }
    }
    m_panels.meetingUser->OnUserUpdateByUserID(dwUserID);
    if (const std::shared_ptr<UserMgrAdaptor> users = meeting::MeetingUserMgr())
    {
        auto presenter = std::make_shared<RoomUserInfoObj>();
        if (users->getDataUser(presenter) && presenter->dwUserID == 0)
            notify = true;
    }
    // Posted on each data-state event, also when notify is false, so an observer has to read the
    // "object" entry and not take the arrival itself as the signal.
    platform::ui::NotificationCenter::Default().Post(QStringLiteral("userRightChangeNotification"), this,
                                                     QVariantMap{{QStringLiteral("object"), notify}});
}

void TQWndMainFrameCtrl::OnUserVideoState(quint64 dwUserID, quint8 bState, quint8 bID)
{
    // The video area decides whether the member list needs a refresh: its entry is updated only
    // when this call returns true.
    if (m_panels.videoArea->onUserVideoState(dwUserID, bState, bID))
        m_panels.meetingUser->OnUserUpdateByUserID(dwUserID);
}

void TQWndMainFrameCtrl::OnUserVNCState(quint64 dwUserID, quint8 bVNCState)
{
    const std::shared_ptr<UserMgrAdaptor> users = meeting::MeetingUserMgr();
    // If the lookup fills nothing in, the object can still be read, and the comparison of its
    // dwUserID with the event's ID further down keeps a failed lookup from producing a chat line.
    auto user = std::make_shared<RoomUserInfoObj>();
    if (users)
        users->getUser(dwUserID, user);
    // A sharing terminal takes the screen over from the local share.
    if (user->TerminalType == kShareTerminal && bVNCState == kSharingDesktop && m_didVncHost)
        stopVncHost(LocalUserID(), false);
    // remove() is true only for an ID that was in the set, so a repeated stop for the same user
    // writes no second line.
    if (dwUserID != LocalUserID())
    {
        // A sharer who is no longer the main speaker did not stop the share: the room ended it
        // with the turn (the new main speaker's push came first), and the viewers are told so.
        if (bVNCState == kSharingDesktop)
            m_remoteSharers.insert(dwUserID);
        else if (m_remoteSharers.remove(dwUserID) && user->dwUserID == dwUserID && user->bDataState != kPresenter)
            m_panels.chat->OnSysMsg(CommonText("chatView_systemMsg_ShareEndedNotMain").arg(user->strNickName));
    }
    // Runs last: when a terminal has taken over, stopVncHost has already given the data area state
    // 0 for the local user before the new sharer's state arrives here.
    m_panels.dataArea->OnUserVNCState(dwUserID, bVNCState);
}

void TQWndMainFrameCtrl::OnUserVNCAudioState(quint64 dwUserID, quint8 bAudioShareID)
{
    m_panels.dataArea->OnUserVNCAudioState(dwUserID, bAudioShareID);
}

void TQWndMainFrameCtrl::OnUserMediaShare(quint64 dwUserID, quint8 bAudioShareID, quint8 bVideoShareID,
                                          quint8 bMediaShareState)
{
    m_panels.dataArea->OnUserMediaShare(dwUserID, bAudioShareID, bVideoShareID, bMediaShareState);
}

void TQWndMainFrameCtrl::OnUserUpdateInfo(const UserObj& user)
{
    m_panels.meetingUser->UpdateUserInfo(user);
    m_panels.chat->OnUserUpdateInfo(user);
    m_panels.videoArea->OnUserUpdateInfo(user);
    m_panels.statusBar->OnUserUpdateInfo(user);
    m_panels.statusBar->updateInlineCount();
}

void TQWndMainFrameCtrl::OnUserWBMarkState(quint64 dwUserID, quint8 bWBMarkState)
{
    m_panels.dataArea->OnUserWBMarkState(dwUserID, bWBMarkState);
}

void TQWndMainFrameCtrl::OnChatMsg(const std::shared_ptr<ChatMsgInfoObj>& msg)
{
    // In full screen the chat panel is out of sight: the chat item counts what arrives.
    if (isMainframeFullScreen() && m_toolbarItemChat)
    {
        // With the pop-out chat visible the count drops to 0; otherwise it grows by one per
        // message, from 2 to 3 for example. Clicking the chat item in full screen also clears it,
        // in onToolBarItemChange.
        const bool seen = m_wndChatPopWindow && m_wndChatPopWindow->isVisible();
        m_toolbarItemChat->setInt_Notice(seen ? 0 : m_toolbarItemChat->int_Notice() + 1);
        m_toolbarItemChat->update();
    }
    m_panels.chat->OnChatMsg(msg);
}

void TQWndMainFrameCtrl::OnSetAudioParamByRemote(const std::shared_ptr<AudioParamObj>& param)
{
    m_panels.statusBar->OnSetAudioParam(param);
}

void TQWndMainFrameCtrl::OnSysMsg(qint64 nMsgType, const QString& szMsg)
{
    // Messages of another type are dropped without a trace.
    if (nMsgType == 1)
        m_panels.chat->OnSysMsg(szMsg);
}

void TQWndMainFrameCtrl::OnUserRight(quint64 dwUserID, quint8 bUserRight)
{
    if (dwUserID == LocalUserID())
    {
        updateUserRightData();
        // Any right other than chair gets the attender text.
        sheetMsg(CommonText(bUserRight == kChair ? "mainframeWnd_lab_ApplyMsg_BecomeChair"
                                                 : "mainframeWnd_lab_ApplyMsg_BecomeAttender"),
                 CommonText("mainframeWnd_btn_IKnow"), {});
        // updateUserRightData has already set this menu item from the local user object; this call
        // follows with the right carried by the event, so the event's value has the last word.
        if (m_ctrlMainMenu)
            m_ctrlMainMenu->updateChairMenuItem(bUserRight != 0, bUserRight == kChair);
    }
    const std::shared_ptr<UserMgrAdaptor> users = meeting::MeetingUserMgr();
    auto user = std::make_shared<RoomUserInfoObj>();
    if (users && users->getUser(dwUserID, user))
        m_panels.meetingUser->updateUserState(user);
}

void TQWndMainFrameCtrl::OnRoomEnableChat(bool bEnable)
{
    m_panels.chat->OnRoomEnableChat(bEnable);
}

void TQWndMainFrameCtrl::OnRoomEnableP2PChat(bool bEnable)
{
    m_panels.meetingUser->hideMenu(LocalUserID());
    m_panels.chat->OnRoomEnableP2PChat(bEnable);
}

void TQWndMainFrameCtrl::OnRoomEnablePubChat(bool bEnable)
{
    m_panels.chat->OnRoomEnablePubChat(bEnable);
}

void TQWndMainFrameCtrl::OnUserEnableChat(quint64 dwUserID, bool bEnableChat)
{
    m_panels.chat->OnUserEnableChat(dwUserID, bEnableChat);
}

void TQWndMainFrameCtrl::OnUserGroupStateMsg(quint64 dwUserID, quint8 bState)
{
    m_panels.chat->OnUserGroupStateMsg(dwUserID, bState);
}

// The outgoing direction, from the window to the room. The ID comes before the state here, while
// OnUserVideoState takes the state first; both are quint8, so the compiler does not notice a swap.
void TQWndMainFrameCtrl::UserVideoState(quint64 dwUserID, quint8 bID, quint8 bState)
{
    if (m_meetingRoomActionAdaptor)
        m_meetingRoomActionAdaptor->UserVideoState(dwUserID, bID, bState);
}

void TQWndMainFrameCtrl::UserAudioState(quint64 dwUserID, quint8 bID, quint8 bState)
{
    if (m_meetingRoomActionAdaptor)
        m_meetingRoomActionAdaptor->UserAudioState(dwUserID, bID, bState);
}

// Ends the local desktop share. With isVirtual false, the window's own side is taken down first:
// flag, tool bar item, data area. In both cases the room is then sent state 0 and the current
// window state is applied again.
void TQWndMainFrameCtrl::stopVncHost(quint64 userID, bool isVirtual)
{
    if (!isVirtual)
    {
        // Cleared before the other calls, because updateUserRightData stops the share whenever
        // this flag is set and the data state is 0; a refresh that runs in between must not stop
        // it a second time.
        m_didVncHost = false;
        ResetShareItem();
        m_panels.dataArea->UserVNCState(userID, 0);
    }
    if (m_meetingRoomActionAdaptor)
        m_meetingRoomActionAdaptor->UserVNCState(userID, 0);
    // Adopted only: the room hears it again, the window keeps what it shows.
    onWndStateChanged(m_mainframeWndState);
}
