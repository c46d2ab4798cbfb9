// Which video goes into which tile: placing and removing videos, the limit on received remote
// videos, participants leaving, the local video's tiles, and the position lists that keep the
// order of the tiles in step with the presenter's.
#include "meeting/video/TQViewVideoAreaCtrl.h"

#include "meeting/hosts/MeetingAdaptors.h"
#include "meeting/hosts/TQVideoAreaWindow.h"
#include "meeting/participants/ParticipantCodes.h"
#include "meeting/video/TQViewVideoItem.h"

#include "bridge/ConfConfigAdaptor.h"
#include "bridge/UserMgrAdaptor.h"
#include "bridge/container/ConfDataContainerAdaptor.h"
#include "bridge/objects/ClientConfigObj.h"
#include "bridge/objects/RoomInfoObj.h"

#include <QDebug>

#include <algorithm>

namespace {

// Compared both with the state that arrives in onUserVideoState and with a channel's own bState
// when the tiles that count against the limit are added up.
constexpr quint8 kBroadcast = 2;

// The user's channel of that id, or null (also when the user has no channel map).
std::shared_ptr<VideoChannelObj> ChannelOf(const RoomUserInfoObj& user, qint64 mediaID)
{
    // The map comes back as an optional. A missing map and an id that is not in the map both end
    // as null, so callers need one test for the two cases.
    const std::optional<VideoChannelObjMap> channels = user.vclMgr->getChannelMap();
    return channels ? channels->value(mediaID) : nullptr;
}

// Stores a changed channel in two steps: into the user's channel manager, then the user into the
// user manager. The media id is narrowed to quint8 on the way.
void WriteBack(qint64 userID, const std::shared_ptr<RoomUserInfoObj>& user, qint64 mediaID,
               const std::shared_ptr<VideoChannelObj>& channel)
{
    // The channel goes in first, so that the user handed to modifyUser already carries the change.
    // Without a user manager the change stays in this user object.
    user->vclMgr->motifyChannel(static_cast<quint8>(mediaID), channel);
    if (std::shared_ptr<UserMgrAdaptor> users = meeting::MeetingUserMgr())
        users->modifyUser(static_cast<quint64>(userID), user);
}

} // namespace

// The result has three forms: a pool index, the pool's size when the single-video tile alone shows
// the video, or kNotShown. Callers must compare with m_videoItems.size() before they index the
// pool.
qint64 TQViewVideoAreaCtrl::searchItem(qint64 userID, qint64 mediaID)
{
    // The pool is searched first, so a video shown both in a pool tile and in the single-video
    // tile gives the pool index.
    for (qint64 i = 0; i < m_videoItems.size(); ++i)
        if (Shows(m_videoItems[i], userID, mediaID))
            return i;
    if (Shows(m_viewSinglVideoWidget, userID, mediaID))
        return m_videoItems.size();
    return kNotShown;
}

// A tile counts as free when its user id is 0. The result is -1 when no tile in the searched range
// is free.
qint64 TQViewVideoAreaCtrl::searchFirstFreeVideoItemFromIndex(qint64 index)
{
    // Zero and negative indexes search the whole pool. A positive index starts one tile further
    // on: index 2 looks at tiles 3, 4 and so on, and not at tile 2 itself.
    for (qint64 i = index > 0 ? index + 1 : 0; i < m_videoItems.size(); ++i)
        if (m_videoItems[i]->userID() == 0)
            return i;
    return -1;
}

// Places a video that no tile shows yet, or starts the pool tile that already has it. Nothing
// happens when the user manager, the user or the channel cannot be found.
void TQViewVideoAreaCtrl::addUserVideo(qint64 userID, qint64 mediaID)
{
    std::shared_ptr<UserMgrAdaptor> users = meeting::MeetingUserMgr();
    if (!users)
        return;
    const qint64 local = static_cast<qint64>(users->getLocalUserID());
    if (userID != local)
    {
        // In room mode 1 videos of other users are not placed, while the local user's own video
        // skips this test. If the room info cannot be read, placing goes on.
        auto room = std::make_shared<RoomInfoObj>();
        if (ConfDataContainerAdaptor::getInstance()->getCurrentRoomInfo(room) && room->bRoomMode == 1)
            return;
    }
    auto user = std::make_shared<RoomUserInfoObj>();
    // The local user is read through a separate getter, so the id decides which of the two calls
    // fills the object.
    const bool found = userID == local ? users->getLocalUser(user) : users->getUser(static_cast<quint64>(userID), user);
    if (!found)
        return;
    std::shared_ptr<VideoChannelObj> channel = ChannelOf(*user, mediaID);
    if (!channel || channel->bRecvVideo)
        return;
    const qint64 at = searchItem(userID, mediaID);
    if (at == kNotShown)
    {
        // Index -1 asks for no particular place: the video goes into the first free tile and no
        // other tile moves.
        addUserVideoInfoAtIndex(user, mediaID, -1);
        resetVideoPInP();
    }
    else if (at < m_videoItems.size())
    {
        m_videoItems[at]->startVideo();
    }
    // Shown by the single-video tile alone: it keeps the video it has.
}

// Puts the video at atIndex by moving a free tile there, or into the first free tile when atIndex
// is negative or not below SplitCount(). With no free tile, or a first free one at or beyond
// m_maxValidVideoCount, nothing is placed and no list is published.
void TQViewVideoAreaCtrl::addUserVideoInfoAtIndex(const std::shared_ptr<RoomUserInfoObj>& info, qint64 mediaID,
                                                  qint64 atIndex)
{
    if (!info)
        return;
    m_bDragging = false;
    const qint64 free = searchFirstFreeVideoItemFromIndex(atIndex);
    if (free == -1 || free >= m_maxValidVideoCount)
        return;
    // Without a usable index the target is the last tile. The free tile cannot lie behind that, so
    // the branch that shifts tiles is not taken.
    const qint64 target = atIndex < 0 || atIndex >= SplitCount() ? m_videoItems.size() - 1 : atIndex;
    TQViewVideoItem* tile = nullptr;
    if (target < free)
    {
        // Neighbouring swaps carry the free tile down to the target and keep the order of the
        // tiles in between. With target 1 and free 4 the pairs are 4-3, 3-2 and 2-1, so the videos
        // from 1, 2 and 3 end at 2, 3 and 4.
        for (qint64 i = free; i > target; --i)
            swapVideoItemOnDrag(i, i - 1);
        updateVideoItemOrder();
        // Read again from the pool after the swaps, because the free tile is now at the target
        // index.
        tile = m_videoItems[target];
    }
    else
    {
        tile = m_videoItems[free];
    }
    // The user and media id are set before the name, since setUserName builds the label from the
    // tile's media id when the user has several channels.
    tile->setUserVideo(static_cast<qint64>(info->dwUserID), mediaID);
    tile->setUserName(info->strNickName, static_cast<qint64>(info->vclMgr->getChannelCount()));
    tile->setHiddenUserName(m_bHideUserName);
    tile->startVideo();
    PublishPositionList();
}

// Rebuilds the position list from the pool as it stands and hands it to the window as part of its
// state. It has to run after the tile has its video, as tiles without video data are left out of
// the list.
void TQViewVideoAreaCtrl::PublishPositionList()
{
    if (!m_window)
        return;
    std::shared_ptr<RoomWndStateObj> state = m_window->MainframeWndState();
    if (!state)
        return;
    // With no list given, each block's position is the tile's index in the pool.
    state->splitArea->dataBlockList = resetVideoListByList(std::nullopt);
    m_window->onWndStateChanged(state);
}

// Clears one tile and then marks the channel as no longer received. When no tile shows the video
// it returns early and the channel is left as it is.
void TQViewVideoAreaCtrl::removeUserVideo(qint64 userID, qint64 mediaID)
{
    const qint64 at = searchItem(userID, mediaID);
    if (at == kNotShown)
        return;
    // Shown by the single-video tile alone: that tile is cleared; the pool is never indexed
    // with its size.
    TQViewVideoItem* tile = at < m_videoItems.size() ? m_videoItems[at] : m_viewSinglVideoWidget;
    tile->removeVideo();
    resetVideoPInP();
    // A user who can no longer be found has no channel to update, so for that user the work ends
    // with the cleared tile.
    std::shared_ptr<RoomUserInfoObj> user = meeting::MeetingUser(userID);
    if (!user)
        return;
    if (std::shared_ptr<VideoChannelObj> channel = ChannelOf(*user, mediaID))
    {
        channel->bRecvVideo = 0;
        WriteBack(userID, user, mediaID, channel);
    }
}

// Acts on the single-video tile as well as the pool, unlike searchItem, which gives one place.
void TQViewVideoAreaCtrl::enableUserVideo(qint64 userID, qint64 mediaID, bool isEnable)
{
    // The matching tiles are collected before any is changed, so starting or removing a video
    // cannot affect which tiles are matched.
    QList<TQViewVideoItem*> tiles;
    for (TQViewVideoItem* tile : m_videoItems)
        if (Shows(tile, userID, mediaID))
            tiles.append(tile);
    if (Shows(m_viewSinglVideoWidget, userID, mediaID))
        tiles.append(m_viewSinglVideoWidget);
    for (TQViewVideoItem* tile : tiles)
    {
        if (isEnable)
        {
            tile->startVideo();
            tile->setHiddenUserName(m_bHideUserName);
        }
        else
        {
            tile->removeVideo();
        }
    }
}

// Returns false when the user, the channel map or the channel is missing. For a state other than 0
// and kBroadcast no tile changes, but the channel is still written back and the result is true.
bool TQViewVideoAreaCtrl::onUserVideoState(qint64 userID, quint8 bState, qint64 bID)
{
    qDebug().noquote() << QStringLiteral("video state of user %1: %2, media %3").arg(userID).arg(bState).arg(bID);
    std::shared_ptr<RoomUserInfoObj> user = meeting::MeetingUser(userID);
    if (!user || !user->vclMgr->getChannelMap())
        return false;
    hideMenu(userID);
    std::shared_ptr<VideoChannelObj> channel = ChannelOf(*user, bID);
    if (!channel)
        return false;
    if (bState == 0)
    {
        channel->bRecvVideo = 0;
        // removeUserVideo clears one tile. The enableUserVideo call after it reaches what is left,
        // such as the single-video tile when the same video was in the pool too.
        removeUserVideo(userID, bID);
        enableUserVideo(userID, bID, false);
    }
    else if (bState == kBroadcast)
    {
        // The limit is applied before the new video is shown, so that tiles are given up first and
        // the new video is not among those picked.
        checkCount(userID, bID);
        channel->bRecvVideo = 1;
        if (searchItem(userID, bID) != kNotShown)
            enableUserVideo(userID, bID, true);
        else
            addUserVideo(userID, bID);
    }
    WriteBack(userID, user, bID, channel);
    return true;
}

// Compares the tiles with the number of videos the local user may receive, which depends on
// whether that user is the chair, and passes the surplus to LimitRemoteVideos. The local user's
// own video is not limited.
bool TQViewVideoAreaCtrl::checkCount(qint64 userID, qint64 mediaID)
{
    Q_UNUSED(mediaID);
    std::shared_ptr<ConfConfigAdaptor> config = meeting::MeetingConfig();
    std::shared_ptr<UserMgrAdaptor> users = meeting::MeetingUserMgr();
    auto client = std::make_shared<ClientConfigObj>();
    auto local = std::make_shared<RoomUserInfoObj>();
    if (config)
        config->ReadClientConfig(client);
    if (users)
        users->getLocalUser(local);
    const qint64 limit = static_cast<qint64>(local->bUserRight == kChair ? client->config->dwVideoRcvCountChair
                                                                          : client->config->dwVideoRcvCountAttender);
    // The count starts from the size of the pool, so tiles without a video are included.
    qint64 n = m_videoItems.size();
    const qint64 localID = static_cast<qint64>(local->dwUserID);
    if (n < limit || userID == localID)
        return true;
    qint64 own = 0;
    qint64 others = 0;
    // Only tiles whose channel is in the broadcast state are counted, split into the local user's
    // and everyone else's. A tile whose user or channel is gone falls in neither group.
    for (TQViewVideoItem* tile : m_videoItems)
    {
        std::shared_ptr<RoomUserInfoObj> user = tile->userID() != 0 ? meeting::MeetingUser(tile->userID()) : nullptr;
        std::shared_ptr<VideoChannelObj> channel = user ? ChannelOf(*user, tile->mediaID()) : nullptr;
        if (!channel || channel->bState != kBroadcast)
            continue;
        if (tile->userID() == localID)
            ++own;
        else
            ++others;
    }
    n -= own;
    if (n < limit)
        return true;
    const qint64 toStop = others > limit ? others - limit + 1 : 0;
    // With 9 tiles, a limit of 6, 1 own and 4 other broadcasts, n is 8 after the own tile is taken
    // off. Nothing is stopped, and min(8 - 6, 8 - 4) gives 2 tiles to clear.
    const qint64 toClear = std::min(n - limit, n - others);
    LimitRemoteVideos(toStop, toClear);
    return true;
}

// Uses up two separate allowances: toStop for tiles whose channel is broadcasting, toClear for the
// rest. It ends when both are spent or after the third pass, even if something is left over.
void TQViewVideoAreaCtrl::LimitRemoteVideos(qint64 toStop, qint64 toClear)
{
    const qint64 localID = LocalUserID();
    // Each pass widens the choice: first users who are neither chair nor presenter, then chairs
    // who do not present, and presenters last. The people the meeting depends on keep their video
    // longest.
    for (int pass = 1; pass <= 3 && (toStop > 0 || toClear > 0); ++pass)
    {
        for (TQViewVideoItem* tile : m_videoItems)
        {
            if (toStop <= 0 && toClear <= 0)
                break;
            if (tile->userID() == localID)
                continue;
            // A tile whose user has left is judged as a user without either right.
            std::shared_ptr<RoomUserInfoObj> user =
                tile->userID() != 0 ? meeting::MeetingUser(tile->userID()) : nullptr;
            const bool chair = user && user->bUserRight == kChair;
            const bool presenter = user && user->bDataState == kPresenter;
            const bool eligible = pass == 3 || (pass == 2 && !presenter) || (pass == 1 && !chair && !presenter);
            if (!eligible)
                continue;
            std::shared_ptr<VideoChannelObj> channel = user ? ChannelOf(*user, tile->mediaID()) : nullptr;
            const bool broadcast = channel && channel->bState == kBroadcast;
            if (broadcast && toStop > 0)
            {
                tile->stopVideo();
                --toStop;
            }
            else if (!broadcast && toClear > 0)
            {
                tile->removeVideo();
                --toClear;
            }
        }
    }
}

void TQViewVideoAreaCtrl::removeRecvVideoWhenHaveMain()
{
    const qint64 localID = LocalUserID();
    // Clears remote tiles whose channel state is 0. A tile whose user or channel cannot be found
    // is left alone, because there is no state to judge it by.
    for (TQViewVideoItem* tile : m_videoItems)
    {
        if (tile->userID() == 0 || tile->userID() == localID)
            continue;
        std::shared_ptr<RoomUserInfoObj> user = meeting::MeetingUser(tile->userID());
        std::shared_ptr<VideoChannelObj> channel = user ? ChannelOf(*user, tile->mediaID()) : nullptr;
        if (channel && channel->bState == 0)
            tile->removeVideo();
    }
}

void TQViewVideoAreaCtrl::OnUserLeave(qint64 userID)
{
    hideMenu(userID);
    if (m_viewSinglVideoWidget && m_viewSinglVideoWidget->userID() == userID)
        m_viewSinglVideoWidget->removeVideoWithOutStopRecvMedia();
    // The loop does not stop at the first match, as one user can fill several tiles with different
    // media ids.
    for (TQViewVideoItem* tile : m_videoItems)
    {
        if (tile->userID() != userID)
            continue;
        // Tiles in states 1 to 3 go through the full removeVideo; in other states the tile is
        // emptied by the variant that leaves receiving untouched.
        if (tile->state() >= 1 && tile->state() <= 3)
            tile->removeVideo();
        else
            tile->removeVideoWithOutStopRecvMedia();
    }
}

// Refreshes the name in every pool tile of this user. The channel count goes along because it
// decides whether the label carries a video number.
void TQViewVideoAreaCtrl::OnUserUpdateInfo(const std::shared_ptr<RoomUserInfoObj>& info)
{
    if (!info)
        return;
    for (TQViewVideoItem* tile : m_videoItems)
        if (tile->userID() == static_cast<qint64>(info->dwUserID))
            tile->setUserName(info->strNickName, static_cast<qint64>(info->vclMgr->getChannelCount()));
}

// Changes the first tile of the user and stops there, so any further tiles of the same user keep
// their media id.
void TQViewVideoAreaCtrl::updateVideoItem(qint64 userID, qint64 mediaID)
{
    for (TQViewVideoItem* tile : m_videoItems)
    {
        if (tile->userID() == userID)
        {
            tile->setMediaID(mediaID);
            return;
        }
    }
}

TQViewVideoItem* TQViewVideoAreaCtrl::getLocalVideoItem()
{
    auto room = std::make_shared<RoomConfigObj>();
    ConfDataContainerAdaptor::getInstance()->getRoomConfig(room);
    // With several videos per user allowed, no one tile stands for the local user, so the answer
    // is null.
    if (room->bEnableMultiVideo)
        return nullptr;
    const qint64 localID = LocalUserID();
    // The test for 0 keeps an empty tile from being taken for the local user's when LocalUserID()
    // itself gives 0.
    for (TQViewVideoItem* tile : m_videoItems)
        if (tile->userID() != 0 && tile->userID() == localID)
            return tile;
    return nullptr;
}

// The list can be empty. In full screen the single-video tile comes first, before the local user's
// pool tile.
QList<TQViewVideoItem*> TQViewVideoAreaCtrl::getLocalVideos()
{
    QList<TQViewVideoItem*> tiles;
    if (m_isSingleVideoFullScreen)
        tiles.append(m_viewSinglVideoWidget);
    if (TQViewVideoItem* tile = getLocalVideoItem())
        tiles.append(tile);
    return tiles;
}

// Stops and starts the local video again. If the single-video tile shows it, that tile alone is
// restarted; otherwise every pool tile of the local user is.
void TQViewVideoAreaCtrl::resetLocalVideoItem()
{
    const qint64 localID = LocalUserID();
    auto restart = [](TQViewVideoItem* tile) {
        // Read before the stop and put back after the start, so a restart leaves the figures shown
        // or hidden as they were.
        const bool hideVideoInfo = tile->isHideVideoInfo();
        tile->stopVideo();
        tile->startVideo();
        tile->setHiddenVideoInfo(hideVideoInfo);
    };
    if (localID != 0 && m_viewSinglVideoWidget->userID() == localID)
    {
        restart(m_viewSinglVideoWidget);
        return;
    }
    for (TQViewVideoItem* tile : m_videoItems)
        if (localID != 0 && tile->userID() == localID)
            restart(tile);
}

// Position lists.

DataBlockObjList TQViewVideoAreaCtrl::resetVideoListByList(const std::optional<DataBlockObjList>& list)
{
    // Builds the list afresh in m_videoPosList and returns it. Positions come from the pool index
    // unless the given list names the same user and media id, in which case its position wins.
    m_videoPosList.clear();
    const qint64 k = SplitCount();
    for (qint64 q = 0; q <= k && q < m_videoItems.size(); ++q)
    {
        TQViewVideoItem* tile = m_videoItems[q];
        if (!tile->isHaveVideoData())
            continue;
        auto block = std::make_shared<DataBlockObj>();
        block->dataID = static_cast<quint64>(tile->userID());
        block->userData = static_cast<quint32>(tile->mediaID());
        block->dataType = DataBlockObj::kVideoDataType;
        block->pos = static_cast<quint8>(q);
        if (list)
        {
            for (const std::shared_ptr<DataBlockObj>& given : *list)
            {
                if (given && given->dataID == block->dataID && given->userData == block->userData)
                {
                    // For example, a video in tile 2 that the given list puts at 0 gets position 0
                    // here, while the tile itself does not move.
                    block->pos = given->pos;
                    break;
                }
            }
        }
        m_videoPosList.append(block);
    }
    // Two blocks can end with the same position when the given list names some of the videos only.
    // The stable sort then keeps them in pool order.
    std::stable_sort(m_videoPosList.begin(), m_videoPosList.end(),
                     [](const std::shared_ptr<DataBlockObj>& a, const std::shared_ptr<DataBlockObj>& b) {
                         return a->pos < b->pos;
                     });
    return m_videoPosList;
}

// Moves the tiles to the positions in the list by swapping, one block after another. The list
// should be in rising order of position, because the first one beyond the pool ends the work.
void TQViewVideoAreaCtrl::setVideoPositionList(const DataBlockObjList& list)
{
    if (list.isEmpty())
        return;
    m_bDragging = false;
    bool allInPlace = true;
    // If every occupied tile already stands where the list wants it, nothing is touched and an
    // open menu stays open.
    for (TQViewVideoItem* tile : m_videoItems)
    {
        if (tile->userID() == 0)
            continue;
        const bool inPlace = std::any_of(list.begin(), list.end(), [tile](const std::shared_ptr<DataBlockObj>& block) {
            return block && block->pos == tile->index() && block->dataID == static_cast<quint64>(tile->userID()) &&
                   block->userData == static_cast<quint32>(tile->mediaID());
        });
        if (!inPlace)
        {
            allInPlace = false;
            break;
        }
    }
    if (allInPlace)
        return;
    hideMenu(LocalUserID());
    for (const std::shared_ptr<DataBlockObj>& block : list)
    {
        if (!block)
            continue;
        const qint64 pos = block->pos;
        if (pos >= m_videoItems.size())
            break;
        qDebug().noquote() << QString::asprintf("=====================userID:%lu new postion:%d=====================",
                                                static_cast<unsigned long>(block->dataID), static_cast<int>(pos));
        // Searched anew for each block, since the swaps made for earlier blocks may have moved
        // this video.
        const qint64 at = [&] {
            for (qint64 i = 0; i < m_videoItems.size(); ++i)
                if (Shows(m_videoItems[i], static_cast<qint64>(block->dataID), static_cast<qint64>(block->userData)))
                    return i;
            return qint64{-1};
        }();
        // A video in the list that no pool tile shows is skipped and its position keeps what it
        // has.
        if (at < 0)
            continue;
        TQViewVideoItem* tile = m_videoItems[at];
        if (pos != at)
        {
            TQViewVideoItem* other = m_videoItems[pos];
            // swapWithOther exchanges the frames and indexes of the two tiles but does not know
            // the pool. The entries in m_videoItems have to be swapped as well, or index and pool
            // order would part.
            tile->swapWithOther(other);
            other->setIndex(at);
            m_videoItems.swapItemsAt(at, pos);
        }
        tile->setIndex(pos);
    }
    updateVideoItemOrder();
}

// Appends the occupied tiles among the first count, each one place further back, which makes room
// at position 0. Empty tiles get no block, and a count larger than the pool is cut to its size.
void TQViewVideoAreaCtrl::offsetPositionListFromIndex(qint64 count, DataBlockObjList* list)
{
    if (!list)
        return;
    const qint64 end = std::min<qint64>(count, m_videoItems.size());
    for (qint64 j = 0; j < end; ++j)
    {
        TQViewVideoItem* tile = m_videoItems[j];
        if (tile->userID() == 0)
            continue;
        auto block = std::make_shared<DataBlockObj>();
        block->pos = static_cast<quint8>(tile->index() + 1);
        block->dataID = static_cast<quint64>(tile->userID());
        block->userData = static_cast<quint32>(tile->mediaID());
        list->append(block);
    }
}

// Moves a video to tile 0 and shifts the ones before it back by one. Returns false when the video
// is not in the pool or tile 0 already belongs to this user, whichever of the user's videos it
// shows.
bool TQViewVideoAreaCtrl::makeUserVideoToFirst(qint64 userID, qint64 mediaID)
{
    if (m_videoItems.isEmpty())
        return false;
    qint64 at = -1;
    for (qint64 i = 0; i < m_videoItems.size() && at < 0; ++i)
        if (Shows(m_videoItems[i], userID, mediaID))
            at = i;
    if (at < 0 || m_videoItems[0]->userID() == userID)
        return false;
    const qint64 free = searchFirstFreeVideoItemFromIndex(0);
    auto first = std::make_shared<DataBlockObj>();
    first->dataID = static_cast<quint64>(userID);
    first->userData = static_cast<quint32>(mediaID);
    first->pos = 0;
    DataBlockObjList list{first};
    // Shifting ends at the video's old place or at the first free tile, whichever comes first.
    // With A, B, empty, D, X and X chosen, the list is X 0, A 1, B 2: the gap takes up the shift
    // and D stays at 3.
    offsetPositionListFromIndex(free < 0 || at < free ? at : free, &list);
    setVideoPositionList(list);
    return true;
}
