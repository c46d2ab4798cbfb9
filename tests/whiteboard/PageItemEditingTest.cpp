// Editing a page with the mouse and the keyboard on a real page view: the edge cases of every
// tool as one table, the eraser's segment test as a table, the moved selection, picture
// insertion, and a board change arriving from another thread while the user draws or types.
#include "PageItemViewFixture.h"

#include <QImage>
#include <QMouseEvent>
#include <QTemporaryDir>

#include <cmath>
#include <functional>
#include <thread>

namespace {

using namespace pageviewtest;

// Describes one gesture and what must come of it. Run plays a row in a fixed order: it clears the
// recorded lists, sets zoom, page and tool, sends the path to the view, then hands the fixture to
// expect. The rows share one view and one palette, so whatever a row depends on has to be set by
// the row itself.
struct EditCase
{
    const char* name;
    // The code given to the palette: either the type of shape to draw or a tool such as the
    // eraser.
    qint64 tool;
    // The path is in widget points while the shapes are in page units. At zoom 2 the widget point
    // (200, 230) is the page point (100, 115).
    double zoom;
    // The page's numbered shapes before the gesture.
    std::function<WBShapeList()> page;
    // Widget points: press, drags, release.
    QList<QPoint> path;
    // Takes the fixture by its base class, so it can reach only the public members: the view and
    // the recorded lists. An ASSERT in it returns from this function alone, and the rows after it
    // still run.
    std::function<void(PageViewTest&)> expect;
};

class EditingTest : public PageViewTest
{
public:
    // Everything left over from the row before is replaced ahead of the gesture; a setting added
    // to EditCase needs the same treatment here.
    void Run(const EditCase& row)
    {
        // Several rows share the same checks, so a failure is told apart only by the row's name in
        // the trace.
        SCOPED_TRACE(row.name);
        added.clear();
        modified.clear();
        deleted.clear();
        Zoom(row.zoom);
        // A row without a page function starts on an empty page, which also removes the shapes the
        // previous row drew.
        view->setPageData(row.page ? row.page() : WBShapeList{});
        palette->setObjectType(row.tool);
        // A path of a single point is a click: a press and a release at the same place with no
        // move between them.
        Gesture(row.path);
        QCoreApplication::processEvents();
        row.expect(*this);
    }
};

TEST_F(EditingTest, EveryToolsEdgeCases)
{
    // The rows that use this capture it by copy. It checks all three lists, so an unexpected
    // change or delete fails as well as an added shape.
    const auto expectNothingSent = [](PageViewTest& t) {
        EXPECT_TRUE(t.added.isEmpty());
        EXPECT_TRUE(t.modified.isEmpty());
        EXPECT_TRUE(t.deleted.isEmpty());
    };
    const EditCase rows[] = {
        {"a line click gives two equal points", kTypeBeeLine, 1.0, nullptr, {{50, 60}},
         [](PageViewTest& t) {
             // Ends the row here when nothing was sent, since the lines below index the first
             // entry.
             ASSERT_EQ(t.added.size(), 1);
             // The fixture opens the view with the 64-bit number 0x1'0000'0042, and the add
             // closure takes 32 bits, so 0x42 arrives.
             EXPECT_EQ(t.added[0].wbID, 0x42u);
             EXPECT_EQ(t.added[0].page, 3);
             // A new shape goes out numbered 0. The rows further down show that the eraser and the
             // select tool pass over such a shape.
             EXPECT_EQ(t.added[0].shape->m_id, 0u);
             EXPECT_EQ(PointsOf(t.added[0].shape), (QList<QPointF>{{50, 60}, {50, 60}}));
             // Shared pointers compare by address, so the page must hold the very object that was
             // sent and not an equal copy.
             EXPECT_EQ(t.view->pageObjs(), WBShapeList{t.added[0].shape});
         }},
        {"an arrow keeps its first and last point only", kTypeArrow, 1.0, nullptr, {{10, 10}, {40, 20}, {90, 90}},
         [](PageViewTest& t) {
             ASSERT_EQ(t.added.size(), 1);
             // The drag through (40, 20) only moved the free end; the release point took its
             // place.
             EXPECT_EQ(PointsOf(t.added[0].shape), (QList<QPointF>{{10, 10}, {90, 90}}));
         }},
        {"a pencil keeps every sampled point", kTypePencil, 1.0, nullptr, {{10, 10}, {40, 20}, {90, 90}},
         [](PageViewTest& t) {
             ASSERT_EQ(t.added.size(), 1);
             // The release comes at the last drag's position and adds no second (90, 90): three
             // points, not four.
             EXPECT_EQ(PointsOf(t.added[0].shape), (QList<QPointF>{{10, 10}, {40, 20}, {90, 90}}));
         }},
        {"a rectangle dragged along one axis has no points", kTypeRect, 1.0, nullptr, {{50, 50}, {120, 50}},
         [](PageViewTest& t) {
             ASSERT_EQ(t.added.size(), 1);
             // The drag is 70 wide and 0 high. The shape is still sent, but with an empty point
             // list.
             EXPECT_TRUE(PointsOf(t.added[0].shape).isEmpty());
         }},
        {"an ellipse dragged up and left is boxed from its top-left corner", kTypeEllipse, 1.0, nullptr,
         {{120, 90}, {20, 30}},
         [](PageViewTest& t) {
             ASSERT_EQ(t.added.size(), 1);
             // The corners are sorted: left is the smaller x, 20, top the smaller y, 30, and the
             // size is 120 - 20 by 90 - 30.
             EXPECT_EQ(PointsOf(t.added[0].shape), Box(20, 30, 100, 60));
         }},
        {"a text click sends nothing and opens no field", kTypeText, 1.0, nullptr, {{50, 50}},
         [=](PageViewTest& t) {
             expectNothingSent(t);
             // Either answer will do: no field was made yet, or one exists and is hidden.
             EXPECT_TRUE(!t.view->textFiled() || !t.view->textFiled()->isVisible());
             EXPECT_EQ(t.view->drawingGraphic(), nullptr);
             EXPECT_TRUE(t.view->pageObjs().isEmpty());
         }},
        {"a trail crossing a rectangle several times sends one delete", kToolEraser, 1.0,
         [] { return WBShapeList{Numbered(kTypeRect, 7, Box(100, 100, 100, 50))}; },
         {{50, 120}, {150, 120}, {250, 120}, {150, 130}, {120, 140}, {50, 130}},
         [](PageViewTest& t) {
             // The first step already crosses the left edge at x 100, and later steps cross the
             // edges again. Comparing the whole list catches a second delete for the same shape.
             EXPECT_EQ(t.deleted, QList<quint32>{7});
             EXPECT_TRUE(t.view->pageObjs().isEmpty());
         }},
        {"shapes still numbered 0 are not erased", kToolEraser, 1.0,
         [] { return WBShapeList{Numbered(kTypeBeeLine, 0, {{10, 50}, {300, 50}}), Numbered(kTypeRect, 0, Box(100, 100, 50, 50))}; },
         {{100, 50}, {120, 120}},
         [=](PageViewTest& t) {
             // The trail starts on the line at y 50 and then crosses the rectangle's top edge, so
             // position alone would erase both; the number 0 is what spares them.
             expectNothingSent(t);
             EXPECT_EQ(t.view->pageObjs().size(), 2);
         }},
        {"shapes still numbered 0 are not selected", kToolSelect, 1.0,
         [] { return WBShapeList{Numbered(kTypeRect, 0, Box(100, 100, 50, 50))}; },
         {{120, 120}},
         [=](PageViewTest& t) {
             expectNothingSent(t);
             EXPECT_FALSE(t.view->pageObjs()[0]->selected);
         }},
        {"shapes without points are neither erased nor selected", kToolSelect, 1.0,
         [] { return WBShapeList{Numbered(kTypeRect, 4, {}), Numbered(kTypePencil, 5, {})}; },
         {{0, 0}},
         [=](PageViewTest& t) {
             expectNothingSent(t);
             for (const auto& shape : t.view->pageObjs())
                 EXPECT_FALSE(shape->selected);
         }},
        {"at zoom 2 the eraser hits 15 page units away (30 screen points)", kToolEraser, 2.0,
         [] { return WBShapeList{Numbered(kTypeBeeLine, 3, {{50, 100}, {300, 100}})}; },
         {{200, 230}},
         [](PageViewTest& t) { EXPECT_EQ(t.deleted, QList<quint32>{3}); }},
        {"at zoom 2 the eraser misses 15.0001 page units away", kToolEraser, 2.0,
         [] { return WBShapeList{Numbered(kTypeBeeLine, 3, {{50, 99.9999}, {300, 99.9999}})}; },
         {{200, 230}},
         [](PageViewTest& t) {
             // The click maps to y 115 on the page and the line lies at 99.9999, so the distance
             // is 15.0001, just over the tolerance. The row above has exactly 15 and hits.
             EXPECT_TRUE(t.deleted.isEmpty());
             EXPECT_EQ(t.view->pageObjs().size(), 1);
         }},
        {"the eraser hits a vertical segment along its length", kToolEraser, 1.0,
         [] { return WBShapeList{Numbered(kTypePencil, 8, {{100, 20}, {100, 280}})}; },
         {{110, 150}},
         [](PageViewTest& t) { EXPECT_EQ(t.deleted, QList<quint32>{8}); }},
        // A quick swipe, or a drag whose moves a busy machine merged, reports positions far
        // apart: what lies between two of them is passed over too.
        {"a two-point swipe across a stroke erases it", kToolEraser, 1.0,
         [] { return WBShapeList{Numbered(kTypePencil, 5, {{100, 50}, {100, 250}})}; },
         {{20, 150}, {250, 160}},
         [](PageViewTest& t) {
             // The two reported points are 80 and 150 away from the stroke, far outside the
             // tolerance, so only the way between them can hit it.
             EXPECT_EQ(t.deleted, QList<quint32>{5});
             EXPECT_TRUE(t.view->pageObjs().isEmpty());
         }},
        {"a two-point swipe across a rectangle erases it", kToolEraser, 1.0,
         [] { return WBShapeList{Numbered(kTypeRect, 6, Box(100, 100, 50, 50))}; },
         {{50, 120}, {250, 130}},
         [](PageViewTest& t) { EXPECT_EQ(t.deleted, QList<quint32>{6}); }},
        {"a swipe 16 beside a stroke and along a rectangle's far edge erases neither", kToolEraser, 1.0,
         [] { return WBShapeList{Numbered(kTypePencil, 5, {{100, 20}, {100, 90}}), Numbered(kTypeRect, 6, Box(100, 100, 50, 50))}; },
         {{116, 10}, {116, 95}, {300, 95}, {300, 150}, {50, 150}},
         [=](PageViewTest& t) {
             // The trail runs 16 beside the stroke, one more than the tolerance. It also passes 5
             // above the rectangle and then along its bottom edge at y 150 without erasing it: the
             // tolerance of 15 applies to strokes and not to rectangles, and running along the far
             // edge is no crossing.
             expectNothingSent(t);
             EXPECT_EQ(t.view->pageObjs().size(), 2);
         }},
        {"the earlier of two overlapping shapes is selected", kToolSelect, 1.0,
         [] { return WBShapeList{Numbered(kTypeRect, 1, Box(50, 50, 100, 100)), Numbered(kTypeRect, 2, Box(80, 80, 100, 100))}; },
         {{100, 100}},
         [=](PageViewTest& t) {
             // The point (100, 100) lies in both rectangles, 50 to 150 and 80 to 180 on each axis,
             // so the order in the page's list decides.
             expectNothingSent(t);
             const WBShapeList shapes = t.view->pageObjs();
             EXPECT_TRUE(shapes[0]->selected);
             EXPECT_FALSE(shapes[1]->selected);
         }},
        {"dragging with the select tool when nothing is selected moves nothing", kToolSelect, 1.0,
         [] { return WBShapeList{Numbered(kTypeRect, 1, Box(50, 50, 100, 100))}; },
         {{60, 60}, {80, 90}, {100, 100}},
         [=](PageViewTest& t) {
             expectNothingSent(t);
             EXPECT_EQ(PointsOf(t.view->pageObjs()[0]), Box(50, 50, 100, 100));
             // The release selects the rectangle, which is too late for this gesture's drags to
             // move it. Moving takes a second gesture, as the next test shows.
             EXPECT_TRUE(t.view->pageObjs()[0]->selected);
         }},
    };
    for (const EditCase& row : rows)
        Run(row);
}

TEST_F(EditingTest, ASelectedShapeMovesWithThePointerAndIsSentOnRelease)
{
    // Kept by the test so that it can watch the same object the view edits.
    const auto rect = Numbered(kTypeRect, 1, Box(50, 50, 100, 100));
    view->setPageData({rect, Numbered(kTypeRect, 2, Box(250, 50, 50, 50))});
    palette->setObjectType(kToolSelect);
    Gesture({{60, 60}});
    ASSERT_TRUE(rect->selected);
    // Selecting alone is not a change to the board and must not be sent as one.
    EXPECT_TRUE(modified.isEmpty());

    // The press lies in the second rectangle, outside the selected one. The drag still moves the
    // selected shape, because the selection changes only on release.
    Gesture({{270, 70}, {280, 75}, {290, 95}});
    // Two drags moved the shape, yet one change is sent, with the final position.
    ASSERT_EQ(modified.size(), 1);
    EXPECT_EQ(modified[0].shape, rect);
    // The drags add (10, 5) and (10, 20), together (20, 25), so the corner goes from (50, 50) to
    // (70, 75) and the size stays.
    EXPECT_EQ(PointsOf(rect), Box(70, 75, 100, 100));
    // The release fell outside the moved shape: the shape under it is chosen instead.
    EXPECT_FALSE(rect->selected);
    // The release at (290, 95) lies in this rectangle, which spans 250 to 300 across and 50 to 100
    // down.
    EXPECT_TRUE(view->pageObjs()[1]->selected);
}

TEST_F(EditingTest, ATypedTextIsSentOnReturnAndAnEmptyOneIsDropped)
{
    palette->setObjectType(kTypeText);
    Gesture({{20, 20}, {220, 40}});
    ASSERT_NE(view->textFiled(), nullptr);
    EXPECT_TRUE(view->textFiled()->isVisible());
    // The drag only opens the field; the text is not sent before Return.
    EXPECT_TRUE(added.isEmpty());
    QTest::keyClicks(view->textFiled(), QStringLiteral("hello"));
    QTest::keyClick(view->textFiled(), Qt::Key_Return);
    ASSERT_EQ(added.size(), 1);
    // The cast is not checked at run time. It is valid because the text tool was set when this
    // shape was drawn.
    EXPECT_EQ(static_cast<WBTextGraphics&>(*added[0].shape).m_text, QStringLiteral("hello"));
    EXPECT_EQ(PointsOf(added[0].shape)[0], QPointF(20, 20));
    EXPECT_EQ(view->drawingGraphic(), nullptr);

    Gesture({{20, 100}, {220, 140}});
    ASSERT_NE(view->textFiled(), nullptr);
    QTest::keyClick(view->textFiled(), Qt::Key_Return);
    // The list was not cleared after the first text, so the count staying at 1 means that the
    // empty one was not sent.
    EXPECT_EQ(added.size(), 1);
    EXPECT_EQ(view->drawingGraphic(), nullptr);
    EXPECT_EQ(view->pageObjs().size(), 1);
}

TEST_F(EditingTest, TheTextBoxGrowsDownwardsAsTheTextNeedsAndNeverShrinks)
{
    palette->setObjectType(kTypeText);
    // The box starts 100 wide and 10 high, the figures the checks below compare with.
    Gesture({{20, 20}, {120, 30}});
    ASSERT_NE(view->textFiled(), nullptr);
    // Held from here on because the text has not been sent yet: its points can be read only from
    // the shape being edited.
    const auto text = view->drawingGraphic();
    QTest::keyClicks(view->textFiled(), QStringLiteral("a few words that need more than one line here"));
    const QRectF grown = WBGraphicsObj::rectWithPointsArr1(PointsOf(text));
    EXPECT_EQ(grown.left(), 20);
    EXPECT_EQ(grown.top(), 20);
    // The width stays as dragged, so longer text has to wrap and the box can grow in height only.
    EXPECT_EQ(grown.width(), 100);
    EXPECT_GT(grown.height(), 10);
    QTest::keyClick(view->textFiled(), Qt::Key_Backspace);
    // The whole rectangle is compared, so a deleted character may not move any side of the box.
    EXPECT_EQ(WBGraphicsObj::rectWithPointsArr1(PointsOf(text)), grown);
}

TEST_F(EditingTest, AFlatDragOpensABoxThatShowsWithItsCaretBeforeAnythingIsTyped)
{
    palette->setObjectType(kTypeText);
    view->activateWindow();
    // A widget has the keyboard focus only in an active window, so the focus check below depends
    // on this.
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    Gesture({{20, 40}, {220, 42}});
    WBTextField* field = view->textFiled();
    ASSERT_NE(field, nullptr);
    ASSERT_TRUE(field->isVisible());
    EXPECT_TRUE(QTest::qWaitFor([&] { return field->hasFocus(); }, 5000));
    // A line of the palette's font fits, caret and all.
    EXPECT_TRUE(field->viewport()->rect().contains(field->cursorRect()))
        << "caret " << field->cursorRect().y() << "+" << field->cursorRect().height() << " in a box "
        << field->viewport()->height() << " high";
    // The box is drawn round the empty text on the white page.
    const QImage shown = view->grab().toImage();
    // The field's geometry is used directly as pixel positions in the grabbed picture, which fits
    // a device pixel ratio of 1.
    const QRect box = field->geometry();
    // Sampled a little left of the box as the page's own colour; the two edge pixels below must
    // differ from it.
    const QColor page = shown.pixelColor(box.left() - 4, box.center().y());
    EXPECT_NE(shown.pixelColor(box.left(), box.center().y()), page);
    EXPECT_NE(shown.pixelColor(box.center().x(), box.bottom()), page);
}

// The function is static, so no view or palette is needed. The rows fix three rules: a distance of
// exactly 15 still hits, beyond an end the distance to that end counts, and a segment whose ends
// coincide is not hit even on its point.
TEST(SegmentTest, PointsNearSegmentsOfEveryDirection)
{
    struct Row
    {
        const char* name;
        // The point tested, then the two ends of the segment. For p (50, 60) against the diagonal
        // the distance is 10 / √2, about 7.1, a hit; (130, 130) lies on the same line but about 42
        // past its end, a miss.
        QPointF p, a, b;
        bool hit;
    } rows[] = {
        {"vertical: beside the middle", {10, 50}, {0, 0}, {0, 100}, true},
        {"vertical: 15 beside the middle", {15, 50}, {0, 0}, {0, 100}, true},
        {"vertical: 15.0001 beside the middle", {15.0001, 50}, {0, 0}, {0, 100}, false},
        {"vertical: beyond the end, near it", {5, 110}, {0, 0}, {0, 100}, true},
        {"vertical: beyond the end, far", {10, 120}, {0, 0}, {0, 100}, false},
        {"vertical: before the start, near it", {0, -14}, {0, 0}, {0, 100}, true},
        {"vertical: before the start, far", {0, -16}, {0, 0}, {0, 100}, false},
        {"vertical upwards: beside the middle", {-12, 50}, {0, 100}, {0, 0}, true},
        {"horizontal: 15 above", {50, 15}, {0, 0}, {100, 0}, true},
        {"horizontal: 15.0001 above", {50, 15.0001}, {0, 0}, {100, 0}, false},
        {"horizontal: beyond the end by 15", {115, 0}, {0, 0}, {100, 0}, true},
        {"horizontal: beyond the end by 16", {116, 0}, {0, 0}, {100, 0}, false},
        {"slanted: beside the middle", {50, 60}, {0, 0}, {100, 100}, true},
        {"slanted: before the start, near it", {-10, -5}, {0, 0}, {100, 100}, true},
        {"slanted: beyond the end, far", {110, 120}, {0, 0}, {100, 100}, false},
        {"slanted: on the line far beyond the end", {130, 130}, {0, 0}, {100, 100}, false},
        {"point-like: on the point", {10, 10}, {10, 10}, {10, 10}, false},
        {"point-like: beside the point", {12, 10}, {10, 10}, {10, 10}, false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(WBPageItemView::point(row.p, row.a, row.b), row.hit) << row.name;
}

// Tests the stretch between two reported eraser positions against one segment of a stroke, with
// the same inclusive limit of 15.
TEST(SegmentTest, OneStepOfTheTrailAgainstASegment)
{
    struct Row
    {
        const char* name;
        // The eraser's step, then the stroke's segment. The two pairs are not interchangeable: a
        // step without length counts as a point and can hit, while a segment without length does
        // not.
        QPointF from, to, a, b;
        bool hit;
    } rows[] = {
        {"crossing in the middle", {-50, 50}, {50, 50}, {0, 0}, {0, 100}, true},
        {"crossing at a slant", {-40, 0}, {40, 100}, {0, 0}, {0, 100}, true},
        {"parallel, 15 apart", {15, 0}, {15, 100}, {0, 0}, {0, 100}, true},
        {"parallel, 15.0001 apart", {15.0001, 0}, {15.0001, 100}, {0, 0}, {0, 100}, false},
        {"ending 15 before the segment", {-100, 50}, {-15, 50}, {0, 0}, {0, 100}, true},
        {"ending 16 before the segment", {-100, 50}, {-16, 50}, {0, 0}, {0, 100}, false},
        {"passing 15 beyond the segment's end", {-50, 115}, {50, 115}, {0, 0}, {0, 100}, true},
        {"passing 16 beyond the segment's end", {-50, 116}, {50, 116}, {0, 0}, {0, 100}, false},
        {"on the same line, 16 beyond the end", {0, 116}, {0, 200}, {0, 0}, {0, 100}, false},
        {"on the same line, overlapping", {0, 50}, {0, 200}, {0, 0}, {0, 100}, true},
        {"a step without length is a point", {10, 50}, {10, 50}, {0, 0}, {0, 100}, true},
        {"a segment without length is never hit", {-50, 10}, {50, 10}, {0, 10}, {0, 10}, false},
    };
    for (const Row& row : rows)
    {
        EXPECT_EQ(WBPageItemView::SegmentsWithinTolerance(row.from, row.to, row.a, row.b), row.hit) << row.name;
        // Turns each pair round in itself and does not swap the step with the segment, as the last
        // two rows would give other answers if swapped.
        EXPECT_EQ(WBPageItemView::SegmentsWithinTolerance(row.to, row.from, row.b, row.a), row.hit) << row.name << ", reversed";
    }
}

// The fixture's page is 400 by 300. A picture of 800 by 200 is halved to 400 by 100 to fit the
// width, and one of 100 by 600 is halved to 50 by 300 to fit the height. The square one keeps its
// 500 by 500 although it is larger than the page.
TEST_F(EditingTest, PicturesAreScaledToThePageOnlyWhenWiderOrHigherAndNotSquare)
{
    QTemporaryDir folder;
    const struct Row
    {
        // Also the name of the picture file, so it must be usable as one and differ from row to
        // row.
        const char* name;
        QSize picture;
        QSizeF expected;
    } rows[] = {
        {"wider than the page and than high", {800, 200}, {400, 100}},
        {"higher than the page and than wide", {100, 600}, {50, 300}},
        {"square and larger than the page", {500, 500}, {500, 500}},
        {"smaller than the page", {40, 30}, {40, 30}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        added.clear();
        const QString path = folder.filePath(QString::fromLatin1(row.name) + QStringLiteral(".png"));
        QImage image(row.picture, QImage::Format_ARGB32);
        image.fill(Qt::blue);
        ASSERT_TRUE(image.save(path));
        // Calling an empty closure would throw, so the test stops here if none is set.
        ASSERT_TRUE(palette->addPictureObjectBlock());
        view->markTool();
        palette->addPictureObjectBlock()(path, QStringLiteral("id-1"));
        ASSERT_EQ(added.size(), 1);
        const auto& picture = static_cast<WBPictureGraphics&>(*added[0].shape);
        EXPECT_EQ(picture.m_obj_type, kTypePicture);
        // The picture is placed at the page's top-left corner; the scaled size shows only in these
        // points.
        EXPECT_EQ(picture.m_point, Box(0, 0, row.expected.width(), row.expected.height()));
        EXPECT_EQ(picture.m_file_name, path);
        EXPECT_EQ(picture.m_file_guid, QStringLiteral("id-1"));
        // The length of the file on disk, not the size of the decoded picture.
        EXPECT_EQ(picture.m_file_stream_length, static_cast<quint32>(QFileInfo(path).size()));
    }
    added.clear();
    palette->addPictureObjectBlock()(folder.filePath(QStringLiteral("missing.png")), QStringLiteral("id-2"));
    ASSERT_EQ(added.size(), 1);
    // A file that cannot be found still gives a shape, but one without points.
    EXPECT_TRUE(PointsOf(added[0].shape).isEmpty());
}

// The board changes on the core's thread while the user is in the middle of an edit.
TEST_F(EditingTest, ABoardChangeMidStrokeAndMidTypingLosesNeitherTheEditNorTheRemoteShape)
{
    const auto remote = Numbered(kTypePencil, 9, {{300, 200}, {310, 210}});
    // Hands the view a new page from another thread. The join makes sure that the call has
    // returned before the events are processed, so the change takes effect at the same place in
    // the edit on every run.
    const auto replaceFromCoreThread = [&] {
        std::thread core([&] { view->setPageData({remote}); });
        core.join();
        QCoreApplication::processEvents();
    };

    palette->setObjectType(kTypePencil);
    // The steps are sent one by one because Gesture would run through to the release and leave no
    // room for the board change.
    QTest::mousePress(view.get(), Qt::LeftButton, Qt::NoModifier, {10, 10});
    QTest::mouseMove(view.get(), {20, 20});
    replaceFromCoreThread();
    QTest::mouseMove(view.get(), {30, 30});
    QTest::mouseRelease(view.get(), Qt::LeftButton, Qt::NoModifier, {30, 30});
    ASSERT_EQ(added.size(), 1);
    // One point from each part of the stroke: the press, the drag before the change and the drag
    // after it.
    EXPECT_EQ(PointsOf(added[0].shape), (QList<QPointF>{{10, 10}, {20, 20}, {30, 30}}));
    // The later drag must go to the stroke being drawn and not to the shape that has just become
    // the last on the page.
    EXPECT_EQ(PointsOf(remote), (QList<QPointF>{{300, 200}, {310, 210}}));
    // The finished stroke is appended after the shapes of the new page.
    EXPECT_EQ(view->pageObjs(), (WBShapeList{remote, added[0].shape}));

    added.clear();
    palette->setObjectType(kTypeText);
    Gesture({{20, 20}, {220, 60}});
    ASSERT_NE(view->textFiled(), nullptr);
    QTest::keyClicks(view->textFiled(), QStringLiteral("hel"));
    // The new page again holds the remote shape alone, so the pencil stroke from above is dropped;
    // that is why the last check expects two shapes and not three.
    replaceFromCoreThread();
    QTest::keyClicks(view->textFiled(), QStringLiteral("lo"));
    QTest::keyClick(view->textFiled(), Qt::Key_Return);
    ASSERT_EQ(added.size(), 1);
    // The two halves were typed before and after the change, so the field must have kept both its
    // text and its shape.
    EXPECT_EQ(static_cast<WBTextGraphics&>(*added[0].shape).m_text, QStringLiteral("hello"));
    EXPECT_EQ(PointsOf(remote), (QList<QPointF>{{300, 200}, {310, 210}}));
    EXPECT_EQ(view->pageObjs(), (WBShapeList{remote, added[0].shape}));
}

} // namespace

namespace {

using namespace pageviewtest;

// The palette's closures lead to the page view that was drawn last, and its reset clears the
// selection.
TEST_F(PageViewTest, ThePalettesResetClearsTheSelection)
{
    const auto rect = Numbered(kTypeRect, 1, Box(50, 50, 100, 100));
    view->setPageData({rect});
    palette->setObjectType(kToolSelect);
    Gesture({{60, 60}});
    ASSERT_TRUE(rect->selected);
    // Paints at once, so that the palette's reset leads to this view and no longer to the counter
    // the fixture installed in SetUp.
    view->repaint();
    ASSERT_TRUE(palette->resetWBGraphicsBlock());
    // The first pair of parentheses fetches the closure, the second runs it.
    palette->resetWBGraphicsBlock()();
    EXPECT_FALSE(rect->selected);
}

} // namespace

namespace {

using namespace pageviewtest;

TEST_F(PageViewTest, ThePointerShowsTheCursorOfTheTool)
{
    // The order of the rows matters: the last one expects the cursor the select tool left behind.
    const struct Row
    {
        qint64 tool;
        Qt::CursorShape cursor;
    } rows[] = {{kTypeBeeLine, Qt::CrossCursor}, {kTypeText, Qt::CrossCursor}, {kTypeHand, Qt::OpenHandCursor},
                {kToolEraser, Qt::ForbiddenCursor}, {kToolSelect, Qt::SizeVerCursor},
                // The rotation codes leave the cursor as it was.
                {16, Qt::SizeVerCursor}};
    // Moves the pointer to a new place for each row, from x 110 on in steps of 10.
    int step = 0;
    for (const Row& row : rows)
    {
        palette->setObjectType(row.tool);
        // The pointer moving over the page without a button, delivered at once.
        const QPointF at(100 + 10 * ++step, 100);
        QMouseEvent move(QEvent::MouseMove, at, view->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(view.get(), &move);
        // The rows have no names, so the tool's code identifies a failing one.
        EXPECT_EQ(view->cursor().shape(), row.cursor) << row.tool;
    }
}

} // namespace

namespace {

using namespace pageviewtest;

TEST_F(PageViewTest, APageViewClosedWhileTextIsTypedSendsNothing)
{
    palette->setObjectType(kTypeText);
    Gesture({{20, 20}, {220, 60}});
    ASSERT_NE(view->textFiled(), nullptr);
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    QTest::keyClicks(view->textFiled(), QStringLiteral("half"));
    // The field must hold the focus here, so that closing the view takes it away in the middle of
    // typing.
    ASSERT_TRUE(view->textFiled()->hasFocus());
    // Destroys the view with "half" still unsent. TearDown resets the pointer again, which does
    // nothing once it is null.
    view.reset();
    // The list belongs to the fixture, so it can still be read after the view is gone.
    EXPECT_TRUE(added.isEmpty());
}

} // namespace
