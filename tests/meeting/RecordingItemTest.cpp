// The recording control over the tool bar's recording item: pause and resume, stop while
// paused, a double click ignored, and the layout of its buttons, with real clicks.
#include "meeting/window/TQRecordingToolItem.h"

#include "meeting/window/DisplaySourceLink.h"

#include "platform/ui/Geometry.h"

#include <QFontMetrics>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Drives a recording control with real mouse clicks and judges it from outside, by its pictures,
// tool tips, frames and callbacks. The fixture gives the control six pixmaps and three callbacks
// that append a word to one shared list, so a test can check the look of the control and the exact
// order of its actions together. The last test stands apart from the fixture: it counts the calls
// that a display source link passes on for one change.
QPixmap Filled(Qt::GlobalColor color)
{
    QPixmap picture(8, 8);
    picture.fill(color);
    return picture;
}

class RecordingItemTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        item.setItemImagePause(pause, restore, stop, pauseHot, restoreHot, stopHot);
        // The texts go pause, stop, resume, while the normal pictures above go pause, restore,
        // stop. All three are plain strings, so a swap would compile and show only in the tool tip
        // checks.
        item.setTextPause(QStringLiteral("Pause"), QStringLiteral("Stop"), QStringLiteral("Resume"));
        item.setPauseBlk([this] { actions.append("pause"); });
        item.setRestoreBlk([this] { actions.append("restore"); });
        item.setStopBlk([this] { actions.append("stop"); });
        item.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&item));
    }
    void ClickPause() { QTest::mouseClick(item.pauseBtn(), Qt::LeftButton); }
    bool ShowsPause() const
    {
        // Copies of a QPixmap share its cache key, so equal keys mean the control holds the very
        // picture it was given. A control that scaled or repainted the picture would fail here
        // even if it looked the same.
        return item.pausePicture().cacheKey() == pause.cacheKey() &&
               item.pausePressedPicture().cacheKey() == pauseHot.cacheKey() &&
               item.pauseBtn()->toolTip() == QStringLiteral("Pause");
    }
    bool ShowsResume() const
    {
        return item.pausePicture().cacheKey() == restore.cacheKey() &&
               item.pausePressedPicture().cacheKey() == restoreHot.cacheKey() &&
               item.pauseBtn()->toolTip() == QStringLiteral("Resume");
    }

    QPixmap pause = Filled(Qt::red), restore = Filled(Qt::green), stop = Filled(Qt::blue);
    QPixmap pauseHot = Filled(Qt::darkRed), restoreHot = Filled(Qt::darkGreen), stopHot = Filled(Qt::darkBlue);
    TQRecordingToolItem item{QRectF(0, 0, 100, 58)};
    QStringList actions;
};

TEST_F(RecordingItemTest, PauseResumePauseEndsShowingResume)
{
    EXPECT_TRUE(ShowsPause());
    ClickPause();
    EXPECT_TRUE(item.isPause());
    EXPECT_TRUE(ShowsResume());
    ClickPause();
    EXPECT_FALSE(item.isPause());
    EXPECT_TRUE(ShowsPause());
    ClickPause();
    EXPECT_EQ(actions, (QStringList{"pause", "restore", "pause"}));
    EXPECT_TRUE(item.isPause());
    EXPECT_TRUE(ShowsResume());
}

TEST_F(RecordingItemTest, StopWhilePausedRunsStopAndShowsPauseAgain)
{
    ClickPause();
    QTest::mouseClick(item.stopBtn(), Qt::LeftButton);
    EXPECT_EQ(actions, (QStringList{"pause", "stop"}));
    EXPECT_FALSE(item.isPause());
    EXPECT_TRUE(ShowsPause());
    EXPECT_EQ(item.stopBtn()->toolTip(), QStringLiteral("Stop"));
}

TEST_F(RecordingItemTest, TheSecondPressOfADoubleClickCountsForNothing)
{
    ClickPause();
    // The second press of a double click, and its release.
    QTest::mouseDClick(item.pauseBtn(), Qt::LeftButton);
    QTest::mouseRelease(item.pauseBtn(), Qt::LeftButton);
    // Had the second press counted, the list would read pause, restore and the control would no
    // longer be paused.
    EXPECT_EQ(actions, QStringList{"pause"});
    EXPECT_TRUE(item.isPause());
}

TEST_F(RecordingItemTest, AHundredPointControlLaysItsButtonsOutSideBySide)
{
    // The width is split as 10 at each side and 1 between the buttons: (100 - 20 - 1) / 2 = 39.5.
    // The second button then starts at 10 + 39.5 + 1 = 50.5 and ends at 90.
    EXPECT_EQ(item.pauseFrame(), QRectF(10, 18, 39.5, 35));
    EXPECT_EQ(item.stopFrame(), QRectF(50.5, 18, 39.5, 35));
    EXPECT_EQ(platform::ui::Frame(*item.timePerform()), QRectF(0, 0, 100, 18));
    // Stacked above the label in the y-up control: the buttons sit higher on the screen.
    EXPECT_LT(item.pauseBtn()->geometry().bottom(), item.timePerform()->geometry().top() + 1);
}

TEST_F(RecordingItemTest, TheRecordingTimeFitsItsLabelWhole)
{
    QLabel& time = *item.timePerform();
    time.setText(QStringLiteral("00:00:00"));
    const QFontMetrics metrics(time.font());
    EXPECT_LE(metrics.height(), time.contentsRect().height()) << "the digits are cut at top or bottom";
    EXPECT_LE(metrics.horizontalAdvance(time.text()), time.contentsRect().width());
}

// The recorder restarts on every second reconfiguration call: a display change must be two.
TEST(DisplaySourceLinkTest, EachDisplayChangeIsTwoCallsUntilTheCallbackGoes)
{
    platform::ui::FakeDisplayChangeSource source;
    DisplaySourceLink link(source);
    int calls = 0;
    const quint64 id = link.AddReconfigurationCallback([&calls] { ++calls; });
    EXPECT_NE(id, 0u);
    source.Change();
    EXPECT_EQ(calls, 2);
    link.RemoveReconfigurationCallback(id);
    source.Change();
    EXPECT_EQ(calls, 2);
    // An unchanged count of calls could also come from a link that merely drops them; this shows
    // that the link left the source as well.
    EXPECT_EQ(source.CallbackCount(), 0u);
}

} // namespace
