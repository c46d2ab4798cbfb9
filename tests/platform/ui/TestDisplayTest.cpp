// The test display itself: the screen every UI test assumes, the fonts its fontconfig file
// allows, and the screenshot comparison's verdicts and the files it leaves on a mismatch.
#include "UiTestImages.h"

#include <QFileInfo>
#include <QFont>
#include <QFontInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Checks what the picture tests rest on: the screen, the font substitution and the image helpers.
// The comparison tests share a fixture that stores a 10 by 6 picture of grey 100 and points
// KES_UI_OUTPUT_DIR at a temporary folder, where the files of a mismatch are looked for. Grey
// builds pictures of the same size to compare with it.
TEST(TestDisplay, OneScreenOf1920By1080InTwentyFourBits)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(QGuiApplication::screens().size(), 1);
    EXPECT_EQ(screen->geometry(), QRect(0, 0, 1920, 1080));
    EXPECT_EQ(screen->depth(), 24);
}

TEST(TestDisplay, EveryFamilyTheControlsAskForIsDejaVuSans)
{
    for (const char* family : {"Helvetica", "Sans Serif", "sans-serif"})
    {
        QFont font{QString::fromLatin1(family)};
        font.setPixelSize(12);
        // QFontInfo tells the family really used, whereas QFont would only repeat the one
        // requested.
        EXPECT_EQ(QFontInfo(font).family().toStdString(), "DejaVu Sans") << family;
    }
}

class ImageComparisonTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(stored.isValid());
        ASSERT_TRUE(output.isValid());
        qputenv("KES_UI_OUTPUT_DIR", output.path().toLocal8Bit());
        QImage picture(10, 6, QImage::Format_ARGB32);
        picture.fill(QColor(100, 100, 100));
        ASSERT_TRUE(picture.save(stored.filePath("grey.png")));
    }
    // The environment belongs to the whole process, and the folder it names goes with this
    // fixture.
    void TearDown() override { qunsetenv("KES_UI_OUTPUT_DIR"); }

    QImage Grey(int level) const
    {
        QImage picture(10, 6, QImage::Format_ARGB32);
        picture.fill(QColor(level, level, level));
        return picture;
    }

    QTemporaryDir stored;
    QTemporaryDir output;
};

TEST_F(ImageComparisonTest, DifferencesWithinTheToleranceMatch)
{
    EXPECT_TRUE(uitest::MatchesStoredImage(Grey(100), stored.path(), "grey"));
    // A difference of exactly the tolerance still matches: 108 - 100 = 8.
    EXPECT_TRUE(uitest::MatchesStoredImage(Grey(108), stored.path(), "grey", 8));
    EXPECT_FALSE(QFileInfo::exists(output.filePath("grey-actual.png")));
}

TEST_F(ImageComparisonTest, AMismatchLeavesTheActualAndTheDifference)
{
    QImage actual = Grey(100);
    // One pixel differs, and only in red. In the difference picture it has to be full red and a
    // matching pixel black.
    actual.setPixelColor(3, 2, QColor(200, 100, 100));
    EXPECT_FALSE(uitest::MatchesStoredImage(actual, stored.path(), "grey"));
    EXPECT_EQ(QImage(output.filePath("grey-actual.png")).pixelColor(3, 2), QColor(200, 100, 100));
    const QImage diff(output.filePath("grey-diff.png"));
    ASSERT_FALSE(diff.isNull());
    EXPECT_EQ(diff.pixelColor(3, 2), QColor(255, 0, 0));
    EXPECT_EQ(diff.pixelColor(0, 0), QColor(0, 0, 0));
}

TEST_F(ImageComparisonTest, ASizeMismatchOrAMissingPictureFails)
{
    // The size alone has to fail this one, so its pixels are never set.
    EXPECT_FALSE(uitest::MatchesStoredImage(QImage(4, 4, QImage::Format_ARGB32), stored.path(), "grey"));
    EXPECT_FALSE(uitest::MatchesStoredImage(Grey(100), stored.path(), "nowhere"));
}

TEST(InkBounds, BoundsThePixelsThatDifferFromTheBackground)
{
    QImage picture(20, 10, QImage::Format_ARGB32);
    picture.fill(Qt::white);
    EXPECT_TRUE(uitest::InkBounds(picture, Qt::white).isEmpty());
    picture.setPixelColor(3, 4, Qt::black);
    picture.setPixelColor(12, 7, Qt::black);
    // Both corner points belong to the rectangle: columns 3 to 12 and rows 4 to 7, so 10 by 4.
    EXPECT_EQ(uitest::InkBounds(picture, Qt::white), QRect(QPoint(3, 4), QPoint(12, 7)));
}

} // namespace
