// The page container on the test display: its geometry for factors and fit modes as a table,
// scroll positions exchanged in percent (only the user's own scrolling reported), and the
// requests it passes between the board tab and the page view.
#include "PaletteFixture.h"

#include "whiteboard/views/WBPageContainerView.h"

#include <QScrollArea>
#include <QScrollBar>

#include <cmath>
#include <limits>
#include <optional>

namespace {

using namespace whiteboard;

// Makes a fresh container of a known size for a test or a table row, and collects the scroll
// positions it reports.
class ContainerTest : public palettetest::PaletteTest
{
protected:
    void TearDown() override
    {
        // The container lives in this parent, so it and its page view go before the base fixture
        // takes its own parts down.
        parent.reset();
        PaletteTest::TearDown();
    }
    // A container whose visible area (the scroll area's content) is 1000 x 700.
    WBPageContainerView* Make(QSizeF page)
    {
        // Replacing the parent also destroys the container made before, so a pointer from an
        // earlier Make() must not be used after this.
        parent = std::make_unique<QWidget>();
        parent->resize(1000, 700);
        WBPageContainerView* container = WBPageContainerView::initWithFrameAndWBInfo(parent.get(), page, 0x55);
        // The frame's width is known only once the scroll area exists, hence the second resize. A
        // frame of 1 makes the parent 1002 x 702 and leaves 1000 x 700 inside.
        const int frame = container->scrollView_WB()->frameWidth();
        parent->resize(1000 + 2 * frame, 700 + 2 * frame);
        parent->show();
        // Not an ASSERT, which can't be used in a function that returns a value.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(parent.get()));
        container->setSetScrollBlock([this](quint32 id, double x, double y) { scrolls.append({id, x, y}); });
        return container;
    }
    // The container's queued work, then the page view's.
    static void Settle()
    {
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }

    struct Scroll
    {
        quint32 id;
        // Percentages of the whole document's width and height, not of the scroll bars' ranges.
        double x, y;
    };
    std::unique_ptr<QWidget> parent;
    QList<Scroll> scrolls;
};

TEST_F(ContainerTest, GeometryForFactorsAndFitModes)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct Row
    {
        const char* name;
        QSizeF page;
        // What is asked for: a factor, or a value that selects a fit. 7.0 and -0.01 fit the width,
        // 8.0 and -0.02 the page, so not every negative value is ignored.
        double scale;
        // What must come of it. Fit width gives 1000 / 800 = 1.25; fit page gives 700 / 1024 =
        // 0.68359375, as the height is the tighter side. Both are exact in binary, so plain
        // equality works.
        double factor;
        // Never smaller than the visible area: at 0.5 the page is 400 x 300, but the document
        // stays 1000 x 700 with the page centred across, at (1000 - 400) / 2 = 300.
        QSize document;
        // Left out where the page's width is no whole number, as with 800 * 0.68359375 = 546.875,
        // and for the empty page.
        std::optional<QRect> pageFrame;
        bool across, down;
    } rows[] = {
        {"factor 1.0", {800, 600}, 1.0, 1.0, {1000, 700}, QRect(100, 0, 800, 600), false, false},
        {"factor 2.0", {800, 600}, 2.0, 2.0, {1600, 1200}, QRect(0, 0, 1600, 1200), true, true},
        {"fit width 7.0", {800, 600}, 7.0, 1.25, {1000, 750}, QRect(0, 0, 1000, 750), false, true},
        {"fit width -0.01", {800, 600}, -0.01, 1.25, {1000, 750}, QRect(0, 0, 1000, 750), false, true},
        {"fit page 8.0", {800, 1024}, 8.0, 0.68359375, {1000, 700}, std::nullopt, false, false},
        {"fit page -0.02", {800, 1024}, -0.02, 0.68359375, {1000, 700}, std::nullopt, false, false},
        {"plain 0.5", {800, 600}, 0.5, 0.5, {1000, 700}, QRect(300, 0, 400, 300), false, false},
        {"zoom 0 ignored", {800, 600}, 0.0, 1.0, {1000, 700}, QRect(100, 0, 800, 600), false, false},
        {"zoom -5 ignored", {800, 600}, -5.0, 1.0, {1000, 700}, QRect(100, 0, 800, 600), false, false},
        {"zoom NaN ignored", {800, 600}, nan, 1.0, {1000, 700}, QRect(100, 0, 800, 600), false, false},
        {"fit of an empty page ignored", {0, 600}, 7.0, 1.0, {1000, 700}, std::nullopt, false, false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        WBPageContainerView* container = Make(row.page);
        // True is expected even for the values that are ignored, so the result does not tell
        // whether the zoom changed.
        EXPECT_TRUE(container->setScale(row.scale));
        Settle();
        EXPECT_EQ(container->float_Scale(), row.factor);
        EXPECT_EQ(container->view_ScrollViewDocument()->size(), row.document);
        if (row.pageFrame)
        {
            EXPECT_EQ(container->view_Page()->geometry(), *row.pageFrame);
        }
        EXPECT_EQ(container->scrollView_WB()->horizontalScrollBar()->isVisible(), row.across);
        EXPECT_EQ(container->scrollView_WB()->verticalScrollBar()->isVisible(), row.down);
        EXPECT_EQ(container->view_Page()->lastScale(), row.factor);
    }
}

// A board's first zoom is worked out before its tab is laid out: a fit is worked out again
// for each new size of the container, a factor stays.
TEST_F(ContainerTest, AFitFollowsTheContainersSizeAndAFactorStays)
{
    const struct Row
    {
        const char* name;
        double scale;
        // The factors for a visible height of 700 and then of 350; the width stays at 1000.
        double before, after;
    } rows[] = {
        {"fit page", 8.0, 700.0 / 1024, 350.0 / 1024},
        {"fit page -0.02", -0.02, 700.0 / 1024, 350.0 / 1024},
        {"factor 0.5", 0.5, 0.5, 0.5},
        {"a fit given up for a factor", 0.25, 0.25, 0.25},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        WBPageContainerView* container = Make({800, 1024});
        // The value 0.25 marks the last row, where a fit is in force first. The factor set after
        // it must end the fit, or the resize would bring back 350 / 1024.
        if (row.scale == 0.25)
        {
            container->setScale(8.0);
            Settle();
        }
        container->setScale(row.scale);
        Settle();
        EXPECT_EQ(container->float_Scale(), row.before);
        const int frame = container->scrollView_WB()->frameWidth();
        parent->resize(1000 + 2 * frame, 350 + 2 * frame);
        Settle();
        EXPECT_EQ(container->float_Scale(), row.after);
        EXPECT_EQ(container->view_Page()->lastScale(), row.after);
        // For the fit 1024 * 350 / 1024 = 350, the new visible height; for the factor 0.5 it stays
        // 512.
        EXPECT_EQ(container->view_Page()->height(), static_cast<int>(1024 * row.after));
    }
}

TEST_F(ContainerTest, RemoteScrollsAreFollowedAndOnlyTheUsersOwnScrollingIsReported)
{
    WBPageContainerView* container = Make({800, 600});
    container->setScale(2.0);
    Settle();
    QScrollBar* across = container->scrollView_WB()->horizontalScrollBar();
    QScrollBar* down = container->scrollView_WB()->verticalScrollBar();
    // Without a range to scroll in, the maximum would be 0 and the checks below would prove
    // nothing.
    ASSERT_GT(across->maximum(), 0);
    ASSERT_GT(down->maximum(), 0);
    // A zoom scrolls to the top a moment later; the remote scrolls come after that. Moved off the
    // top first, so that the scroll's coming shows, however long the moment takes on this machine.
    across->setValue(1);
    down->setValue(1);
    QTRY_VERIFY_WITH_TIMEOUT(across->value() == 0 && down->value() == 0, 10000);

    container->SetScrollPosition(0x55, 100, 0);
    Settle();
    EXPECT_EQ(down->value(), 0);
    EXPECT_EQ(across->value(), across->maximum());
    EXPECT_EQ(across->maximum(), 1600 - container->scrollView_WB()->viewport()->width());

    container->SetScrollPosition(0x55, 0, 25);
    Settle();
    EXPECT_EQ(across->value(), 0);
    // 25 percent of the document's height, 600 * 2 = 1200, is 300. A position past the bar's end,
    // such as 100 percent, stops at its maximum.
    EXPECT_EQ(down->value(), 300);
    container->SetScrollPosition(0x55, 0, 100);
    Settle();
    EXPECT_EQ(down->value(), down->maximum());
    // Neither the values set in code, nor the zoom's own scroll, nor the remote positions have
    // been reported.
    EXPECT_TRUE(scrolls.isEmpty());

    container->SetScrollPosition(0x55, 50, 25);
    Settle();
    // In Qt triggerAction() emits actionTriggered, as a user's step on the bar does, while
    // setValue() does not. The bar was moved off 0 just before, so this is a real change.
    across->triggerAction(QAbstractSlider::SliderToMinimum);
    Settle();
    ASSERT_EQ(scrolls.size(), 1);
    EXPECT_EQ(scrolls[0].id, 0x55u);
    EXPECT_EQ(scrolls[0].x, 0.0);
    // The untouched direction is reported too: 300 of 1200 gives back 25.
    EXPECT_EQ(scrolls[0].y, 25.0);
}

TEST_F(ContainerTest, RequestsReachThePageViewAndItsEditsComeBack)
{
    WBPageContainerView* container = Make({800, 600});
    WBPageItemView* page = container->view_Page();
    // Page numbers below 1 become 1. The last pair leaves page 4 shown, which the added object's
    // report below relies on.
    for (const auto& [asked, shown] : {std::pair{0, 1}, {-3, 1}, {4, 4}})
    {
        container->SetCurPage(0x55, asked);
        EXPECT_EQ(page->int_Page(), shown) << asked;
    }
    const QRect before = page->geometry();
    // The request is answered with true, yet orientation and frame stay as they were.
    EXPECT_TRUE(container->RotateWithAngle(90));
    Settle();
    EXPECT_EQ(container->wb_Oriention(), 0);
    EXPECT_EQ(page->geometry(), before);

    auto shape = std::make_shared<WBRectGraphics>();
    shape->m_id = 12;
    shape->m_point = {{1, 2}, {3, 4}};
    EXPECT_TRUE(container->reDraw({shape}));
    ASSERT_EQ(page->pageObjs().size(), 1);
    // The page view holds an object of its own with the same id, not the one passed in.
    EXPECT_NE(page->pageObjs()[0], shape);
    EXPECT_EQ(page->pageObjs()[0]->m_id, 12u);

    QList<std::pair<quint32, int>> added;
    container->setAddObjectBlock([&](quint32 id, int pageNumber, const std::shared_ptr<WBGraphicsObj>&) {
        added.append({id, pageNumber});
    });
    // With this tool chosen, a single click on the page adds an object. The report must carry the
    // container's id and the current page, 4.
    palette->setObjectType(kTypeBeeLine);
    QTest::mouseClick(page, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    EXPECT_EQ(added, (QList<std::pair<quint32, int>>{{0x55u, 4}}));
}

TEST(ContainerWithoutParent, IsNotMade)
{
    EXPECT_EQ(WBPageContainerView::initWithFrameAndWBInfo(nullptr, {800, 600}, 1), nullptr);
}

} // namespace
