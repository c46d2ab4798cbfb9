// The view a render draws a tile's video into: the window a render is given (its handle points
// to the render target part). The render presents pictures from its own thread; the view keeps a
// copy under its lock and repaints on the main thread, scaling the picture to its bounds.
//
// The render that draws into the view is bound to it, so that the binding moves with the view
// when a video moves between tiles, and the render is removed before the view goes away: a
// render never presents into a destroyed view.
#pragma once

#include "WVideo/render/IRenderTarget.h"

#include <QImage>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <mutex>

class VideoRenderManagerAdaptor;

class VideoSurfaceView final : public QWidget, public wvideo::IRenderTarget
{
public:
    explicit VideoSurfaceView(QWidget* parent = nullptr);
    ~VideoSurfaceView() override;

    // The handle a render is added with.
    void* RenderWindow() { return static_cast<wvideo::IRenderTarget*>(this); }

    // The render drawing into this view from now on.
    void BindRender(std::shared_ptr<VideoRenderManagerAdaptor> adaptor, uint32_t renderID);
    // Removes the bound render, if any, at its render manager.
    void RemoveBoundRender();
    uint32_t BoundRenderID() const { return m_boundRenderID; }
    // The surface bound to that render of that adaptor forgets it: the render was removed by
    // whoever held it.
    static void ForgetRender(const VideoRenderManagerAdaptor* adaptor, uint32_t renderID);

    // Drops the picture on show.
    void ClearPicture();

    // The last picture presented; null before the first.
    QImage LastPicture() const;

    void Attach() override;
    void Detach() override;
    void Present(const uint8_t* bgra, uint32_t size, int32_t width, int32_t height) override;
    bool GetSize(int32_t* width, int32_t* height) override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    mutable std::mutex m_mutex;
    QImage m_picture;
    int32_t m_width = 0;
    int32_t m_height = 0;
    bool m_attached = false;
    // Cleared first by the destructor, so that a picture still arriving asks for no repaint.
    bool m_alive = true;
    // One repaint at a time waits in the main thread's queue, however fast pictures arrive.
    bool m_repaintQueued = false;
    std::shared_ptr<VideoRenderManagerAdaptor> m_boundAdaptor;
    uint32_t m_boundRenderID = 0;
};
