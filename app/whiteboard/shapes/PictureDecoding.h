// Decoding of a whiteboard picture file. Picture files arrive from other participants (page
// pictures of a shared document, pictures put on a page), so their bytes are hostile: the format
// is taken from the file's first bytes, never from its name, and only the formats this client
// itself sends are decoded (PNG, JPEG, GIF, BMP, ICO and CUR); everything else, SVG and TIFF
// included, is refused before any image plug-in sees it. The picture's size is read from its
// header and bounded before a single pixel is decoded.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

namespace whiteboard {

struct PictureLimits
{
    // 4096 x 4096: far above any page picture a document conversion makes, and 64 MiB decoded.
    static constexpr qint64 kDefaultMaxPixels = qint64{4096} * 4096;
    static constexpr int kDefaultMaxSide = 16384;

    qint64 maxPixels = kDefaultMaxPixels;
    int maxSide = kDefaultMaxSide;
};

struct DecodedPicture
{
    QImage image;    // null when refused
    QString refusal; // why it was refused; empty when image holds the picture
};

// The image reader's format name for the bytes' format, or empty when the bytes are not one of
// the accepted formats. head: the file's first bytes (16 are enough).
QByteArray AcceptedPictureFormat(const QByteArray& head);

// Decodes the picture file at path within limits. A picture larger than the limits is decoded
// scaled down when its format can decode at a smaller size directly (JPEG), else refused.
DecodedPicture DecodePictureFile(const QString& path, const PictureLimits& limits = PictureLimits());

} // namespace whiteboard
