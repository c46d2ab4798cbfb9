/*
 * Writes the limits and the shown size as option names followed by decimal values, and reads them
 * back by the same names. Reading is strict: an unknown name, a missing value or one that is not a
 * positive whole number fails the whole call.
 */
#include "whiteboard/shapes/PictureDecoderArguments.h"

namespace whiteboard {

namespace {

const QString kMaxPixels = QStringLiteral("--max-pixels");
const QString kMaxSide = QStringLiteral("--max-side");
const QString kMaxSourcePixels = QStringLiteral("--max-source-pixels");
const QString kMaxFileBytes = QStringLiteral("--max-file-bytes");
const QString kShown = QStringLiteral("--shown");

bool Positive(const QString& text, qint64* value)
{
    bool ok = false;
    *value = text.toLongLong(&ok);
    return ok && *value > 0;
}

} // namespace

QStringList DecoderArguments(const PictureLimits& limits, QSize shown)
{
    QStringList arguments{kMaxPixels,       QString::number(limits.maxPixels),       kMaxSide,
                          QString::number(limits.maxSide), kMaxSourcePixels, QString::number(limits.maxSourcePixels),
                          kMaxFileBytes,    QString::number(limits.maxFileBytes)};
    // Without a usable size the option is left out, and the parser then yields an invalid QSize.
    if (shown.isValid() && !shown.isEmpty())
        arguments << kShown << QString::number(shown.width()) << QString::number(shown.height());
    return arguments;
}

// An option left out keeps the caller's value in limits. On false, limits may already hold the
// options read before the bad one.
bool ParseDecoderArguments(const QStringList& arguments, PictureLimits* limits, QSize* shown)
{
    *shown = QSize();
    for (qsizetype i = 0; i < arguments.size(); i += 2)
    {
        const QString& name = arguments[i];
        qint64 value = 0;
        if (i + 1 >= arguments.size() || !Positive(arguments[i + 1], &value))
            return false;
        // A --max-side of 70000 fails its range test, matches no later name and so returns false.
        if (name == kMaxPixels)
            limits->maxPixels = value;
        else if (name == kMaxSide && value <= 65535)
            limits->maxSide = static_cast<int>(value);
        else if (name == kMaxSourcePixels)
            limits->maxSourcePixels = value;
        else if (name == kMaxFileBytes)
            limits->maxFileBytes = value;
        else if (name == kShown && i + 2 < arguments.size())
        {
            qint64 height = 0;
            if (value > 65535 || !Positive(arguments[i + 2], &height) || height > 65535)
                return false;
            *shown = QSize(static_cast<int>(value), static_cast<int>(height));
            // This option has two values: after "--shown 800 600" the extra step brings the loop
            // to the next name.
            ++i;
        }
        else
            return false;
    }
    return true;
}

} // namespace whiteboard
