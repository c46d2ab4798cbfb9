// Cuts a rectangle out of an image and answers it as TIFF data.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QRectF>

#include <optional>

namespace whiteboard {

class SaveWhiteBoard
{
public:
    // The TIFF data of the part of the image inside cutImageRect (pixel coordinates); none when
    // the rectangle holds no pixel of the image or the image cannot be written as TIFF.
    std::optional<QByteArray> doFilter(const QImage& image) const;
    // A new image of the bitmap's pixel size with the bitmap drawn at its origin.
    static QImage imageFromCGImageRef(const QImage& bitmap);

    QRectF cutImageRect() const { return m_cutImageRect; }
    void setCutImageRect(const QRectF& rect) { m_cutImageRect = rect; }

private:
    QRectF m_cutImageRect;
};

} // namespace whiteboard
