// The picture store's three sources, its miss, and its pictures rendered ahead.
#include "platform/ui/PictureStore.h"

#include "CaptureLogMgr.h"

#include <QFile>
#include <QIcon>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using platform::ui::PictureSource;
using platform::ui::PictureStore;
using platform::ui::PictureStoreSettings;

const char kRedSquare[] = R"(<svg xmlns="http://www.w3.org/2000/svg" width="20" height="10">
<rect x="0" y="0" width="20" height="10" fill="#ff0000"/></svg>)";
// Smoothed edges, a gradient and transparency: where two ways of rendering would differ.
const char kRoundMark[] = R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="40" height="30">
<defs><linearGradient id="g" x1="0" y1="0" x2="1" y2="1"><stop offset="0" stop-color="#2a8fdc"/>
<stop offset="1" stop-color="#0d62a8"/></linearGradient></defs>
<circle cx="18" cy="14" r="11" fill="url(#g)" opacity="0.6"/><path d="M30 8l8-5v22l-8-5z" fill="#107ed3"/></svg>)svg";

class PictureStoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(svgDir.isValid());
        QFile file(svgDir.filePath("img-test-banner.svg"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(kRedSquare);
        // A project picture beats the theme for a family the theme also has.
        QFile close(svgDir.filePath("img-titlebar-close-hot.svg"));
        ASSERT_TRUE(close.open(QIODevice::WriteOnly));
        close.write(kRedSquare);
        QFile round(svgDir.filePath("img-test-round.svg"));
        ASSERT_TRUE(round.open(QIODevice::WriteOnly));
        round.write(kRoundMark);
    }

    PictureStoreSettings Settings() const
    {
        PictureStoreSettings settings;
        settings.svgRoots = {svgDir.path()};
        return settings;
    }

    QTemporaryDir svgDir;
};

TEST_F(PictureStoreTest, AProjectSvgIsRenderedAtItsOwnSize)
{
    PictureStore store(Settings());
    const QPixmap picture = store.Picture("img-test-banner");
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture.size(), QSize(20, 10));
    EXPECT_EQ(picture.toImage().pixelColor(10, 5), QColor(255, 0, 0));
    EXPECT_EQ(store.SourceOf("img-test-banner"), PictureSource::Svg);
    EXPECT_EQ(store.SourceOf("img-titlebar-close-hot"), PictureSource::Svg);
}

TEST_F(PictureStoreTest, PlainSymbolsComeFromTheNamedThemeInTheSuffixesMode)
{
    PictureStore store(Settings());
    for (const char* name : {"img-titlebar-close-normal", "img-titlebar-min-press", "img-fullscreen-close-disable",
                             "img-cmb-press", "img-loading"})
    {
        SCOPED_TRACE(name);
        EXPECT_FALSE(store.Picture(name).isNull());
        EXPECT_EQ(store.SourceOf(name), PictureSource::IconTheme);
    }
    // The disabled mode is drawn differently from the normal one.
    EXPECT_NE(store.Picture("img-titlebar-close-normal").toImage(),
              store.Picture("img-titlebar-close-disable").toImage());
    // The store's theme stays its own: the program-wide theme name is left as it was.
    EXPECT_NE(QIcon::themeName(), QString("Adwaita-kes-never"));
}

TEST_F(PictureStoreTest, ATableEntryCanBeAdded)
{
    PictureStore store(Settings());
    EXPECT_EQ(store.SourceOf("img-help-normal"), PictureSource::None);
    store.SetIconName("img-help", "help-about");
    EXPECT_EQ(store.SourceOf("img-help-normal"), PictureSource::IconTheme);
}

TEST_F(PictureStoreTest, AMissIsAnEmptyPictureAndOneLogLine)
{
    frametest::CaptureLogMgr log;
    PictureStore store(Settings());
    EXPECT_TRUE(store.Picture("img-nowhere-hot").isNull());
    EXPECT_TRUE(store.Picture("img-nowhere-hot").isNull());
    EXPECT_EQ(store.SourceOf("img-nowhere-hot"), PictureSource::None);
    EXPECT_EQ(log.Count("img-nowhere-hot"), 1u);
}

TEST_F(PictureStoreTest, AnUnknownThemeFindsNoSymbols)
{
    PictureStoreSettings settings = Settings();
    settings.iconTheme = "no-such-theme";
    PictureStore store(settings);
    frametest::CaptureLogMgr log;
    // hicolor, the fallback of every theme, has no window-close.
    EXPECT_EQ(store.SourceOf("img-titlebar-close-normal"), PictureSource::None);
    EXPECT_EQ(log.Count("img-titlebar-close-normal"), 1u);
}

TEST_F(PictureStoreTest, PicturesRenderedAheadAreThoseRenderedWhenAskedFor)
{
    frametest::CaptureLogMgr log;
    PictureStore asked(Settings());
    const QImage banner = asked.Picture("img-test-banner").toImage();
    const QImage round = asked.Picture("img-test-round").toImage();
    ASSERT_FALSE(round.isNull());

    PictureStore ahead(Settings());
    ahead.Prefetch({"img-test-round", "img-test-banner", "img-titlebar-close-normal", "img-nowhere"});
    // The first picture asked for waits for the whole rendering ahead.
    EXPECT_EQ(ahead.Picture("img-test-banner").toImage(), banner);
    // So the other was rendered with it, pixel for pixel as when asked for: its file gone since
    // is no matter.
    ASSERT_TRUE(QFile::remove(svgDir.filePath("img-test-round.svg")));
    EXPECT_EQ(ahead.Picture("img-test-round").toImage(), round);
    EXPECT_EQ(ahead.SourceOf("img-test-round"), PictureSource::Svg);
    // Symbols and misses are the main thread's own lookups, as without.
    EXPECT_EQ(ahead.SourceOf("img-titlebar-close-normal"), PictureSource::IconTheme);
    EXPECT_TRUE(ahead.Picture("img-nowhere").isNull());
    EXPECT_EQ(log.Count("img-nowhere"), 1u);
}

} // namespace
