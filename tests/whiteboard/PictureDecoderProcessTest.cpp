// A picture from a peer costs a bounded amount whatever its bytes: each is decoded in a decoder
// process under limits of memory and processor time, at the size the board shows it. Files that
// cost gigabytes or minutes in a reader are refused within those limits (what they cost is the
// decoder's own account from the kernel, not a time taken here); a decoder that crashes, breaks a
// limit or answers nonsense refuses that picture and the next one still decodes; a page whose
// pictures exceed the cache's bytes draws them all, each decoded once.
#include "whiteboard/shapes/PictureDecoderProcess.h"
#include "whiteboard/shapes/PictureReply.h"
#include "whiteboard/shapes/PictureStreamCheck.h"
#include "whiteboard/shapes/WBPictureCache.h"
#include "whiteboard/shapes/WBShapes.h"

#include "HostilePictures.h"
#include "WhiteboardTestHome.h"

#include <QCoreApplication>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>

using namespace whiteboard;

// Named, not anonymous: the test program is built in batches of files that share one unit.
namespace picturedecoderprocesstest {

using namespace hostilepictures;

constexpr qint64 kMiB = qint64{1} << 20;

QString Put(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    EXPECT_EQ(file.write(bytes), bytes.size());
    return path;
}

QByteArray Fault(const char* kind)
{
    return QByteArray("FAULT:") + kind + '\n';
}

// The misbehaving decoder comes from the test's environment rather than a compiled-in path, so
// that a second clone of the tree compiles this file from the compiler cache.
QString FaultyDecoder()
{
    const QString program = qEnvironmentVariable("KES_PICTURE_DECODER_FAULTS");
    if (program.isEmpty())
        ADD_FAILURE() << "KES_PICTURE_DECODER_FAULTS names no decoder (run the test through ctest)";
    return program;
}

DecoderRequest Request(const QString& path, const QString& program = PictureDecoderProgram())
{
    DecoderRequest request;
    request.program = program;
    request.path = path;
    return request;
}

TEST(PictureDecoderProcess, TheDecoderProgramIsFoundAndDecodesAtTheSizeShown)
{
    ASSERT_FALSE(PictureDecoderProgram().isEmpty()) << "no kestrune-picture-decoder beside the program or in the build";
    QTemporaryDir dir;
    DecoderRequest request = Request(Put(dir, QStringLiteral("p"), Encoded(Filled(300, 200, Qt::blue), "PNG")));
    request.shown = QSize(60, 500);
    DecoderCost cost;
    const DecodedPicture picture = DecodeInDecoderProcess(request, &cost);
    ASSERT_FALSE(picture.image.isNull()) << picture.refusal.toStdString();
    // Each side as the board stretches it into its box, never larger than the picture.
    EXPECT_EQ(picture.image.size(), QSize(60, 200));
    EXPECT_EQ(picture.sourceSize, QSize(300, 200));
    EXPECT_EQ(picture.image.pixelColor(30, 100), QColor(Qt::blue));
    EXPECT_GT(cost.cpuMicroseconds, 0);
}

struct HostileCase
{
    const char* name;
    QByteArray (*bytes)();
    const char* refusal; // what the refusal says
};

class HostilePicture : public ::testing::TestWithParam<HostileCase>
{
};

// The findings' own files, made again. Each cost a reader gigabytes or minutes; the decoder
// refuses them from a first look at their bytes (or decodes the picture without its text), within
// limits far below its own, and the processor time the kernel counted for it is small.
TEST_P(HostilePicture, IsRefusedWithinTheDecodersLimits)
{
    const HostileCase& c = GetParam();
    QTemporaryDir dir;
    const QByteArray bytes = c.bytes();
    ASSERT_FALSE(bytes.isEmpty());
    // Far below the decoder's own limits: a quarter of its address space, about what its program
    // and libraries take with the file, and a second of processor time. A decoder that needed more
    // would be ended, and the picture refused for that, not for what the check saw.
    DecoderRequest request = Request(Put(dir, QStringLiteral("p"), bytes));
    request.process.addressSpaceBytes = 128 * kMiB;
    request.process.cpuSeconds = 1;
    DecoderCost cost;
    const DecodedPicture picture = DecodeInDecoderProcess(request, &cost);
    if (std::string(c.refusal).empty())
    {
        EXPECT_FALSE(picture.image.isNull()) << picture.refusal.toStdString();
    }
    else
    {
        EXPECT_TRUE(picture.image.isNull());
        EXPECT_TRUE(picture.refusal.contains(QLatin1String(c.refusal))) << picture.refusal.toStdString();
    }
    std::printf("[ cost     ] %s: %lld bytes, %.3f s of processor\n", c.name, static_cast<long long>(bytes.size()),
                cost.cpuMicroseconds / 1e6);
    EXPECT_LT(cost.cpuMicroseconds, 1000000);
}

const HostileCase kHostile[] = {
    // 100 text chunks of 7.9 MB inflated each, a third after the picture's data: 3.8 GiB asked.
    // The text goes before the reader sees it, and the 1 x 1 picture decodes.
    {"PngWith100InflatingTextChunks", [] { return PngWithTextChunks(100, 7'900'000); }, ""},
    {"JpegWith3000EmptyScans", [] { return JpegWithEmptyScans(8192, 8192, 3000); }, "more than 100 scans"},
    {"ProgressiveCmykJpegAtTheSizeBound", [] { return ProgressiveCmykJpeg(8192, 8192); }, "512 MiB of coefficients"},
    {"ProgressiveArithmeticCmykJpegAtTheSizeBound", [] { return ProgressiveCmykJpeg(8192, 8192, true); },
     "512 MiB of coefficients"},
    {"Progressive444JpegAtTheSizeBound", [] { return ProgressiveJpeg(8192, 8192, Sampling::Full); },
     "384 MiB of coefficients"},
};

INSTANTIATE_TEST_SUITE_P(Whiteboard, HostilePicture, ::testing::ValuesIn(kHostile),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PictureStreamCheck, APngLosesItsTextAndAJpegIsCountedAsTheDecoderWouldHoldIt)
{
    QByteArray png = PngWithTextChunks(4, 1000);
    const QByteArray plain = Encoded(Filled(1, 1), "PNG");
    StripPictureText("png", png);
    EXPECT_EQ(png, plain);
    // A chunk cut short is left as it is: the reader fails on it.
    QByteArray cut = PngWithTextChunks(1, 1000).left(60);
    const QByteArray before = cut;
    StripPictureText("png", cut);
    EXPECT_EQ(cut, before);

    // 8192 x 8192 at the usual sampling: 192 MiB of coefficients, at the bound.
    QByteArray usual = ProgressiveJpeg(8192, 8192, Sampling::Half);
    EXPECT_TRUE(CheckPictureCost("jpeg", usual).isEmpty());
    QByteArray scans = JpegWithEmptyScans(64, 64, 100 - 10);
    EXPECT_TRUE(CheckPictureCost("jpeg", scans).isEmpty());
    scans = JpegWithEmptyScans(64, 64, 100);
    EXPECT_EQ(CheckPictureCost("jpeg", scans), QStringLiteral("jpeg picture has more than 100 scans"));
}

struct FaultCase
{
    const char* kind;
    const char* refusal;
};

class DecoderFault : public ::testing::TestWithParam<FaultCase>
{
};

// The test decoder misbehaves as the file asks; the picture is refused saying how, the decoder is
// gone, and the next picture decodes.
TEST_P(DecoderFault, RefusesThatPictureAndTheNextOneDecodes)
{
    const FaultCase& c = GetParam();
    QTemporaryDir dir;
    DecoderRequest request = Request(Put(dir, QStringLiteral("fault"), Fault(c.kind)), FaultyDecoder());
    request.shown = QSize(100, 100);
    // One second of processor time for the spinning one; a decoder that hangs uses none, and is
    // ended by the wall clock.
    if (std::string(c.kind) == "spin")
        request.process.cpuSeconds = 1;
    request.process.wallClock = std::chrono::milliseconds(std::string(c.kind) == "hang" ? 300 : 60000);
    const DecodedPicture refused = DecodeInDecoderProcess(request);
    EXPECT_TRUE(refused.image.isNull());
    EXPECT_TRUE(refused.refusal.contains(QLatin1String(c.refusal))) << refused.refusal.toStdString();

    request.path = Put(dir, QStringLiteral("good"), Encoded(Filled(20, 10, Qt::green), "PNG"));
    request.process.wallClock = DecoderProcessLimits::kDefaultWallClock;
    const DecodedPicture next = DecodeInDecoderProcess(request);
    ASSERT_FALSE(next.image.isNull()) << next.refusal.toStdString();
    EXPECT_EQ(next.image.size(), QSize(20, 10));
}

const FaultCase kFaults[] = {
    {"crash", "ended by SIGSEGV"},
    // Allocation past the address space limit: new throws, nothing catches it.
    {"allocate", "ended by SIGABRT"},
    {"spin", "more than 1 s of processor time"},
    {"hang", "took longer than 300 ms"},
    {"oversize", "picture of 4000x10, asked for at most 100x100"},
    {"long", "more than its reply"},
    {"cut", "reply ended after 40 bytes"},
    {"garbage", "sent no reply"},
};

INSTANTIATE_TEST_SUITE_P(Whiteboard, DecoderFault, ::testing::ValuesIn(kFaults),
                         [](const auto& info) { return std::string(info.param.kind); });

TEST(PictureReplyReader, TakesAReplyInPiecesAndNoMoreThanItAnnounced)
{
    PictureReply sent;
    sent.image = Filled(3, 2, Qt::yellow).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    sent.sourceSize = QSize(30, 20);
    const QByteArray bytes = EncodePictureReply(sent);
    PictureReplyReader reader(QSize(3, 2), 6);
    for (char byte : bytes)
        ASSERT_TRUE(reader.Take(&byte, 1));
    ASSERT_TRUE(reader.Whole());
    const PictureReply got = reader.Finish();
    EXPECT_EQ(got.image, sent.image);
    EXPECT_EQ(got.sourceSize, QSize(30, 20));
    EXPECT_FALSE(reader.Take("x", 1));

    // Within each side but above the pixels allowed.
    PictureReplyReader small(QSize(3, 2), 5);
    EXPECT_FALSE(small.Take(bytes.constData(), bytes.size()));
    EXPECT_TRUE(small.Finish().image.isNull());

    PictureReply refusal;
    refusal.refusal = QString(5000, QLatin1Char('r'));
    const QByteArray text = EncodePictureReply(refusal);
    PictureReplyReader told(QSize(1, 1), 1);
    ASSERT_TRUE(told.Take(text.constData(), text.size()));
    EXPECT_EQ(told.Finish().refusal.size(), PictureReplyReader::kMaxRefusalBytes);
}

class PictureCacheProcess : public ::testing::Test
{
protected:
    // Looks the paths up as one paint does, at shown, and waits for the decodes it started.
    static void Paint(WBPictureCache& cache, const QStringList& paths, QSize shown = QSize())
    {
        for (const QString& path : paths)
            cache.Find(path, nullptr, shown);
        cache.WaitForDecodes();
    }

    QTemporaryDir dir;
};

TEST_F(PictureCacheProcess, AFailedDecoderRefusesItsPictureAndTheNextPictureDecodes)
{
    WBPictureCache::Options options;
    options.program = FaultyDecoder();
    WBPictureCache cache(nullptr, options);
    const QString crash = Put(dir, QStringLiteral("crash"), Fault("crash"));
    const QString allocate = Put(dir, QStringLiteral("allocate"), Fault("allocate"));
    const QString good = Put(dir, QStringLiteral("good"), Encoded(Filled(20, 10, Qt::green), "PNG"));
    Paint(cache, {crash, allocate});
    Paint(cache, {good});
    EXPECT_EQ(cache.Find(crash, nullptr).state, WBPictureCache::State::Refused);
    EXPECT_EQ(cache.Find(allocate, nullptr).state, WBPictureCache::State::Refused);
    const WBPictureCache::Lookup found = cache.Find(good, nullptr);
    ASSERT_EQ(found.state, WBPictureCache::State::Ready);
    EXPECT_EQ(found.image.pixelColor(5, 5), QColor(Qt::green));
}

TEST_F(PictureCacheProcess, ASlowPictureDoesNotHoldTheRestOfThePage)
{
    WBPictureCache::Options options;
    options.program = FaultyDecoder();
    WBPictureCache cache(nullptr, options);
    const QString hang = Put(dir, QStringLiteral("hang"), Fault("hang"));
    const QString good = Put(dir, QStringLiteral("good"), Encoded(Filled(20, 10, Qt::green), "PNG"));
    // The slow one is asked for first.
    EXPECT_EQ(cache.Find(hang, nullptr).state, WBPictureCache::State::Pending);
    EXPECT_EQ(cache.Find(good, nullptr).state, WBPictureCache::State::Pending);
    // Until the good one is in; the hanging one would take the wall clock's 30 s.
    while (cache.Find(good, nullptr).state == WBPictureCache::State::Pending)
        QTest::qWait(10);
    EXPECT_EQ(cache.Find(good, nullptr).state, WBPictureCache::State::Ready);
    EXPECT_EQ(cache.Find(hang, nullptr).state, WBPictureCache::State::Pending);
    // The cache's end ends the hanging decoder.
}

// The finding's page: five 4096 x 4096 pictures, 64 MiB each decoded, 320 MiB together, above the
// cache's 256 MiB. Each store used to drop a picture the page had just drawn, and every paint
// decoded one again. Now the page keeps them all, each decoded once. Here at a sixteenth of the
// scale, pictures and bound alike: 5 x 4 MiB against 16 MiB, the same overflow.
TEST_F(PictureCacheProcess, FiveLargePicturesOnOnePageAreEachDecodedOnceAndAllDrawn)
{
    QStringList page;
    const QColor colours[] = {Qt::red, Qt::green, Qt::blue, Qt::cyan, Qt::magenta};
    for (const QColor& colour : colours)
        page << Put(dir, colour.name(), Encoded(Filled(1024, 1024, colour), "PNG"));
    WBPictureCache::Options options;
    options.maxBytes = WBPictureCache::kMaxBytes / 16;
    WBPictureCache cache(nullptr, options);
    for (int paint = 0; paint < 6; ++paint)
        Paint(cache, page);
    for (int i = 0; i < page.size(); ++i)
    {
        const WBPictureCache::Lookup found = cache.Find(page[i], nullptr);
        ASSERT_EQ(found.state, WBPictureCache::State::Ready) << i;
        EXPECT_EQ(found.image.size(), QSize(1024, 1024));
        EXPECT_EQ(found.image.pixelColor(100, 100), colours[i]);
    }
    EXPECT_EQ(cache.DecodesStarted(), 5u);
}

TEST_F(PictureCacheProcess, APictureIsHeldAtTheSizeShownAndDecodedAgainOnlyWhenShownLarger)
{
    const QString path = Put(dir, QStringLiteral("p"), Encoded(Filled(4096, 4096, Qt::blue), "PNG"));
    WBPictureCache cache;
    Paint(cache, {path}, QSize(100, 50));
    EXPECT_EQ(cache.Find(path, nullptr, QSize(100, 50)).image.size(), QSize(100, 50));
    // Smaller is drawn from what is held.
    EXPECT_EQ(cache.Find(path, nullptr, QSize(40, 20)).image.size(), QSize(100, 50));
    EXPECT_EQ(cache.DecodesStarted(), 1u);
    // Larger: the smaller one is drawn while the larger one is decoded.
    const WBPictureCache::Lookup meanwhile = cache.Find(path, nullptr, QSize(400, 200));
    EXPECT_EQ(meanwhile.state, WBPictureCache::State::Ready);
    EXPECT_EQ(meanwhile.image.size(), QSize(100, 50));
    cache.WaitForDecodes();
    EXPECT_EQ(cache.Find(path, nullptr, QSize(400, 200)).image.size(), QSize(400, 200));
    EXPECT_EQ(cache.DecodesStarted(), 2u);
}

// Paints its picture shapes.
class PageWidget : public QWidget
{
public:
    explicit PageWidget(QList<std::shared_ptr<WBPictureGraphics>> shapes) : m_shapes(std::move(shapes))
    {
        resize(500, 120);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::white);
        for (const auto& shape : m_shapes)
            shape->onDraw(&painter);
    }

private:
    QList<std::shared_ptr<WBPictureGraphics>> m_shapes;
};

TEST(PictureDrawing, APageOfLargePicturesDrawsThemAllAtTheSizeOfTheirBoxes)
{
    WhiteboardTestHome home;
    const QString guid = QStringLiteral("01020304-0506-0708-090a-0b0c0d0e0f11");
    const QString folder = home.MakeFolder(QLatin1Char('{') + guid + QLatin1Char('}'));
    const QColor colours[] = {Qt::red, Qt::green, Qt::blue, Qt::cyan, Qt::magenta};
    QList<std::shared_ptr<WBPictureGraphics>> shapes;
    for (int i = 0; i < 5; ++i)
    {
        QFile file(folder + QStringLiteral("/page%1.png").arg(i));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(Encoded(Filled(4096, 4096, colours[i]), "PNG"));
        auto shape = std::make_shared<WBPictureGraphics>();
        shape->m_point = {QPointF(10 + 95 * i, 10), QPointF(90 + 95 * i, 90)};
        shape->m_file_guid = guid;
        shape->m_file_name = QStringLiteral("page%1.png").arg(i);
        shapes << shape;
    }
    PageWidget widget(shapes);
    widget.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
    const QString first = folder + QStringLiteral("/page0.png");
    auto drawn = [&] {
        const QImage image = widget.grab().toImage();
        for (int i = 0; i < 5; ++i)
            if (image.pixelColor(50 + 95 * i, 50) != colours[i])
                return false;
        return true;
    };
    // Repainted as each picture arrives, until all are there.
    for (int round = 0; round < 20 && !drawn(); ++round)
    {
        WBPictureCache::Instance().WaitForDecodes();
        QCoreApplication::processEvents();
    }
    ASSERT_TRUE(drawn());
    // Held at the size of their boxes on the screen, not 64 MiB each.
    const QSize held = WBPictureCache::Instance().Find(first, nullptr, QSize(1, 1)).image.size();
    EXPECT_LE(held.width(), 80 * widget.devicePixelRatio() + 1);
    EXPECT_LE(held.height(), 80 * widget.devicePixelRatio() + 1);
}

} // namespace picturedecoderprocesstest
