// The media-share item of the meeting data area: plays a participant's shared media file, its
// sound through a playback source of the audio device and its video in a video tile, with a
// background picture while there is no video. A new share replaces the one playing, and closing
// the tab ends the reception, so no stream or playback source outlives the share. Main thread
// only.
#pragma once

#include "meeting/data/TQViewMeetingDataItemCtrl.h"
#include "meeting/video/TQViewVideoItemDelegate.h"

#include <QString>

class QLabel;
class TQViewVideoItem;

namespace platform::ui {
class IUiClock;
}

class TQViewMediaShareCtrl final : public TQViewMeetingDataItemCtrl, public TQViewVideoItemDelegate
{
public:
    static inline const QString kDefaultPicture = QStringLiteral("img-mediashare-default");
    static inline const QString kAudioPicture = QStringLiteral("img-mediashare-audio");

    // The tile's timers run on the clock given (not owned), or on the event loop's.
    explicit TQViewMediaShareCtrl(platform::ui::IUiClock* clock = nullptr, QObject* parent = nullptr);
    ~TQViewMediaShareCtrl() override;

    void viewDidLoad() override;
    // State 2 starts the share reported (ending one that plays), state 1 only while idle, state 0
    // ends the share playing.
    void OnUserMediaShare(quint64 userID, quint8 bAudioShareID, quint8 bVideoShareID, quint8 bMediaShareState);
    void startRecvMedia();
    void stopRecvMedia();
    quint64 getMediaShareUserID() const { return m_shareUserID; }
    // The tab was closed: the share stops playing here.
    void onItemClosed() override;

    // --- TQViewVideoItemDelegate: the tile's gestures mean nothing here ----------------------
    void onVideoItemBeginDrag(TQViewVideoItem*, const QPointF&) override {}
    void onVideoItemDragIng(const QPointF&) override {}
    void onVideoItemEndDrag(TQViewVideoItem*, const QPointF&) override {}
    void onDoubleClicked(TQViewVideoItem*) override {}
    void onMenuPopup(TQViewVideoItem*, const QPointF&) override {}

    QLabel* imgView_Bg();
    TQViewVideoItem* view_Video();
    // The name of the background picture on show.
    const QString& backgroundName() const { return m_backgroundName; }
    quint64 int_ShareAudioID() const { return m_shareAudioID; }
    quint64 int_ShareVideoID() const { return m_shareVideoID; }
    quint64 int_AudioSourceID() const { return m_audioSourceID; }
    quint64 int_MediaShareState() const { return m_mediaShareState; }

protected:
    QWidget* loadView() override;

private:
    void initVideoView();
    void SetBackground(const QString& name);
    void Record(quint64 userID, quint8 audioID, quint8 videoID, quint8 state);

    platform::ui::IUiClock* m_clock;
    QLabel* m_imgViewBg = nullptr;
    TQViewVideoItem* m_viewVideo = nullptr;
    QString m_backgroundName;
    quint64 m_shareUserID = 0;
    quint64 m_shareAudioID = 0;
    quint64 m_shareVideoID = 0;
    quint64 m_audioSourceID = 0;
    quint64 m_mediaShareState = 0;
};
