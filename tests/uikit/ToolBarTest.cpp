// The tool bar: badge labels, caption size, the stretch and the layout, where new items go,
// the pointer on its buttons, removal, and screenshots of the badges.
#include "uikit/bars/TQWidgetToolBar.h"

#include "UikitTestSupport.h"

#include "UiTestImages.h"
#include "platform/ui/Geometry.h"
#include "uikit/KitPainting.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QWindow>

#include <optional>

namespace toolbartest {

using platform::ui::Frame;
using uikittest::PixelOf;
using uikittest::SolidPicture;

// One colour for each state's picture, far enough apart that a single pixel of a grab tells which
// picture was drawn.
const QColor kBarNormal(0, 130, 0);
const QColor kBarHot(240, 170, 0);
const QColor kBarPress(150, 0, 150);
const QColor kBarDisable(80, 80, 80);

class ClickRecorder final : public QObject, public TQWidgetToolBarItemDelegate
{
public:
    // Keeps the items in the order of the calls, so a test can check how often the delegate was
    // called and for which button.
    bool onToolBarItemChange(TQWidgetToolBarItem* item) override
    {
        clicked.append(item);
        return true;
    }
    QList<TQWidgetToolBarItem*> clicked;
};

TEST(TQWidgetToolBarItem, BadgeLabelsByCount)
{
    // An item 60 x 50: the badge's place is its top-right 24 x 24.
    QWidget parent;
    parent.resize(100, 100);
    TQWidgetToolBarItem item(QRectF(0, 0, 60, 50), &parent);
    // 60 - 24 = 36 and 50 - 24 = 26, measured from the bottom left corner.
    const QRectF notice(36, 26, 24, 24);
    EXPECT_EQ(item.rect_Notice(), notice);

    struct Case
    {
        qint64 count;
        std::optional<QString> text;
        qreal fontSize;
        QRectF rect;
    };
    // Both rectangles keep the badge's x and width. One digit is raised by 7 from 26 to 33 and is
    // 16 high; longer labels are raised by 6 to 32 and are 14 high, to suit their smaller font.
    const QRectF oneDigit(36, 33, 24, 16);
    const QRectF more(36, 32, 24, 14);
    // The counts sit on both sides of each change: 0 and 1, 9 and 10, 99 and 100. Zero and
    // negative counts have no label, so the size and rectangle in those rows are never compared.
    const Case cases[] = {
        {-1, std::nullopt, 0, {}}, {0, std::nullopt, 0, {}}, {1, "1", 14, oneDigit},
        {9, "9", 14, oneDigit},    {10, "10", 12, more},     {99, "99", 12, more},
        {100, "99+", 12, more},    {1000, "99+", 12, more},
    };
    for (const Case& c : cases)
    {
        const auto label = TQWidgetToolBarItem::NoticeLabelFor(c.count, notice);
        // This must stop the test on a mismatch, because the lines below read both optionals once
        // the label is known to exist.
        ASSERT_EQ(label.has_value(), c.text.has_value()) << c.count;
        if (!label)
            continue;
        EXPECT_EQ(label->text, *c.text) << c.count;
        EXPECT_EQ(label->fontSize, c.fontSize) << c.count;
        EXPECT_EQ(label->rect, c.rect) << c.count;
    }
}

TEST(TQWidgetToolBarItem, DefaultsAndTheCaptionShrinksWhenTooWide)
{
    QWidget parent;
    parent.resize(100, 100);
    TQWidgetToolBarItem item(QRectF(0, 0, 60, 50), &parent);
    EXPECT_EQ(item.state(), TQWidgetToolBarItem::kNormal);
    EXPECT_EQ(item.int_Notice(), 0);
    EXPECT_EQ(item.int_TextMargin(), 5);
    EXPECT_EQ(item.int_TextHeight(), 15);
    EXPECT_EQ(item.textMarginType(), 3);
    EXPECT_FALSE(item.bFliex());
    EXPECT_FALSE(item.img_Notice().isNull());
    // The full width of the item, raised by the text margin of 5 and as high as the text height of
    // 15.
    EXPECT_EQ(item.captionRect(), QRectF(0, 5, 60, 15));

    const QFontMetricsF twelve(uikit::SystemFont(12));
    QString wide = "Share";
    ASSERT_LE(twelve.horizontalAdvance(wide), 60);
    EXPECT_EQ(TQWidgetToolBarItem::CaptionFontSize(wide, 60), 12);
    // Letters are added until the caption just passes 60, so the test finds the limit for whatever
    // font the desktop supplies and holds no measured width of its own.
    while (twelve.horizontalAdvance(wide) <= 60)
        wide += 'm';
    EXPECT_EQ(TQWidgetToolBarItem::CaptionFontSize(wide, 60), 11.6);
    // Drawn at 11.6 the text is narrower than at 12 and wider than at 11.
    const auto inkWidth = [](qreal size)
    {
        // The canvas is much wider than the caption, so the measured widths depend on the font
        // size and not on the space available.
        QImage canvas(300, 40, QImage::Format_ARGB32);
        canvas.fill(Qt::black);
        QPainter painter(&canvas);
        uikit::DrawCentredText(painter, "Share the screen", QRectF(0, 0, 300, 40), size, Qt::white);
        painter.end();
        return uitest::InkBounds(canvas, Qt::black).width();
    };
    EXPECT_LT(inkWidth(11.6), inkWidth(12));
    EXPECT_GT(inkWidth(11.6), inkWidth(11));

    // The caption sits above the bottom edge: y-up (0, 5, 60, 15) is Qt's rows 30 to 44.
    item.setItemImages(SolidPicture(Qt::black), {}, {}, {});
    item.setText("Chat");
    // The black picture makes the item's background uniform and no badge is set, so the ink found
    // is the caption's alone.
    const QRect ink = uitest::InkBounds(uitest::Grab(item), Qt::black);
    ASSERT_FALSE(ink.isEmpty());
    EXPECT_TRUE(QRect(0, 30, 60, 15).contains(ink)) << ink.y() << "+" << ink.height();
    EXPECT_LE(std::abs(ink.center().x() - 30), 2);
}

// A caption wider than its item even at the smaller size (the desktop's font runs wider than
// the one the sizes were chosen for) is narrowed to the item, never cut at its edges.
TEST(ToolBarItemTest, ACaptionWiderThanItsItemIsNarrowedToItNotCut)
{
    QWidget parent;
    parent.resize(100, 100);
    TQWidgetToolBarItem item(QRectF(0, 0, 70, 58), &parent);
    item.setItemImages(SolidPicture(Qt::black), {}, {}, {});
    for (const QString& caption : {QStringLiteral("Stop Sharing"), QStringLiteral("Whiteboard Sharing Now")})
    {
        SCOPED_TRACE(caption.toStdString());
        // Measured at 11, below the reduced size of 11.6, so shrinking the font cannot be enough
        // and the text itself has to be narrowed.
        ASSERT_GT(QFontMetricsF(uikit::SystemFont(11)).horizontalAdvance(caption), 70) << "wider than the item";
        item.setText(caption);
        const QRect ink = uitest::InkBounds(uitest::Grab(item), Qt::black);
        ASSERT_FALSE(ink.isEmpty());
        // The item's columns run from 0 to 69. Ink that stays off both outer columns has not been
        // cut by the edges.
        EXPECT_GT(ink.left(), 0) << "cut at the left edge";
        EXPECT_LT(ink.right(), 69) << "cut at the right edge";
        // The lower bound catches a caption squeezed far more than the 70 wide item asks for.
        EXPECT_GT(ink.width(), 50) << "narrowed, not shrunk away";
    }
    // One that fits keeps its width.
    item.setText(QStringLiteral("Chat"));
    // The expected width is that of the glyphs' bounding box, not the advance, because the grab
    // measures ink. The 3 pixels allow for smoothed edges.
    EXPECT_NEAR(uitest::InkBounds(uitest::Grab(item), Qt::black).width(),
                QFontMetricsF(uikit::SystemFont(12)).boundingRect(QStringLiteral("Chat")).width(), 3);
}

class ToolBarTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window.resize(600, 120);
        // The window owns the bar and deletes it as its child, so the tests never delete it. The
        // window is not shown here; tests that need real pointer input show it themselves.
        bar = new TQWidgetToolBar(&window);
    }

    QWidget window;
    TQWidgetToolBar* bar = nullptr;
};

TEST_F(ToolBarTest, FiveHundredWideTheStretchingGapTakesWhatTheFixedItemsLeave)
{
    EXPECT_EQ(bar->int_PaddingLeft(), 4);
    EXPECT_EQ(bar->int_PaddingRight(), 4);
    EXPECT_EQ(bar->int_SpaceWidth(), 5);
    TQWidgetToolBarItem* first = bar->addToolBarItem(70, 50);
    TQWidgetToolBarSpaceItem* gap = bar->addToolBarItemOfFliexSpace(20, 50);
    TQWidgetToolBarItem* last = bar->addToolBarItem(70, 50);
    EXPECT_TRUE(gap->bFliex());
    bar->setFrame(QRectF(0, 10, 500, 60));
    // A space of 5 is counted for each item, the last one included: 500 - 3 x 5 - 2 x 70 - 8 =
    // 337. The 20 given to the gap on creation plays no part.
    EXPECT_EQ(bar->int_FliexSize(), 337);
    EXPECT_EQ(Frame(*first), QRectF(4, 0, 70, 50));
    EXPECT_EQ(Frame(*gap), QRectF(79, 0, 337, 50));
    // Each x is the previous x plus its width plus 5: 4 + 70 + 5 = 79, then 79 + 337 + 5 = 421.
    // The last item ends at 491, and its space and the right padding fill the bar to 500.
    EXPECT_EQ(Frame(*last), QRectF(421, 0, 70, 50));

    // The items keep their heights and stand on the top padding, measured from the bottom.
    bar->setInt_PaddingTop(6);
    bar->setFrame(QRectF(0, 10, 400, 60));
    // The bar lost 100 and the stretch takes all of it, 337 - 100, so the last item moves left by
    // the same amount.
    EXPECT_EQ(bar->int_FliexSize(), 237);
    EXPECT_EQ(Frame(*last), QRectF(321, 6, 70, 50));
    // The same place in Qt's terms, counted from the top: 4 rows above the item, 6 below it.
    EXPECT_EQ(last->geometry().top(), 60 - 6 - 50);
}

TEST_F(ToolBarTest, TheStretchIsZeroWithoutAStretchingGapAndNotClampedWhenTheBarIsFull)
{
    bar->addToolBarItem(70, 50);
    bar->addToolBarItemOfSpace(30, 50);
    bar->setFrame(QRectF(0, 0, 500, 60));
    // A fixed gap does not stretch, so the free room in the bar is left at the right and not
    // shared out.
    EXPECT_EQ(bar->int_FliexSize(), 0);

    // 200 - 3 x 5 - 2 x 100 - 8 = -23 for the one stretching gap.
    TQWidgetToolBar full(&window);
    // The two buttons and the spaces alone already need more than the bar's 200.
    TQWidgetToolBarItem* a = full.addToolBarItem(100, 50);
    TQWidgetToolBarSpaceItem* gap = full.addToolBarItemOfFliexSpace(10, 50);
    TQWidgetToolBarItem* b = full.addToolBarItem(100, 50);
    full.setFrame(QRectF(0, 0, 200, 60));
    EXPECT_EQ(full.int_FliexSize(), -23);
    EXPECT_EQ(Frame(*a).x(), 4);
    // Qt does not give a widget a negative width, so the gap ends up at 0 while the computed
    // stretch stays -23.
    EXPECT_EQ(gap->width(), 0);
    // The next item still moves by the stretch as computed: 109 - 23 + 5.
    EXPECT_EQ(Frame(*b).x(), 91);
}

TEST_F(ToolBarTest, ButtonsAddedAfterTheFrameWaitForTheNextOneWhileGapsArePlacedAtOnce)
{
    TQWidgetToolBarItem* first = bar->addToolBarItem(70, 50);
    bar->setFrame(QRectF(0, 0, 500, 60));
    ASSERT_TRUE(uikittest::ShowExposed(window));
    TQWidgetToolBarItem* late = bar->addToolBarItem(40, 30);
    // The button keeps the rectangle it was created with, although the bar is visible and has been
    // laid out once.
    EXPECT_EQ(Frame(*late), QRectF(0, 0, 40, 30));
    // After the late button (still at 0): 0 + 40 + 5, on the bottom padding.
    bar->setInt_PaddingBottom(2);
    TQWidgetToolBarSpaceItem* gap = bar->addToolBarItemOfSpace(10, 20);
    EXPECT_EQ(Frame(*gap), QRectF(45, 2, 10, 20));
    // One turn of the event loop would deliver a layout request posted by the additions, and the
    // late button must still not have moved.
    QTest::qWait(0);
    EXPECT_EQ(Frame(*late), QRectF(0, 0, 40, 30));

    // The rectangle is the same as before. Setting it must lay the items out again even though the
    // bar's size does not change.
    bar->setFrame(QRectF(0, 0, 500, 60));
    EXPECT_EQ(Frame(*first), QRectF(4, 0, 70, 50));
    EXPECT_EQ(Frame(*late), QRectF(79, 0, 40, 30));
    // 79 + 40 + 5 = 124. The gap also drops from 2 to 0: placing it on addition used the bottom
    // padding, while the layout uses the top padding, which is 0 here.
    EXPECT_EQ(Frame(*gap), QRectF(124, 0, 10, 20));

    // A resize by the window lays out as well.
    bar->resize(300, 60);
    EXPECT_EQ(Frame(*late), QRectF(79, 0, 40, 30));
    // A new item would follow the gap at 124 + 10 + 5 = 139. The height above the bottom edge is
    // again the bottom padding of 2.
    EXPECT_EQ(bar->getNewItemRect(8, 9), QRectF(139, 2, 8, 9));
}

TEST_F(ToolBarTest, RemovingAnswersWhatIsLeftOrMinusOne)
{
    TQWidgetToolBarItem* a = bar->addToolBarItem(70, 50);
    TQWidgetToolBarItem* b = bar->addToolBarItem(70, 50);
    TQWidgetToolBarItem stranger(QRectF(0, 0, 10, 10), &window);
    // The answer for an item the bar does not hold is -1, which cannot be mistaken for a number of
    // items left.
    EXPECT_EQ(bar->removeToolBarItem(&stranger), -1);
    EXPECT_EQ(bar->removeToolBarItem(a), 1);
    EXPECT_EQ(bar->removeToolBarItem(a), -1);
    // The removed button is hidden but must still exist, since it is read here after its removal.
    EXPECT_TRUE(a->isHidden());
    EXPECT_EQ(bar->items(), (QList<TQWidgetToolBarItemBase*>{b}));
    // Adding null is refused with a null answer, and the list stays as it was.
    EXPECT_EQ(bar->addItem(nullptr, false), nullptr);
    EXPECT_EQ(bar->items().size(), 1);
}

class ToolBarButtonTest : public ToolBarTest
{
protected:
    void SetUp() override
    {
        // The base creates the bar, so it has to run first. The button is then added before the
        // frame is set, because a button added later would wait for the next layout.
        ToolBarTest::SetUp();
        item = bar->addToolBarItem(60, 50);
        item->setItemImages(SolidPicture(kBarNormal), SolidPicture(kBarHot),
                            SolidPicture(kBarPress), SolidPicture(kBarDisable));
        item->setToolBarItemDelegate(&recorder);
        bar->setFrame(QRectF(0, 0, 500, 60));
        ASSERT_TRUE(uikittest::ShowExposed(window));
        // Parks the pointer in the window but to the right of the 500 wide bar, so every test
        // starts with the button in its normal state.
        QTest::mouseMove(window.windowHandle(), QPoint(590, 110));
    }
    // A point near the left edge at half height, clear of the centred caption and of the badge at
    // the top right.
    QColor Shown() { return PixelOf(*item, QPoint(3, 25)); }
    // In window coordinates, as the input is sent to the window. The button is at x 4 and starts
    // 10 below the top of the bar, which itself starts at 60, so the point is (34, 95).
    QPoint Centre() const { return item->mapTo(&window, QPoint(30, 25)); }

    TQWidgetToolBarItem* item = nullptr;
    // Destroyed before the window in the base class, so the button outlives its delegate for a
    // moment at the end of each test.
    ClickRecorder recorder;
};

TEST_F(ToolBarButtonTest, HotPressedAndAClickOnRelease)
{
    QTest::mouseMove(window.windowHandle(), Centre());
    // The state is polled because the hover change need not be complete when the simulated
    // movement returns.
    ASSERT_TRUE(QTest::qWaitFor([&] { return item->state() == TQWidgetToolBarItem::kHot; }, 10000));
    EXPECT_EQ(Shown(), kBarHot);
    QTest::mousePress(window.windowHandle(), Qt::LeftButton, {}, Centre());
    EXPECT_EQ(item->state(), TQWidgetToolBarItem::kPressed);
    EXPECT_EQ(Shown(), kBarPress);
    // The press changes the picture but reports nothing; the delegate hears of the click on
    // release.
    EXPECT_TRUE(recorder.clicked.isEmpty());
    QTest::mouseRelease(window.windowHandle(), Qt::LeftButton, {}, Centre());
    EXPECT_EQ(recorder.clicked, (QList<TQWidgetToolBarItem*>{item}));
    // Normal after the click, though the pointer is still over it.
    EXPECT_EQ(item->state(), TQWidgetToolBarItem::kNormal);
    EXPECT_EQ(Shown(), kBarNormal);
}

TEST_F(ToolBarButtonTest, ADoubleClickReachesTheDelegateOnce)
{
    QTest::mouseDClick(window.windowHandle(), Qt::LeftButton, {}, Centre());
    // A double click brings two presses and two releases, and the second pair must not be reported
    // as another click.
    EXPECT_EQ(recorder.clicked.size(), 1);
    EXPECT_EQ(item->state(), TQWidgetToolBarItem::kNormal);
}

TEST_F(ToolBarButtonTest, ADisabledButtonIgnoresThePointer)
{
    item->setEnable(false);
    EXPECT_FALSE(item->enable());
    EXPECT_EQ(item->state(), TQWidgetToolBarItem::kDisabled);
    QTest::mouseMove(window.windowHandle(), Centre());
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, Centre());
    // Leaving the button is tried as well, since a leave that reset the state to normal would make
    // the disabled button look usable.
    QTest::mouseMove(window.windowHandle(), QPoint(590, 110));
    EXPECT_EQ(item->state(), TQWidgetToolBarItem::kDisabled);
    EXPECT_EQ(Shown(), kBarDisable);
    EXPECT_TRUE(recorder.clicked.isEmpty());

    item->setEnable(true);
    EXPECT_EQ(item->state(), TQWidgetToolBarItem::kNormal);
    EXPECT_EQ(Shown(), kBarNormal);
}

TEST_F(ToolBarButtonTest, StateSettersAnswerThePreviousState)
{
    EXPECT_EQ(item->setState(TQWidgetToolBarItem::kHot), TQWidgetToolBarItem::kNormal);
    // The answer is the state before the reset, so a caller can tell whether anything changed; a
    // second reset answers normal.
    EXPECT_EQ(item->resetState(), TQWidgetToolBarItem::kHot);
    EXPECT_EQ(item->state(), TQWidgetToolBarItem::kNormal);
    EXPECT_EQ(item->resetState(), TQWidgetToolBarItem::kNormal);
    // Null pictures keep the earlier ones.
    item->setItemImages(SolidPicture(Qt::cyan), {}, {}, {});
    item->setState(TQWidgetToolBarItem::kPressed);
    // The call above replaced the normal picture alone, so the pressed state still draws the
    // picture from the setup.
    EXPECT_EQ(Shown(), kBarPress);
}

TEST_F(ToolBarButtonTest, ADelegateThatIsGoneIsNotCalled)
{
    auto* shortLived = new ClickRecorder;
    item->setToolBarItemDelegate(shortLived);
    delete shortLived;
    // The button must notice the deletion by itself, as nobody cleared its delegate. The click
    // below would otherwise call through a dangling pointer.
    EXPECT_EQ(item->toolBarItemDelegate(), nullptr);
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, Centre());
    EXPECT_EQ(item->state(), TQWidgetToolBarItem::kNormal);
}

// The white ink of the badge's label: inside the label's rectangle, centred on it.
QRect BadgeInk(TQWidgetToolBarItem& item, const QImage& withoutBadge)
{
    // A pixel counts if it is nearly white and differs from the grab without a badge. The
    // brightness test drops the badge's own colours, and the comparison drops the caption, which
    // is white in both grabs.
    const QImage image = uitest::Grab(item);
    QRect ink;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (const QColor c = image.pixelColor(x, y);
                c.red() > 200 && c.green() > 200 && c.blue() > 200 &&
                image.pixel(x, y) != withoutBadge.pixel(x, y))
                ink |= QRect(x, y, 1, 1);
    return ink;
}

TEST_F(ToolBarButtonTest, BadgesFiveAndAHundredMatchTheirStoredPictures)
{
    item->setItemImages(SolidPicture(QColor(30, 30, 30)), {}, {}, {});
    item->setText("Chat");
    // Taken before any count is set, with the caption already in place, so that the two grabs
    // differ by the badge alone.
    const QImage withoutBadge = uitest::Grab(*item);
    const QString folder = uikittest::StoredImages();

    struct Case
    {
        qint64 count;
        const char* image;
    };
    QList<int> inkWidths;
    for (const Case& c : {Case{5, "toolbar-badge-5"}, Case{100, "toolbar-badge-100"}})
    {
        item->setInt_Notice(c.count);
        item->update();
        EXPECT_TRUE(uitest::MatchesStoredImage(uitest::Grab(*item), folder, c.image));
        const auto label = TQWidgetToolBarItem::NoticeLabelFor(c.count, item->rect_Notice());
        ASSERT_TRUE(label);
        // The label's rectangle is y-up and the grab is y-down. For one digit the top becomes 50 -
        // 33 - 16 = 1, for "99+" it is 50 - 32 - 14 = 4.
        const QRectF qtRect = platform::ui::FlipRect(label->rect, item->height());
        const QRect ink = BadgeInk(*item, withoutBadge);
        ASSERT_FALSE(ink.isEmpty()) << c.count;
        // Rounded outwards and widened by one pixel, so smoothed glyph edges do not fail the
        // check.
        EXPECT_TRUE(qtRect.toAlignedRect().adjusted(-1, -1, 1, 1).contains(ink)) << c.count;
        EXPECT_LE(std::abs(ink.center().x() - qtRect.center().x()), 2) << c.count;
        inkWidths.append(ink.width());
    }
    // One digit against "99+": the three characters are well over twice as wide.
    EXPECT_GT(inkWidths[1], 2 * inkWidths[0]);
}

} // namespace toolbartest
