/*
 * Checks the whiteboard shape classes: the values a new shape starts with, what copyWithZone
 * carries over or resets, how isEqual uses the id, how points become a box, and how a dash style
 * becomes lengths. A table of factories drives the first two tests, so a kind added there is
 * covered by both. An id of 0 marks a shape that is not numbered yet, and both the equality and
 * the box tests turn on that.
 */
#include "whiteboard/shapes/WBShapes.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

using namespace whiteboard;

namespace {

struct ShapeKind
{
    const char* name;
    std::function<std::shared_ptr<WBGraphicsObj>()> make;
    qint64 type;
};

// The type numbers are written out instead of taken from the kType constants, so a renumbering of
// those fails here.
const ShapeKind kShapeKinds[] = {
    {"BeeLine", [] { return std::make_shared<WBBeeLineGraphics>(); }, 1},
    {"Arrow", [] { return std::make_shared<WBArrowGraphics>(); }, 2},
    {"Pencil", [] { return std::make_shared<WBPencilGraphics>(); }, 3},
    {"MaskPencil", [] { return std::make_shared<WBMaskPencilGraphics>(); }, 4},
    {"Rect", [] { return std::make_shared<WBRectGraphics>(); }, 5},
    {"RoundRect", [] { return std::make_shared<WBRoundRectGraphics>(); }, 6},
    {"Ellipse", [] { return std::make_shared<WBEllipseGraphics>(); }, 7},
    {"Text", [] { return std::make_shared<WBTextGraphics>(); }, 8},
    {"Hand", [] { return std::make_shared<WBHandGraphics>(); }, 9},
    {"Picture", [] { return std::make_shared<WBPictureGraphics>(); }, 10},
    {"Point", [] { return std::make_shared<WBPointGraphics>(); }, 11},
    {"Line", [] { return std::make_shared<WBLineGraphics>(); }, 12},
    {"Plane", [] { return std::make_shared<WBPlaneGraphics>(); }, 13},
};

const QColor kGreen = QColor::fromRgbF(0, 1, 0, 1);

TEST(ShapeObjects, EveryClassStartsWithItsTypeAndTheCoreDefaults)
{
    for (const ShapeKind& kind : kShapeKinds)
    {
        SCOPED_TRACE(kind.name);
        const std::shared_ptr<WBGraphicsObj> shape = kind.make();
        EXPECT_EQ(shape->m_obj_type, kind.type);
        EXPECT_EQ(shape->m_id, 0u);
        EXPECT_EQ(shape->m_zIndex, 1);
        EXPECT_FALSE(shape->selected);
        // The casts go by class and not by type number, so a derived class is checked in the block
        // of each of these bases it has.
        if (auto point = std::dynamic_pointer_cast<WBPointGraphics>(shape))
        {
            EXPECT_TRUE(point->m_point.isEmpty());
            EXPECT_EQ(point->m_point_width, 8);
            EXPECT_EQ(point->m_point_color, kGreen);
        }
        if (auto line = std::dynamic_pointer_cast<WBLineGraphics>(shape))
        {
            EXPECT_EQ(line->m_line_style, 0);
        }
        if (auto plane = std::dynamic_pointer_cast<WBPlaneGraphics>(shape))
        {
            EXPECT_EQ(plane->m_fill_mode, 0);
            EXPECT_EQ(plane->m_brush_style, 0);
            EXPECT_EQ(plane->m_brush_color, kGreen);
        }
    }
    const WBGraphicsObj base;
    EXPECT_EQ(base.m_obj_type, 0);

    const WBTextGraphics text;
    EXPECT_FALSE(text.m_text_font.has_value());
    EXPECT_EQ(text.m_text_color, QColor::fromRgbF(0, 0, 0, 1));
    EXPECT_TRUE(text.m_text.isNull());
    EXPECT_EQ(text.m_fontSize, 0);

    const WBPictureGraphics picture;
    // Empty and null differ for a QString: a new picture has a name that is empty but not null,
    // while its guid is null.
    EXPECT_TRUE(picture.m_file_name.isEmpty());
    EXPECT_FALSE(picture.m_file_name.isNull());
    EXPECT_TRUE(picture.m_file_guid.isNull());
    EXPECT_EQ(picture.m_file_stream_pos, 0u);
    EXPECT_EQ(picture.m_file_stream_length, 0u);
}

TEST(ShapeObjects, ACopyIsOfTheSameClassAndNeitherSelectedNorBeneath)
{
    for (const ShapeKind& kind : kShapeKinds)
    {
        SCOPED_TRACE(kind.name);
        const std::shared_ptr<WBGraphicsObj> shape = kind.make();
        // These three differ from the starting values, so the checks can tell a copied field from
        // a reset one: id 42 is carried over, while selected and the z index 0 go back to false
        // and 1.
        shape->m_id = 42;
        shape->selected = true;
        shape->m_zIndex = 0;
        const std::shared_ptr<WBGraphicsObj> copy = shape->copyWithZone();
        ASSERT_NE(copy, shape);
        // typeid looks at the object behind the pointer, so a class that merely inherits a base's
        // copy, and so yields the base class, fails here.
        EXPECT_EQ(typeid(*copy), typeid(*shape));
        EXPECT_EQ(copy->m_id, 42u);
        EXPECT_EQ(copy->m_obj_type, kind.type);
        EXPECT_FALSE(copy->selected);
        EXPECT_EQ(copy->m_zIndex, 1);
    }
}

TEST(ShapeObjects, ATextCopyCarriesEveryFieldAndOwnsItsPoints)
{
    auto text = std::make_shared<WBTextGraphics>();
    // The numbers differ from the starting ones, so a field left out of the copy shows up as a
    // default. The font's size 24 and m_fontSize 18 differ because they are separate fields.
    text->m_id = 9;
    text->selected = true;
    text->m_zIndex = 0;
    text->m_point = {QPointF(1, 2), QPointF(30, 40)};
    text->m_point_width = 3;
    text->m_point_color = QColor(10, 20, 30);
    text->m_line_style = 2;
    text->m_fill_mode = 1;
    text->m_brush_color = QColor(40, 50, 60);
    text->m_brush_style = 4;
    text->m_text = QStringLiteral("hello");
    text->m_text_color = QColor(70, 80, 90);
    text->m_text_font = QFont(QStringLiteral("Arial"), 24);
    text->m_fontSize = 18;

    auto copy = std::dynamic_pointer_cast<WBTextGraphics>(text->copyWithZone());
    ASSERT_TRUE(copy);
    // Growing the copy's list must leave the original at two points; the extra point is then taken
    // off so that the lists can be compared.
    copy->m_point.append(QPointF(5, 5));
    EXPECT_EQ(text->m_point.size(), 2);
    copy->m_point.removeLast();
    EXPECT_EQ(copy->m_point, text->m_point);
    EXPECT_EQ(copy->m_point_width, 3);
    EXPECT_EQ(copy->m_point_color, text->m_point_color);
    EXPECT_EQ(copy->m_line_style, 2);
    EXPECT_EQ(copy->m_fill_mode, 1);
    EXPECT_EQ(copy->m_brush_color, text->m_brush_color);
    EXPECT_EQ(copy->m_brush_style, 4);
    EXPECT_EQ(copy->m_text, QStringLiteral("hello"));
    EXPECT_EQ(copy->m_text_color, text->m_text_color);
    EXPECT_EQ(copy->m_text_font, text->m_text_font);
    EXPECT_EQ(copy->m_fontSize, 18);
    EXPECT_FALSE(copy->selected);
    EXPECT_EQ(copy->m_zIndex, 1);
}

TEST(ShapeObjects, APictureCopyCarriesItsFile)
{
    WBPictureGraphics picture;
    picture.m_file_guid = QStringLiteral("0a0b0c0d-0000-0000-0000-000000000001");
    picture.m_file_name = QStringLiteral("/x/page1.png");
    picture.m_file_stream_pos = 100;
    picture.m_file_stream_length = 200;
    auto copy = std::dynamic_pointer_cast<WBPictureGraphics>(picture.copyWithZone());
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->m_file_guid, picture.m_file_guid);
    EXPECT_EQ(copy->m_file_name, picture.m_file_name);
    EXPECT_EQ(copy->m_file_stream_pos, 100u);
    EXPECT_EQ(copy->m_file_stream_length, 200u);
}

TEST(ShapeObjects, NumberedShapesAreEqualByIdAndUnnumberedOnlyToThemselves)
{
    WBRectGraphics rect;
    WBTextGraphics text;
    rect.m_id = text.m_id = 7;
    EXPECT_TRUE(rect.isEqual(text));

    WBPencilGraphics seven;
    WBPencilGraphics eight;
    seven.m_id = 7;
    eight.m_id = 8;
    seven.m_point = eight.m_point = {QPointF(1, 1), QPointF(2, 2)};
    EXPECT_FALSE(seven.isEqual(eight));

    // A page's document picture arrives with id 0; the shape being drawn must not take it along.
    WBPictureGraphics background;
    WBRectGraphics drawing;
    EXPECT_FALSE(drawing.isEqual(background));
    // With id 0 the ids decide nothing, so only the same object counts as equal.
    EXPECT_TRUE(drawing.isEqual(drawing));
}

struct BoxCase
{
    const char* name;
    qint64 type;
    quint32 id;
    QList<QPointF> points;
    QRectF box;
};

TEST(ShapeObjects, BoxRules)
{
    // The type and the id choose the rule. An unnumbered rectangle, round rectangle, ellipse or
    // text uses its first and last point: (10,10) and (30,40) give 20 by 30, and (90,5) between
    // them is ignored; if the two share an x, the box is all zero. Numbered shapes, pencils and
    // straight lines use the bounds of all points, so the same three points give 80 by 35. The
    // maximum there starts at 0, which is why the negative pencil's box reaches from (-5,-3) to
    // (0,0).
    const BoxCase cases[] = {
        {"reversed corners", kTypeRect, 0, {{50, 60}, {10, 20}}, QRectF(10, 20, 40, 40)},
        {"rising diagonal", kTypeEllipse, 0, {{10, 60}, {50, 20}}, QRectF(10, 20, 40, 40)},
        {"falling back", kTypeText, 0, {{50, 20}, {10, 60}}, QRectF(10, 20, 40, 40)},
        {"shared x while drawn", kTypeRect, 0, {{10, 10}, {10, 50}}, QRectF(0, 0, 0, 0)},
        {"shared x once numbered", kTypeRect, 5, {{10, 10}, {10, 50}}, QRectF(10, 10, 0, 40)},
        {"drawn takes first and last", kTypeRoundRect, 0, {{10, 10}, {90, 5}, {30, 40}}, QRectF(10, 10, 20, 30)},
        {"negative pencil", kTypePencil, 0, {{-5, -3}, {-4, -2}}, QRectF(-5, -3, 5, 3)},
        {"straight line never two-point", kTypeBeeLine, 0, {{10, 10}, {90, 5}, {30, 40}}, QRectF(10, 5, 80, 35)},
    };
    for (const BoxCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        WBPlaneGraphics shape;
        shape.m_obj_type = c.type;
        shape.m_id = c.id;
        EXPECT_EQ(shape.rectWithPointsArr(c.points), c.box);
    }
}

TEST(ShapeObjects, TheBoundingBoxOfNoPointsIsInverted)
{
    const double largest = std::numeric_limits<double>::max();
    // With no points the minimum stays at the largest double and the maximum at 0, so width and
    // height come out as 0 minus the largest double.
    const QRectF box = WBGraphicsObj::rectWithPointsArr1({});
    EXPECT_EQ(box.x(), largest);
    EXPECT_EQ(box.y(), largest);
    EXPECT_EQ(box.width(), -largest);
    EXPECT_EQ(box.height(), -largest);
}

TEST(ShapeObjects, DashTable)
{
    struct DashCase
    {
        qint64 style;
        QList<double> pattern;
    };
    // The lengths are multiples of the width 4: style 3 is 3, 1, 1 and 1 widths, which gives 12,
    // 4, 4, 4. Style 0 has no dashes, so its count is 0.
    const DashCase cases[] = {
        {0, {}}, {1, {12, 4}}, {2, {4, 4}}, {3, {12, 4, 4, 4}}, {4, {12, 4, 4, 4, 4, 4}},
    };
    for (const DashCase& c : cases)
    {
        SCOPED_TRACE(c.style);
        WBLineGraphics line;
        const double* buffer = line.dashPattern(c.style, 4);
        const qint64 count = line.dashPatternCount(c.style);
        EXPECT_EQ(QList<double>(buffer, buffer + count), c.pattern);
    }
    // A style outside the table keeps the last pattern and count.
    WBLineGraphics line;
    EXPECT_EQ(line.dashPatternCount(9), 0);
    // Style 3 at width 2 gives 6, 2, 2, 2. Style 9 at width 100 must then leave these lengths as
    // they are, without rescaling. The pattern and the count are kept by separate methods, so both
    // are called first.
    line.dashPattern(3, 2);
    line.dashPatternCount(3);
    const double* buffer = line.dashPattern(9, 100);
    EXPECT_EQ(line.dashPatternCount(9), 4);
    EXPECT_EQ(QList<double>(buffer, buffer + 4), (QList<double>{6, 2, 2, 2}));
}

} // namespace
