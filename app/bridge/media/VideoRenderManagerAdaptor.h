// Binds a view to a render of a video render manager (IVideoRenderManager) and carries the
// render's notifications, which the manager raises on its render threads, to a target on the main
// thread. A local adaptor uses the preview render manager of one camera, a remote one the
// meeting's render manager for received video; video tiles make one per tile.
//
// Bound adaptors are listed in a process-wide live list, under one lock, from their binding
// initialiser to destroy (or their destruction); the list does not own them. A render's
// notification names its adaptor by a serial number that is never reused, so one that arrives
// after its adaptor was destroyed, or for an adaptor made later at the same address, finds no
// entry and is dropped. Otherwise the target is held for the hand-over and the callback runs on
// the main thread with the dictionary {"nMsgID", "wParam", "lParam", "dwReserved"}; nothing is
// sent when the target is gone.
//
// At every render operation the adaptor checks that the data container still holds its render
// manager (the local one of renderIndex, or the remote one); without it, or after destroy, each
// answers 0 and leaves its out-arguments and objects as they were. Main thread only, but for the
// notifications.
#pragma once

#include "bridge/media/MediaSinkProtocols.h"
#include "bridge/media/TargetAction.h"
#include "bridge/objects/MediaParamObjects.h"

#include <QRectF>
#include <QString>
#include <QtGlobal>

#include <cstdint>
#include <memory>

class IVideoRenderManager;

class VideoRenderManagerAdaptor
{
public:
    // Not bound and not listed: every render operation answers 0.
    VideoRenderManagerAdaptor();
    // The preview render manager of that camera index, or of camera 0 when the room does not
    // enable multiple video (renderIndex tells which); null when there is none.
    static std::shared_ptr<VideoRenderManagerAdaptor> initForLocalRenderManagerWithIndex(quint64 index);
    // The meeting's render manager; null when the container has none.
    static std::shared_ptr<VideoRenderManagerAdaptor> initForRemoteRenderManager();
    ~VideoRenderManagerAdaptor();
    VideoRenderManagerAdaptor(const VideoRenderManagerAdaptor&) = delete;
    VideoRenderManagerAdaptor& operator=(const VideoRenderManagerAdaptor&) = delete;

    // Unbinds and leaves the live list: no notification reaches the target once it returns,
    // but for those already handed to the main thread.
    void destroy();

    bool bLocalVideo() const { return m_bLocalVideo; }
    quint64 renderIndex() const { return m_renderIndex; }
    // Not owned; null after destroy.
    IVideoRenderManager* videoRenderManager() const { return m_videoRenderManager; }
    std::weak_ptr<void> target() const;
    void setTarget(std::weak_ptr<void> target);
    TargetCallback callback() const;
    void setCallback(TargetCallback callback);

    // Stores the target and callback, then adds a render for the view whose notifications come
    // to them; the manager writes the render's id. The manager's result as its unsigned 32 bits.
    quint64 addRender(void* view, quint32* renderId, std::weak_ptr<void> target, TargetCallback action);
    qint64 removeRender(quint32 renderId);
    // The object's play clock; a null object unbinds it.
    qint64 setSyncTime(quint32 renderId, IPlaySyncTimeAdaptor* syncTime);
    qint64 write(quint32 renderId, const void* data, qint64 dataLen);
    // The rectangle (x, y, width, height in points) as left x, top y, right x + width, bottom
    // y + height, each truncated to a 32-bit integer (clamped to its range).
    qint64 setRenderPos(quint32 renderId, const QRectF& rect);
    qint64 show(quint32 renderId, bool showOrNot);
    // Texts go to the manager as wide text of at most 255 characters.
    qint64 showText(quint32 renderId, const QString& text);
    qint64 onDraw(quint32 renderId);
    // The path goes to the manager as UTF-8.
    qint64 savePicture(quint32 renderId, const QString& filePath);
    // Frame rate, bit rate, encoder id, width and height are copied into the object.
    qint64 getState(quint32 renderId, const std::shared_ptr<VideoRender_StateObj>& state);
    qint64 showText2(quint32 renderId, const QString& text, quint64 color, int num, int den, int xPos, int yPos);
    qint64 showText3(quint32 renderId, int textIndex, const QString& text, quint64 color, int num, int den, int xPos,
                     int yPos);
    qint64 setDisplayMode(quint32 renderId, int mode);
    qint64 readLastFrame(quint32 renderId, void* buffer, quint64* size);
    qint64 setRenderWnd(quint32 renderId, void* wnd);
    // The largest picture the render's sender may send (either way round); larger key frames
    // are refused by the render.
    qint64 setMaxPictureSize(quint32 renderId, quint32 width, quint32 height);
    // Neither does anything; both answer 0.
    qint64 pauseRender(quint32 renderId, bool pause);
    qint64 setRawDataCallback(quint32 renderId, std::weak_ptr<void> target, TargetCallback action);

    // How many adaptors the live list holds (for tests).
    static size_t liveCount();

private:
    static std::shared_ptr<VideoRenderManagerAdaptor> Bind(bool local, quint64 index, IVideoRenderManager* manager);
    // The render manager while the container still holds it, else null.
    IVideoRenderManager* Manager() const;
    static bool OnRenderNotify(uint32_t msgID, void* p1, uint64_t p2, uint32_t reserved, void* user);

    const uint64_t m_serial;
    bool m_bLocalVideo = false;
    quint64 m_renderIndex = 0;
    IVideoRenderManager* m_videoRenderManager = nullptr;
    // Read by render threads under the live list's lock.
    std::weak_ptr<void> m_target;
    TargetCallback m_callback;
};
