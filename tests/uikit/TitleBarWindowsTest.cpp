// The window with its own title view and the strip windows: geometry in y-up frames, strip
// colours, the drag that moves the window, and screenshots against stored pictures.
#include "uikit/windows/TQWindow.h"
#include "uikit/windows/TQWndDefualWindow.h"
#include "uikit/windows/TQWndImageTitlebarBase.h"

#include "UikitTestSupport.h"

#include "UiTestImages.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/PictureStore.h"

#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QWindow>

namespace {

using platform::ui::Frame;

TEST(TQWindow, EndsTwentyTwoTallerAndElevenLower)
{
    // The rectangle is y-up: 200 is the content's height and 400 its bottom edge. With the title's
    // 22 the window becomes 200 + 22 = 222 high, and half of that, 11, goes below: 400 - 11 = 389.
    const QRectF created(300, 400, 500, 200);
    TQWindow window(created, Qt::Window);
    EXPECT_EQ(Frame(window), QRectF(300, 389, 500, 222));
    EXPECT_EQ(window.int_Titlebar_Height(), 22);
    // The window grew equally up and down: Qt's top edge moved up by 11 as well.
    EXPECT_EQ(window.geometry().top(), 1080 - 400 - 200 - 11);
}

TEST(TQWindow, TheTitleViewLiesAlongTheTopAndFollowsTheWidth)
{
    TQWindow window(QRectF(100, 100, 300, 150), Qt::Window);
    TQWindowTitle* title = window.view_Title();
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->geometry(), QRect(0, 0, 300, 22));
    // A child's frame is measured from its parent's bottom edge. The window is 150 + 22 = 172
    // high, so the title view starts at 150 although Qt puts it at y 0.
    EXPECT_EQ(Frame(*title), QRectF(0, 172 - 22, 300, 22));
    // Qt holds back the resize event of a hidden widget until it is shown. The window has to be on
    // screen for the resize below to reach the title view at once.
    ASSERT_TRUE(uikittest::ShowExposed(window));
    window.resize(420, 200);
    EXPECT_EQ(title->geometry(), QRect(0, 0, 420, 22));
}

TEST(TQWindowTitle, ButtonsSitAtTenThirtyFiftyWithTheirBottomEdgeAtFive)
{
    QWidget parent;
    parent.resize(300, 100);
    // 78 + 22 is the parent's full height of 100, so the title lies along its top. Declared after
    // the parent, it is destroyed first; the other way round the parent would delete an object on
    // the stack.
    TQWindowTitle title(QRectF(0, 78, 300, 22), &parent);
    const TQ4StateButton* buttons[] = {title.btn_Closed(), title.btn_Min(), title.btn_FullScreen()};
    // The left margin of 10, then steps of one button and one gap: 10 + 12 + 8 = 30, and 30 + 20 =
    // 50. The height leaves 22 - 12 - 5 = 5, so the margin is the same above and below.
    const qreal xs[] = {10, 30, 50};
    for (int i = 0; i < 3; ++i)
    {
        ASSERT_NE(buttons[i], nullptr);
        EXPECT_EQ(Frame(*buttons[i]), QRectF(xs[i], 5, 12, 12)) << i;
    }
    EXPECT_EQ(title.int_MarginLeft(), 10);
    EXPECT_EQ(title.int_MarginTop(), 5);
    EXPECT_EQ(title.int_BtnSpace(), 8);
    EXPECT_EQ(title.size_BtnSize(), QSizeF(12, 12));
    EXPECT_EQ(title.color_Background(), QColor(0, 0, 255));
    EXPECT_FALSE(title.img_Background().isNull());
    // Every title view shares the pictures loaded once.
    TQWindowTitle other(QRectF(0, 0, 300, 22), &parent);
    // Equal cache keys mean that both pixmaps share one set of pixel data, which equal-looking
    // copies loaded separately would not.
    EXPECT_EQ(other.btn_Closed()->cell().img_Hot().cacheKey(), title.btn_Closed()->cell().img_Hot().cacheKey());
    EXPECT_FALSE(title.btn_Closed()->cell().img_Normal().isNull());
}

TEST(TQWindowTitle, MatchesItsStoredPictureAndCentresItsCaption)
{
    TQWindow window(QRectF(100, 100, 240, 60), Qt::Window | Qt::FramelessWindowHint);
    ASSERT_TRUE(uikittest::ShowExposed(window));
    TQWindowTitle& title = *window.view_Title();
    EXPECT_TRUE(uitest::MatchesStoredImage(uitest::Grab(title), uikittest::StoredImages(), "title-view"));

    // The caption: white ink inside the area right of the buttons, centred, one line high.
    window.setWindowTitle("");
    // The grab with an empty caption is the reference. Pixels that differ from it later belong to
    // the caption, so buttons and background drop out of the measurement.
    const QImage untitled = uitest::Grab(title);
    window.setWindowTitle("Room 42");
    const QImage image = uitest::Grab(title);
    QRect ink;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != untitled.pixel(x, y))
                ink |= QRect(x, y, 1, 1);
    // The rectangle starts null, and uniting it with the first differing pixel gives just that
    // pixel. If it is still empty here, no caption was drawn and the checks below would mean
    // nothing.
    ASSERT_FALSE(ink.isEmpty());
    EXPECT_TRUE(QRect(60, 2, 120, 19).contains(ink)) << ink.x() << "," << ink.y() << " " << ink.width() << "x"
                                                     << ink.height();
    // 120 is half of the window's 240, so the caption is centred on the whole title and not on the
    // space the buttons leave. Two pixels allow for glyph shapes and rounding.
    EXPECT_LE(std::abs(ink.center().x() - 120), 2);
}

TEST(StripWindows, TheStripLiesAlongTheTopBeneathEveryOtherChild)
{
    TQWndDefualWindow window(QRectF(100, 100, 320, 200), Qt::Window);
    auto* button = new QPushButton("OK", &window);
    // The button overlaps the strip's left end on purpose, so the stacking order matters here.
    button->setGeometry(0, 0, 60, 30);
    TQColorTitlebar* strip = window.titlebarView();
    EXPECT_EQ(strip->geometry(), QRect(0, 0, 320, 22));
    // Qt paints siblings in the order of children(), so index 0 puts the strip beneath the button.
    EXPECT_EQ(window.children().indexOf(strip), 0);
    ASSERT_TRUE(uikittest::ShowExposed(window));
    window.resize(500, 200);
    EXPECT_EQ(strip->geometry(), QRect(0, 0, 500, 22));
}

TEST(StripWindows, StripColoursAndPictures)
{
    TQWndDefualWindow defaultWindow(QRectF(100, 100, 200, 80), Qt::Window | Qt::FramelessWindowHint);
    EXPECT_EQ(defaultWindow.titlebarView()->backgroundColor(), QColor(16, 126, 211));
    ASSERT_TRUE(uikittest::ShowExposed(defaultWindow));
    // The grab includes child widgets, so this pixel, the middle of the 200 x 22 strip, shows the
    // strip's colour and not the window's.
    EXPECT_EQ(uikittest::PixelOf(defaultWindow, QPoint(100, 11)), QColor(16, 126, 211));
    // Rounded top corners show the white window; the content below the strip is white.
    EXPECT_EQ(uikittest::PixelOf(defaultWindow, QPoint(0, 0)), QColor(Qt::white));
    EXPECT_EQ(uikittest::PixelOf(defaultWindow, QPoint(100, 40)), QColor(Qt::white));
    defaultWindow.setTitlebarColor(QColor(200, 30, 40));
    EXPECT_EQ(uikittest::PixelOf(defaultWindow, QPoint(100, 11)), QColor(200, 30, 40));
    EXPECT_TRUE(uitest::MatchesStoredImage(uitest::Grab(*defaultWindow.titlebarView()), uikittest::StoredImages(),
                                           "strip-colour"));

    TQWndImageTitlebarBase pictured(QRectF(100, 300, 200, 80), Qt::Window | Qt::FramelessWindowHint);
    ASSERT_TRUE(uikittest::ShowExposed(pictured));
    // No picture: the strip draws nothing over the white window.
    EXPECT_EQ(uikittest::PixelOf(pictured, QPoint(100, 11)), QColor(Qt::white));
    pictured.setTitlebarImage(platform::ui::PictureStore::Default().Picture("img-selectroom-titlebar"));
    EXPECT_TRUE(uitest::MatchesStoredImage(uitest::Grab(*pictured.titlebarView()), uikittest::StoredImages(),
                                           "strip-picture"));
}

TEST(StripWindows, ADragOnTheBackgroundAsksForOneSystemMove)
{
    // Declared before the window, so the fake is in place before any press and the previous mover
    // comes back after the window is gone.
    uikittest::ScopedFakeSystemMove move;
    TQWndDefualWindow window(QRectF(100, 100, 320, 200), Qt::Window | Qt::FramelessWindowHint);
    auto* button = new QPushButton("OK", &window);
    button->setGeometry(200, 150, 80, 30);
    QSignalSpy clicked(button, &QPushButton::clicked);
    ASSERT_TRUE(uikittest::ShowExposed(window));

    // Through the window system's input, so each press goes to the child under the pointer.
    QWindow* handle = window.windowHandle();
    // A widget has no window handle until its native window exists, so this has to follow the
    // showing.
    ASSERT_NE(handle, nullptr);
    // On the strip.
    QTest::mousePress(handle, Qt::LeftButton, {}, QPoint(150, 10));
    QTest::mouseMove(handle, QPoint(180, 20));
    QTest::mouseRelease(handle, Qt::LeftButton, {}, QPoint(180, 20));
    // Press, movement and release together count as one request; the movement must not ask again.
    EXPECT_EQ(move->count, 1);
    EXPECT_EQ(move->last, &window);

    // On the content's background.
    QTest::mousePress(handle, Qt::LeftButton, {}, QPoint(50, 100));
    QTest::mouseRelease(handle, Qt::LeftButton, {}, QPoint(50, 100));
    // There was no movement between this press and its release, so the press alone starts the
    // move.
    EXPECT_EQ(move->count, 2);

    // A control takes its own presses; a right press moves nothing.
    QTest::mouseClick(handle, Qt::LeftButton, {}, QPoint(240, 165));
    QTest::mouseClick(handle, Qt::RightButton, {}, QPoint(50, 100));
    // The click at (240, 165) falls inside the button's 200 to 280 by 150 to 180. The count of
    // moves stays at 2 through this click and the right click.
    EXPECT_EQ(clicked.count(), 1);
    EXPECT_EQ(move->count, 2);
}

} // namespace

namespace {

TEST(TQImageTitlebar, DrawStringPutsWhiteTextTwentyRightAndFourDown)
{
    TQImageTitlebar strip;
    strip.resize(200, 40);
    QImage canvas(200, 40, QImage::Format_ARGB32);
    canvas.fill(Qt::black);
    {
        // The inner scope ends the painter before the canvas is read.
        QPainter painter(&canvas);
        strip.drawString(painter, "Room", QRectF(0, 0, 100, 20));
    }
    const QRect ink = uitest::InkBounds(canvas, Qt::black);
    ASSERT_FALSE(ink.isEmpty());
    // Centred in (20, 4, 100, 20).
    EXPECT_TRUE(QRect(20, 4, 100, 20).contains(ink));
    // The rectangle passed in is moved by (20, 4), so its middle is 20 + 100 / 2 = 70.
    EXPECT_LE(std::abs(ink.center().x() - 70), 2);
    // Ink starting below row 4 shows that the text is centred vertically too, not set against the
    // top edge.
    EXPECT_GT(ink.top(), 4);
}

} // namespace
