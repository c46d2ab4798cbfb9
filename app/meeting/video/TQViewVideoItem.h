// One tile of the video area: one video stream of one participant (a user id and the index of
// that user's video channel), or empty. The tile binds a render of the render manager to its
// video surface, starts, pauses and stops the stream's reception at the media processor, waits
// while the stream loads, overlays the user's name and a line of stream figures, shows a strip
// of two buttons at its bottom, and passes mouse gestures to its delegate.
//
// States: 0 empty, 1 loading (render bound, stream awaited), 2 playing, 3 paused by the local
// user, 4 stopped (user kept, no stream). The own camera counts as shown 2 seconds after it
// starts; a remote stream at the first render notification that reports a picture size.
//
// Frames are y-up (origin bottom-left). Timers (the own camera's loading time-out, the figures
// refresh) belong to the tile and run on the clock it was given. Render notifications reach the
// tile on the main thread through the render manager adaptor; one that arrives after the tile is
// gone is dropped. Main thread only.
#pragma once

#include "bridge/media/MediaSinkProtocols.h"
#include "meeting/video/TQViewVideoItemDelegate.h"
#include "platform/ui/NamedTimers.h"
#include "platform/ui/WeakDelegate.h"

#include <QList>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QVariantMap>
#include <QWidget>

#include <memory>

class QLabel;
class TQImageButton;
class TQLoading;
class TQWidgetView;
class VideoRenderManagerAdaptor;
class VideoSurfaceView;

class TQViewVideoItem : public QWidget, public IMediaDataSinkAdaptor
{
public:
    // initWithFrame: an empty tile at a y-up frame in its parent. The tile's timers run on the
    // clock given (not owned; it must outlive the tile, and serves no other timers), or on the
    // event loop's without one.
    explicit TQViewVideoItem(const QRectF& frame, QWidget* parent = nullptr, platform::ui::IUiClock* clock = nullptr);
    ~TQViewVideoItem() override;

    // Set-up, in the order the video area calls them.
    bool setUserVideo(qint64 userID, qint64 mediaID);
    void setUserName(const QString& name, qint64 videoCount);
    void setHiddenUserName(bool hidden);
    // Stores the flag, refreshes the figures at once and then every 2 seconds until stopVideo.
    void setHiddenVideoInfo(bool hidden);
    void setHiddenUserNameAndVideoInfo(bool hideUserName, bool bHideVideoInfo);

    // Stream control; each answers true unless said otherwise.
    // False when no render manager adaptor could be made or the render manager gave render id 0.
    bool startVideo();
    bool startVideoWithOutRecvMedia();
    bool pauseVideo();
    bool stopVideo();
    bool stopVideoWithOutStopRecvMedia();
    bool removeVideo();
    bool removeVideoWithOutStopRecvMedia();
    bool restartVideo() { return true; }
    void startLoadingVideo(bool isLocalUser);
    void completeLoadingVideo();
    void onVideoTimeOut();
    // The render's notification target and the figures refresh; the dictionary is not read.
    void videoDataCallback(const QVariantMap& info = {});
    void modifyUserVideoRecvFlag(bool recv);

    // 1 or 0; -1 from isRecvVideo and isHaveAudioData when there is no answer.
    qint8 isRecvVideo();
    qint8 isHaveVideoData();
    qint8 isHaveAudioData();
    QString getVideoInfo() const;
    bool isFunctionHidden() const;
    // The point is in the tile's y-up coordinates.
    bool isInFunctionArea(const QPointF& point) const;

    // View upkeep.
    void updateViewArea();
    void updateItemInfoArea();
    void updatePauseBtn();
    void setHiddenLoading(bool hidden);
    void setHiddenFunctionArea(bool hidden);
    void resizeFunctionWidth(qint64 width);
    void updateFuctionAreaForCoverItem(bool hidden);

    // Moving video between tiles.
    void swapWithOther(TQViewVideoItem* other);
    void setVideoViewWithOther(TQViewVideoItem* other);
    void setVideoInfoCallBackFromOther(TQViewVideoItem* other);

    // Actions.
    void onOpenOrClosedVideo();
    void onMoreMenu();

    // The tile's y-up frame in its parent; setting it moves the render with it.
    QRectF frame() const;
    void setFrame(const QRectF& frame);

    // The tile never receives raw media.
    IMediaDataSink* getMediaDataSink() override { return nullptr; }
    void OnMediaData(quint8, quint8, const void*, quint32, quint32, quint64) override {}

    // Properties.
    bool isMediaoShareVideo() const { return m_isMediaoShareVideo; }
    void setIsMediaoShareVideo(bool value) { m_isMediaoShareVideo = value; }
    bool isModifyRecvFlag() const { return m_isModifyRecvFlag; }
    void setIsModifyRecvFlag(bool value) { m_isModifyRecvFlag = value; }
    bool isHideUserName() const { return m_isHideUserName; }
    void setIsHideUserName(bool value) { m_isHideUserName = value; }
    bool isHideVideoInfo() const { return m_isHideVideoInfo; }
    void setIsHideVideoInfo(bool value) { m_isHideVideoInfo = value; }
    bool isShowFunctionArea() const { return m_isShowFunctionArea; }
    void setIsShowFunctionArea(bool value) { m_isShowFunctionArea = value; }
    qint32 state() const { return m_state; }
    void setState(qint32 state) { m_state = state; }
    quint32 userRenderID() const { return m_userRenderID; }
    qint64 index() const { return m_index; }
    void setIndex(qint64 index) { m_index = index; }
    qint64 userID() const { return m_userID; }
    void setUserID(qint64 userID) { m_userID = userID; }
    qint64 mediaID() const { return m_mediaID; }
    void setMediaID(qint64 mediaID) { m_mediaID = mediaID; }
    qint64 audioID() const { return m_audioID; }
    void setAudioID(qint64 audioID) { m_audioID = audioID; }
    TQViewVideoItemDelegate* viewDelegate() const { return m_viewDelegate.Get(); }
    void setViewDelegate(TQViewVideoItemDelegate* delegate) { m_viewDelegate.Set(delegate); }
    // Tiles lying over this one.
    QList<QPointer<TQViewVideoItem>>& array_CoverItem() { return m_arrayCoverItem; }
    const std::shared_ptr<VideoRenderManagerAdaptor>& videoRender() const { return m_videoRender; }

    // The views, for the video area and for tests.
    TQWidgetView* view_NoVideo() const { return m_viewNoVideo; }
    QLabel* imgView_NoVideo_Logo() const { return m_imgViewNoVideoLogo; }
    TQLoading* imgView_NoVideo_Loading() const { return m_imgViewNoVideoLoading; }
    TQWidgetView* view_PauseVideo() const { return m_viewPauseVideo; }
    TQWidgetView* view_VideoData() const { return m_viewVideoData; }
    VideoSurfaceView* view_VideoParent() const { return m_viewVideoParent; }
    QLabel* lab_UserName() const { return m_labUserName; }
    QLabel* lab_VideoInfo() const { return m_labVideoInfo; }
    QLabel* imgView_InfoBg() const { return m_imgViewInfoBg; }
    QLabel* imgView_FunctionArea() const { return m_imgViewFunctionArea; }
    TQImageButton* btn_OpenVideo() const { return m_btnOpenVideo; }
    TQImageButton* btn_More() const { return m_btnMore; }
    bool isLoadingTimerSet() const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // What a render's notification holds on to: emptied when the tile goes, so that one still
    // on its way to the main thread finds no tile.
    struct Link
    {
        TQViewVideoItem* item = nullptr;
    };

    void BuildViews();
    // A label sized to its text with its bottom-left corner kept, as the labels keep their
    // origin in the y-up frame.
    static void SizeToFit(QLabel& label);
    bool OnButton(const QPointF& local) const;
    void rightMouseDown(const QPointF& windowPoint);
    void mouseDownAt(QMouseEvent* event);
    // The event's position in the window's y-up coordinates.
    QPointF WindowPoint(const QPointF& local) const;
    bool IsLocalUser() const;
    bool IsSingleVideoItem();
    void PlaceSurface();
    void CancelFiguresTimer();

    bool m_isMediaoShareVideo = false;
    bool m_isModifyRecvFlag = true;
    bool m_isHideUserName = false;
    bool m_isHideVideoInfo = true;
    bool m_isShowFunctionArea = true;
    qint32 m_state = 0;
    quint32 m_userRenderID = 0;
    qint64 m_index = -1;
    qint64 m_userID = 0;
    qint64 m_mediaID = 0;
    qint64 m_audioID = 0;
    platform::ui::WeakDelegate<TQViewVideoItemDelegate> m_viewDelegate;
    QList<QPointer<TQViewVideoItem>> m_arrayCoverItem;

    TQWidgetView* m_viewNoVideo = nullptr;
    QLabel* m_imgViewNoVideoBg = nullptr;
    QLabel* m_imgViewNoVideoLogo = nullptr;
    TQLoading* m_imgViewNoVideoLoading = nullptr;
    TQWidgetView* m_viewPauseVideo = nullptr;
    QLabel* m_imgViewPauseVideoBg = nullptr;
    QLabel* m_imgViewPauseVideoLogo = nullptr;
    TQWidgetView* m_viewVideoData = nullptr;
    VideoSurfaceView* m_viewVideoParent = nullptr;
    QLabel* m_labUserName = nullptr;
    QLabel* m_labVideoInfo = nullptr;
    QLabel* m_imgViewInfoBg = nullptr;
    QLabel* m_imgViewFunctionArea = nullptr;
    TQImageButton* m_btnOpenVideo = nullptr;
    TQImageButton* m_btnMore = nullptr;

    std::shared_ptr<VideoRenderManagerAdaptor> m_videoRender;
    std::shared_ptr<Link> m_link = std::make_shared<Link>();
    // The event loop's clock when none was given; declared before the timers that use it.
    std::unique_ptr<platform::ui::IUiClock> m_ownClock;
    std::unique_ptr<platform::ui::NamedTimers> m_timers;
    // The name the figures timer was scheduled under, so that it is cancelled even when the
    // user or render id changed since.
    QString m_figuresTimerName;
    // The press being handled was the second of a double-click.
    bool m_doubleClick = false;
    // The width the strip was last laid out for.
    double m_lastWidth = 0;
};
