#include "meeting/video/VideoSurfaceView.h"

#include "bridge/media/VideoRenderManagerAdaptor.h"
#include "meeting/video/DrawProbe.h"
#include "platform/ui/QueuedCall.h"

#include <QPainter>
#include <QResizeEvent>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// The surfaces that exist, main thread only.
std::vector<VideoSurfaceView*>& Surfaces()
{
    static std::vector<VideoSurfaceView*> surfaces;
    return surfaces;
}

} // namespace

VideoSurfaceView::VideoSurfaceView(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    Surfaces().push_back(this);
}

VideoSurfaceView::~VideoSurfaceView()
{
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_alive = false;
    }
    // The render stops before the view it draws into goes.
    RemoveBoundRender();
    std::erase(Surfaces(), this);
}

void VideoSurfaceView::ForgetRender(const VideoRenderManagerAdaptor* adaptor, uint32_t renderID)
{
    for (VideoSurfaceView* surface : Surfaces())
        if (surface->m_boundAdaptor.get() == adaptor && surface->m_boundRenderID == renderID)
        {
            surface->m_boundAdaptor.reset();
            surface->m_boundRenderID = 0;
        }
}

void VideoSurfaceView::ClearPicture()
{
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_picture = QImage();
    }
    update();
}

void VideoSurfaceView::BindRender(std::shared_ptr<VideoRenderManagerAdaptor> adaptor, uint32_t renderID)
{
    m_boundAdaptor = std::move(adaptor);
    m_boundRenderID = renderID;
}

void VideoSurfaceView::RemoveBoundRender()
{
    if (m_boundAdaptor && m_boundRenderID != 0)
        m_boundAdaptor->removeRender(m_boundRenderID);
    m_boundAdaptor.reset();
    m_boundRenderID = 0;
}

QImage VideoSurfaceView::LastPicture() const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_picture;
}

void VideoSurfaceView::Attach()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_attached = true;
}

void VideoSurfaceView::Detach()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_attached = false;
}

void VideoSurfaceView::Present(const uint8_t* bgra, uint32_t size, int32_t width, int32_t height)
{
    if (!bgra || width <= 0 || height <= 0 || size / 4 / static_cast<uint32_t>(width) < static_cast<uint32_t>(height))
        return;
    std::lock_guard<std::mutex> guard(m_mutex);
    if (!m_alive)
        return;
    // Every tile receives a picture per frame: the last one is rewritten in place, so a frame
    // costs one copy and no allocation, unless a paint or a caller still holds it, which keeps
    // its pixels while a new picture is made.
    if (m_picture.width() != width || m_picture.height() != height || !m_picture.isDetached())
        // BGRA bytes are a little-endian ARGB word per pixel: Qt's 32-bit format. Video has no
        // transparency, whatever the renderer left in the alpha byte.
        m_picture = QImage(width, height, QImage::Format_RGB32);
    if (m_picture.isNull())
        return;
    const size_t row = static_cast<size_t>(width) * 4;
    uchar* to = m_picture.bits();
    for (int32_t y = 0; y < height; ++y)
        std::memcpy(to + static_cast<size_t>(y) * static_cast<size_t>(m_picture.bytesPerLine()),
                    bgra + static_cast<size_t>(y) * row, row);
    if (m_repaintQueued)
        return;
    m_repaintQueued = true;
    // Queued while the lock keeps the destructor from running, and dropped by Qt if the view is
    // gone by the time the main thread gets to it.
    platform::ui::QueueCall(this, [this] {
        {
            std::lock_guard<std::mutex> guard(m_mutex);
            m_repaintQueued = false;
        }
        update();
    });
}

bool VideoSurfaceView::GetSize(int32_t* width, int32_t* height)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    if (m_width <= 0 || m_height <= 0)
        return false;
    if (width)
        *width = m_width;
    if (height)
        *height = m_height;
    return true;
}

void VideoSurfaceView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QImage picture = LastPicture();
    if (picture.isNull())
        painter.fillRect(rect(), Qt::black);
    else
    {
        painter.drawImage(rect(), picture);
        drawprobe::Drawn(picture);
    }
}

void VideoSurfaceView::resizeEvent(QResizeEvent* event)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_width = event->size().width();
    m_height = event->size().height();
}
