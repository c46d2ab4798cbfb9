// Decoding of a whiteboard picture file. Picture files arrive from other participants (page
// pictures of a shared document, pictures put on a page), so their bytes are hostile: the format
// is taken from the file's first bytes, never from its name, and only the formats this client
// itself sends are decoded (PNG, JPEG, GIF and BMP); everything else, SVG, TIFF and icons
// included, is refused before any image plug-in sees it. (An icon's reader reports the size of its
// directory entry, at most 256 a side, not that of the picture it holds, so its bound would come
// only after decoding.) The picture's size is read from its header and bounded before a single
// pixel is decoded. The board never runs this in its own process: the picture decoder process
// (PictureDecoderProcess.h) does, within limits of memory and processor time of its own.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

namespace whiteboard {

struct PictureLimits
{
    // 4096 x 4096: far above any page picture a document conversion makes, and 64 MiB decoded.
    static constexpr qint64 kDefaultMaxPixels = qint64{4096} * 4096;
    static constexpr int kDefaultMaxSide = 16384;
    // 8192 x 8192 (67 million pixels): the full-size photos of today's cameras and phones (up to
    // 61 million pixels, medium format and the 108 and 200 million pixel phone modes aside) are
    // decoded scaled; a header that claims more is refused. A progressive JPEG's decoder keeps
    // every coefficient of the full-size picture, 2 bytes a pixel for each of up to 4 components,
    // however small its output: this bounds that to 384 MiB for a colour photo, 512 at the most,
    // and the time to seconds, where a header of 65500 x 65500 would claim tens of GiB.
    static constexpr qint64 kDefaultMaxSourcePixels = qint64{8192} * 8192;
    // The file is read whole before it is checked: a 4096 x 4096 PNG stored without compression
    // takes 64 MiB.
    static constexpr qint64 kDefaultMaxFileBytes = qint64{80} << 20;

    // The decoded picture.
    qint64 maxPixels = kDefaultMaxPixels;
    int maxSide = kDefaultMaxSide;
    // The header's size of a picture above those limits that is decoded scaled.
    qint64 maxSourcePixels = kDefaultMaxSourcePixels;
    qint64 maxFileBytes = kDefaultMaxFileBytes;
};

struct DecodedPicture
{
    QImage image;    // null when refused
    QString refusal; // why it was refused; empty when image holds the picture
    QSize sourceSize; // the size the picture's header gives, when it was read
};

// The image reader's format name for the bytes' format, or empty when the bytes are not one of
// the accepted formats. head: the file's first bytes (16 are enough).
QByteArray AcceptedPictureFormat(const QByteArray& head);

// Decodes the picture file at path within limits. A picture larger than the limits is decoded
// scaled down when its format can decode at a smaller size directly (JPEG) and its header's size
// is within maxSourcePixels, else refused before decoding. With a valid shown size (the device
// pixels the board draws it into), a larger picture is delivered scaled down to it, each side on
// its own, as the board stretches it into its box; JPEG decodes at that size directly.
DecodedPicture DecodePictureFile(const QString& path, const PictureLimits& limits = PictureLimits(),
                                 QSize shown = QSize());
// The same for the file's bytes, read from wherever they come.
DecodedPicture DecodePictureBytes(QByteArray bytes, const PictureLimits& limits = PictureLimits(),
                                  QSize shown = QSize());

} // namespace whiteboard
