// What a tile draws over its picture, with the application's own pictures: the name in white on
// a background of its own that no white reaches outside the name, and the strip's two buttons
// showing their pictures at their size in the middle of each half.
#include "TileFixture.h"

#include "UiTestImages.h"
#include "platform/ui/PictureStore.h"
#include "uikit/buttons/TQImageButton.h"

#include <QLabel>
#include <QTest>
#include <QWidget>

namespace tiletest {
namespace {

constexpr int kTextTolerance = 60;

class TileDrawingTest : public TileTest
{
protected:
    void SetUp() override
    {
        TileTest::SetUp();
        window.resize(400, 300);
    }
    // A remote tile whose stream stopped: the no-video picture behind, the name over it.
    void Stopped(TQViewVideoItem& tile, const QString& name, bool strip)
    {
        tile.setIsShowFunctionArea(strip);
        Bring(tile, kRemote, 4);
        // As the video area puts a user on a tile: the name, then the name shown.
        tile.setUserName(name, 1);
        tile.setHiddenUserName(false);
        tile.updateViewArea();
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    QWidget window;
};

TEST_F(TileDrawingTest, TheNameIsWhiteOnItsOwnBackgroundAndNowhereElse)
{
    for (const QString& name : {QStringLiteral("Guest1"), QStringLiteral("A rather long participant name")})
    {
        SCOPED_TRACE(name.toStdString());
        TQViewVideoItem tile(QRectF(0, 0, 320, 240), &window, &clock);
        Stopped(tile, name, false);
        ASSERT_FALSE(tile.imgView_InfoBg()->isHidden());
        const QImage shot = uitest::Grab(tile);
        const QRect label = tile.lab_UserName()->geometry();
        const QRect background = tile.imgView_InfoBg()->geometry();
        EXPECT_TRUE(background.contains(label)) << "the name sticks out of its background";

        // The white of the text, looked for over the whole top of the tile.
        const QRect top(0, 0, shot.width(), background.bottom() + 12);
        const QRect text = uitest::ColourBounds(shot.copy(top), Qt::white, kTextTolerance);
        ASSERT_FALSE(text.isEmpty()) << "no white text";
        EXPECT_TRUE(label.contains(text)) << "white outside the name's box";

        // Around the name, the background is one colour and far from the text's.
        const QColor plate = shot.pixelColor(background.topLeft() + QPoint(1, 1));
        EXPECT_GT(255 - qGray(plate.rgb()), 96) << "the background is too light for white text";
        for (int y = background.top(); y <= background.bottom(); ++y)
            for (int x = background.left(); x <= background.right(); ++x)
                if (!label.contains(x, y))
                {
                    ASSERT_LE(std::abs(qGray(shot.pixel(x, y)) - qGray(plate.rgb())), 8)
                        << "background not plain at " << x << "," << y;
                }
    }
}

TEST_F(TileDrawingTest, TheStripButtonsShowTheirPicturesAtTheirSizeInTheMiddle)
{
    TQViewVideoItem tile(QRectF(0, 0, 320, 240), &window, &clock);
    Stopped(tile, QStringLiteral("Guest1"), true);
    ASSERT_FALSE(tile.isFunctionHidden());
    platform::ui::PictureStore& store = platform::ui::PictureStore::Default();
    const std::vector<std::pair<TQImageButton*, QString>> buttons = {
        {tile.btn_OpenVideo(), QStringLiteral("img-video-item-novideo")},
        {tile.btn_More(), QStringLiteral("img-video-item-more")},
    };
    const QImage shot = uitest::Grab(tile);
    for (const auto& [button, pictureName] : buttons)
    {
        SCOPED_TRACE(pictureName.toStdString());
        const QPixmap picture = store.Picture(pictureName);
        ASSERT_FALSE(picture.isNull());
        const QRect half = button->geometry();
        // Where the picture belongs: its own size, centred in the button.
        QRect expected(QPoint(), picture.size());
        expected.moveCenter(half.center());
        // Ink is what differs from the strip at the button's corner.
        const QImage area = shot.copy(half);
        const QRect ink = uitest::InkBounds(area, area.pixelColor(0, 0), 24).translated(half.topLeft());
        ASSERT_FALSE(ink.isEmpty());
        EXPECT_TRUE(expected.adjusted(-1, -1, 1, 1).contains(ink))
            << "ink " << ink.x() << "," << ink.y() << " " << ink.width() << "x" << ink.height() << " outside "
            << expected.x() << "," << expected.y() << " " << expected.width() << "x" << expected.height();
    }
}

} // namespace
} // namespace tiletest
