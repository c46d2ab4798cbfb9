// The layout chooser: which items show for the room's maximum, the window's height over repeated
// showings, and the states its choices hand to the meeting window.
#include "AreaFixture.h"

#include "UiTestImages.h"
#include "meeting/layout/TQWndLayoutSetCtrl.h"
#include "shell/TQCommonString.h"
#include "uikit/buttons/TQImageStateButton.h"

#include <QLabel>
#include <QSet>

#include <gtest/gtest.h>

namespace {

using areatest::FakeMeetingWindow;

// Reads isHidden() rather than isVisible(), so a chooser whose window was never shown still
// reports the items it left in place. The result keeps the probing order with 3 last, and the
// expected lists must use the same order because vectors compare element by element.
std::vector<quint64> ShownSplits(TQWndLayoutSetCtrl& chooser)
{
    std::vector<quint64> shown;
    for (quint64 split : {1, 2, 4, 6, 9, 12, 16, 25, 36, 49, 64, 3})
        if (!chooser.itemForSplit(split)->isHidden())
            shown.push_back(split);
    return shown;
}

struct MaximumRow
{
    qint64 max;
    std::vector<quint64> shown;
    quint64 pinpAt; // whose home frame picture-in-picture takes; 0 its own
    bool rowRemoved;
};

// Each row's chooser is measured against a reference built for 64, so no pixel sizes are written
// down. The edges lie between 26 and 25, where 36, 49 and 64 go, and between 17 and 16, where 25
// goes too. Below that nothing more is hidden: a maximum of 9 still offers 12 and 16.
TEST(LayoutSetTest, TheMaximumDecidesWhichItemsShowAndTheWindowsHeight)
{
    const MaximumRow rows[] = {
        {64, {1, 2, 4, 6, 9, 12, 16, 25, 36, 49, 64, 3}, 0, false},
        {26, {1, 2, 4, 6, 9, 12, 16, 25, 36, 49, 64, 3}, 0, false},
        {25, {1, 2, 4, 6, 9, 12, 16, 25, 3}, 36, true},
        {17, {1, 2, 4, 6, 9, 12, 16, 25, 3}, 36, true},
        {16, {1, 2, 4, 6, 9, 12, 16, 3}, 25, true},
        {9, {1, 2, 4, 6, 9, 12, 16, 3}, 25, true},
        {0, {1, 2, 4, 6, 9, 12, 16, 3}, 25, true},
    };
    FakeMeetingWindow full;
    TQWndLayoutSetCtrl reference(full, [] { return qint64{64}; });
    const int fullHeight = reference.window()->height();
    const QRect pinpHome = reference.item_PInP()->geometry();
    for (const MaximumRow& row : rows)
    {
        SCOPED_TRACE(row.max);
        FakeMeetingWindow frame;
        TQWndLayoutSetCtrl chooser(frame, [max = row.max] { return max; });
        // The result is dropped; the call is made for its effect, before the items and their
        // frames are read.
        chooser.window();
        EXPECT_EQ(chooser.int_maxSplitNumber(), row.max);
        EXPECT_EQ(ShownSplits(chooser), row.shown);
        EXPECT_FALSE(chooser.item_Standard()->isHidden());
        EXPECT_FALSE(chooser.item_Train()->isHidden());
        // Picture-in-picture moves into the first gap: for 25 it takes the frame 36 has in the
        // reference, for 16 the frame of 25.
        EXPECT_EQ(chooser.item_PInP()->geometry(),
                  row.pinpAt ? reference.itemForSplit(row.pinpAt)->geometry() : pinpHome);
        // The height lost is one item's height, taken from the chooser itself. It is the same for
        // 25 and for 0, although 0 hides one item more.
        const int rowHeight = chooser.itemForSplit(1)->height();
        EXPECT_EQ(chooser.window()->height(), fullHeight - (row.rowRemoved ? rowHeight : 0));
    }
}

TEST(LayoutSetTest, AnUnknownMaximumTakesTheRowOffOnlyOnceHoweverOftenItIsShown)
{
    FakeMeetingWindow frame;
    int reads = 0;
    // The comma expression counts the read and then yields 0, so the chooser never learns a real
    // maximum.
    TQWndLayoutSetCtrl chooser(frame, [&reads] { return ++reads, qint64{0}; });
    chooser.showTQWindow();
    // The baseline is taken after the first showing, when the row is already gone. Taking it off
    // again on a later showing would make the final height smaller.
    const int afterOne = chooser.window()->height();
    chooser.close();
    for (int i = 1; i < 10; ++i)
    {
        chooser.showTQWindow();
        chooser.close();
    }
    // One showing before the loop and nine in it make ten. The bound is a minimum because a
    // showing may ask more than once.
    EXPECT_GE(reads, 10) << "the set-up repeats while the maximum is 0";
    EXPECT_EQ(chooser.window()->height(), afterOne);
}

TEST(LayoutSetTest, ChoosingBuildsTheStateFromTheWindowsOne)
{
    FakeMeetingWindow frame;
    // Starts in standard with a filled full area and style 1, so that the clearing checked after
    // the switch to train can be seen.
    frame.state->layoutMode = 1;
    frame.state->splitArea->userData = 0;
    frame.state->fullArea->idSet = {1};
    frame.state->fullArea->style = 1;
    TQWndLayoutSetCtrl chooser(frame, [] { return qint64{64}; });
    chooser.setWndState(frame.state);
    ASSERT_EQ(chooser.item_Changed(), chooser.item_Standard());

    // The item in force: nothing is sent and the window stays.
    chooser.showTQWindow();
    // Both ways in are tried, the button and the direct call, and neither may apply the state
    // already in force.
    chooser.item_Standard()->imgBtn()->click();
    chooser.itemChangeStandard();
    EXPECT_EQ(frame.applied, 0);
    EXPECT_TRUE(chooser.isVisible());

    // Train from standard: a new mode clears the full area.
    chooser.item_Train()->imgBtn()->click();
    ASSERT_EQ(frame.applied, 1);
    EXPECT_EQ(frame.state->layoutMode, 2);
    EXPECT_EQ(frame.state->splitArea->userData, 3);
    EXPECT_TRUE(frame.state->fullArea->idSet.isEmpty());
    EXPECT_EQ(frame.state->fullArea->style, 0);
    EXPECT_FALSE(chooser.isVisible());
    EXPECT_TRUE(chooser.item_Train()->b_IsChanged());
    EXPECT_FALSE(chooser.item_Standard()->b_IsChanged());
    // The chooser has closed by now, so isVisible() would be false whatever the mark does.
    // isVisibleTo() asks whether the picture would show if its item did.
    EXPECT_FALSE(chooser.item_Standard()->imgView()->isVisibleTo(chooser.item_Standard()));

    // 9 from 4 within the split layout keeps the full area.
    frame.state->layoutMode = 3;
    // Mode 3 is set before and after the choice, so only the split changes, from 4 to 9, and the
    // full area {2} has to survive. The switch from mode 1 to 2 above emptied it.
    frame.state->splitArea->userData = 4;
    frame.state->fullArea->idSet = {2};
    chooser.setWndState(frame.state);
    EXPECT_EQ(chooser.item_Changed(), chooser.itemForSplit(4));
    chooser.itemChangeSplit(9);
    EXPECT_EQ(frame.applied, 2);
    EXPECT_EQ(frame.state->layoutMode, 3);
    EXPECT_EQ(frame.state->splitArea->userData, 9);
    EXPECT_EQ(frame.state->fullArea->idSet, QList<quint8>{2});
    EXPECT_EQ(chooser.item_Changed(), chooser.itemForSplit(9));
    chooser.itemChangeSplit(5);
    EXPECT_EQ(frame.applied, 2) << "a split without an item chooses nothing";
}

// How many colours a picture holds: an item without its picture paints one.
qsizetype Colours(const QImage& image)
{
    // The set keeps one entry per distinct pixel value, so a flat image gives 1 and an empty one
    // 0.
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            colours.insert(image.pixel(x, y));
    return colours.size();
}

TEST(LayoutSetTest, TheChooserIsTitledAndEveryItemShowsItsPicture)
{
    // The language is set on the shared instance before the chooser is built, so the title does
    // not depend on which test ran earlier.
    TQCommonString::instance().onLanguage(QStringLiteral("en"));
    FakeMeetingWindow frame;
    TQWndLayoutSetCtrl chooser(frame, [] { return qint64{64}; });
    chooser.showTQWindow();
    const QString title = chooser.window()->windowTitle();
    EXPECT_FALSE(title.isEmpty());
    // A title that still carries the key's prefix means the key was shown instead of its text.
    EXPECT_FALSE(title.contains(QLatin1String("systemLayoutSetWnd_"))) << title.toStdString();

    std::vector<TQViewLayoutItemArea*> all{chooser.item_Standard(), chooser.item_Train()};
    for (quint64 split : {1, 2, 4, 6, 9, 12, 16, 25, 36, 49, 64, 3})
        all.push_back(chooser.itemForSplit(split));
    for (TQViewLayoutItemArea* item : all)
    {
        SCOPED_TRACE(item->split());
        EXPECT_GT(Colours(uitest::Grab(*item->imgBtn())), 2) << "the button shows a picture";
        EXPECT_FALSE(item->label()->text().isEmpty());
    }
    // The state is set before the grab so that the stored picture includes the chooser's mark for
    // it; the window is closed only after the grab.
    chooser.setWndState(frame.state);
    EXPECT_TRUE(uitest::MatchesStoredImage(uitest::Grab(*chooser.window()), qEnvironmentVariable("KES_UI_IMAGE_DIR"),
                                           QStringLiteral("layout-chooser")));
    chooser.close();
}

struct MarkRow
{
    qint32 mode;
    qint32 split;
    quint64 marked; // split of the marked item; 100 standard, 101 train, 0 none
};

TEST(LayoutSetTest, AStateMarksItsItemWithoutApplyingAnything)
{
    // Mode 1 ignores the split, so 1/9 is still standard. Split 3 means train only in mode 2; in
    // mode 3 it is the item for 3. Splits 5 and -1 have no item and leave nothing marked.
    const MarkRow rows[] = {
        {1, 0, 100}, {1, 9, 100}, {2, 3, 101}, {2, 4, 4}, {3, 3, 3}, {3, 64, 64}, {3, 5, 0}, {3, -1, 0},
    };
    FakeMeetingWindow frame;
    // One chooser serves all rows, so each state must also take off the mark before it: 3/5 has to
    // clear the one 3/64 left.
    TQWndLayoutSetCtrl chooser(frame, [] { return qint64{64}; });
    for (const MarkRow& row : rows)
    {
        SCOPED_TRACE(testing::Message() << row.mode << "/" << row.split);
        auto state = std::make_shared<RoomWndStateObj>();
        state->layoutMode = row.mode;
        state->splitArea->userData = row.split;
        chooser.setWndState(state);
        TQViewLayoutItemArea* expected = row.marked == 100   ? chooser.item_Standard()
                                         : row.marked == 101 ? chooser.item_Train()
                                         : row.marked        ? chooser.itemForSplit(row.marked)
                                                             : nullptr;
        EXPECT_EQ(chooser.item_Changed(), expected);
        // Counting over all fourteen items catches an old mark left beside the new one, which
        // item_Changed() alone would not reveal.
        int marks = 0;
        std::vector<TQViewLayoutItemArea*> all{chooser.item_Standard(), chooser.item_Train()};
        for (quint64 split : {1, 2, 4, 6, 9, 12, 16, 25, 36, 49, 64, 3})
            all.push_back(chooser.itemForSplit(split));
        for (TQViewLayoutItemArea* item : all)
            marks += item->b_IsChanged() ? 1 : 0;
        EXPECT_EQ(marks, expected ? 1 : 0);
    }
    EXPECT_EQ(frame.applied, 0);
}

} // namespace
