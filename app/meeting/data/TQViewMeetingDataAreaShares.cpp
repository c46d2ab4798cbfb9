// The data area's shared desktops, the desktop-share sound and the shared media: their items are
// made on the first report, fed every later one and removed when the share ends or its sharer
// leaves.
#include "meeting/data/TQViewMeetingDataAreaCtrl.h"

#include "bridge/media/AudioDeviceAdaptor.h"
#include "bridge/media/MultiAVMPAdaptor.h"
#include "bridge/objects/RoomUserInfoObj.h"
#include "bridge/objects/RoomWndStateObj.h"
#include "meeting/data/TQViewMediaShareCtrl.h"
#include "meeting/desktopshare/TQViewVNCCtrl.h"
#include "meeting/layout/WndStateCodes.h"
#include "meeting/participants/ParticipantCodes.h"

#include <limits>

namespace {

// Turns share reports into at most one desktop item and one media item. A report goes to the item
// already there, or AddShareItem() makes one and delivers the report before selecting it.
// UserVNCState() handles the local share and OnUserVNCState() everyone else's. An end is delivered
// to the item first and then removes it through removeVNVViewOrMSView(), which also stops the
// desktop sound and may leave full screen. The sound has a single source of its own, started and
// stopped by separate reports.
const char* const kAppShareKey = "meetingDataArea_TabBarItem_AppShare";
const char* const kDesktopShareKey = "meetingDataArea_TabBarItem_DesktopShare";
const char* const kMediaShareKey = "meetingDataArea_TabBarItem_MediaShare";

bool IsVirtualShare(const RoomUserInfoObj& user)
{
    // Both tests are needed: a virtual terminal that is not sharing at the moment does not count.
    return user.TerminalType == kVirtualTerminal && user.bVNCState == kSharing;
}

// A report for every participant at once, never one share's end.
bool IsEveryone(quint64 userID)
{
    // A 32-bit all-ones id widened to 64 bits is 4294967295, not the 64-bit maximum, so both
    // values are tested.
    return userID == std::numeric_limits<quint64>::max() || userID == std::numeric_limits<quint32>::max();
}

} // namespace

void TQViewMeetingDataAreaCtrl::UserVNCState(quint64 userID, quint8 bVNCState)
{
    TQViewVNCCtrl* item = vncItem();
    const qint64 hostID = item ? item->getVNCHostUserID() : 0;
    auto hostInfo = std::make_shared<RoomUserInfoObj>();
    // A failed lookup gets a fresh object, so nothing the call may have written is read below.
    if (!m_host->getUser(static_cast<quint64>(hostID), hostInfo))
        hostInfo = std::make_shared<RoomUserInfoObj>();

    Item shown = FirstItemOfType(TQViewMeetingDataItemCtrl::kDesktopShareItem);
    if (IsVirtualShare(*hostInfo))
    {
        // The local share takes the place of a virtual terminal's.
        if (item)
            item->OnUserVNCState(static_cast<quint64>(hostID), kStopped);
        removeVNVViewOrMSView(shown);
        shown = nullptr;
    }
    else if (item)
        item->UserVNCState(userID, bVNCState);

    // Reached without an item either because none existed or because the virtual terminal's was
    // just removed.
    if (!shown)
    {
        shown = AddShareItem(std::make_shared<TQViewVNCCtrl>(),
                             hostInfo->TerminalType == kVirtualTerminal ? kAppShareKey : kDesktopShareKey,
                             kDesktopShareData, userID, [userID, bVNCState](TQViewMeetingDataItemCtrl& added) {
                                 static_cast<TQViewVNCCtrl&>(added).UserVNCState(userID, bVNCState);
                             });
        if (shown)
            viewCtrl_TabBar()->OnUserDataState(userID, kSharing);
    }
    // A stop with no item before it still makes one, delivers the report and removes it here. A
    // refused tab leaves null, which the removal ignores.
    if (bVNCState == kStopped)
        removeVNVViewOrMSView(shown);
}

void TQViewMeetingDataAreaCtrl::OnUserVNCState(quint64 userID, quint8 bVNCState)
{
    // The local user's own share comes in through UserVNCState().
    if (LocalUserID() == userID)
        return;
    const Item item = FirstItemOfType(TQViewMeetingDataItemCtrl::kDesktopShareItem);
    // Read before the report is delivered, because the report may change the item's sharer and the
    // test at the end needs the one it had.
    const qint64 hostID = item ? static_cast<TQViewVNCCtrl&>(*item).getVNCHostUserID() : 0;
    Item added;
    if (item)
        static_cast<TQViewVNCCtrl&>(*item).OnUserVNCState(userID, bVNCState);
    else
    {
        auto info = std::make_shared<RoomUserInfoObj>();
        std::optional<quint64> userData;
        // The tab carries a user id only for a virtual terminal that is sharing; other tabs are
        // added without user data.
        if (m_host->getUser(userID, info) && IsVirtualShare(*info))
            userData = userID;
        added = AddShareItem(std::make_shared<TQViewVNCCtrl>(), kAppShareKey, kDesktopShareData, userData,
                             [userID, bVNCState](TQViewMeetingDataItemCtrl& created) {
                                 static_cast<TQViewVNCCtrl&>(created).OnUserVNCState(userID, bVNCState);
                             });
    }
    if (bVNCState != kStopped)
        return;
    // A state-0 report never leaves a new item behind, nor ends another sharer's.
    if (item && static_cast<qint64>(userID) == hostID)
        removeVNVViewOrMSView(item);
    // Null, and so without effect, when an existing item took the report. With user 7 sharing, a
    // stop for user 9 therefore leaves 7's tab in place.
    removeVNVViewOrMSView(added);
}

void TQViewMeetingDataAreaCtrl::OnUserVNCAudioState(quint64 userID, quint8 bAudioShareID)
{
    if (userID == 0)
        return;
    // Any other id, 0 included, means this user's desktop sound has ended.
    if (bAudioShareID == kDesktopAudioID)
        StartVncAudio(userID);
    else
        StopVncAudio(userID);
}

void TQViewMeetingDataAreaCtrl::StartVncAudio(quint64 userID)
{
    // One sound at a time: a second start would otherwise leave the first source and stream
    // running with nobody to stop them.
    StopVncAudio(std::nullopt);
    const std::shared_ptr<AudioDeviceAdaptor> device = AudioDeviceAdaptor::init();
    m_vncAudioSourceID = device ? device->addSource() : 0;
    // Source id 0 means no source was made. As it also marks silence, a later StopVncAudio()
    // returns at once.
    if (m_vncAudioSourceID == 0)
        return;
    m_vncAudioUserID = userID;
    if (const std::shared_ptr<MultiAVMPAdaptor> media = MultiAVMPAdaptor::init())
        media->startRecvMedia(static_cast<quint32>(userID), kAudioMedia, kDesktopAudioID, m_vncAudioSourceID);
}

void TQViewMeetingDataAreaCtrl::StopVncAudio(std::optional<quint64> userID)
{
    // No user given stops whatever plays. While user 7's sound plays, a stop for user 9 returns
    // here.
    if (m_vncAudioSourceID == 0 || (userID && *userID != m_vncAudioUserID))
        return;
    // The stream was started with this source as its target, so it is stopped before the source is
    // removed.
    if (const std::shared_ptr<MultiAVMPAdaptor> media = MultiAVMPAdaptor::init())
        media->stopRecvMedia(static_cast<quint32>(m_vncAudioUserID), kAudioMedia, kDesktopAudioID);
    if (const std::shared_ptr<AudioDeviceAdaptor> device = AudioDeviceAdaptor::init())
        device->removeSource(static_cast<quint32>(m_vncAudioSourceID));
    m_vncAudioSourceID = 0;
    m_vncAudioUserID = 0;
}

void TQViewMeetingDataAreaCtrl::OnUserMediaShare(quint64 userID, quint8 bAudioShareID, quint8 bVideoShareID,
                                                 quint8 bMediaShareState)
{
    const auto deliver = [=](TQViewMeetingDataItemCtrl& item) {
        static_cast<TQViewMediaShareCtrl&>(item).OnUserMediaShare(userID, bAudioShareID, bVideoShareID,
                                                                 bMediaShareState);
    };
    Item item = FirstItemOfType(TQViewMeetingDataItemCtrl::kMediaShareItem);
    if (item)
        deliver(*item);
    else
        item = AddShareItem(std::make_shared<TQViewMediaShareCtrl>(), kMediaShareKey, kMediaShareData,
                            std::nullopt, deliver);
    // Three zeros from a single user end the share: (7, 0, 0, 0) removes the item. The same zeros
    // for everyone, such as user 4294967295, are delivered but leave the item in place.
    if (bAudioShareID == 0 && bVideoShareID == 0 && bMediaShareState == 0 && !IsEveryone(userID))
        removeVNVViewOrMSView(item);
}

void TQViewMeetingDataAreaCtrl::closeUserVNC(quint64 userID)
{
    if (LocalUserID() == userID)
        return;
    const Item item = FirstItemOfType(TQViewMeetingDataItemCtrl::kDesktopShareItem);
    if (!item)
        return;
    auto& desktop = static_cast<TQViewVNCCtrl&>(*item);
    // Only the departure of the current sharer closes the item; the cast matches the signed id the
    // item returns.
    if (desktop.getVNCHostUserID() != static_cast<qint64>(userID))
        return;
    auto info = std::make_shared<RoomUserInfoObj>();
    if (m_host->getUser(userID, info) && info->bVNCAudioID == kDesktopAudioID)
        StopVncAudio(userID);
    desktop.OnUserVNCState(userID, kStopped);
    removeVNVViewOrMSView(item);
}

void TQViewMeetingDataAreaCtrl::closeUserMediaShare(quint64 userID)
{
    if (LocalUserID() == userID)
        return;
    const Item item = FirstItemOfType(TQViewMeetingDataItemCtrl::kMediaShareItem);
    if (!item)
        return;
    auto& media = static_cast<TQViewMediaShareCtrl&>(*item);
    // Someone other than the sharer leaving does not touch the shared media.
    if (media.getMediaShareUserID() != userID)
        return;
    media.OnUserMediaShare(userID, 0, 0, 0);
    removeVNVViewOrMSView(item);
}

// The caller must pass its own copy, not a reference into the map, because the item is still used
// after DropItem() has removed the entry.
void TQViewMeetingDataAreaCtrl::removeVNVViewOrMSView(const Item& item)
{
    if (!item)
        return;
    // Real tab ids are never 0, since adding refuses them, so 0 here means the item has already
    // left the map and a repeated removal ends.
    const qint64 tabID = m_dicMeetingDataCtrls.key(item, 0);
    if (tabID == 0)
        return;
    const bool desktop = item->itemType() == TQViewMeetingDataItemCtrl::kDesktopShareItem;
    // Read before the tab is removed, which may move the selection to another tab.
    const bool shown = viewCtrl_TabBar()->getSelectedItemID() == tabID;
    // The shared desktop's sound ends with its item.
    if (desktop)
        StopVncAudio(std::nullopt);
    // The entry goes before the tab, so a callback from the tab bar during the removal finds no
    // item for this id.
    DropItem(tabID);
    viewCtrl_TabBar()->removeButtonItem(item->int_UserData());
    if (desktop && shown)
        LeaveDataAreaFullScreen();
}

void TQViewMeetingDataAreaCtrl::LeaveDataAreaFullScreen()
{
    // The data area filled the screen for the share: with the share gone it would fill it with
    // nothing until the user pressed Escape. A full video area is another matter and stays.
    const std::shared_ptr<RoomWndStateObj> current = m_host->MainframeWndState();
    if (!current || !current->fullArea->idSet.contains(kDataAreaID))
        return;
    // The state in force is shared with the host, so the change is made in a new object and
    // published from there.
    auto state = std::make_shared<RoomWndStateObj>();
    state->copy(current);
    state->fullArea->style = 0;
    state->fullArea->idSet.clear();
    m_host->meetingRoomWndStateChanged(state);
}

bool TQViewMeetingDataAreaCtrl::onTabBarItemWillClosed(qint64 tabID)
{
    const Item item = m_dicMeetingDataCtrls.value(tabID);
    if (!item)
        return true;
    if (item->itemType() == TQViewMeetingDataItemCtrl::kDesktopShareItem)
    {
        // The item stays until the share's state-0 report removes it.
        const qint64 hostID = static_cast<TQViewVNCCtrl&>(*item).getVNCHostUserID();
        auto info = std::make_shared<RoomUserInfoObj>();
        m_host->getUser(static_cast<quint64>(hostID), info);
        m_host->stopVncHost(static_cast<quint64>(hostID), info->TerminalType == kVirtualTerminal);
        return true;
    }
    // If closeWB() reports back through the close closure, onCloseWB() has already dropped the
    // entry. The local item keeps the object alive for the call below, and DropItem() then finds
    // nothing.
    if (item->itemType() == TQViewMeetingDataItemCtrl::kWhiteBoardItem && m_wbCtrl)
        m_wbCtrl->closeWB(static_cast<quint32>(item->int_UserData()));
    item->onItemClosed();
    DropItem(tabID);
    return true;
}
