// The user's hand on the tiles: dragging one onto another swaps them, a double-click shows one
// video alone, and the tile menu receives or drops a video, asks for a participant's broadcast,
// shows the tile's texts, chooses the split or shows the video alone.
#include "meeting/video/TQViewVideoAreaCtrl.h"

#include "meeting/hosts/MeetingAdaptors.h"
#include "meeting/hosts/TQVideoAreaWindow.h"
#include "meeting/participants/ParticipantCodes.h"
#include "meeting/video/TQViewVideoItem.h"
#include "meeting/viewparts/MenuTags.h"

#include "bridge/ConfConfigAdaptor.h"
#include "bridge/UserMgrAdaptor.h"
#include "bridge/objects/ClientConfigObj.h"
#include "platform/ui/ContextMenu.h"
#include "platform/ui/Geometry.h"

#include <QAction>
#include <QDebug>
#include <QMenu>

namespace {

// These tags run without gaps from 1 to 8 because initMenu creates the items by counting from the
// first to the last. Each tag is stored as its action's data, and onMenuChange picks the command
// by it.
constexpr int kItemRecvVideo = 1;
constexpr int kItemBroadAudio = 2;
constexpr int kItemBroadVideo = 3;
constexpr int kItemBroadAudioAndVideo = 4;
constexpr int kItemShowUserInfo = 5;
constexpr int kItemShowVideoInfo = 6;
constexpr int kItemSplitScreen = 7;
constexpr int kItemFullScreen = 8;
// The order here is the order of the menu entries, so 3 comes last. A tag is also the value
// written to splitArea->userData when the entry is chosen, and the one compared with the model's
// splitType for the check mark.
constexpr int kSplitTags[] = {1, 2, 4, 6, 9, 12, 16, 25, 36, 49, 64, 3};

constexpr quint8 kStop = 0;
constexpr quint8 kStart = 2;

QString PointText(const QPointF& point)
{
    return QStringLiteral("{%1, %2}").arg(point.x()).arg(point.y());
}

} // namespace

// Drag and swap.

QPointF TQViewVideoAreaCtrl::InMultiVideoWidget(const QPointF& windowPoint) const
{
    // The point arrives y-up in window coordinates, while mapFrom works y-down, so y is flipped
    // before the mapping and again after it, each time with the height of its own widget. With a
    // window 600 high and a widget 500 high that starts 40 below the window's top, y 100 becomes
    // 500, then 460 inside the widget, then 40 y-up.
    const QWidget* window = m_viewMultiVideoWidget->window();
    const QPointF inWindow(windowPoint.x(), window->height() - windowPoint.y());
    const QPointF local = m_viewMultiVideoWidget->mapFrom(window, inWindow);
    return QPointF(local.x(), m_viewMultiVideoWidget->height() - local.y());
}

void TQViewVideoAreaCtrl::onVideoItemBeginDrag(TQViewVideoItem* item, const QPointF& pt)
{
    qDebug().noquote() << QStringLiteral("begin:%1").arg(PointText(InMultiVideoWidget(pt)));
    m_beginDragIndex = -1;
    if (m_isSingleVideoFullScreen || !item)
        return;
    // A tile in state 0 cannot be dragged: the index stays -1 and m_bDragging is not set, so the
    // drag end that follows swaps nothing.
    if (item->state() != 0)
        m_beginDragIndex = item->index();
    if (m_beginDragIndex != -1)
    {
        m_bDragging = true;
        view()->setCursor(Qt::OpenHandCursor);
    }
}

void TQViewVideoAreaCtrl::onVideoItemDragIng(const QPointF&)
{
    if (m_bDragging)
        view()->setCursor(Qt::OpenHandCursor);
}

void TQViewVideoAreaCtrl::onVideoItemEndDrag(TQViewVideoItem*, const QPointF& pt)
{
    // The drag may have been refused at its start. Both indexes are cleared so that no stale pair
    // is left behind.
    if (!m_bDragging)
    {
        m_beginDragIndex = -1;
        m_endDragIndex = -1;
        return;
    }
    view()->setCursor(Qt::ArrowCursor);
    // Stays -1 when the drop hits no tile, which makes swapVideoItemOnDrag refuse the swap.
    m_endDragIndex = -1;
    const QPointF point = InMultiVideoWidget(pt);
    qDebug().noquote() << QStringLiteral("end:%1").arg(PointText(point));
    // From the highest position down: in picture-in-picture the small tile lies on top.
    for (qint64 i = std::min<qint64>(SplitCount(), m_videoItems.size()) - 1; i >= 0; --i)
    {
        // The first hit wins. With 4 places in the layout and 16 tiles in the pool the scan runs
        // from 3 down to 0, so tiles beyond the layout are no drop targets.
        if (m_videoItems[i]->frame().contains(point))
        {
            m_endDragIndex = m_videoItems[i]->index();
            break;
        }
    }
    // The order is published only after a real swap, and last, once the tiles have been reordered
    // and picture-in-picture reset. A drop on the same tile or outside the tiles sends nothing.
    if (swapVideoItemOnDrag(m_beginDragIndex, m_endDragIndex))
    {
        updateVideoItemOrder();
        resetVideoPInP();
        PublishPositionList();
    }
    m_bDragging = false;
}

// Both arguments are positions in m_videoItems, checked against the whole pool and not against the
// current layout. The list itself keeps its order; the two tiles do the exchange between
// themselves.
bool TQViewVideoAreaCtrl::swapVideoItemOnDrag(qint64 index, qint64 swapToIndex)
{
    if (index == swapToIndex || index == -1 || swapToIndex == -1)
        return false;
    if (index < 0 || swapToIndex < 0 || index >= m_videoItems.size() || swapToIndex >= m_videoItems.size())
        return false;
    m_videoItems[index]->swapWithOther(m_videoItems[swapToIndex]);
    return true;
}

void TQViewVideoAreaCtrl::onDoubleClicked(TQViewVideoItem* item)
{
    // The single-video tile is not recorded, so m_changeVideoItem keeps the pool tile picked
    // before it.
    if (item != m_viewSinglVideoWidget)
        m_changeVideoItem = item;
    modifyStateWhenEnterOrExitFullScreen();
}

// Menus.

QAction* TQViewVideoAreaCtrl::moreMenuItem(int tag) const
{
    return MenuItemWithTag(m_menuMore, tag);
}

void TQViewVideoAreaCtrl::initMenu()
{
    // Neither menu has a parent, and being attached as a submenu does not pass on ownership, so
    // both are deleted by hand. This also lets the function run again to rebuild them; on the
    // first run the pointers are null and the deletes do nothing.
    delete m_menuMore;
    delete m_menuSplitScreen;
    m_menuMore = new QMenu(QStringLiteral("Video_item_menu"));
    for (int tag = kItemRecvVideo; tag <= kItemFullScreen; ++tag)
    {
        if (tag == kItemShowUserInfo)
            m_menuMore->addSeparator();
        QAction* item = m_menuMore->addAction(QString::number(tag));
        item->setData(tag);
        item->setCheckable(true);
        QObject::connect(item, &QAction::triggered, this, [this, item] { onMenuChange(item); });
    }
    m_menuSplitScreen = new QMenu(QStringLiteral("Video menu"));
    for (int tag : kSplitTags)
    {
        QAction* item = m_menuSplitScreen->addAction(QStringLiteral("item"));
        item->setData(tag);
        item->setCheckable(true);
        // The limit is read when the menu is built, so it has to be set before. With a limit of 9
        // the entries 1, 2, 4, 6, 9 and 3 show, and those from 12 up are hidden.
        item->setVisible(tag <= m_maxVideoSplitCount);
        QObject::connect(item, &QAction::triggered, this, [this, item] { onSplitScreenMenu(item); });
    }
    moreMenuItem(kItemSplitScreen)->setMenu(m_menuSplitScreen);
}

void TQViewVideoAreaCtrl::onMenuPopup(TQViewVideoItem* item, const QPointF& menuOrigin)
{
    if (item != m_viewSinglVideoWidget)
        m_changeVideoItem = item;
    // When the menu's data cannot be read, or no tile has been picked yet, no menu opens.
    if (resetMenuStateWithItemData(m_changeVideoItem))
        openMoreMenu(menuOrigin);
}

void TQViewVideoAreaCtrl::openMoreMenu(const QPointF& point)
{
    if (m_window && m_window->productType() == 1)
        moreMenuItem(kItemSplitScreen)->setVisible(false);
    platform::ui::PopUpContextMenu(*m_menuMore, *view(), point);
}

// One menu serves all tiles, so its items are set anew from the tile, the client configuration and
// both users' rights before each popup. If any of these is missing it returns false before
// touching an item or m_menuUserID.
bool TQViewVideoAreaCtrl::resetMenuStateWithItemData(TQViewVideoItem* item)
{
    std::shared_ptr<ConfConfigAdaptor> config = meeting::MeetingConfig();
    std::shared_ptr<UserMgrAdaptor> users = meeting::MeetingUserMgr();
    auto client = std::make_shared<ClientConfigObj>();
    auto user = std::make_shared<RoomUserInfoObj>();
    auto me = std::make_shared<RoomUserInfoObj>();
    if (!item || !config || !users || !config->ReadClientConfig(client) ||
        !users->getUser(static_cast<quint64>(item->userID()), user) || !users->getLocalUser(me))
        return false;
    m_menuUserID = static_cast<quint64>(item->userID());

    const bool audioEnabled = client->config->bEnableAudio != 0;
    const bool videoEnabled = client->config->bEnableVideo != 0;
    const quint8 theirRight = user->bUserRight;
    const quint8 myRight = me->bUserRight;
    const quint8 myData = me->bDataState;
    const bool self = user->dwUserID == me->dwUserID;
    const bool hasPresenter = users->hasDataUser();
    auto channel = std::make_shared<VideoChannelObj>();
    const bool hasChannel = user->vclMgr->getChannel(static_cast<quint8>(item->mediaID()), channel);
    const bool videoOn = hasChannel && channel->bState != 0;
    const bool audioOn = user->audioChannel->bHasAudio && user->audioChannel->bState == 2;
    const bool allowed = myData == kPresenter || myRight == kChair;
    const bool avEnabled = audioEnabled && videoEnabled;

    QAction* recv = moreMenuItem(kItemRecvVideo);
    // Your own video is locked only when audio or video is disabled in the configuration. A chair
    // is further locked out only for listeners. Anyone else is also locked out while another
    // participant presents, or when a listener who does not present. So an ordinary participant
    // may toggle another's video until someone else starts presenting.
    const bool recvLocked =
        !avEnabled ||
        (!self && ((myRight == kChair && theirRight == kListener) ||
                   (myRight != kChair && (theirRight == kListener || (hasPresenter && myData != kPresenter) ||
                                          (myData != kPresenter && myRight == kListener)))));
    recv->setEnabled(!recvLocked);
    // A locked item shows as checked whether or not the video is being received.
    recv->setChecked(recvLocked || (hasChannel && channel->bRecvVideo));

    const bool broadcastAllowed = avEnabled && allowed && theirRight != kListener;
    QAction* audio = moreMenuItem(kItemBroadAudio);
    audio->setEnabled(broadcastAllowed && user->audioChannel->bHasAudio);
    audio->setChecked(audioOn);
    QAction* video = moreMenuItem(kItemBroadVideo);
    video->setEnabled(broadcastAllowed);
    video->setChecked(videoOn);
    QAction* both = moreMenuItem(kItemBroadAudioAndVideo);
    both->setEnabled(broadcastAllowed);
    both->setChecked(videoOn && audioOn);

    moreMenuItem(kItemSplitScreen)->setEnabled(myRight != kListener);
    moreMenuItem(kItemShowUserInfo)->setChecked(!item->isHideUserName());
    QAction* videoInfo = moreMenuItem(kItemShowVideoInfo);
    videoInfo->setChecked(!item->isHideVideoInfo());
    videoInfo->setEnabled(item->state() == 2 || item->state() == 3);
    QAction* fullScreen = moreMenuItem(kItemFullScreen);
    UpdateFullScreenItemText();
    fullScreen->setEnabled(true);
    fullScreen->setChecked(false);
    resetSplitScreenMenuState();
    return true;
}

void TQViewVideoAreaCtrl::resetSplitScreenMenuState()
{
    std::shared_ptr<RoomWndStateObj> state = m_window ? m_window->MainframeWndState() : nullptr;
    // Outside layout mode 3, or without a state, every entry is unchecked.
    const bool split = state && state->layoutMode == 3;
    for (QAction* item : m_menuSplitScreen->actions())
        item->setChecked(split && item->data().toInt() == m_splitScreenModel.splitType());
}

void TQViewVideoAreaCtrl::onMenuChange(QAction* item)
{
    if (!item || !m_changeVideoItem || m_changeVideoItem->userID() == 0)
        return;
    // While one video is shown alone, the command acts on the single-video tile instead of the
    // pool tile the menu was filled from.
    if (m_isSingleVideoFullScreen)
        m_changeVideoItem = m_viewSinglVideoWidget;
    TQViewVideoItem* tile = m_changeVideoItem;
    const quint64 user = static_cast<quint64>(tile->userID());
    const quint8 media = static_cast<quint8>(tile->mediaID());
    const quint8 audio = static_cast<quint8>(tile->audioID());
    switch (item->data().toInt())
    {
    case kItemRecvVideo:
    {
        // Any value other than 0 or 1 leaves the video as it is. The tile's own state decides, not
        // the check mark, which Qt has already flipped by the time the action triggers.
        const qint8 recv = tile->isRecvVideo();
        if (recv == 1)
            tile->removeVideo();
        else if (recv == 0)
            tile->startVideo();
        break;
    }
    case kItemBroadAudio:
    {
        const qint8 audioState = tile->isHaveAudioData();
        if (m_window && audioState == 1)
            m_window->UserAudioState(user, audio, kStop);
        else if (m_window && audioState == 0)
            m_window->UserAudioState(user, audio, kStart);
        break;
    }
    case kItemBroadVideo:
        if (m_window)
            m_window->UserVideoState(user, media, tile->isHaveVideoData() ? kStop : kStart);
        break;
    case kItemBroadAudioAndVideo:
    {
        if (!m_window)
            break;
        const bool videoOn = tile->isHaveVideoData() != 0;
        const qint8 audioState = tile->isHaveAudioData();
        // Both are stopped only when both are on; otherwise just what is missing is started. With
        // video on and audio at 0, only the audio start is sent.
        if (videoOn && audioState == 1)
        {
            m_window->UserVideoState(user, media, kStop);
            m_window->UserAudioState(user, audio, kStop);
            break;
        }
        if (!videoOn)
            m_window->UserVideoState(user, media, kStart);
        if (audioState == 0)
            m_window->UserAudioState(user, audio, kStart);
        break;
    }
    case kItemShowUserInfo:
        tile->setHiddenUserName(!tile->isHideUserName());
        break;
    case kItemShowVideoInfo:
        tile->setHiddenVideoInfo(!tile->isHideVideoInfo());
        break;
    case kItemFullScreen:
        modifyStateWhenEnterOrExitFullScreen();
        break;
    default:
        break;
    }
}

void TQViewVideoAreaCtrl::onSplitScreenMenu(QAction* item)
{
    if (!item || !m_window)
        return;
    auto state = std::make_shared<RoomWndStateObj>();
    // Starting from the state in force keeps the settings that are not overwritten below.
    state->copy(m_window->MainframeWndState());
    state->layoutMode = 3;
    state->splitArea->userData = item->data().toInt();
    state->fullDataBlock->dataType = 0;
    state->fullDataBlock->dataID = 0;
    state->fullDataBlock->userData = 0;
    m_window->setLayoutSetWndState(state);
    m_window->meetingRoomWndStateChanged(state);
}

void TQViewVideoAreaCtrl::hideMenu(qint64 userID)
{
    // The menu depends on the rights of its tile's user and of the local user, so a call for
    // anyone else is ignored. With the menu last filled for user 12 and local user 5, a call for 7
    // does nothing, while 12 or 5 closes it.
    if (static_cast<quint64>(userID) != m_menuUserID && userID != LocalUserID())
        return;
    if (m_menuMore)
        platform::ui::CancelTracking(*m_menuMore);
    if (m_menuSplitScreen)
        platform::ui::CancelTracking(*m_menuSplitScreen);
}
