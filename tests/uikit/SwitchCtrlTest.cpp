// The switch: where addItem puts items and separators, activation and what the delegate hears,
// the active item's deafness to the pointer, caption placement, and a screenshot of its states.
#include "uikit/buttons/TQSwitchCtrl.h"

#include "UikitTestSupport.h"

#include "UiTestImages.h"
#include "platform/ui/Geometry.h"

#include <QStringList>

namespace switchtest {

using platform::ui::Frame;
using uikittest::PixelOf;
using uikittest::SolidPicture;

// Each state gets a colour of its own, and none is the separators' blue or the white background,
// so a single pixel tells which picture an item draws.
const QColor kItemNormal(0, 150, 0);
const QColor kItemHot(230, 180, 0);
const QColor kItemActive(160, 0, 160);

// Every report is kept in order, repeats included, so a test can tell one activation from two of
// the same index.
class ActiveRecorder final : public QObject, public TQSwitchCtrlDelegate
{
public:
    void onActive(qint64 index) override { calls.append(index); }
    QList<qint64> calls;
};

class SwitchCtrlTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window.resize(400, 100);
        // The control covers x 20 to 360 of a 400-wide window. The strip to its right stays free
        // as a place to rest the pointer.
        ctrl = new TQSwitchCtrl(QRectF(20, 30, 340, 40), &window);
        ctrl->setPadding_left(10);
        ctrl->setSpaceWidth(2);
        ctrl->setCtrlDelegate(&recorder);
        for (int i = 0; i < 3; ++i)
        {
            TQSwitchButtonItem* item = ctrl->addItem(100);
            item->setImage(SolidPicture(kItemNormal), SolidPicture(kItemHot),
                           SolidPicture(kItemActive));
        }
    }
    TQSwitchButtonItem* Item(int index) const { return ctrl->items().at(index); }
    // Row 5 lies above the caption band, which takes rows 13 to 27, so the pixel belongs to the
    // state's picture even when the item has a title.
    QColor Shown(int index) { return PixelOf(*Item(index), QPoint(5, 5)); }
    // Shows the window, then rests the pointer at x 390, beyond the control's right edge at 360,
    // so that no item starts out hot. A false result means the window was never exposed, and the
    // caller must stop there.
    bool ShowAndPark()
    {
        if (!uikittest::ShowExposed(window))
            return false;
        QTest::mouseMove(&window, QPoint(390, 5));
        return true;
    }

    // Members are destroyed in reverse order: the recorder goes first, then the window with the
    // control in it. The control therefore outlives its delegate in every teardown and must not
    // call it by then.
    QWidget window;
    TQSwitchCtrl* ctrl = nullptr;
    ActiveRecorder recorder;
};

TEST_F(SwitchCtrlTest, ItemsStandAfterThePaddingWithASeparatorBetweenNeighbours)
{
    // A width of 0 yields no item. The count of 3 below shows that nothing was added on the side.
    EXPECT_EQ(ctrl->addItem(0), nullptr);
    ASSERT_EQ(ctrl->items().size(), 3);
    // Each item starts one width and one space after the last: 10, then 10 + 100 + 2 = 112, then
    // 112 + 100 + 2 = 214.
    const qreal xs[] = {10, 112, 214};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Frame(*Item(i)), QRectF(xs[i], 0, 100, 40)) << i;
    // Three items have two gaps: the first item ends at 10 + 100 = 110 and the second at 112 + 100
    // = 212. There is no separator before the first or after the last.
    EXPECT_EQ(ctrl->separatorRects(),
              (QList<QRectF>{QRectF(110, 0, 2, 40), QRectF(212, 0, 2, 40)}));

    // Painted: the blue separators between the items' pictures, white elsewhere.
    const QImage image = uitest::Grab(*ctrl);
    for (int x : {110, 111, 212, 213})
        EXPECT_EQ(image.pixelColor(x, 20), QColor(0, 0, 255)) << x;
    for (int x : {109, 112, 211, 214})
        EXPECT_EQ(image.pixelColor(x, 20), kItemNormal) << x;
    // x 5 is inside the left padding of 10. x 330 is past the last item, which ends at 314, yet
    // still inside the 340-wide control.
    EXPECT_EQ(image.pixelColor(5, 20), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(330, 20), QColor(Qt::white));
}

TEST_F(SwitchCtrlTest, PaddingsSetTheItemsHeightFromTheBottom)
{
    // A local with a parent: it is destroyed when the test body ends, before the fixture's window,
    // and so the window does not delete it again.
    TQSwitchCtrl padded(QRectF(0, 0, 300, 40), &window);
    padded.setPadding_top(3);
    padded.setPadding_bottom(5);
    padded.setPadding_right(50);
    padded.setSpaceWidth(0);
    padded.addItem(100);
    padded.addItem(150);
    // The height is what the paddings leave: 40 - 3 - 5 = 32. The two paddings differ so that
    // swapping them would change y.
    EXPECT_EQ(Frame(*padded.items()[0]), QRectF(0, 3, 100, 32));
    // The right padding is not in the way of an item that passes it.
    EXPECT_EQ(Frame(*padded.items()[1]), QRectF(100, 3, 150, 32));
    // A space below 1 draws no separator.
    EXPECT_TRUE(padded.separatorRects().isEmpty());
}

TEST_F(SwitchCtrlTest, SetActiveReportsEveryTimeAndIgnoresIndicesPastTheEnd)
{
    // The index reads 0 before anything was activated, so 0 alone does not prove that item 0 is
    // active; the items' states do.
    EXPECT_EQ(ctrl->ActiveIndex(), 0);
    for (TQSwitchButtonItem* item : ctrl->items())
        EXPECT_EQ(item->state(), TQSwitchButtonItem::kNormal);

    ctrl->setActive(1);
    ctrl->setActive(1);
    ctrl->setActive(3);
    ctrl->setActive(-1);
    // Four calls leave two reports: repeating index 1 reports again, while 3, equal to the count,
    // and -1 change neither the list nor the active index.
    EXPECT_EQ(recorder.calls, (QList<qint64>{1, 1}));
    EXPECT_EQ(ctrl->ActiveIndex(), 1);
    EXPECT_EQ(Item(1)->state(), TQSwitchButtonItem::kActive);

    ctrl->setActive(2);
    EXPECT_EQ(recorder.calls, (QList<qint64>{1, 1, 2}));
    // Activation moves: the item that was active falls back to normal, so the two are not active
    // together.
    EXPECT_EQ(Item(1)->state(), TQSwitchButtonItem::kNormal);
    EXPECT_EQ(Item(2)->state(), TQSwitchButtonItem::kActive);

    ctrl->setTitle(2, "All");
    ctrl->setTitle(3, "None");
    EXPECT_EQ(Item(2)->text(), "All");
}

TEST_F(SwitchCtrlTest, ThePointerActivatesOnMouseDownAndTheActiveItemIgnoresIt)
{
    ctrl->setActive(0);
    // The setup's own setActive was reported too. Without this the lists below would mix it with
    // what the pointer caused.
    recorder.calls.clear();
    ASSERT_TRUE(ShowAndPark());
    EXPECT_EQ(Shown(0), kItemActive);

    // Over the active item: no hot picture; a click on it reaches nobody.
    QTest::mouseMove(Item(0), QPoint(50, 20));
    QTest::mouseClick(Item(0), Qt::LeftButton, {}, QPoint(50, 20));
    EXPECT_EQ(Item(0)->state(), TQSwitchButtonItem::kActive);
    EXPECT_EQ(Shown(0), kItemActive);
    EXPECT_TRUE(recorder.calls.isEmpty());

    // Over another: hot, then active on the press alone.
    QTest::mouseMove(Item(1), QPoint(50, 20));
    // The hot state is polled for up to 10 seconds, since the pointer's move may reach the item
    // only after events are processed.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return Item(1)->state() == TQSwitchButtonItem::kHot; }, 10000));
    EXPECT_EQ(Shown(1), kItemHot);
    // Press and release are sent apart so that the list can be read between them: the press has
    // already reported index 1, and the release must not add a second report.
    QTest::mousePress(Item(1), Qt::LeftButton, {}, QPoint(50, 20));
    EXPECT_EQ(recorder.calls, (QList<qint64>{1}));
    EXPECT_EQ(Item(0)->state(), TQSwitchButtonItem::kNormal);
    EXPECT_EQ(Item(1)->state(), TQSwitchButtonItem::kActive);
    QTest::mouseRelease(Item(1), Qt::LeftButton, {}, QPoint(50, 20));
    EXPECT_EQ(recorder.calls, (QList<qint64>{1}));

    // Leaving the active item keeps it active; a right press activates nothing.
    QTest::mouseMove(&window, QPoint(390, 5));
    QTest::mouseClick(Item(2), Qt::RightButton, {}, QPoint(50, 20));
    EXPECT_EQ(Item(1)->state(), TQSwitchButtonItem::kActive);
    EXPECT_EQ(Item(2)->state(), TQSwitchButtonItem::kNormal);
    EXPECT_EQ(recorder.calls, (QList<qint64>{1}));
}

TEST_F(SwitchCtrlTest, ADelegateThatIsGoneIsNotCalled)
{
    auto* shortLived = new ActiveRecorder;
    ctrl->setCtrlDelegate(shortLived);
    delete shortLived;
    EXPECT_EQ(ctrl->ctrlDelegate(), nullptr);
    ctrl->setActive(2);
    // Activation itself does not depend on a delegate: the index still moves to 2 with nobody to
    // tell.
    EXPECT_EQ(ctrl->ActiveIndex(), 2);
}

TEST_F(SwitchCtrlTest, TheCaptionIsCentredInItsBand)
{
    TQSwitchButtonItem* item = Item(0);
    EXPECT_EQ(item->textSize(), 13);
    EXPECT_EQ(item->textColor(), QColor(Qt::white));
    EXPECT_EQ(item->textActiveColor(), QColor(128, 128, 128));
    // In a 40-high item the 15-high band leaves 12 on one side and 13 on the other.
    EXPECT_EQ(item->captionRect(), QRectF(0, 12, 100, 15));

    // With black pictures in all three states, the white caption is what stands out from the
    // background when its bounds are measured.
    item->setImage(SolidPicture(Qt::black), SolidPicture(Qt::black), SolidPicture(Qt::black));
    item->setText("Anonymous");
    const QImage image = uitest::Grab(*item);
    const QRect ink = uitest::InkBounds(image, Qt::black);
    ASSERT_FALSE(ink.isEmpty());
    // y-up (0, 12, 100, 15) in a 40-high item is Qt's rows 13 to 27.
    EXPECT_TRUE(QRect(0, 13, 100, 15).contains(ink)) << ink.y() << "+" << ink.height();
    // The item's middle column is 50 and the band's middle row is 20. Two pixels of slack allow
    // for the shapes of the glyphs.
    EXPECT_LE(std::abs(ink.center().x() - 50), 2);
    EXPECT_LE(std::abs(ink.center().y() - 20), 2);

    // Absolute: the rectangle comes from the two margins.
    item->setBTextAbsolutePostion(true);
    item->setTextMarginLeftTop(QPointF(4, 6));
    item->setTextMarginRightBottom(QPointF(10, 20));
    // The margins are taken off the item's 100 by 40: the width is 100 - 4 - 10 = 86 and the
    // height 40 - 6 - 20 = 14.
    EXPECT_EQ(item->captionRect(), QRectF(4, 6, 86, 14));
}

TEST_F(SwitchCtrlTest, MatchesTheStoredPictureOfItsStates)
{
    ctrl->setSpaceColor(QColor(40, 40, 40));
    const QString titles[] = {"Account", "Anonymous", "Guest"};
    for (int i = 0; i < 3; ++i)
        ctrl->setTitle(i, titles[i]);
    ASSERT_TRUE(ShowAndPark());
    ctrl->setActive(1);
    // One picture covers all the states: item 0 normal, item 1 active, item 2 hot. The grab has to
    // wait for the hot state, or it could catch item 2 still normal.
    QTest::mouseMove(Item(2), QPoint(50, 20));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return Item(2)->state() == TQSwitchButtonItem::kHot; }, 10000));
    EXPECT_TRUE(uitest::MatchesStoredImage(uitest::Grab(*ctrl), uikittest::StoredImages(),
                                           "switch-states"));
}

} // namespace switchtest
