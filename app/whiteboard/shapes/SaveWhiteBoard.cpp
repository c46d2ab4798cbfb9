/*
 * Crops an image by way of TIFF: doFilter encodes it, reads the first image back, cuts
 * m_cutImageRect out of that, redraws the cut as premultiplied ARGB and encodes the result. A
 * failed write or read, or an empty cut, ends in nullopt.
 */
#include "whiteboard/shapes/SaveWhiteBoard.h"

#include "log/Log.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>

namespace whiteboard {

namespace {

std::optional<QByteArray> TiffOf(const QImage& image)
{
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "tiff");
    if (!writer.write(image))
        return std::nullopt;
    return data;
}

} // namespace

QImage SaveWhiteBoard::imageFromCGImageRef(const QImage& bitmap)
{
    QImage image(bitmap.width(), bitmap.height(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage's pixels are uninitialised and drawing blends over them, so translucent pixels
    // would pick up garbage without this.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.drawImage(QRect(0, 0, bitmap.width(), bitmap.height()), bitmap);
    return image;
}

std::optional<QByteArray> SaveWhiteBoard::doFilter(const QImage& image) const
{
    // The first image of the image's TIFF form, as the saved page will be read back.
    std::optional<QByteArray> tiff = TiffOf(image);
    if (!tiff)
        return std::nullopt;
    QBuffer buffer(&*tiff);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "tiff");
    const QImage first = reader.read();
    if (first.isNull())
        return std::nullopt;
    // A bitmap crop keeps the whole pixels the rectangle touches.
    const QRect cut = m_cutImageRect.normalized().toAlignedRect().intersected(first.rect());
    // A rectangle at 1.5, 2 sized 3 x 3 takes pixels 1 to 4 across and 2 to 4 down. Until
    // setCutImageRect is called the rectangle is empty and ends here.
    if (cut.isEmpty())
        return std::nullopt;
    const QImage result = imageFromCGImageRef(first.copy(cut));
    KES_LOGI("image width:%f,height:%f", static_cast<double>(result.width()), static_cast<double>(result.height()));
    return TiffOf(result);
}

} // namespace whiteboard
