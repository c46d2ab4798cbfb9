// The tile's stream: binding a render, the reception requests at the media processor, loading,
// the figures, the states' transitions and the participant record's receiving mark.
#include "meeting/video/TQViewVideoItem.h"

#include "meeting/hosts/MeetingAdaptors.h"
#include "meeting/video/VideoSurfaceView.h"

#include "bridge/ConfConfigAdaptor.h"
#include "bridge/UserMgrAdaptor.h"
#include "bridge/container/ConfDataContainerAdaptor.h"
#include "bridge/container/ConfDataContainerAdaptor.h"
#include "bridge/media/MultiAVMPAdaptor.h"
#include "bridge/media/VideoRenderManagerAdaptor.h"
#include "bridge/objects/ClientConfigObj.h"
#include "bridge/objects/MediaParamObjects.h"
#include "bridge/objects/RoomUserInfoObj.h"
#include "bridge/objects/SettingsParamObjects.h"

#include <QLabel>

#include <algorithm>

namespace {

constexpr quint64 kVideoMedia = 2;
constexpr int kVideoDisplayMode = 3;
constexpr qint64 kLoadingTimeOutMs = 2000;
constexpr qint64 kFiguresIntervalMs = 2000;
const QString kLoadingTimer = QStringLiteral("LocalVideoShow");

// A participant's record and the video channel of it a tile shows; no record when the user is
// not listed, no channel when the user has none of that id.
struct ChannelRecord
{
    std::shared_ptr<RoomUserInfoObj> user;
    std::shared_ptr<VideoChannelObj> channel;
};

// An unlisted user returns before the channel map is touched, so a null user implies a null
// channel. A null channel alone can mean either that the user has no map or that the map lacks
// this id.
ChannelRecord FindChannel(qint64 userID, qint64 mediaID)
{
    ChannelRecord record{meeting::MeetingUser(userID), nullptr};
    if (!record.user)
        return record;
    if (const std::optional<VideoChannelObjMap> channels = record.user->vclMgr->getChannelMap())
        record.channel = channels->value(mediaID);
    return record;
}

} // namespace

// User id 0 marks an empty tile and is excluded explicitly, so such a tile takes the remote
// branches even if the user manager reports 0 as the local id.
bool TQViewVideoItem::IsLocalUser() const
{
    std::shared_ptr<UserMgrAdaptor> users = meeting::MeetingUserMgr();
    return users && m_userID != 0 && static_cast<qint64>(users->getLocalUserID()) == m_userID;
}

bool TQViewVideoItem::IsSingleVideoItem()
{
    TQViewVideoItemDelegate* delegate = m_viewDelegate.Get();
    return delegate && delegate->singleVideoItem() == this;
}

bool TQViewVideoItem::isLoadingTimerSet() const
{
    return m_timers->IsScheduled(kLoadingTimer);
}

// Only the ids change here; state, render and reception stay as they were. An unlisted user clears
// all three ids, while mediaID is stored without being looked up among the user's channels.
bool TQViewVideoItem::setUserVideo(qint64 userID, qint64 mediaID)
{
    std::shared_ptr<RoomUserInfoObj> user = meeting::MeetingUser(userID);
    if (!user)
    {
        m_audioID = m_mediaID = m_userID = 0;
        return false;
    }
    m_audioID = user->audioChannel->bID;
    m_mediaID = mediaID;
    m_userID = userID;
    return true;
}

// A playing tile is left alone. From loading, paused or stopped, stopVideo runs first, which frees
// the old render and leaves state 4, so that startLoadingVideo below requests reception again. A
// failure return leaves the state at 0 or 4, never at loading.
bool TQViewVideoItem::startVideo()
{
    if (m_state == 2)
        return true;
    if (m_state != 0)
        stopVideo();
    const bool local = IsLocalUser();
    // A local render is chosen by camera index, hence the floor at 0: a media id of -1 would
    // otherwise turn into a huge unsigned index.
    m_videoRender = local ? VideoRenderManagerAdaptor::initForLocalRenderManagerWithIndex(
                                static_cast<quint64>(std::max<qint64>(m_mediaID, 0)))
                          : VideoRenderManagerAdaptor::initForRemoteRenderManager();
    if (!m_videoRender)
        return false;
    quint32 renderID = 0;
    m_videoRender->addRender(m_viewVideoParent->RenderWindow(), &renderID, m_link,
                             [](const std::shared_ptr<void>& target, const QVariantMap& info) {
                                 if (TQViewVideoItem* item = static_cast<Link*>(target.get())->item)
                                     item->videoDataCallback(info);
                             });
    // Stored before the check, so that after a failed addRender the id is 0, which stopVideo takes
    // as no render to remove.
    m_userRenderID = renderID;
    if (renderID == 0)
        return false;
    m_viewVideoParent->BindRender(m_videoRender, renderID);
    // A participant's camera sends at most the room's video size: a frame announcing more is
    // refused before the render allocates for it. A shared media file keeps its own size, which
    // no room setting bounds: its render shows only pictures of the size its key frames
    // announce, and makes room for one only once it has been decoded.
    if (!local && !m_isMediaoShareVideo)
    {
        // The limit is set only when the room settings can be read and both dimensions are above
        // zero; a single zero leaves the render without one.
        auto room = std::make_shared<RoomConfigObj>();
        if (ConfDataContainerAdaptor::getInstance()->getRoomConfig(room) && room->dwVideoWidth > 0 &&
            room->dwVideoHeight > 0)
            m_videoRender->setMaxPictureSize(renderID, static_cast<quint32>(std::min<quint64>(room->dwVideoWidth, UINT32_MAX)),
                                             static_cast<quint32>(std::min<quint64>(room->dwVideoHeight, UINT32_MAX)));
    }

    int mode = kVideoDisplayMode;
    if (std::shared_ptr<ConfConfigAdaptor> config = meeting::MeetingConfig())
    {
        // The parameters are read whole and written back with just the display mode changed, so
        // the other settings keep the values read. A stored mode of 1, for example, is saved as 3,
        // and an already stored 3 causes no write.
        auto display = std::make_shared<AVParamObj>();
        config->ReadAVParam(display);
        if (display->nVideoDispMode != kVideoDisplayMode)
        {
            display->nVideoDispMode = kVideoDisplayMode;
            config->WriteAVParam(display);
        }
        mode = display->nVideoDispMode;
    }
    m_videoRender->setDisplayMode(renderID, mode);

    // This has to follow the assignment of m_userRenderID, which the reception request passes on,
    // and precede updateViewArea, which should see state 1.
    startLoadingVideo(local);
    updateViewArea();
    modifyUserVideoRecvFlag(true);
    return true;
}

void TQViewVideoItem::startLoadingVideo(bool isLocalUser)
{
    if (isLocalUser)
    {
        // A timer already pending keeps its deadline instead of starting over.
        if (!m_timers->IsScheduled(kLoadingTimer))
            m_timers->Schedule(kLoadingTimer, kLoadingTimeOutMs, true, [this] { onVideoTimeOut(); });
    }
    else if (m_state != 1 && m_state != 2)
    {
        // States 1 and 2 are skipped because reception has already been requested for them.
        if (std::shared_ptr<MultiAVMPAdaptor> media = MultiAVMPAdaptor::init())
            media->startRecvMedia(static_cast<quint32>(m_userID), kVideoMedia, static_cast<quint64>(m_mediaID),
                                  m_userRenderID);
    }
    // Set last, because the test above needs the previous state to decide whether to request
    // reception.
    m_state = 1;
}

void TQViewVideoItem::onVideoTimeOut()
{
    // A tile stopped while loading is in state 4 when the timer fires, and this check keeps it
    // from turning to playing.
    if (m_state == 1)
        completeLoadingVideo();
    // The timer is scheduled with the same flag as the repeating figures timer, so it is ended
    // here after its first firing.
    m_timers->Cancel(kLoadingTimer);
}

void TQViewVideoItem::completeLoadingVideo()
{
    m_state = 2;
    updateViewArea();
}

// Runs both on render notifications and on the figures timer, so either can end the loading. A
// shared media file leaves loading at the first call, without a size check, and gets no figures.
void TQViewVideoItem::videoDataCallback(const QVariantMap&)
{
    if (m_isMediaoShareVideo)
    {
        if (m_state == 1)
            completeLoadingVideo();
        return;
    }
    auto render = std::make_shared<VideoRender_StateObj>();
    if (m_videoRender)
        m_videoRender->getState(m_userRenderID, render);
    // Without a picture size the tile goes on loading and the label keeps its previous text.
    if (render->dwWidth == 0 || render->dwHeight == 0)
        return;
    const bool local = IsLocalUser();
    QString text;
    if (local)
    {
        auto param = std::make_shared<VideoParamObj>();
        if (std::shared_ptr<ConfConfigAdaptor> config = meeting::MeetingConfig())
            config->ReadVideoParam(param, static_cast<quint8>(m_mediaID));
        // The own camera shows its configured size, a remote stream the size its render reports.
        // Width and height are capped separately and the bitrate is cut to whole thousands:
        // 1500900 bits, 15 frames and 1024 x 768 give "1500K 15F 1024 * 720".
        text = QString::asprintf("%dK %dF %d * %d", render->nBitrate / 1000, render->nFrameRate,
                                 std::min(param->nWidth, 1280), std::min(param->nHeigth, 720));
    }
    else
    {
        text = QString::asprintf("%dK %dF %ld * %ld", render->nBitrate / 1000, render->nFrameRate,
                                 static_cast<long>(std::min<quint64>(render->dwWidth, 1280)),
                                 static_cast<long>(std::min<quint64>(render->dwHeight, 720)));
    }
    // The own camera's grid tile waits for the loading timer instead; only as the single-video
    // tile does it finish loading here.
    if (m_state == 1 && (!local || IsSingleVideoItem()))
        completeLoadingVideo();
    m_labVideoInfo->setText(text);
    SizeToFit(*m_labVideoInfo);
    updateItemInfoArea();
}

// The timer runs even when the figures are hidden, since the same callback also moves a loading
// tile to playing.
void TQViewVideoItem::setHiddenVideoInfo(bool hidden)
{
    m_isHideVideoInfo = hidden;
    videoDataCallback();
    // User 1001 with render 7 gives "VideoDataCallBack10017". If either id has changed since the
    // last call, the timer under the old name is cancelled first, or both would run.
    const QString name = QStringLiteral("VideoDataCallBack%1%2").arg(m_userID).arg(m_userRenderID);
    if (!m_figuresTimerName.isEmpty() && m_figuresTimerName != name)
        m_timers->Cancel(m_figuresTimerName);
    m_figuresTimerName = name;
    m_timers->Schedule(name, kFiguresIntervalMs, true, [this] { videoDataCallback(); });
}

void TQViewVideoItem::CancelFiguresTimer()
{
    if (!m_figuresTimerName.isEmpty())
        m_timers->Cancel(m_figuresTimerName);
    m_figuresTimerName.clear();
}

// Acts as a toggle. The own camera is stopped outright and started anew on channel 0; a remote
// stream keeps its render and switches between 2 and 3, or starts again from 4. States 0 and 1 do
// not change.
bool TQViewVideoItem::pauseVideo()
{
    const bool local = IsLocalUser();
    if (local && m_state == 2)
        stopVideo();
    else if (local && m_state == 4)
    {
        if (std::shared_ptr<UserMgrAdaptor> users = meeting::MeetingUserMgr())
            m_userID = static_cast<qint64>(users->getLocalUserID());
        m_mediaID = 0;
        startVideo();
    }
    else if (!local && (m_state == 2 || m_state == 3))
    {
        const bool pause = m_state == 2;
        if (std::shared_ptr<MultiAVMPAdaptor> media = MultiAVMPAdaptor::init())
            media->pauseRecvMedia(static_cast<quint32>(m_userID), kVideoMedia, static_cast<quint64>(m_mediaID), pause);
        m_state = pause ? 3 : 2;
    }
    else if (!local && m_state == 4)
        startVideo();
    // A tile just restarted above is in state 1, so its surface stays hidden until loading
    // completes.
    m_viewVideoParent->setHidden(m_state != 2);
    updateViewArea();
    return true;
}

// The order matters: the render is removed while its id is still known, and reception is stopped
// while m_state still tells whether any was requested. The own camera has none to stop. The user
// and media ids are kept, so the tile can be started again.
bool TQViewVideoItem::stopVideo()
{
    CancelFiguresTimer();
    m_viewVideoParent->ClearPicture();
    if (m_videoRender && m_userRenderID != 0)
    {
        m_videoRender->removeRender(m_userRenderID);
        VideoSurfaceView::ForgetRender(m_videoRender.get(), m_userRenderID);
        m_userRenderID = 0;
    }
    if (!IsLocalUser() && m_state >= 1 && m_state <= 3)
        if (std::shared_ptr<MultiAVMPAdaptor> media = MultiAVMPAdaptor::init())
            media->stopRecvMedia(static_cast<quint32>(m_userID), kVideoMedia, static_cast<quint64>(m_mediaID));
    m_state = 4;
    updateViewArea();
    modifyUserVideoRecvFlag(false);
    return true;
}

// The render, the figures timer, the reception and the participant's receiving mark are all left
// as they are.
bool TQViewVideoItem::stopVideoWithOutStopRecvMedia()
{
    m_state = 4;
    updateViewArea();
    return true;
}

bool TQViewVideoItem::removeVideo()
{
    stopVideo();
    // The ids are cleared only after stopVideo, which needs them to stop reception and to update
    // the participant's record.
    m_userID = m_mediaID = m_audioID = 0;
    m_state = 0;
    updateViewArea();
    return true;
}

bool TQViewVideoItem::removeVideoWithOutStopRecvMedia()
{
    stopVideoWithOutStopRecvMedia();
    m_userID = m_mediaID = m_audioID = 0;
    m_state = 0;
    updateViewArea();
    return true;
}

bool TQViewVideoItem::startVideoWithOutRecvMedia()
{
    // A loading tile goes on waiting for its picture; any other state becomes playing, without a
    // render being bound or reception requested here.
    m_state = m_state == 1 ? 1 : 2;
    updateViewArea();
    modifyUserVideoRecvFlag(true);
    return true;
}

void TQViewVideoItem::modifyUserVideoRecvFlag(bool recv)
{
    // With the flag off, starting and stopping this tile leaves the participant's record
    // untouched.
    if (!m_isModifyRecvFlag)
        return;
    const ChannelRecord record = FindChannel(m_userID, m_mediaID);
    if (!record.channel)
        return;
    record.channel->bRecvVideo = recv ? 1 : 0;
    record.user->vclMgr->motifyChannel(static_cast<quint8>(m_mediaID), record.channel);
    meeting::MeetingUserMgr()->modifyUser(static_cast<quint64>(m_userID), record.user);
}

// A listed user without this channel gives 0; only an unlisted user gives -1.
qint8 TQViewVideoItem::isRecvVideo()
{
    const ChannelRecord record = FindChannel(m_userID, m_mediaID);
    if (!record.user)
        return -1;
    return record.channel ? static_cast<qint8>(record.channel->bRecvVideo) : 0;
}

// Unlike isRecvVideo, this gives 0 for an unlisted user too.
qint8 TQViewVideoItem::isHaveVideoData()
{
    const ChannelRecord record = FindChannel(m_userID, m_mediaID);
    return record.channel && record.channel->bState != 0 ? 1 : 0;
}

// A listed user whose audio channel has no audio also gives -1, so 0 means that audio exists but
// its state is 0.
qint8 TQViewVideoItem::isHaveAudioData()
{
    std::shared_ptr<RoomUserInfoObj> user = meeting::MeetingUser(m_userID);
    if (!user || !user->audioChannel->bHasAudio)
        return -1;
    return user->audioChannel->bState != 0 ? 1 : 0;
}
