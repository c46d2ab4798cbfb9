// The chat panel's targets, permissions, links and room notifications.
#include "meeting/chat/TQViewChatCtrl.h"

#include "bridge/UserMgrAdaptor.h"
#include "bridge/objects/RoomInfoObj.h"
#include "meeting/hosts/MeetingAdaptors.h"
#include "meeting/participants/ParticipantCodes.h"
#include "shell/TQCommonString.h"

#include <QComboBox>
#include <QPushButton>

namespace {

// Puts nothing between the parts, so any gap between them has to come from the texts themselves.
QString Joined(const QString& first, const QString& second)
{
    return first + second;
}

// Sets one space on each side of the middle part: "User", "Ann" and "left" give "User Ann left".
QString Spaced(const QString& first, const QString& second, const QString& third)
{
    return first + QLatin1Char(' ') + second + QLatin1Char(' ') + third;
}

} // namespace

QString TQViewChatCtrl::AllUserTitle() const
{
    return CommonText("chatView_menu_Item_AllUser");
}

// Callers test the result for null before using it, since an id may belong to nobody the lookup
// knows.
MeetingUser TQViewChatCtrl::KnownUser(quint64 userID) const
{
    return meeting::MeetingUser(static_cast<qint64>(userID));
}

// Gives 0 when there is no user manager to ask.
quint64 TQViewChatCtrl::LocalUserID() const
{
    const std::shared_ptr<UserMgrAdaptor> users = meeting::MeetingUserMgr();
    return users ? users->getLocalUserID() : 0;
}

// Fills the object the caller passes in. The result is false without a host or when the host
// cannot read the room, and callers then treat the room's switches as off.
bool TQViewChatCtrl::RoomInfo(const std::shared_ptr<RoomInfoObj>& room) const
{
    return m_host && m_host->getCurrentRoomInfo(room);
}

// --- Target entries ----------------------------------------------------------------------------

void TQViewChatCtrl::initChatUser()
{
    // The id is stored as a quint64, the same type that EntryOfTag builds for its search, so that
    // findData compares like with like.
    m_popBtnChatUser->addItem(QStringLiteral("All User"), QVariant::fromValue<quint64>(0));
    m_popBtnChatUser->setCurrentIndex(EntryOfTag(0));
}

// Both the title and the id must match, so two users who share a nickname keep separate entries.
// Returns -1 when no entry matches.
int TQViewChatCtrl::EntryOf(const QString& title, quint64 userID) const
{
    for (int i = 0; i < m_popBtnChatUser->count(); ++i)
        if (m_popBtnChatUser->itemText(i) == title && m_popBtnChatUser->itemData(i).toULongLong() == userID)
            return i;
    return -1;
}

// Looks at the id alone and so finds an entry whatever its present title; -1 when there is none.
int TQViewChatCtrl::EntryOfTag(quint64 userID) const
{
    return m_popBtnChatUser->findData(QVariant::fromValue<quint64>(userID));
}

// True means that the entry is missing and may be added. The user must not be null, which is why
// the caller tests for null first.
bool TQViewChatCtrl::checkPopBtnMenuItemExist(const MeetingUser& user) const
{
    return EntryOf(user->strNickName, user->dwUserID) < 0;
}

// Does nothing for a null user, the id kNoUser, a telephone participant or an entry already
// listed, so callers may repeat the call without making duplicates.
void TQViewChatCtrl::addPopBtnMenuItemByUserInfo(const MeetingUser& user)
{
    if (!user || user->dwUserID == kNoUser || user->TerminalType == kTelephone || !checkPopBtnMenuItemExist(user))
        return;
    m_popBtnChatUser->addItem(user->strNickName, QVariant::fromValue<quint64>(user->dwUserID));
}

void TQViewChatCtrl::removePopBtnMenuItemByUserInfo(const MeetingUser& user)
{
    if (!user)
        return;
    const int found = EntryOf(user->strNickName, user->dwUserID);
    if (found < 0)
        return;
    // The all-users entry is the one of id 0, whatever its title (it is "All User" until the
    // language's text arrives).
    if (found == m_popBtnChatUser->currentIndex())
        m_popBtnChatUser->setCurrentIndex(EntryOfTag(0));
    // The selection has already moved off this entry; otherwise the combo box would pick a
    // neighbour by itself and the next message could go to another person. Without an all-users
    // entry, EntryOfTag gives -1 and the selection is cleared instead.
    m_popBtnChatUser->removeItem(found);
}

// Searches by id because the nickname is the very thing that may have changed; a search by title
// and id would miss the old entry. Changing the text in place keeps the entry's position and the
// selection.
void TQViewChatCtrl::updatePopBtnMenuItemByUserInfo(const MeetingUser& user)
{
    const int found = user ? EntryOfTag(user->dwUserID) : -1;
    if (found >= 0)
        m_popBtnChatUser->setItemText(found, user->strNickName);
}

void TQViewChatCtrl::chatWithUser(const MeetingUser& user)
{
    if (!user)
        return;
    view();
    addPopBtnMenuItemByUserInfo(user);
    // The entry is looked up again because the add may have refused the user, a telephone
    // participant for instance. The selection then stays as it was, but the message field still
    // gets the focus.
    const int found = EntryOf(user->strNickName, user->dwUserID);
    if (found >= 0)
        m_popBtnChatUser->setCurrentIndex(found);
    FocusMessageField();
}

// Leaves the focus alone while the main frame is full screen. Without a host the field takes the
// focus.
void TQViewChatCtrl::FocusMessageField()
{
    if (m_host && m_host->isMainframeFullScreen())
        return;
    m_textViewMsg->setFocus(Qt::OtherFocusReason);
}

void TQViewChatCtrl::ClosePopUp()
{
    m_popBtnChatUser->hidePopup();
}

// Handles a click on a name in the transcript. The link's value is m_strUrlHeader followed by the
// nickname, and its id travels separately. False means the link has another form; true means it
// was a name link, even when the entry is gone or private chat is off and nothing happens.
bool TQViewChatCtrl::textView(const ChatTranscriptView::Link& clickedOnLink)
{
    if (!clickedOnLink.value.startsWith(m_strUrlHeader))
        return false;
    const QString name = clickedOnLink.value.mid(m_strUrlHeader.size());
    const int found = EntryOf(name, clickedOnLink.userID);
    if (found < 0)
        return true;
    const quint64 tag = m_popBtnChatUser->itemData(found).toULongLong();
    // The all-users entry is selected directly, as it stands for no user and needs no private chat
    // permission.
    if (tag == 0)
    {
        m_popBtnChatUser->setCurrentIndex(found);
        FocusMessageField();
        return true;
    }
    MeetingUser user = KnownUser(tag);
    if (!user)
    {
        // A user the lookup does not know still has an entry, so a minimal object is built from
        // that entry's id and title. With these two, chatWithUser finds the same entry again.
        user = std::make_shared<RoomUserInfoObj>();
        user->dwUserID = tag;
        user->strNickName = name;
    }
    auto room = std::make_shared<RoomInfoObj>();
    if (RoomInfo(room) && room->bEnableP2PChat)
        chatWithUser(user);
    return true;
}

// --- Permissions -------------------------------------------------------------------------------

void TQViewChatCtrl::RecomputePermissions()
{
    auto room = std::make_shared<RoomInfoObj>();
    const bool read = RoomInfo(room);
    const bool chat = read && room->bEnableChat;
    const bool p2p = read && room->bEnableP2PChat;
    const bool pub = read && room->bEnablePubChat;
    // Despite its name, m_isLocalUserUnableChat is true when the local user may chat:
    // OnUserEnableChat stores its enable value there. With that flag, chat and public chat on but
    // private chat off, the user can write and send, while the target box stays locked on its
    // current entry.
    const bool canSend = m_isLocalUserUnableChat && chat && (p2p || pub);
    m_textViewMsg->setReadOnly(!canSend);
    m_btnSendMsg->setEnabled(canSend);
    m_popBtnChatUser->setEnabled(m_isLocalUserUnableChat && p2p);
}

// Selects the entry of id 0. A missing one is put first in the list if the caller asks for it;
// otherwise the selection does not change.
void TQViewChatCtrl::SelectAllUsers(bool insertWhenMissing)
{
    int found = EntryOfTag(0);
    if (found < 0 && insertWhenMissing)
    {
        m_popBtnChatUser->insertItem(0, AllUserTitle(), QVariant::fromValue<quint64>(0));
        found = 0;
    }
    if (found >= 0)
        m_popBtnChatUser->setCurrentIndex(found);
}

// Serves both the room's chat switch and its public chat switch. Turning on brings the all-users
// entry back and selects it, even if a private partner was selected before.
void TQViewChatCtrl::setEnableChat(bool on)
{
    view();
    ClosePopUp();
    RecomputePermissions();
    if (on)
    {
        SelectAllUsers(true);
        return;
    }
    auto room = std::make_shared<RoomInfoObj>();
    const bool read = RoomInfo(room);
    // One switch that is off, or a failed read, is enough to take the all-users entry out of the
    // list.
    if (!read || !room->bEnableChat || !room->bEnableP2PChat || !room->bEnablePubChat)
    {
        const int found = EntryOfTag(0);
        if (found >= 0)
            m_popBtnChatUser->removeItem(found);
    }
}

void TQViewChatCtrl::setEnableP2PChat(bool on)
{
    view();
    ClosePopUp();
    RecomputePermissions();
    if (on)
        return;
    auto room = std::make_shared<RoomInfoObj>();
    const int selected = m_popBtnChatUser->currentIndex();
    // The index is tested first because an empty selection has no data, which would convert to 0
    // and pass for the all-users entry.
    const bool publicSelected = selected >= 0 && m_popBtnChatUser->itemData(selected).toULongLong() == 0;
    // RecomputePermissions has just locked the target box, so the user could not leave a private
    // partner by hand. If public chat is still open, the selection moves to all users for them.
    if (RoomInfo(room) && room->bEnableChat && room->bEnablePubChat && !publicSelected)
        SelectAllUsers(true);
}

// --- Notifications -----------------------------------------------------------------------------

void TQViewChatCtrl::OnRoomEnableChat(bool enable)
{
    setEnableChat(enable);
    setSystemMsg(CommonText(enable ? "chatView_systemMsg_Part1_EnableChat" : "chatView_systemMsg_Part1_DisableChat"));
}

void TQViewChatCtrl::OnRoomEnableP2PChat(bool enable)
{
    setEnableP2PChat(enable);
    setSystemMsg(
        CommonText(enable ? "chatView_systemMsg_Part1_EnableP2PChat" : "chatView_systemMsg_Part1_DisableP2PChat"));
}

void TQViewChatCtrl::OnRoomEnablePubChat(bool enable)
{
    setEnableChat(enable);
    setSystemMsg(
        CommonText(enable ? "chatView_systemMsg_Part1_EnablePubChat" : "chatView_systemMsg_Part1_DisablePubChat"));
}

void TQViewChatCtrl::OnUserEnableChat(quint64 userID, bool enable)
{
    view();
    ClosePopUp();
    // Another user's permission changes nothing here, so only the local user's is stored and
    // announced.
    if (userID != LocalUserID())
        return;
    m_isLocalUserUnableChat = enable;
    RecomputePermissions();
    setSystemMsg(Joined(CommonText("chatView_systemMsg_Part1_Yourself"),
                        CommonText(enable ? "chatView_systemMsg_Part2_EnableUserChat"
                                          : "chatView_systemMsg_Part2_DisableUserChat")));
}

void TQViewChatCtrl::OnUserOnline(const MeetingUser& user)
{
    if (!user)
        return;
    view();
    ClosePopUp();
    setSystemMsg(Spaced(CommonText("chatView_systemMsg_Part1_User"), user->strNickName,
                        CommonText("chatView_systemMsg_Part2_Login")));
    // The add applies its own filter, so a telephone participant is announced above but gets no
    // entry.
    addPopBtnMenuItemByUserInfo(user);
}

void TQViewChatCtrl::OnUserEnter(const MeetingUser& user)
{
    view();
    ClosePopUp();
    // Only a user in state 0 is announced and listed.
    if (user && user->bUserState == 0)
        OnUserOnline(user);
}

void TQViewChatCtrl::OnUserPresent(const MeetingUser& user)
{
    view();
    ClosePopUp();
    // A chat partner like any other, but no arrival: the line would carry the local user's
    // entry time, not theirs.
    if (user && user->bUserState == 0)
        addPopBtnMenuItemByUserInfo(user);
}

void TQViewChatCtrl::OnUserLeave(quint64 userID)
{
    view();
    ClosePopUp();
    // The user must still be known at this point, because the id alone gives neither the name for
    // the system line nor the title that the removal has to match.
    const MeetingUser user = KnownUser(userID);
    if (!user)
        return;
    setSystemMsg(Spaced(CommonText("chatView_systemMsg_Part1_User"), user->strNickName,
                        CommonText("chatView_systemMsg_Part2_Logout")));
    removePopBtnMenuItemByUserInfo(user);
}

void TQViewChatCtrl::OnUserUpdateInfo(const MeetingUser& user)
{
    view();
    ClosePopUp();
    updatePopBtnMenuItemByUserInfo(user);
}

void TQViewChatCtrl::OnUserAudioState(quint64 userID, quint8 bAudioState)
{
    if (userID != LocalUserID())
        return;
    // OnState gives null when there is nothing to announce, and no line is written then.
    if (const char* key = m_ownTurns.OnState(meeting::OwnTurnText::kSpeak, bAudioState))
        setSystemMsg(Joined(CommonText("chatView_systemMsg_Part1_Yourself"), CommonText(key)));
}

void TQViewChatCtrl::OnUserDataState(quint64 userID, quint8 bDataState)
{
    if (userID != LocalUserID())
        return;
    if (const char* key = m_ownTurns.OnState(meeting::OwnTurnText::kMainSpeaker, bDataState))
        setSystemMsg(Joined(CommonText("chatView_systemMsg_Part1_Yourself"), CommonText(key)));
}

// A grouped user leaves the target list, and any other state puts them back. Repeated reports are
// harmless, as a missing entry is not removed twice and a listed one is not added again.
void TQViewChatCtrl::OnUserGroupStateMsg(quint64 userID, quint8 bState)
{
    view();
    const MeetingUser user = KnownUser(userID);
    if (!user)
        return;
    if (bState == kGrouped)
        removePopBtnMenuItemByUserInfo(user);
    else
        addPopBtnMenuItemByUserInfo(user);
}
