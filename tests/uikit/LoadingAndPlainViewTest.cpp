// The busy indicator on a hand-stepped clock (its steps, start and stop, the turned picture, the
// one timer all indicators share, the frames drawn once, the still picture after a wait, no steps
// while hidden) and the plain view (its background, and presses that never move a strip window).
#include "uikit/windows/LoadingFrames.h"
#include "uikit/windows/TQLoading.h"
#include "uikit/windows/TQWidgetView.h"
#include "uikit/windows/TQWndDefualWindow.h"

#include "UikitTestSupport.h"

#include "UiTestImages.h"
#include "platform/ui/UiClock.h"

#include <QPainter>
#include <QWindow>

namespace loadingtest {

using platform::ui::ManualUiClock;

// A picture whose top-left quadrant alone is red, so a turn shows where it went.
QPixmap QuadrantPicture()
{
    QImage image(40, 40, QImage::Format_ARGB32);
    image.fill(Qt::blue);
    QPainter painter(&image);
    painter.fillRect(0, 0, 20, 20, Qt::red);
    painter.end();
    return QPixmap::fromImage(image);
}

// A widget that counts its paint events.
class CountingLoading final : public TQLoading
{
public:
    using TQLoading::TQLoading;
    int paints = 0;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        ++paints;
        TQLoading::paintEvent(event);
    }
};

class LoadingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window.resize(100, 100);
        loading = new CountingLoading(QRectF(30, 30, 40, 40), &window, &clock);
    }

    ManualUiClock clock;
    QWidget window;
    CountingLoading* loading = nullptr;
};

TEST_F(LoadingTest, StartsAtThreeSixtyWithTheKitsPicture)
{
    EXPECT_EQ(loading->angle(), 360);
    EXPECT_EQ(loading->subNumber(), 15);
    EXPECT_FALSE(loading->bAnimating());
    EXPECT_FALSE(loading->img().isNull());
    TQLoading fromLayout(&window);
    EXPECT_EQ(fromLayout.angle(), 360);
    EXPECT_EQ(fromLayout.subNumber(), 15);
}

TEST_F(LoadingTest, StartedAndStoppedWithinATenthItStaysUnturned)
{
    loading->startLoading();
    EXPECT_TRUE(loading->bAnimating());
    clock.Advance(99);
    loading->stopLoading();
    EXPECT_FALSE(loading->bAnimating());
    clock.Advance(5000);
    EXPECT_EQ(loading->angle(), 360);
}

TEST_F(LoadingTest, TwentyFourStepsOfFifteenDegreesMakeOneTurnInTwoPointFourSeconds)
{
    ASSERT_TRUE(uikittest::ShowExposed(window));
    loading->startLoading();
    QList<qint64> angles;
    for (int step = 0; step < 24; ++step)
    {
        const int paintsBefore = loading->paints;
        clock.Advance(TQLoading::kStepMs);
        angles.append(loading->angle());
        // Drawn at once, not on the next pass of the event loop.
        EXPECT_GT(loading->paints, paintsBefore) << step;
    }
    QList<qint64> expected;
    for (qint64 angle = 345; angle >= 15; angle -= 15)
        expected.append(angle);
    expected.append(360);
    EXPECT_EQ(angles, expected);
    // Stopping keeps the last angle and the indicator on show.
    clock.Advance(TQLoading::kStepMs);
    EXPECT_EQ(loading->angle(), 345);
    loading->stopLoading();
    clock.Advance(1000);
    EXPECT_EQ(loading->angle(), 345);
    EXPECT_TRUE(loading->isVisible());
    EXPECT_FALSE(loading->rotateImage().isNull());
}

TEST_F(LoadingTest, StartingTwiceSchedulesOneStep)
{
    ASSERT_TRUE(uikittest::ShowExposed(window));
    loading->startLoading();
    clock.Advance(50);
    loading->startLoading();
    // A second schedule would have moved the step to 150.
    clock.Advance(50);
    EXPECT_EQ(loading->angle(), 345);
    clock.Advance(50);
    EXPECT_EQ(loading->angle(), 345);
    clock.Advance(50);
    EXPECT_EQ(loading->angle(), 330);
}

TEST_F(LoadingTest, AStepWhileStoppedDoesNothing)
{
    loading->changeAngle();
    EXPECT_EQ(loading->angle(), 360);
    clock.Advance(1000);
    EXPECT_EQ(loading->angle(), 360);
}

TEST_F(LoadingTest, TheTurnedPictureKeepsItsSizeAndTurnsCounterClockwiseForPositiveAngles)
{
    loading->setLoadingImage(QuadrantPicture());
    const QImage unturned = loading->rotateImage().toImage();
    ASSERT_EQ(unturned.size(), QSize(40, 40));
    EXPECT_EQ(unturned.pixelColor(10, 10), QColor(Qt::red));
    EXPECT_EQ(unturned.pixelColor(30, 30), QColor(Qt::blue));

    // 90 degrees counter-clockwise on screen: the top-left quadrant goes to the bottom left.
    loading->setAngle(90);
    const QImage quarter = loading->rotateImage().toImage();
    EXPECT_EQ(quarter.size(), QSize(40, 40));
    EXPECT_EQ(quarter.pixelColor(10, 30), QColor(Qt::red));
    EXPECT_EQ(quarter.pixelColor(10, 10), QColor(Qt::blue));
    // Angles are taken modulo 360.
    loading->setAngle(450);
    EXPECT_EQ(loading->rotateImage().toImage().pixelColor(10, 30), QColor(Qt::red));

    loading->setLoadingImage(QPixmap());
    EXPECT_TRUE(loading->rotateImage().isNull());
}

TEST_F(LoadingTest, WhatIsClearInThePictureStaysClearAtEveryAngle)
{
    // A ring on nothing, as a waiting sign is drawn: the tile behind must show through.
    QImage ring(40, 40, QImage::Format_ARGB32_Premultiplied);
    ring.fill(Qt::transparent);
    QPainter painter(&ring);
    painter.setPen(QPen(Qt::white, 4));
    painter.drawEllipse(QRectF(4, 4, 32, 32));
    painter.end();
    loading->setLoadingImage(QPixmap::fromImage(ring));
    window.setAutoFillBackground(true);
    window.setPalette(QPalette(QColor(40, 40, 40)));
    for (qint64 angle : {360, 345, 90, 15})
    {
        SCOPED_TRACE(angle);
        loading->setAngle(angle);
        const QImage turned = loading->rotateImage().toImage();
        EXPECT_EQ(qAlpha(turned.pixel(20, 20)), 0) << "the middle";
        EXPECT_EQ(qAlpha(turned.pixel(1, 1)), 0) << "a corner";
        // On screen the middle shows the window's colour, not black.
        const QImage shot = uitest::Grab(window);
        EXPECT_EQ(shot.pixelColor(50, 50), QColor(40, 40, 40));
    }
}

TEST_F(LoadingTest, AllIndicatorsOnOneClockStepTogetherOnOneTimer)
{
    ASSERT_TRUE(uikittest::ShowExposed(window));
    std::vector<CountingLoading*> others;
    for (int i = 0; i < 4; ++i)
    {
        others.push_back(new CountingLoading(QRectF(0, 0, 20, 20), &window, &clock));
        // Made after the window was shown: on screen once shown themselves.
        others.back()->show();
    }
    loading->startLoading();
    clock.Advance(50);
    // Started half-way through a step: they step with the first one, not a tenth after their
    // own start. The hand-stepped clock keeps one wake-up, so a timer of each would leave all
    // but the last one unturned.
    for (CountingLoading* other : others)
        other->startLoading();
    EXPECT_EQ(TQLoading::SteppingOn(&clock), 5);
    clock.Advance(50);
    EXPECT_EQ(loading->angle(), 345);
    for (CountingLoading* other : others)
        EXPECT_EQ(other->angle(), 345);
    clock.Advance(TQLoading::kStepMs);
    for (CountingLoading* other : others)
        EXPECT_EQ(other->angle(), 330);

    // The last one to stop ends the timer; the others go on meanwhile.
    for (CountingLoading* other : others)
        other->stopLoading();
    EXPECT_EQ(TQLoading::SteppingOn(&clock), 1);
    clock.Advance(TQLoading::kStepMs);
    EXPECT_EQ(loading->angle(), 315);
    EXPECT_EQ(others.front()->angle(), 330);
    loading->stopLoading();
    EXPECT_EQ(TQLoading::SteppingOn(&clock), 0);
    // Destroying a turning indicator takes it off the timer.
    others.front()->startLoading();
    EXPECT_EQ(TQLoading::SteppingOn(&clock), 1);
    delete others.front();
    EXPECT_EQ(TQLoading::SteppingOn(&clock), 0);
    clock.Advance(1000);
}

TEST_F(LoadingTest, AHiddenIndicatorTakesNoStepsUntilItShowsAgain)
{
    ASSERT_TRUE(uikittest::ShowExposed(window));
    loading->startLoading();
    clock.Advance(TQLoading::kStepMs);
    EXPECT_EQ(loading->angle(), 345);
    // Hidden with its window, as a tile's indicator is with its layer.
    window.hide();
    EXPECT_EQ(TQLoading::SteppingOn(&clock), 0);
    clock.Advance(1000);
    EXPECT_EQ(loading->angle(), 345);
    EXPECT_TRUE(loading->bAnimating());
    ASSERT_TRUE(uikittest::ShowExposed(window));
    EXPECT_EQ(TQLoading::SteppingOn(&clock), 1);
    clock.Advance(TQLoading::kStepMs);
    EXPECT_EQ(loading->angle(), 330);
    // Hidden itself.
    loading->hide();
    EXPECT_EQ(TQLoading::SteppingOn(&clock), 0);
    loading->show();
    EXPECT_EQ(TQLoading::SteppingOn(&clock), 1);
    // Started while hidden: it waits for its first showing.
    loading->stopLoading();
    loading->hide();
    loading->startLoading();
    EXPECT_EQ(TQLoading::SteppingOn(&clock), 0);
    loading->show();
    EXPECT_EQ(TQLoading::SteppingOn(&clock), 1);
    loading->stopLoading();
}

TEST_F(LoadingTest, AfterItsWaitItShowsTheStillPictureAndStopsStepping)
{
    loading->setLoadingImage(QuadrantPicture());
    loading->setStillAfter(1000, uikittest::SolidPicture(Qt::green, QSize(20, 20)));
    window.setAutoFillBackground(true);
    window.setPalette(QPalette(QColor(40, 40, 40)));
    ASSERT_TRUE(uikittest::ShowExposed(window));
    loading->startLoading();
    clock.Advance(900);
    EXPECT_FALSE(loading->isStill());
    EXPECT_EQ(loading->angle(), 360 - 9 * 15);
    clock.Advance(TQLoading::kStepMs);
    EXPECT_TRUE(loading->isStill());
    EXPECT_EQ(TQLoading::SteppingOn(&clock), 0) << "no timer while still";
    EXPECT_EQ(loading->angle(), 360 - 9 * 15);
    // The still picture at its own size in the middle, the window around it.
    const QImage shot = uitest::Grab(window);
    EXPECT_EQ(shot.pixelColor(50, 50), QColor(Qt::green));
    EXPECT_EQ(shot.pixelColor(35, 35), QColor(40, 40, 40));
    // Starting again while still changes nothing; a stop and a start wait anew.
    loading->startLoading();
    EXPECT_TRUE(loading->isStill());
    loading->stopLoading();
    loading->startLoading();
    EXPECT_FALSE(loading->isStill());
    EXPECT_EQ(TQLoading::SteppingOn(&clock), 1);
    clock.Advance(TQLoading::kStepMs);
    EXPECT_EQ(loading->angle(), 360 - 10 * 15);
    clock.Advance(900);
    EXPECT_TRUE(loading->isStill());
    loading->stopLoading();
}

TEST_F(LoadingTest, ItDrawsTheTurnedPictureStretchedAndSharesItsFramesWithItsLikes)
{
    // A picture no other test uses, so the frames kept count only this test's.
    QImage image(40, 40, QImage::Format_ARGB32);
    image.fill(Qt::blue);
    QPainter painter(&image);
    painter.fillRect(0, 0, 20, 20, Qt::yellow);
    painter.end();
    const QPixmap picture = QPixmap::fromImage(image);
    auto* big = new CountingLoading(QRectF(10, 10, 80, 80), &window, &clock);
    big->setLoadingImage(picture);
    ASSERT_TRUE(uikittest::ShowExposed(window));
    loading->hide();
    // 90 degrees counter-clockwise on screen, stretched twice: the yellow quadrant is the bottom left.
    big->setAngle(90);
    const QImage shot = uitest::Grab(*big);
    ASSERT_EQ(shot.size() / shot.devicePixelRatio(), QSize(80, 80));
    EXPECT_EQ(shot.pixelColor(shot.width() / 4, shot.height() * 3 / 4), QColor(Qt::yellow));
    EXPECT_EQ(shot.pixelColor(shot.width() / 4, shot.height() / 4), QColor(Qt::blue));

    // A full turn draws each frame once; a second indicator of that picture and size draws none.
    big->setAngle(360);
    const int before = uikit::LoadingFramesKept();
    big->startLoading();
    clock.Advance(24 * TQLoading::kStepMs);
    const int made = uikit::LoadingFramesKept() - before;
    EXPECT_GT(made, 0);
    EXPECT_LE(made, 24);
    // A second turn draws none.
    clock.Advance(24 * TQLoading::kStepMs);
    EXPECT_EQ(uikit::LoadingFramesKept() - before, made);
    big->stopLoading();
    auto* twin = new CountingLoading(QRectF(10, 10, 80, 80), &window, &clock);
    twin->setLoadingImage(picture);
    twin->show();
    twin->startLoading();
    clock.Advance(24 * TQLoading::kStepMs);
    EXPECT_EQ(uikit::LoadingFramesKept() - before, made);
    EXPECT_GE(twin->paints, 24);
    twin->stopLoading();
}

TEST(TQWidgetView, FillsWithItsColourOnlyWhenItHasOne)
{
    QWidget window;
    window.resize(100, 100);
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, QColor(10, 200, 10));
    window.setPalette(palette);
    window.setAutoFillBackground(true);
    auto* view = new TQWidgetView(QRectF(10, 10, 50, 30), &window);
    EXPECT_EQ(view->geometry(), QRect(10, 60, 50, 30));
    EXPECT_FALSE(view->backgroundColor().isValid());
    ASSERT_TRUE(uikittest::ShowExposed(window));
    EXPECT_EQ(uikittest::PixelOf(window, QPoint(30, 70)), QColor(10, 200, 10));
    view->setBackgroundColor(QColor(200, 20, 20));
    EXPECT_EQ(uikittest::PixelOf(window, QPoint(30, 70)), QColor(200, 20, 20));
}

TEST(TQWidgetView, APressOnItNeverMovesTheStripWindow)
{
    uikittest::ScopedFakeSystemMove move;
    TQWndDefualWindow window(QRectF(100, 100, 320, 200), Qt::Window | Qt::FramelessWindowHint);
    auto* view = new TQWidgetView(QRectF(20, 20, 100, 60), &window);
    view->setBackgroundColor(Qt::gray);
    ASSERT_TRUE(uikittest::ShowExposed(window));
    QWindow* handle = window.windowHandle();
    ASSERT_NE(handle, nullptr);

    const QPoint onView = view->mapTo(&window, QPoint(50, 30));
    QTest::mousePress(handle, Qt::LeftButton, {}, onView);
    QTest::mouseMove(handle, onView + QPoint(20, 10));
    QTest::mouseRelease(handle, Qt::LeftButton, {}, onView + QPoint(20, 10));
    EXPECT_EQ(move->count, 0);

    // The window's own background still moves it.
    QTest::mousePress(handle, Qt::LeftButton, {}, QPoint(250, 60));
    QTest::mouseRelease(handle, Qt::LeftButton, {}, QPoint(250, 60));
    EXPECT_EQ(move->count, 1);
}

} // namespace loadingtest
