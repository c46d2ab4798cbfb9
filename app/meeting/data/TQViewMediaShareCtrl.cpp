/*
 * Receives one shared media file at a time and shows it in a video tile or, for sound alone,
 * behind a picture. OnUserMediaShare turns the reported states into calls to stopRecvMedia, Record
 * and startRecvMedia, in that order when one share replaces another. The recorded identifiers are
 * the shared state: starting reads them, stopping needs them to release what was started and then
 * clears them. A user id of 0 means that nothing is playing.
 */
#include "meeting/data/TQViewMediaShareCtrl.h"

#include "bridge/media/AudioDeviceAdaptor.h"
#include "bridge/media/MultiAVMPAdaptor.h"
#include "meeting/data/FillingView.h"
#include "meeting/participants/ParticipantCodes.h"
#include "meeting/video/TQViewVideoItem.h"
#include "platform/ui/PictureStore.h"
#include "uikit/text/KitText.h"

#include <QLabel>

namespace {

constexpr quint8 kPlaying = 2;

} // namespace

TQViewMediaShareCtrl::TQViewMediaShareCtrl(platform::ui::IUiClock* clock, QObject* parent)
    : TQViewMeetingDataItemCtrl(kMediaShareItem, nullptr, parent), m_clock(clock)
{
}

TQViewMediaShareCtrl::~TQViewMediaShareCtrl() = default;

QWidget* TQViewMediaShareCtrl::loadView()
{
    auto* view = new FillingView;
    view->setObjectName(QStringLiteral("TQViewMediaShare"));
    view->resize(640, 360);
    m_imgViewBg = uikit::MakeLabel(view);
    m_imgViewBg->setObjectName(QStringLiteral("imgView_Bg"));
    m_imgViewBg->setScaledContents(true);
    m_imgViewBg->setGeometry(view->rect());
    // The background label is created before the tile, so the tile lies above it; both are resized
    // with the view by FillingView.
    SetBackground(kDefaultPicture);
    // The view is complete before the tile goes on it.
    m_viewVideo = new TQViewVideoItem(QRectF(QPointF(0, 0), view->size()), view, m_clock);
    return view;
}

void TQViewMediaShareCtrl::viewDidLoad()
{
    TQViewMeetingDataItemCtrl::viewDidLoad();
    initVideoView();
}

QLabel* TQViewMediaShareCtrl::imgView_Bg()
{
    // The label is created in loadView, so view() is called before the pointer is handed out.
    view();
    return m_imgViewBg;
}

TQViewVideoItem* TQViewMediaShareCtrl::view_Video()
{
    view();
    return m_viewVideo;
}

void TQViewMediaShareCtrl::initVideoView()
{
    TQViewVideoItem* tile = view_Video();
    tile->setObjectName(QStringLiteral("view_Video"));
    tile->setIsShowFunctionArea(true);
    tile->setViewDelegate(this);
    // The tile stays hidden until startRecvMedia has a video to show.
    tile->hide();
    tile->setIsMediaoShareVideo(true);
    tile->setIsModifyRecvFlag(false);
    tile->setIsShowFunctionArea(false);
    tile->setIsHideUserName(true);
    tile->setIsHideVideoInfo(true);
}

void TQViewMediaShareCtrl::SetBackground(const QString& name)
{
    m_backgroundName = name;
    m_imgViewBg->setPixmap(platform::ui::PictureStore::Default().Picture(name));
}

void TQViewMediaShareCtrl::Record(quint64 userID, quint8 audioID, quint8 videoID, quint8 state)
{
    m_shareUserID = userID;
    m_shareAudioID = audioID;
    m_shareVideoID = videoID;
    m_mediaShareState = state;
}

void TQViewMediaShareCtrl::OnUserMediaShare(quint64 userID, quint8 bAudioShareID, quint8 bVideoShareID,
                                            quint8 bMediaShareState)
{
    // Judged by the user id and not by m_mediaShareState, which keeps its last value after a stop.
    const bool playing = m_shareUserID != 0;
    if (bMediaShareState == kStopped && playing)
    {
        stopRecvMedia();
        return;
    }
    // While idle, kRequested from user 7 starts their share. If user 9 then reports kRequested it
    // is ignored, but kPlaying from 9 stops the share of 7 and starts the new one.
    if (bMediaShareState == kPlaying || (bMediaShareState == kRequested && !playing))
    {
        // A new share replaces the one playing: its source and stream end first rather than
        // being forgotten with the old identifiers.
        if (playing)
            stopRecvMedia();
        Record(userID, bAudioShareID, bVideoShareID, bMediaShareState);
        startRecvMedia();
    }
}

void TQViewMediaShareCtrl::startRecvMedia()
{
    if (m_shareUserID == 0)
        return;
    view();
    if (m_shareAudioID != 0)
    {
        const std::shared_ptr<AudioDeviceAdaptor> device = AudioDeviceAdaptor::init();
        // The playback source comes first because the stream is started with its id. If there is
        // no device or the id is 0, the sound and its picture are skipped and the video still
        // starts.
        m_audioSourceID = device ? device->addSource() : 0;
        if (m_audioSourceID != 0)
        {
            if (const std::shared_ptr<MultiAVMPAdaptor> media = MultiAVMPAdaptor::init())
                media->startRecvMedia(static_cast<quint32>(m_shareUserID), kAudioMedia, m_shareAudioID,
                                      static_cast<qint64>(m_audioSourceID));
            SetBackground(kAudioPicture);
            m_imgViewBg->show();
        }
    }
    if (m_shareVideoID != 0)
    {
        m_viewVideo->setUserVideo(static_cast<qint64>(m_shareUserID), static_cast<qint64>(m_shareVideoID));
        m_viewVideo->startVideo();
        // For a share with both sound and video this hides the audio picture set just above,
        // leaving the tile on show.
        m_imgViewBg->hide();
        m_viewVideo->show();
    }
}

// Releases only what the recorded identifiers say was started, so a second call finds zeros and
// releases nothing.
void TQViewMediaShareCtrl::stopRecvMedia()
{
    view();
    if (m_shareUserID != 0 && m_shareVideoID != 0)
    {
        m_viewVideo->stopVideo();
        m_viewVideo->hide();
        SetBackground(kDefaultPicture);
        m_imgViewBg->show();
    }
    // A source id other than 0 shows that startRecvMedia got as far as the audio reception, so the
    // source and the stream are released together.
    if (m_shareUserID != 0 && m_shareAudioID != 0 && m_audioSourceID != 0)
    {
        if (const std::shared_ptr<AudioDeviceAdaptor> device = AudioDeviceAdaptor::init())
            device->removeSource(static_cast<quint32>(m_audioSourceID));
        if (const std::shared_ptr<MultiAVMPAdaptor> media = MultiAVMPAdaptor::init())
            media->stopRecvMedia(static_cast<quint32>(m_shareUserID), kAudioMedia, m_shareAudioID);
    }
    // Cleared last, because the calls above still need the identifiers. The zero user id lets
    // OnUserMediaShare accept a new request.
    m_shareUserID = 0;
    m_shareAudioID = 0;
    m_shareVideoID = 0;
    m_audioSourceID = 0;
}

void TQViewMediaShareCtrl::onItemClosed()
{
    stopRecvMedia();
}
