// Screenshot comparison for the user-interface tests.
#include "UiTestImages.h"

#include <QDir>
#include <algorithm>
#include <QWidget>

#include <cstdlib>

namespace uitest {

namespace {

// Measures pictures pixel by pixel, against a stored file, a colour or a second picture, and
// reports a test result or a bounding box. Pictures are converted to Format_ARGB32 before reading,
// so values compare channel by channel whatever format the caller had. ChannelDistance is the
// shared measure: the largest difference among red, green, blue and alpha, so (10, 20, 30, 255)
// against (12, 15, 30, 255) gives 5. InkBounds and ColourBounds pass opposite tests on it to
// BoundsWhere, while DifferenceBounds compares whole values with no tolerance.
int ChannelDistance(QRgb a, QRgb b)
{
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b)),
                     std::abs(qAlpha(a) - qAlpha(b))});
}

QString OutputDir()
{
    const QString dir = qEnvironmentVariable("KES_UI_OUTPUT_DIR", QDir::tempPath());
    // QImage::save does not create folders, so the path is made here; mkpath also succeeds when it
    // already exists.
    QDir().mkpath(dir);
    return dir;
}

template <typename Test>
QRect BoundsWhere(const QImage& image, Test test)
{
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    // Starts null, and uniting a null rectangle with a pixel gives just that pixel. Matches at (2,
    // 3) and (5, 4) grow it to x 2, y 3, width 4, height 2.
    QRect bounds;
    for (int y = 0; y < argb.height(); ++y)
    {
        for (int x = 0; x < argb.width(); ++x)
        {
            if (test(argb.pixel(x, y)))
                bounds |= QRect(x, y, 1, 1);
        }
    }
    return bounds;
}

} // namespace

QImage Grab(QWidget& widget)
{
    return widget.grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

::testing::AssertionResult MatchesStoredImage(const QImage& actualImage, const QString& folder, const QString& name,
                                              int tolerance)
{
    const QImage actual = actualImage.convertToFormat(QImage::Format_ARGB32);
    const QString storedPath = folder + QLatin1Char('/') + name + QStringLiteral(".png");
    QImage stored(storedPath);
    if (stored.isNull())
    {
        // Reached only when the stored file did not load, so a picture that loads is never
        // overwritten; to renew one, delete it first. A failed save falls through to the failure
        // below.
        if (qEnvironmentVariable("KES_UI_UPDATE_IMAGES") == QLatin1String("1") && actual.save(storedPath))
            return ::testing::AssertionSuccess() << "stored " << storedPath.toStdString();
        return ::testing::AssertionFailure() << "no stored picture " << storedPath.toStdString()
                                             << " (KES_UI_UPDATE_IMAGES=1 writes it)";
    }
    stored = stored.convertToFormat(QImage::Format_ARGB32);

    int worst = 0;
    int differing = 0;
    // Stays null when the sizes differ, which skips both the pixel loop and the saving of a
    // difference picture.
    QImage diff;
    if (stored.size() == actual.size())
    {
        diff = QImage(actual.size(), QImage::Format_ARGB32);
        for (int y = 0; y < actual.height(); ++y)
        {
            for (int x = 0; x < actual.width(); ++x)
            {
                const int distance = ChannelDistance(actual.pixel(x, y), stored.pixel(x, y));
                worst = std::max(worst, distance);
                differing += distance > tolerance ? 1 : 0;
                // Red marks a pixel beyond the tolerance; the others become a grey as bright as
                // their distance, so 3 shows as almost black.
                diff.setPixel(x, y, distance > tolerance ? qRgb(255, 0, 0) : qRgb(distance, distance, distance));
            }
        }
        if (differing == 0)
            return ::testing::AssertionSuccess();
    }
    const QString out = OutputDir();
    actual.save(out + QLatin1Char('/') + name + QStringLiteral("-actual.png"));
    if (!diff.isNull())
        diff.save(out + QLatin1Char('/') + name + QStringLiteral("-diff.png"));
    auto failure = ::testing::AssertionFailure();
    if (stored.size() != actual.size())
        failure << name.toStdString() << ": size " << actual.width() << "x" << actual.height() << ", stored "
                << stored.width() << "x" << stored.height();
    else
        failure << name.toStdString() << ": " << differing << " pixels differ by more than " << tolerance
                << " (worst " << worst << ")";
    return failure << "; actual and difference in " << out.toStdString();
}

QRect InkBounds(const QImage& image, const QColor& background, int tolerance)
{
    // rgba() keeps the alpha, so a fully transparent pixel is 255 away from an opaque background
    // and counts as ink.
    return BoundsWhere(image, [back = background.rgba(), tolerance](QRgb pixel) {
        return ChannelDistance(pixel, back) > tolerance;
    });
}

QRect ColourBounds(const QImage& image, const QColor& colour, int tolerance)
{
    return BoundsWhere(image, [wanted = colour.rgba(), tolerance](QRgb pixel) {
        return ChannelDistance(pixel, wanted) <= tolerance;
    });
}

QRect DifferenceBounds(const QImage& with, const QImage& without)
{
    const QImage a = with.convertToFormat(QImage::Format_ARGB32);
    const QImage b = without.convertToFormat(QImage::Format_ARGB32);
    QRect bounds;
    // Only the area both pictures cover is compared, which keeps pixel() inside each of them.
    for (int y = 0; y < std::min(a.height(), b.height()); ++y)
    {
        for (int x = 0; x < std::min(a.width(), b.width()); ++x)
        {
            if (a.pixel(x, y) != b.pixel(x, y))
                bounds |= QRect(x, y, 1, 1);
        }
    }
    return bounds;
}

} // namespace uitest
