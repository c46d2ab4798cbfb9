#include "whiteboard/shapes/PictureDecoding.h"

#include "whiteboard/shapes/PictureStreamCheck.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QSize>

#include <algorithm>
#include <cmath>

namespace whiteboard {

namespace {

bool StartsWith(const QByteArray& head, const char* magic, qsizetype length)
{
    return head.size() >= length && std::equal(magic, magic + length, head.constData());
}

QString SizeText(const QSize& size)
{
    return QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
}

// The largest size of the picture's aspect within the limits, or an empty size when even one
// pixel a side would not do.
QSize FitWithin(const QSize& size, const PictureLimits& limits)
{
    double scale = std::min(1.0, static_cast<double>(limits.maxSide) / std::max(size.width(), size.height()));
    const double pixels = static_cast<double>(size.width()) * size.height() * scale * scale;
    if (pixels > static_cast<double>(limits.maxPixels))
        scale *= std::sqrt(static_cast<double>(limits.maxPixels) / pixels);
    const QSize fitted(static_cast<int>(size.width() * scale), static_cast<int>(size.height() * scale));
    return fitted.width() > 0 && fitted.height() > 0 ? fitted : QSize();
}

bool WithinLimits(const QSize& size, const PictureLimits& limits)
{
    return size.width() <= limits.maxSide && size.height() <= limits.maxSide &&
           qint64{size.width()} * size.height() <= limits.maxPixels;
}

} // namespace

QByteArray AcceptedPictureFormat(const QByteArray& head)
{
    if (StartsWith(head, "\x89PNG\r\n\x1a\n", 8))
        return QByteArrayLiteral("png");
    if (StartsWith(head, "\xff\xd8\xff", 3))
        return QByteArrayLiteral("jpeg");
    if (StartsWith(head, "GIF87a", 6) || StartsWith(head, "GIF89a", 6))
        return QByteArrayLiteral("gif");
    if (StartsWith(head, "BM", 2))
        return QByteArrayLiteral("bmp");
    return QByteArray();
}

DecodedPicture DecodePictureFile(const QString& path, const PictureLimits& limits, QSize shown)
{
    DecodedPicture result;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
    {
        result.refusal = QStringLiteral("cannot open: ") + file.errorString();
        return result;
    }
    if (file.size() > limits.maxFileBytes)
    {
        result.refusal = QStringLiteral("picture file of %1 bytes is too large (at most %2)").arg(file.size()).arg(limits.maxFileBytes);
        return result;
    }
    return DecodePictureBytes(file.read(limits.maxFileBytes + 1), limits, shown);
}

DecodedPicture DecodePictureBytes(QByteArray bytes, const PictureLimits& limits, QSize shown)
{
    DecodedPicture result;
    if (bytes.size() > limits.maxFileBytes)
    {
        result.refusal = QStringLiteral("picture file is too large (at most %1 bytes)").arg(limits.maxFileBytes);
        return result;
    }
    const QByteArray format = AcceptedPictureFormat(bytes.left(16));
    if (format.isEmpty())
    {
        result.refusal = QStringLiteral("not a picture format this client sends");
        return result;
    }
    StripPictureText(format, bytes);
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    // The reader is bound to the one format the bytes name: no other plug-in is asked.
    QImageReader reader(&buffer, format);
    reader.setAutoDetectImageFormat(false);
    reader.setDecideFormatFromContent(false);
    if (!reader.canRead())
    {
        result.refusal = QStringLiteral("not a readable %1 picture").arg(QString::fromLatin1(format));
        return result;
    }
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty())
    {
        result.refusal = QStringLiteral("%1 picture without a size").arg(QString::fromLatin1(format));
        return result;
    }
    result.sourceSize = size;
    QSize decoded = size;
    if (!WithinLimits(size, limits))
    {
        const QSize fitted = FitWithin(size, limits);
        // Only JPEG decodes at a smaller size directly (its DCT scaling); the other readers that
        // take a scaled size decode the whole picture first and scale afterwards, which is what
        // the bound is there to prevent. Even JPEG's decoder goes through every block of the
        // full size, and for a progressive picture holds all their coefficients: a few hundred
        // bytes can claim 65500 x 65500, so the header's size has a bound of its own.
        if (format == "jpeg" && !fitted.isEmpty() && qint64{size.width()} * size.height() > limits.maxSourcePixels)
        {
            result.refusal = QStringLiteral("jpeg picture of %1 is too large to decode scaled (at most %2 pixels)")
                                 .arg(SizeText(size))
                                 .arg(limits.maxSourcePixels);
            return result;
        }
        if (fitted.isEmpty() || format != "jpeg")
        {
            result.refusal = QStringLiteral("%1 picture of %2 is too large (at most %3 pixels, %4 a side)")
                                 .arg(QString::fromLatin1(format), SizeText(size))
                                 .arg(limits.maxPixels)
                                 .arg(limits.maxSide);
            return result;
        }
        decoded = fitted;
    }
    // The size is within bounds; what the rest of the file asks of the reader may not be.
    result.refusal = CheckPictureCost(format, bytes);
    if (!result.refusal.isEmpty())
        return result;
    // No larger than the board draws it: what is kept is what is shown.
    const QSize wanted = shown.isValid() && !shown.isEmpty() ? decoded.boundedTo(shown) : decoded;
    if (format == "jpeg" && wanted != size)
        reader.setScaledSize(wanted);
    QImage image;
    if (!reader.read(&image) || image.isNull())
    {
        result.refusal = QStringLiteral("%1 picture does not decode: %2")
                             .arg(QString::fromLatin1(format), reader.errorString());
        return result;
    }
    // The header's size is what was bounded; a decoder that delivers more is not believed.
    if (!WithinLimits(image.size(), limits))
    {
        result.refusal = QStringLiteral("%1 picture decoded to %2").arg(QString::fromLatin1(format), SizeText(image.size()));
        return result;
    }
    if (image.width() > wanted.width() || image.height() > wanted.height())
        image = image.scaled(image.size().boundedTo(wanted), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (image.isNull())
    {
        result.refusal = QStringLiteral("%1 picture does not scale to %2").arg(QString::fromLatin1(format), SizeText(wanted));
        return result;
    }
    result.image = std::move(image);
    result.refusal.clear();
    return result;
}

} // namespace whiteboard
