// Whiteboard pictures come from other participants: only the formats this client sends are
// decoded, by their bytes and not their name, within a size read before decoding; each file is
// decoded once, off the painting thread, and again only when it changes; a refused picture
// draws as a frame.
#include "whiteboard/shapes/PictureDecoding.h"
#include "whiteboard/shapes/WBPictureCache.h"
#include "whiteboard/shapes/WBShapes.h"

#include "HostilePictures.h"
#include "UiTestImages.h"
#include "WhiteboardTestHome.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <array>

using namespace whiteboard;

// Named, not anonymous: the test program is built in batches of files that share one unit.
namespace picturedecodingtest {

const QColor kPaper(Qt::white);
const QString kGuid = QStringLiteral("01020304-0506-0708-090a-0b0c0d0e0f10");

QByteArray Encoded(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, format)) << format;
    return bytes;
}

QImage Red(int width = 20, int height = 20)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::red);
    return image;
}

// A 1 x 1 PNG whose header claims width x height: a decoder would need that many pixels.
QByteArray PngClaiming(uint32_t width, uint32_t height)
{
    QByteArray png = Encoded(Red(1, 1), "PNG");
    // Signature (8), IHDR length (4), "IHDR" (4), width, height, ...; the CRC covers the type
    // and the 13 data bytes.
    for (int i = 0; i < 4; ++i)
    {
        png[16 + i] = static_cast<char>(width >> (24 - 8 * i));
        png[20 + i] = static_cast<char>(height >> (24 - 8 * i));
    }
    const uint32_t crc = hostilepictures::Crc32(png.constData() + 12, 17);
    for (int i = 0; i < 4; ++i)
        png[29 + i] = static_cast<char>(crc >> (24 - 8 * i));
    return png;
}

enum class JpegKind
{
    Baseline,             // colour, one scan
    ProgressiveGrey,      // one component
    ProgressiveColour420, // luma sampled 2 x 2, chroma once in each 2 x 2 pixels
    ProgressiveColour444, // every component at full size
};

// A JPEG of a few hundred bytes whose frame header claims width x height: the picture is 8 x 8,
// its scans hold that little, and a decoder would still go through every block of the claimed
// size (and, for a progressive one, hold all their coefficients at once).
QByteArray JpegClaiming(uint16_t width, uint16_t height, JpegKind kind)
{
    QImage image = Red(8, 8);
    if (kind == JpegKind::ProgressiveGrey)
        image = image.convertToFormat(QImage::Format_Grayscale8);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setProgressiveScanWrite(kind != JpegKind::Baseline);
    EXPECT_TRUE(writer.write(image)) << writer.errorString().toStdString();
    // Segments from the start-of-image marker on: 0xFF, the marker, a 2-byte length that counts
    // itself; the frame header (SOF0 or SOF2) holds precision, height, width, component count
    // and per component its id, sampling factors and table.
    const uint8_t frame = kind == JpegKind::Baseline ? 0xC0 : 0xC2;
    qsizetype at = 2;
    while (at + 4 <= jpeg.size() && static_cast<uint8_t>(jpeg[at + 1]) != frame)
        at += 2 + ((static_cast<uint8_t>(jpeg[at + 2]) << 8) | static_cast<uint8_t>(jpeg[at + 3]));
    EXPECT_LE(at + 10, jpeg.size()) << "no frame header";
    if (at + 10 > jpeg.size())
        return jpeg;
    jpeg[at + 5] = static_cast<char>(height >> 8);
    jpeg[at + 6] = static_cast<char>(height);
    jpeg[at + 7] = static_cast<char>(width >> 8);
    jpeg[at + 8] = static_cast<char>(width);
    const int components = static_cast<uint8_t>(jpeg[at + 9]);
    for (int c = 0; c < components && at + 12 + 3 * c <= jpeg.size(); ++c)
    {
        if (kind == JpegKind::ProgressiveColour420)
            jpeg[at + 11 + 3 * c] = static_cast<char>(c == 0 ? 0x22 : 0x11);
        else if (kind == JpegKind::ProgressiveColour444)
            jpeg[at + 11 + 3 * c] = 0x11;
    }
    return jpeg;
}

QByteArray Svg()
{
    return QByteArrayLiteral("<svg xmlns='http://www.w3.org/2000/svg' width='400' height='400'>"
                             "<rect width='400' height='400' fill='red'/></svg>");
}

QString WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    EXPECT_EQ(file.write(bytes), bytes.size());
    return path;
}

class PictureDrawingTest : public ::testing::Test
{
protected:
    // The picture shape over (50, 50)-(150, 100) reading whiteboard/{guid}/name.
    std::shared_ptr<WBPictureGraphics> Shape(const QString& name)
    {
        auto shape = std::make_shared<WBPictureGraphics>();
        shape->m_point = {QPointF(50, 50), QPointF(150, 100)};
        shape->m_file_guid = kGuid;
        shape->m_file_name = name;
        return shape;
    }
    QString Put(const QString& name, const QByteArray& bytes)
    {
        return WriteFile(home.MakeFolder(QLatin1Char('{') + kGuid + QLatin1Char('}')) + QLatin1Char('/') + name, bytes);
    }
    // Draws as a page does: once, then again when the decode it asked for has ended.
    static QImage Draw(WBPictureGraphics& shape)
    {
        QImage image(200, 200, QImage::Format_ARGB32);
        for (int pass = 0; pass < 2; ++pass)
        {
            image.fill(kPaper);
            QPainter painter(&image);
            shape.onDraw(&painter);
            painter.end();
            WBPictureCache::Instance().WaitForDecodes();
        }
        return image;
    }
    static bool Inked(const QImage& image, int x, int y) { return image.pixelColor(x, y) != kPaper; }

    WhiteboardTestHome home;
};

struct FormatCase
{
    const char* name;
    const char* fileName;
    QByteArray (*bytes)(); // made when the case runs, once the application is there
    bool drawn;
};

class PictureFormats : public PictureDrawingTest, public ::testing::WithParamInterface<FormatCase>
{
};

TEST_P(PictureFormats, OnlyTheClientsOwnFormatsAreDrawnWhateverTheName)
{
    const FormatCase& c = GetParam();
    auto shape = Shape(QString::fromLatin1(c.fileName));
    Put(QString::fromLatin1(c.fileName), c.bytes());
    const QImage image = Draw(*shape);
    // A drawn picture fills its box; a refused one leaves the box blank within its frame.
    EXPECT_EQ(Inked(image, 100, 75), c.drawn);
    EXPECT_EQ(uitest::InkBounds(image, kPaper, 0).adjusted(-1, -1, 1, 1).contains(QRect(50, 50, 100, 50)), true)
        << "the picture or its frame covers the box";
    EXPECT_FALSE(Inked(image, 40, 40));
}

const FormatCase kFormats[] = {
    {"PngNamedSvg", "page1.svg", [] { return Encoded(Red(), "PNG"); }, true},
    {"JpegNamedPng", "page1.png", [] { return Encoded(Red(), "JPEG"); }, true},
    {"Bmp", "page1.bmp", [] { return Encoded(Red(), "BMP"); }, true},
    // An icon's reader reports its directory entry's size, not that of the picture inside it.
    {"Icon", "page1.ico", [] { return Encoded(Red(), "ICO"); }, false},
    {"Cursor", "page1.cur",
     [] {
         QByteArray cursor = Encoded(Red(), "ICO");
         cursor[2] = 2; // the directory's type: a cursor
         return cursor;
     },
     false},
    {"SvgNamedPng", "page1.png", &Svg, false},
    {"TiffNamedPng", "page1.png", [] { return Encoded(Red(), "TIFF"); }, false},
    {"WebpNamedJpg", "page1.jpg", [] { return Encoded(Red(), "WEBP"); }, false},
    {"ClaimsTwentyThousandSquare", "page1.png", [] { return PngClaiming(20000, 20000); }, false},
    {"ClaimsOneRowTooWide", "page1.png", [] { return PngClaiming(16385, 1); }, false},
    {"Truncated", "page1.png", [] { return Encoded(Red(), "PNG").left(40); }, false},
};

INSTANTIATE_TEST_SUITE_P(Whiteboard, PictureFormats, ::testing::ValuesIn(kFormats),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PictureDecoding, APictureAboveTheLimitsIsDecodedSmallerOnlyWhereItsFormatCan)
{
    QTemporaryDir dir;
    const PictureLimits limits{768, 100};
    const QString jpeg = WriteFile(dir.filePath(QStringLiteral("a")), Encoded(Red(64, 48), "JPEG"));
    const DecodedPicture scaled = DecodePictureFile(jpeg, limits);
    ASSERT_FALSE(scaled.image.isNull()) << scaled.refusal.toStdString();
    EXPECT_LE(qint64{scaled.image.width()} * scaled.image.height(), 768);
    EXPECT_EQ(scaled.image.width() * 3, scaled.image.height() * 4);

    const QString png = WriteFile(dir.filePath(QStringLiteral("b")), Encoded(Red(64, 48), "PNG"));
    const DecodedPicture refused = DecodePictureFile(png, limits);
    EXPECT_TRUE(refused.image.isNull());
    EXPECT_TRUE(refused.refusal.contains(QStringLiteral("too large"))) << refused.refusal.toStdString();
    // Within the limits it is decoded at its own size.
    EXPECT_EQ(DecodePictureFile(png, PictureLimits{64 * 48, 64}).image.size(), QSize(64, 48));
}

struct JpegCase
{
    const char* name;
    uint16_t width;
    uint16_t height;
    JpegKind kind;
    bool decoded; // scaled down within the default limits, else refused from the header
};

class JpegHeaders : public ::testing::TestWithParam<JpegCase>
{
};

// A JPEG above the limits is decoded scaled, but its header's own size is bounded first: a
// progressive one of a few hundred bytes claiming 23000 x 23000 would otherwise cost gigabytes
// of coefficients and a minute of decoding on every client that shows the page.
TEST_P(JpegHeaders, AJpegIsDecodedScaledOnlyUpToTheSizeOfACamerasPhoto)
{
    const JpegCase& c = GetParam();
    QTemporaryDir dir;
    const QByteArray bytes = JpegClaiming(c.width, c.height, c.kind);
    EXPECT_LT(bytes.size(), 1024);
    const DecodedPicture picture = DecodePictureFile(WriteFile(dir.filePath(QStringLiteral("p")), bytes));
    if (c.decoded)
    {
        ASSERT_FALSE(picture.image.isNull()) << picture.refusal.toStdString();
        EXPECT_LE(qint64{picture.image.width()} * picture.image.height(), PictureLimits::kDefaultMaxPixels);
        return;
    }
    EXPECT_TRUE(picture.image.isNull());
    // Refused for the size its header claims, which is read before any block is: not a failed
    // (or a finished) decode.
    EXPECT_EQ(picture.refusal, QStringLiteral("jpeg picture of %1x%2 is too large to decode scaled (at most %3 pixels)")
                                   .arg(c.width)
                                   .arg(c.height)
                                   .arg(PictureLimits::kDefaultMaxSourcePixels));
}

const JpegCase kJpegs[] = {
    {"PhoneOf48Megapixels", 8064, 6048, JpegKind::Baseline, true},
    {"ProgressivePhoneOf48Megapixels", 8064, 6048, JpegKind::ProgressiveColour420, true},
    {"AtTheBound", 8192, 8192, JpegKind::Baseline, true},
    {"OneRowBeyondTheBound", 8192, 8193, JpegKind::Baseline, false},
    {"Grey16384Square", 16384, 16384, JpegKind::ProgressiveGrey, false},
    {"Progressive420Of23000Square", 23000, 23000, JpegKind::ProgressiveColour420, false},
    {"Progressive444Of23000Square", 23000, 23000, JpegKind::ProgressiveColour444, false},
    {"BaselineOfTheLargestSize", 65500, 65500, JpegKind::Baseline, false},
};

INSTANTIATE_TEST_SUITE_P(Whiteboard, JpegHeaders, ::testing::ValuesIn(kJpegs),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PictureDrawingTest, APictureIsDecodedOnceOffThePaintAndAgainWhenItsFileChanges)
{
    WBPictureCache cache;
    const QString path = Put(QStringLiteral("page1.png"), Encoded(Red(), "PNG"));
    // The paint that asks gets nothing yet: the decode runs on the cache's worker.
    EXPECT_EQ(cache.Find(path, nullptr).state, WBPictureCache::State::Pending);
    cache.WaitForDecodes();
    WBPictureCache::Lookup found = cache.Find(path, nullptr);
    ASSERT_EQ(found.state, WBPictureCache::State::Ready);
    EXPECT_EQ(found.image.pixelColor(5, 5), QColor(Qt::red));

    // Other bytes of the same size and time are not read again: the paint uses what was decoded.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    const QDateTime modified = file.fileTime(QFileDevice::FileModificationTime);
    const qint64 size = file.size();
    file.write(QByteArray(size, 'x'));
    ASSERT_TRUE(file.flush());
    ASSERT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
    file.close();
    found = cache.Find(path, nullptr);
    EXPECT_EQ(found.state, WBPictureCache::State::Ready);
    EXPECT_EQ(found.image.pixelColor(5, 5), QColor(Qt::red));

    // A new file in its place (a page picture that went on arriving) is decoded anew.
    QImage blue(30, 10, QImage::Format_RGB32);
    blue.fill(Qt::blue);
    WriteFile(path, Encoded(blue, "PNG"));
    EXPECT_EQ(cache.Find(path, nullptr).state, WBPictureCache::State::Pending);
    cache.WaitForDecodes();
    found = cache.Find(path, nullptr);
    ASSERT_EQ(found.state, WBPictureCache::State::Ready);
    EXPECT_EQ(found.image.pixelColor(5, 5), QColor(Qt::blue));

    // And a file that is gone is no picture.
    QFile::remove(path);
    EXPECT_EQ(cache.Find(path, nullptr).state, WBPictureCache::State::Missing);
}

// Counts its paints; each paint draws the picture shape.
class PictureWidget : public QWidget
{
public:
    explicit PictureWidget(std::shared_ptr<WBPictureGraphics> shape) : m_shape(std::move(shape)) { resize(200, 200); }
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        m_shape->onDraw(&painter);
        ++paints;
    }

private:
    std::shared_ptr<WBPictureGraphics> m_shape;
};

TEST_F(PictureDrawingTest, TheWidgetThatAskedIsPaintedAgainWhenThePictureIsReady)
{
    auto shape = Shape(QStringLiteral("page1.png"));
    Put(QStringLiteral("page1.png"), Encoded(Red(), "PNG"));
    PictureWidget widget(shape);
    widget.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
    widget.repaint();
    ASSERT_GE(widget.paints, 1);
    const int before = widget.paints;
    WBPictureCache::Instance().WaitForDecodes();
    // The repaint is an ordinary update: it happens when the event loop runs.
    for (int i = 0; i < 100 && widget.paints == before; ++i)
        QCoreApplication::processEvents();
    EXPECT_GT(widget.paints, before);
    EXPECT_EQ(widget.grab().toImage().pixelColor(100, 75), QColor(Qt::red));
}

} // namespace picturedecodingtest
