// The participant list's menus, row buttons, commands and user-info window.
#include "meeting/participants/TQViewMeetingUserCtrl.h"

#include "bridge/ConfConfigAdaptor.h"
#include "bridge/UserMgrAdaptor.h"
#include "bridge/objects/ClientConfigObj.h"
#include "bridge/objects/RoomInfoObj.h"
#include "bridge/states/MeetingRoomStateAdaptor.h"
#include "meeting/hosts/MeetingAdaptors.h"
#include "meeting/participants/ParticipantCodes.h"
#include "meeting/participants/TQUserTableViewItem.h"
#include "meeting/viewparts/MenuTags.h"
#include "platform/ui/Alert.h"
#include "platform/ui/ContextMenu.h"
#include "shell/TQCommonString.h"
#include "uikit/buttons/DefaultButton.h"
#include "uikit/text/KitText.h"

#include <QAction>
#include <QCursor>
#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>

namespace {

// These limits count UTF-16 units, as QString::size() does, so a character outside the basic plane
// uses two. The limit itself passes: 64 units of nickname are accepted, 65 are refused.
constexpr qsizetype kMaxNickName = 64;
constexpr qsizetype kMaxMobile = 32;
constexpr qsizetype kMaxEmail = 64;

// Whether the item's state was on when it was chosen: kept apart from Qt's check mark, which
// flips as the item is triggered.
const char* const kMarked = "kesMarked";

// Holding the main-speaker state gives the same rights as the chair wherever this test is used;
// removing a participant and opening another's details test for the chair alone. The record is
// read without a null test, so callers make sure of it first.
bool Privileged(const MeetingUser& local)
{
    return local->bUserRight == kChair || local->bDataState == kHolds;
}

// Grouped and telephone participants are kept out of the video, main-speaker and chat items.
// Granting speaking tests the group state alone, so a telephone participant can still be given the
// floor.
bool Blocked(const MeetingUser& user)
{
    return user->bGroupState == kGrouped || user->TerminalType == kTelephone;
}

// A participant without a channel manager and a manager that returns no map both come out as an
// empty map, so callers can loop without a test. They must still check for empty before taking
// first().
VideoChannelObjMap Channels(const MeetingUser& user)
{
    return user->vclMgr ? user->vclMgr->getChannelMap().value_or(VideoChannelObjMap()) : VideoChannelObjMap();
}

// An unmarked item is not even checkable. The order matters, since only a checkable action can be
// checked. The property holds the state that the handlers read later through WasMarked.
void Mark(QAction* item, bool marked)
{
    item->setCheckable(marked);
    item->setChecked(marked);
    item->setProperty(kMarked, marked);
}

// An item that never went through Mark has no such property and reads as not marked.
bool WasMarked(const QAction* item)
{
    return item->property(kMarked).toBool();
}

// A participant's or a channel's name as a menu shows it: as it stands, "&" no mnemonic.
QString Literal(const QString& name)
{
    QString shown = name;
    return shown.replace(QLatin1Char('&'), QLatin1String("&&"));
}

// A line feed passes whatever the allowed set holds, and an empty text passes too. With the digits
// allowed, "555-12" fails at the hyphen.
bool OnlyOf(const QString& text, const QString& allowed)
{
    for (QChar c : text)
        if (!allowed.contains(c) && c != QLatin1Char('\n'))
            return false;
    return true;
}

} // namespace

// Builds both menus on first need. Callers test m_menuMore before calling, because a second call
// would replace the pointers and leave the first pair behind. Neither menu gets a parent, so no
// widget deletes them on its own destruction.
void TQViewMeetingUserCtrl::initMenu()
{
    m_menuMore = new QMenu(QStringLiteral("menu"));
    m_menuMore->setObjectName(QStringLiteral("menu_More"));
    // A greyed item's tip says why it is greyed.
    m_menuMore->setToolTipsVisible(true);
    // Titles by position until the language's texts arrive.
    static constexpr const char* kTitles[] = {"0", "1", "2", "4", "5", "6", "7", "8"};
    // The tag doubles as the index into kTitles, so the tags from kRecvVideo to kKickUser must
    // stay contiguous from 0. Tag 3, for example, gets the title "4". kDeclineRequest is 8, has no
    // entry there and is therefore added separately below.
    for (int tag = kRecvVideo; tag <= kKickUser; ++tag)
    {
        if (tag == kAwardSpeak)
            m_menuMore->addSeparator();
        QAction* item = m_menuMore->addAction(QLatin1String(kTitles[tag]));
        // The tag in the item's data is what finds the item again later and what onMenuChange
        // switches on; the title plays no part.
        item->setData(tag);
        QObject::connect(item, &QAction::triggered, this, [this, item] { onMenuChange(item); });
    }
    // The chair's way to answer a request with no: beside the grants, before the chat.
    auto* decline = new QAction(QStringLiteral("9"), m_menuMore);
    decline->setData(static_cast<int>(kDeclineRequest));
    // The chat item must already exist, so this follows the loop. Inserting before tag 5 puts the
    // new item directly after tag 4, kAwardMain.
    m_menuMore->insertAction(menuItem(kSendChatMsg), decline);
    QObject::connect(decline, &QAction::triggered, this, [this, decline] { onMenuChange(decline); });
    m_menuMultiVideo = new QMenu(QStringLiteral("menu_multiVideo"));
    m_menuMultiVideo->setObjectName(QStringLiteral("menu_MultiVideo"));
}

// Callers use the result without a null test, so the menu must have been built and the tag must be
// one that initMenu added.
QAction* TQViewMeetingUserCtrl::menuItem(int tag) const
{
    return MenuItemWithTag(m_menuMore, tag);
}

// Closes an open menu whose items may no longer fit. That is so when its own participant changes,
// and also when the local user does, since the items depend on the local user's rights. With the
// menu last opened for 12 and local user 7, the ids 12 and 7 close it and 9 does nothing.
void TQViewMeetingUserCtrl::hideMenu(quint64 userID)
{
    const std::shared_ptr<UserMgrAdaptor> users = meeting::MeetingUserMgr();
    const quint64 localID = users ? users->getLocalUserID() : 0;
    if (static_cast<quint64>(m_menuUserID) != userID && localID != userID)
        return;
    // Both menus work on the same m_menuUserID, so both are cancelled. They are null until the
    // first menu is needed.
    for (QMenu* menu : {m_menuMore, m_menuMultiVideo})
        if (menu)
            platform::ui::CancelTracking(*menu);
}

// --- Opening and preparing the menu ------------------------------------------------------------

void TQViewMeetingUserCtrl::menuWhenRClickedInRow(TQTableView* table, qint64 row)
{
    if (!table || !table->model())
        return;
    if (QWidget* shown = view()->window())
        shown->activateWindow();
    // The participant is taken from the row's widget, not from the tab's id list. A row without a
    // widget, or with one of another type, gives null and opens no menu.
    auto* item = dynamic_cast<TQUserTableViewItem*>(table->indexWidget(table->model()->index(static_cast<int>(row), 0)));
    if (!item || static_cast<quint64>(item->userID()) == kNoUser)
        return;
    const MeetingUser user = User(static_cast<quint64>(item->userID()));
    if (!user)
        return;
    if (!m_menuMore)
        initMenu();
    // The same menu serves every participant, and items hidden for the last one stay hidden:
    // openMoreMenu hides the first two, and resetMenuWithItemUserInfo hides the third for the
    // local user. They have to be shown again before the reset, which never does so for these
    // three.
    for (int tag : {kBroadVideo, kAwardSpeak, kKickUser})
        menuItem(tag)->setVisible(true);
    resetMenuWithItemUserInfo(user);
    popMultableVideoMenu(m_menuMore);
}

void TQViewMeetingUserCtrl::onUserMoreBtnAction(quint64 tag)
{
    openMoreMenu(tag);
}

// Opens the same menu as a right click does, but starts from a user id instead of a table row and
// leaves out two items.
void TQViewMeetingUserCtrl::openMoreMenu(quint64 userID)
{
    if (userID == kNoUser)
        return;
    if (!m_menuMore)
        initMenu();
    const MeetingUser user = User(userID);
    if (!user)
        return;
    for (int tag : {kBroadVideo, kAwardSpeak, kKickUser})
        menuItem(tag)->setVisible(true);
    // The row's own button offers neither broadcasting a video nor granting speaking.
    menuItem(kBroadVideo)->setVisible(false);
    // The reset below changes whether these items are enabled, not whether they are visible, so
    // hiding them beforehand lasts.
    menuItem(kAwardSpeak)->setVisible(false);
    resetMenuWithItemUserInfo(user);
    popMultableVideoMenu(m_menuMore);
}

void TQViewMeetingUserCtrl::popMultableVideoMenu(QMenu* menu)
{
    QWidget* anchor = view();
    QWidget* shown = anchor->window();
    const QPoint inWindow = shown->mapFromGlobal(QCursor::pos());
    // The height is turned round, because Qt counts y downwards from the top and the point passed
    // on counts it upwards from the bottom of the window. In a window 600 high, a cursor 150 below
    // the top gives 450.
    platform::ui::PopUpContextMenu(*menu, *anchor, QPointF(inWindow.x(), shown->height() - inWindow.y()));
}

// Fits the shared menu to one participant: gathers the configuration, the rights and the media
// states, then sets each item's enabled state, mark and, where needed, text or submenu. It has to
// run before each popup of the menu, as nothing else clears what the previous participant left.
void TQViewMeetingUserCtrl::resetMenuWithItemUserInfo(const MeetingUser& target)
{
    MakeActiveTableFirstResponder();
    // Only the id is kept while the menu is open. The handlers look the record up again by it, so
    // they act on the state at the time of the choice.
    m_menuUserID = static_cast<qint64>(target->dwUserID);
    auto client = std::make_shared<ClientConfigObj>();
    const std::shared_ptr<ConfConfigAdaptor> configs = meeting::MeetingConfig();
    // If the configuration cannot be read, all three switches count as off, which greys watching,
    // broadcasting, speaking and chat. Granting the main-speaker state, the details and removal do
    // not depend on it.
    const bool configRead = configs && configs->ReadClientConfig(client);
    const bool configAudio = configRead && client->config->bEnableAudio != 0;
    const bool configVideo = configRead && client->config->bEnableVideo != 0;
    const bool configChat = configRead && client->config->bEnableChat != 0;
    // With no local record yet, a newly made one stands in, so that the tests below have an object
    // to read.
    const MeetingUser local = LocalUser() ? LocalUser() : std::make_shared<RoomUserInfoObj>();
    const std::shared_ptr<UserMgrAdaptor> users = meeting::MeetingUserMgr();
    const bool hasDataUser = users && users->hasDataUser();
    const VideoChannelObjMap channels = Channels(target);
    const quint64 count = target->vclMgr ? target->vclMgr->getChannelCount() : 0;
    const bool hasAudio = target->audioChannel && target->audioChannel->bHasAudio;
    const quint8 audio = target->audioChannel ? target->audioChannel->bState : 0;
    // One channel is enough to set either flag. With channels A closed and B open, anyBroadcasting
    // is true.
    bool anyReceiving = false;
    bool anyBroadcasting = false;
    for (const std::shared_ptr<VideoChannelObj>& channel : channels)
    {
        anyReceiving = anyReceiving || channel->bRecvVideo;
        anyBroadcasting = anyBroadcasting || channel->bState == kOpen;
    }
    const bool isLocal = target->dwUserID == local->dwUserID;
    const bool privileged = Privileged(local);
    const bool speakerTarget = target->bUserRight != kListener;
    const bool blocked = Blocked(target);

    // One's own video needs only the configuration, a channel and not being blocked. For another
    // participant, the target must not be a listener, and a local user who is neither chair nor
    // main speaker may watch only while hasDataUser() is false. A local listener must hold the
    // main-speaker state in any case. So an ordinary speaker can watch another speaker until
    // hasDataUser() turns true, and then the item is greyed.
    const bool watch = configAudio && configVideo && count >= 1 && !blocked &&
                       (isLocal || (speakerTarget && (local->bUserRight == kChair || !hasDataUser ||
                                                      local->bDataState == kHolds) &&
                                    (local->bUserRight != kListener || local->bDataState == kHolds)));
    // Unlike watching, this does not ask for audio to be enabled in the configuration.
    const bool broadcast = configVideo && privileged && count >= 1 && speakerTarget && !blocked;
    auto room = std::make_shared<RoomInfoObj>();
    // When the room cannot be read, the chat item is greyed; roomRead is tested before any field
    // of the room is.
    const bool roomRead = m_host && m_host->getCurrentRoomInfo(room);
    // The mark decides the direction of a choice: a marked item switches off, an unmarked one on.
    // The combined audio and video item is marked only if the audio is open and at least one video
    // is too, so with audio alone open it is unmarked and choosing it switches on.
    const struct
    {
        int tag;
        bool enabled;
        bool marked;
    } rows[] = {
        {kRecvVideo, watch, anyReceiving},
        {kBroadVideo, broadcast, anyBroadcasting},
        {kBroadAudioAndVideo, configAudio && configVideo && privileged && speakerTarget && !blocked && hasAudio,
         audio == kOpen && anyBroadcasting},
        {kAwardSpeak, configAudio && privileged && speakerTarget && target->bGroupState != kGrouped && hasAudio,
         audio == kOpen},
        {kAwardMain, privileged && speakerTarget && !blocked, target->bDataState == kHolds},
        {kSendChatMsg, configChat && roomRead && room->bEnableChat && room->bEnableP2PChat && !isLocal &&
                           local->bEnableChat != 0 && !blocked,
         false},
        {kShowUserInfo, isLocal || local->bUserRight == kChair, false},
        {kKickUser, local->bUserRight == kChair, false},
    };
    for (const auto& row : rows)
    {
        QAction* item = menuItem(row.tag);
        item->setEnabled(row.enabled);
        Mark(item, row.marked);
    }
    // Removing oneself is hidden rather than greyed. Both callers show the item again before the
    // next participant.
    if (isLocal)
        menuItem(kKickUser)->setVisible(false);

    // An item greyed only because the participant has no sound device says so: without it the
    // chair could not tell why a request to speak cannot be granted.
    const bool audioItemsApply = configAudio && privileged && speakerTarget && target->bGroupState != kGrouped;
    const struct
    {
        int tag;
        const char* key;
        const char* noAudioKey;
    } audioItems[] = {
        {kBroadAudioAndVideo, "meetingUserView_menu_BroadAudioAndVideo", "meetingUserView_menu_BroadAudioAndVideo_NoAudio"},
        {kAwardSpeak, "meetingUserView_menu_AwardSpeak", "meetingUserView_menu_AwardSpeak_NoAudio"},
    };
    // Text and tip are written in both cases, because the previous participant may have left the
    // other wording on the shared item.
    for (const auto& audioItem : audioItems)
    {
        const bool noAudio = audioItemsApply && !hasAudio;
        QAction* item = menuItem(audioItem.tag);
        item->setText(CommonText(noAudio ? audioItem.noAudioKey : audioItem.key));
        item->setToolTip(noAudio ? CommonText("meetingUserView_menu_NoAudio_Tip") : QString());
    }
    // A request waits for the chair's answer, which may be no as well as yes.
    const bool requesting = audio == kRequested || target->bDataState == kRequested;
    QAction* decline = menuItem(kDeclineRequest);
    decline->setVisible(requesting && privileged);
    decline->setEnabled(requesting && privileged);
    Mark(decline, false);

    // Several channels: the watch and broadcast items open a list of them instead of a state.
    for (auto [tag, enabled, isRecv] : {std::tuple{kRecvVideo, watch, true}, std::tuple{kBroadVideo, broadcast, false}})
    {
        QAction* item = menuItem(tag);
        QMenu* previous = item->menu();
        // The item does not own its submenu, so the old list is detached first and then deleted
        // here; otherwise one would be left behind at each opening. Deleting null is harmless when
        // there was none.
        item->setMenu(nullptr);
        delete previous;
        // A greyed item or a single channel gets no list, and the choice then goes through
        // onMenuChange. With a list, the mark moves from the item to the single channels.
        if (enabled && count > 1)
        {
            Mark(item, false);
            auto* list = new QMenu(QStringLiteral("multVideo_SubMenu"));
            list->setObjectName(QStringLiteral("multVideo_SubMenu"));
            item->setMenu(buildMultiVideoSubMenu(list, target, isRecv,
                                                 isRecv ? &TQViewMeetingUserCtrl::onRecvMultiVideoMenuChange
                                                        : &TQViewMeetingUserCtrl::onBroadMultiVideoMenuChange));
        }
    }
}

// Fills the given menu with one item per channel and hands the same menu back. It serves the
// submenus of the main menu as well as the row button's own list; the member pointer says which
// handler a choice reaches.
QMenu* TQViewMeetingUserCtrl::buildMultiVideoSubMenu(QMenu* menu, const MeetingUser& user, bool isRecvMenu,
                                                      void (TQViewMeetingUserCtrl::*action)(QAction*))
{
    // The row button's list is reused, so the previous participant's channels must go first.
    menu->clear();
    for (const std::shared_ptr<VideoChannelObj>& channel : Channels(user))
    {
        QAction* item = menu->addAction(Literal(channel->strName));
        // The channel id travels in the item's data, and the two list handlers read it back from
        // there.
        item->setData(channel->bID);
        Mark(item, isRecvMenu ? channel->bRecvVideo != 0 : channel->bState != 0);
        QObject::connect(item, &QAction::triggered, this, [this, item, action] { (this->*action)(item); });
    }
    return menu;
}

// --- Choices -----------------------------------------------------------------------------------

void TQViewMeetingUserCtrl::onMenuChange(QAction* item)
{
    // The participant may have left while the menu was open; the lookup then finds nothing and the
    // choice is dropped.
    const MeetingUser target = User(static_cast<quint64>(m_menuUserID));
    if (!item || !target)
        return;
    // This is the state the user saw when the menu opened. Most toggles below follow it, so a
    // choice does what the mark promised even if the state has changed since.
    const bool marked = WasMarked(item);
    const VideoChannelObjMap channels = Channels(target);
    switch (item->data().toInt())
    {
    case kRecvVideo:
        // Handles exactly one channel. Several channels are chosen in the submenu, which has its
        // own handler.
        if (target->vclMgr && target->vclMgr->getChannelCount() == 1 && !channels.isEmpty())
        {
            const quint8 id = channels.first()->bID;
            if (m_host)
                marked ? m_host->removeUserVideo(target->dwUserID, id) : m_host->addUserVideo(target->dwUserID, id);
        }
        break;
    case kBroadVideo:
        if (!channels.isEmpty())
            onBroadUserVideo(target, channels.first()->bID, !marked);
        break;
    case kBroadAudioAndVideo:
    {
        onBroadUserAudio(target, !marked);
        // At most one channel is changed, the first that is not yet in the wanted state. When
        // switching off with A closed and B open, the goal is 0, so A is skipped and B is closed;
        // when switching on with both closed, only A is opened.
        const quint8 goal = marked ? 0 : kOpen;
        for (const std::shared_ptr<VideoChannelObj>& channel : channels)
            if (channel->bState != goal)
            {
                onBroadUserVideo(target, channel->bID, !marked);
                break;
            }
        break;
    }
    case kAwardSpeak:
        onBroadUserAudio(target, !marked);
        break;
    case kAwardMain:
        // This follows the state just read, not the mark. Anything other than kHolds, a waiting
        // request included, leads to a grant.
        if (MeetingRoomStateAdaptor* room = m_host ? m_host->meetingRoomActionAdaptor() : nullptr)
            room->UserDataState(target->dwUserID, target->bDataState == kHolds ? 0 : kHolds);
        break;
    case kDeclineRequest:
        declineRequests(target);
        break;
    case kSendChatMsg:
        if (MeetingChatPanel* chat = m_host ? m_host->viewCtrl_Chat() : nullptr)
            chat->chatWithUser(target);
        break;
    case kShowUserInfo:
        showWndForUserInfo(target);
        break;
    case kKickUser:
        if (MeetingRoomStateAdaptor* room = m_host ? m_host->meetingRoomActionAdaptor() : nullptr)
        {
            // The local user's id goes first, as the one who removes, and is 0 when there is no
            // user manager.
            const std::shared_ptr<UserMgrAdaptor> users = meeting::MeetingUserMgr();
            room->KickUser(users ? users->getLocalUserID() : 0, target->dwUserID);
        }
        break;
    default:
        break;
    }
}

// Reached from the submenu and from the row button's list. Both paths set m_menuUserID before the
// list opens.
void TQViewMeetingUserCtrl::onBroadMultiVideoMenuChange(QAction* item)
{
    if (const MeetingUser target = User(static_cast<quint64>(m_menuUserID)))
        onBroadUserVideo(target, static_cast<quint8>(item->data().toUInt()), !WasMarked(item));
}

// Only changes what is watched here: it ends in the host's video calls, whereas the broadcast
// handler sends a room state.
void TQViewMeetingUserCtrl::onRecvMultiVideoMenuChange(QAction* item)
{
    if (const MeetingUser target = User(static_cast<quint64>(m_menuUserID)))
        onRecvUserVideo(target, static_cast<quint8>(item->data().toUInt()), !WasMarked(item));
}

void TQViewMeetingUserCtrl::onBroadUserAudio(const MeetingUser& user, bool bBroad)
{
    // Without a sound device nothing is sent, for switching off as well as on. That is why
    // declineRequests talks to the room itself instead of calling this.
    if (!user->audioChannel || !user->audioChannel->bHasAudio)
        return;
    if (MeetingRoomStateAdaptor* room = m_host ? m_host->meetingRoomActionAdaptor() : nullptr)
        room->UserAudioState(user->dwUserID, user->audioChannel->bID, bBroad ? kOpen : 0);
}

void TQViewMeetingUserCtrl::declineRequests(const MeetingUser& user)
{
    // The two requests are tested independently, so a participant who asked for both gets two
    // answers from one choice.
    MeetingRoomStateAdaptor* room = m_host ? m_host->meetingRoomActionAdaptor() : nullptr;
    if (!room)
        return;
    // Closing the channel answers a request to speak, as the requester's own withdrawal does;
    // it needs no sound device, unlike a grant.
    if (user->audioChannel && user->audioChannel->bState == kRequested)
        room->UserAudioState(user->dwUserID, user->audioChannel->bID, 0);
    if (user->bDataState == kRequested)
        room->UserDataState(user->dwUserID, 0);
}

// The channel id is passed on unchecked; callers take it from the participant's channels or from a
// menu item filled from them.
void TQViewMeetingUserCtrl::onBroadUserVideo(const MeetingUser& user, quint8 mediaID, bool bBroad)
{
    if (MeetingRoomStateAdaptor* room = m_host ? m_host->meetingRoomActionAdaptor() : nullptr)
        room->UserVideoState(user->dwUserID, mediaID, bBroad ? kOpen : 0);
}

void TQViewMeetingUserCtrl::onRecvUserVideo(const MeetingUser& user, quint8 mediaID, bool bRecv)
{
    if (!m_host)
        return;
    if (bRecv)
        m_host->addUserVideo(user->dwUserID, mediaID);
    else
        m_host->removeUserVideo(user->dwUserID, mediaID);
}

// --- Row buttons -------------------------------------------------------------------------------

void TQViewMeetingUserCtrl::onUserAudioBtnAction(quint64 tag)
{
    const MeetingUser target = tag == kNoUser ? nullptr : User(tag);
    const MeetingUser local = LocalUser();
    // The button hands over only a user id, so the rights are tested here at the click, against
    // the records as they are now.
    if (!target || !local || !Privileged(local) || target->bUserRight == kListener)
        return;
    onBroadUserAudio(target, target->audioChannel->bState != kOpen);
}

void TQViewMeetingUserCtrl::onUserVideoBtnAction(quint64 tag)
{
    const MeetingUser target = tag == kNoUser ? nullptr : User(tag);
    if (!target)
        return;
    MakeActiveTableFirstResponder();
    const MeetingUser local = LocalUser();
    if (!local || !Privileged(local) || target->bUserRight == kListener || !target->vclMgr)
        return;
    // No channel means no action, one channel is toggled at once, and two or more open a list to
    // choose from.
    const quint64 count = target->vclMgr->getChannelCount();
    if (count == 1)
    {
        auto channel = std::make_shared<VideoChannelObj>();
        // The map's first channel is the fallback when the manager does not deliver one here.
        if (!target->vclMgr->getChannel(0, channel))
        {
            const VideoChannelObjMap channels = Channels(target);
            if (channels.isEmpty())
                return;
            channel = channels.first();
        }
        onBroadUserVideo(target, channel->bID, channel->bState != kOpen);
    }
    else if (count >= 2)
    {
        // initMenu creates both menus together, so testing m_menuMore also answers for
        // m_menuMultiVideo.
        if (!m_menuMore)
            initMenu();
        // resetMenuWithItemUserInfo does not run on this path, so the id that the list's handler
        // reads must be set here.
        m_menuUserID = static_cast<qint64>(target->dwUserID);
        buildMultiVideoSubMenu(m_menuMultiVideo, target, false, &TQViewMeetingUserCtrl::onBroadMultiVideoMenuChange);
        popMultableVideoMenu(m_menuMultiVideo);
    }
}

// Grants one request per click. If both are waiting, the first click grants the main-speaker
// state; a later click, once that state no longer reads kRequested, opens the audio.
void TQViewMeetingUserCtrl::onUserRequestBtnAction(quint64 tag)
{
    const MeetingUser target = User(tag);
    const MeetingUser local = LocalUser();
    MeetingRoomStateAdaptor* room = m_host ? m_host->meetingRoomActionAdaptor() : nullptr;
    if (!target || !local || !Privileged(local) || !room)
        return;
    // Both asked: the main-speaker state is granted first.
    if (target->bDataState == kRequested)
        room->UserDataState(target->dwUserID, kHolds);
    else if (target->audioChannel && target->audioChannel->bState == kRequested)
        room->UserAudioState(target->dwUserID, target->audioChannel->bID, kOpen);
}

// --- User-info window --------------------------------------------------------------------------

void TQViewMeetingUserCtrl::BuildUserInfoWindow()
{
    // Built once and then reused. The QPointer turns null if the dialog is deleted, and the next
    // call builds a new one and sets the label and field pointers again.
    if (m_wndUserInfo)
        return;
    m_wndUserInfo = new QDialog;
    m_wndUserInfo->setObjectName(QStringLiteral("wndCtrl_UserInfo"));
    auto* grid = new QGridLayout(m_wndUserInfo);
    // The table holds the addresses of the members, so the loop below both creates the widgets and
    // stores them. Its order is the order of the lines in the window.
    const std::pair<QLabel**, QLineEdit**> rows[] = {
        {&m_labUserName, &m_editUserName}, {&m_labNickName, &m_editNickName},
        {&m_labMobile, &m_editMobile},     {&m_labEmail, &m_editEmail}};
    int line = 0;
    for (auto [label, edit] : rows)
    {
        *label = uikit::MakeLabel(m_wndUserInfo);
        *edit = new QLineEdit(m_wndUserInfo);
        grid->addWidget(*label, line, 0);
        grid->addWidget(*edit, line, 1);
        ++line;
    }
    // The account name is shown, never sent.
    m_editUserName->setReadOnly(true);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    m_btnCancel = new QPushButton(m_wndUserInfo);
    m_btnSave = new QPushButton(m_wndUserInfo);
    uikit::SetDefaultButton(*m_wndUserInfo, *m_btnSave);
    buttons->addWidget(m_btnCancel);
    buttons->addWidget(m_btnSave);
    // After the four fields, line is 4, so the buttons go below them and span both columns.
    grid->addLayout(buttons, line, 0, 1, 2);
    QObject::connect(m_btnSave, &QPushButton::clicked, this, [this] { onUserInfoSave(); });
    QObject::connect(m_btnCancel, &QPushButton::clicked, this, [this] { onUserInfoCancel(); });
}

// The fields are filled from the record at each call, which discards text left over from a
// cancelled edit.
void TQViewMeetingUserCtrl::showWndForUserInfo(const MeetingUser& user)
{
    if (!user)
        return;
    BuildUserInfoWindow();
    m_editUserName->setText(user->strUserName);
    m_editNickName->setText(user->strNickName);
    m_editMobile->setText(user->strMobile);
    m_editEmail->setText(user->strEMail);
    if (!m_wndUserInfo->isVisible())
        m_wndUserInfo->show();
    // A window that is already open may lie behind others, so it is brought to the front in either
    // case.
    m_wndUserInfo->raise();
    m_wndUserInfo->activateWindow();
}

// The checks run in order and the first failure decides the message. The nickname is required,
// while mobile and email may be empty. Format comes before length: 40 digits give the mobile
// length message, but 40 characters with a letter among them give the format message.
void TQViewMeetingUserCtrl::onUserInfoSave()
{
    const QString nick = m_editNickName->text();
    const QString mobile = m_editMobile->text();
    const QString email = m_editEmail->text();
    const char* problem = nullptr;
    if (nick.isEmpty() || nick.size() > kMaxNickName)
        problem = "meetingUserView_Msg_NickNameLength";
    else if (!mobile.isEmpty() && !OnlyOf(mobile, QStringLiteral("0123456789")))
        problem = "meetingUserView_Msg_MobileFormatError";
    else if (mobile.size() > kMaxMobile)
        problem = "meetingUserView_Msg_MobileLength";
    else if (!email.isEmpty() &&
             !OnlyOf(email, QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789@._")))
        problem = "meetingUserView_Msg_EmailFormatError";
    else if (email.size() > kMaxEmail)
        problem = "meetingUserView_Msg_EmailLength";
    // On a failed check the window stays open with the text as typed, and nothing is changed or
    // sent.
    if (problem)
    {
        showMsg(CommonText(problem), m_wndUserInfo);
        return;
    }
    if (const MeetingUser user = User(static_cast<quint64>(m_menuUserID)))
    {
        user->strNickName = nick;
        user->strMobile = mobile;
        user->strEMail = email;
        if (MeetingRoomStateAdaptor* room = m_host ? m_host->meetingRoomActionAdaptor() : nullptr)
            room->UserUpdateInfo(user);
    }
    onUserInfoCancel();
}

// Closing only hides the dialog, since it is not set to delete itself, so the next
// showWndForUserInfo uses it again.
void TQViewMeetingUserCtrl::onUserInfoCancel()
{
    if (m_wndUserInfo)
        m_wndUserInfo->close();
}

void TQViewMeetingUserCtrl::showMsg(const QString& text, QWidget* parentWnd)
{
    // The message is shown as a sheet on this window, so without one there is nothing to attach it
    // to and it is dropped.
    if (!parentWnd)
        return;
    platform::ui::Alert alert;
    alert.messageText = QString();
    alert.informativeText = text;
    alert.style = platform::ui::AlertStyle::Warning;
    alert.buttons = {CommonText("Common_String_Ok")};
    platform::ui::BeginSheet(alert, *parentWnd, {});
}
