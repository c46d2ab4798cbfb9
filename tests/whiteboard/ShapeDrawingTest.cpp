/*
 * Draws whiteboard shapes off screen into a small image and checks the pixels they leave, or the
 * geometry and records they yield. A test builds shapes with MakeShape, sets the fields it is
 * about and hands them in drawing order to DrawPage; the image is then read by pixel, by ink
 * bounds, by runs along a row or against a stored picture. Order matters: later shapes lie over
 * earlier ones, and one painter serves the whole list, so state left in it can reach the next
 * shape. Pictures load through the shared WBPictureCache, so their files must be written before
 * the page is drawn.
 */
#include "whiteboard/shapes/WBConverters.h"
#include "whiteboard/shapes/WBPictureCache.h"
#include "whiteboard/shapes/WBShapes.h"

#include "UiTestImages.h"
#include "WhiteboardTestHome.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>

using namespace whiteboard;

namespace {

const QColor kPaper(Qt::white);

// Draws as a page does: once, then again when the pictures it asked for are decoded.
QImage DrawPage(const WBShapeList& shapes, QSize size = QSize(200, 200))
{
    QImage image(size, QImage::Format_ARGB32);
    for (int pass = 0; pass < 2; ++pass)
    {
        // Both passes start from clean paper. Without this the second would paint over the first,
        // and half-transparent ink would count twice: a highlighter that leaves 128 of the paper's
        // green would leave about 64.
        image.fill(kPaper);
        QPainter painter(&image);
        for (const auto& shape : shapes)
            shape->onDraw(&painter);
        painter.end();
        WBPictureCache::Instance().WaitForDecodes();
    }
    return image;
}

// Any difference from the paper counts, even a faint smoothed edge. The point must lie inside the
// image: outside it pixelColor gives an invalid colour, which is unequal to kPaper and would pass
// for ink.
bool Inked(const QImage& image, int x, int y)
{
    return image.pixelColor(x, y) != kPaper;
}

bool Blank(const QImage& image)
{
    return uitest::InkBounds(image, kPaper, 0).isEmpty();
}

// Fields not set here keep the shape's own defaults, so a test sets fill mode, brush or line style
// itself. The defaults of width 4 and black are what the expected numbers rest on where a test
// passes neither.
template <typename Shape>
std::shared_ptr<Shape> MakeShape(QList<QPointF> points, quint8 width = 4, QColor color = Qt::black)
{
    auto shape = std::make_shared<Shape>();
    shape->m_point = std::move(points);
    shape->m_point_width = width;
    shape->m_point_color = color;
    return shape;
}

// Lengths of the alternating inked and blank runs along a row, from x on, the last run left out
// (it ends where the line ends).
QList<int> RunLengths(const QImage& image, int y, int from, int to)
{
    QList<int> runs;
    // The first run takes the state of the pixel at from, so a caller that expects a dash first
    // has to start on the line's first pixel. With ink at 10 to 13, blank at 14 to 17 and ink
    // again from 18, the change at x = 14 appends 4 and the one at x = 18 appends 4. A line with
    // no gap gives an empty list.
    bool inked = Inked(image, from, y);
    int length = 0;
    for (int x = from; x < to; ++x)
    {
        if (Inked(image, x, y) != inked)
        {
            runs.append(length);
            inked = !inked;
            length = 0;
        }
        ++length;
    }
    return runs;
}

TEST(ShapeDrawing, AStraightLineJoinsItsFirstAndLastPointOnly)
{
    // The middle point (60, 70) would bend a polyline down through (35, 45), the midpoint of its
    // first segment. Ink at (60, 20) and none at (35, 45) shows that the point is passed over.
    const QImage image = DrawPage({MakeShape<WBBeeLineGraphics>({{10, 20}, {60, 70}, {110, 20}})});
    EXPECT_TRUE(Inked(image, 60, 20));
    EXPECT_TRUE(Inked(image, 11, 20));
    EXPECT_FALSE(Inked(image, 35, 45));
    EXPECT_FALSE(Inked(image, 60, 65));
}

TEST(ShapeDrawing, DashStylesAlongAHorizontalLine)
{
    // Runs in pixels for a line of width 4, dash first and then gap: 12 is three widths and 4 is
    // one. Style 3 repeats dash, gap, dot, gap every 24 pixels; style 4 has two dots between its
    // dashes and repeats after 32.
    const std::pair<qint64, QList<int>> styles[] = {
        {0, {}}, {1, {12, 4, 12, 4}}, {2, {4, 4, 4, 4}}, {3, {12, 4, 4, 4, 12, 4}}, {4, {12, 4, 4, 4, 4, 4, 12}},
    };
    for (const auto& [style, expected] : styles)
    {
        SCOPED_TRACE(style);
        auto line = MakeShape<WBBeeLineGraphics>({{10, 50}, {190, 50}});
        line->m_line_style = style;
        const QImage image = DrawPage({line});
        const QList<int> runs = RunLengths(image, 50, 10, 190);
        ASSERT_GE(runs.size(), expected.size());
        for (qsizetype i = 0; i < expected.size(); ++i)
            EXPECT_NEAR(runs[i], expected[i], 1) << "run " << i;
        // The checks above pass for any result when nothing is expected, so the solid style needs
        // its own: an unbroken line has no runs to report.
        if (style == 0)
        {
            EXPECT_TRUE(runs.isEmpty());
        }
    }
}

TEST(ShapeDrawing, ArrowHeadCornersOpenBackTowardsTheTail)
{
    struct ArrowCase
    {
        QPointF from;
        QPointF to;
        quint8 width;
        QPointF a;
        QPointF b;
    };
    // Each corner lies one line width from the tip, 22.5 degrees off the shaft. For width 8 that
    // is 8 x cos 22.5 = 7.39 back and 8 x sin 22.5 = 3.06 aside, so a tip at (100, 0) gives x =
    // 92.61. The order of the pair is checked too, and it does not follow one side of the
    // direction of travel: both horizontal arrows give the larger y first, while the vertical ones
    // swap their x values.
    const ArrowCase cases[] = {
        {{0, 0}, {100, 0}, 8, {92.61, 3.06}, {92.61, -3.06}},
        {{100, 0}, {0, 0}, 8, {7.39, 3.06}, {7.39, -3.06}},
        {{10, 0}, {10, 100}, 10, {6.17, 90.76}, {13.83, 90.76}},
        {{10, 100}, {10, 0}, 10, {13.83, 9.24}, {6.17, 9.24}},
    };
    for (const ArrowCase& c : cases)
    {
        const auto corners = MakeShape<WBArrowGraphics>({c.from, c.to}, c.width)->HeadCorners();
        ASSERT_TRUE(corners);
        EXPECT_NEAR(corners->first.x(), c.a.x(), 0.01);
        EXPECT_NEAR(corners->first.y(), c.a.y(), 0.01);
        EXPECT_NEAR(corners->second.x(), c.b.x(), 0.01);
        EXPECT_NEAR(corners->second.y(), c.b.y(), 0.01);
    }
    // Coinciding ends give no direction to open the head along, so the result is empty and callers
    // have to test it before use.
    EXPECT_FALSE(MakeShape<WBArrowGraphics>({{5, 5}, {5, 5}})->HeadCorners());
}

TEST(ShapeDrawing, AnArrowHeadShowsPastTheTipInEveryDirection)
{
    // The flat-ended shaft stops at the tip; only the head's stroke reaches past it.
    const std::pair<QPointF, QPointF> arrows[] = {
        {{40, 100}, {160, 100}}, {{160, 100}, {40, 100}}, {{100, 40}, {100, 160}}, {{100, 160}, {100, 40}}};
    for (const auto& [from, to] : arrows)
    {
        // Gives the four arrows different labels: 40.1, 160.1, 100.04 and 100.16.
        SCOPED_TRACE(from.x() + from.y() / 1000);
        const QImage image = DrawPage({MakeShape<WBArrowGraphics>({from, to}, 8)});
        // All four arrows are 120 long, so this is a step of one unit along the arrow. For the
        // first, pastTip is (162, 100) and pastTail is (38, 100).
        const QPointF step = (to - from) / 120.0;
        const QPointF pastTip = to + step * 2;
        const QPointF pastTail = from - step * 2;
        EXPECT_TRUE(Inked(image, qRound(pastTip.x()), qRound(pastTip.y())));
        EXPECT_FALSE(Inked(image, qRound(pastTail.x()), qRound(pastTail.y())));
    }
    // Coinciding ends: the shaft only, and no crash.
    DrawPage({MakeShape<WBArrowGraphics>({{50, 50}, {50, 50}}, 8)});
}

TEST(ShapeDrawing, AHighlighterLetsTheRectangleShowThrough)
{
    auto rect = MakeShape<WBRectGraphics>({{20, 20}, {120, 120}});
    rect->m_id = 1;
    rect->m_fill_mode = 2;
    rect->m_brush_color = Qt::blue;
    auto highlighter = MakeShape<WBMaskPencilGraphics>({{0, 70}, {199, 70}}, 10, Qt::red);
    // The highlighter comes second so that it blends over the filled rectangle. Half red over blue
    // gives about (128, 0, 128) at (70, 70); over white paper at (10, 70) red stays 255 and green
    // falls to about 128.
    const QImage image = DrawPage({rect, highlighter});
    const QColor over = image.pixelColor(70, 70);
    EXPECT_NEAR(over.red(), 128, 3);
    EXPECT_NEAR(over.blue(), 128, 3);
    EXPECT_EQ(over.green(), 0);
    const QColor paper = image.pixelColor(10, 70);
    EXPECT_EQ(paper.red(), 255);
    EXPECT_NEAR(paper.green(), 128, 3);
}

TEST(ShapeDrawing, FillModes)
{
    struct FillCase
    {
        qint64 mode;
        QColor outerHalf; // of the outline, outside the box
        QColor innerHalf;
        QColor middle;
    };
    // Mode 0 is the outline alone, mode 2 the fill alone. Mode 1 has both, with the fill on top:
    // it covers the half of the outline that lies inside the box. The left edge at x = 20 with
    // width 10 spans 15 to 25, so x = 17 samples the outer half and x = 23 the inner one.
    const FillCase cases[] = {
        {0, Qt::black, Qt::black, kPaper},
        {1, Qt::black, Qt::red, Qt::red},
        {2, kPaper, Qt::red, Qt::red},
    };
    for (const FillCase& c : cases)
    {
        SCOPED_TRACE(c.mode);
        auto rect = MakeShape<WBRectGraphics>({{20, 20}, {120, 120}}, 10);
        rect->m_fill_mode = c.mode;
        rect->m_brush_color = Qt::red;
        const QImage image = DrawPage({rect});
        EXPECT_EQ(image.pixelColor(17, 70), c.outerHalf);
        EXPECT_EQ(image.pixelColor(23, 70), c.innerHalf);
        EXPECT_EQ(image.pixelColor(70, 70), c.middle);
    }
}

TEST(ShapeDrawing, RoundedCornersFillRounderThanTheyOutline)
{
    auto fill = MakeShape<WBRoundRectGraphics>({{20, 20}, {120, 120}}, 1);
    fill->m_fill_mode = 2;
    fill->m_brush_color = Qt::red;
    const QImage filled = DrawPage({fill});
    EXPECT_FALSE(Inked(filled, 20, 20));
    // This pixel tells the two radii apart. Its innermost corner (21, 22) is exactly 5 from (25,
    // 25), the centre of a corner of radius 5, so the fill does not touch it; from (23, 23), the
    // centre for radius 3, it is about 2.2 away and well inside.
    EXPECT_FALSE(Inked(filled, 20, 21));
    EXPECT_TRUE(Inked(filled, 20, 26));
    EXPECT_TRUE(Inked(filled, 23, 23));
    EXPECT_TRUE(Inked(filled, 119, 70));

    auto outline = MakeShape<WBRoundRectGraphics>({{20, 20}, {120, 120}}, 1);
    const QImage outlined = DrawPage({outline});
    EXPECT_FALSE(Inked(outlined, 20, 20));
    EXPECT_TRUE(Inked(outlined, 20, 21) || Inked(outlined, 21, 20)); // radius 3 reaches here, 5 does not
    EXPECT_TRUE(Inked(outlined, 20, 70));
    EXPECT_TRUE(Inked(outlined, 70, 120));
    EXPECT_FALSE(Inked(outlined, 70, 70));
}

TEST(ShapeDrawing, TextWithoutAFontDrawsInsideItsBoxAtItsSize)
{
    auto text = MakeShape<WBTextGraphics>({{20, 20}, {180, 90}});
    text->m_text = QStringLiteral("Hello");
    text->m_text_color = Qt::black;
    text->m_fontSize = 18;
    const QRect box(20, 20, 160, 70);
    const QRect ink = uitest::InkBounds(DrawPage({text}), kPaper);
    ASSERT_FALSE(ink.isEmpty());
    EXPECT_TRUE(box.contains(ink)) << ink.x() << "," << ink.y() << " " << ink.width() << "x" << ink.height();
    // A capital and lower-case letters of 18 units stand about 13 units tall.
    EXPECT_GE(ink.height(), 11);
    EXPECT_LE(ink.height(), 18);

    // Twice the size has to give at least 1.7 times the ink height, which leaves room for rounding
    // to pixels: ink 13 tall at 18 asks for 22 or more at 36. The box is 70 tall, so the larger
    // text still fits.
    text->m_fontSize = 36;
    const QRect bigger = uitest::InkBounds(DrawPage({text}), kPaper);
    EXPECT_GE(bigger.height(), ink.height() * 17 / 10);
}

TEST(ShapeDrawing, ATextTypedHereDrawsAsEveryoneElseDrawsIt)
{
    // Typed here with a serif family in its font; the others get it through the core's
    // record, which carries the size alone.
    auto typed = MakeShape<WBTextGraphics>({{10, 10}, {390, 90}});
    typed->m_text = QStringLiteral("Hello, board");
    typed->m_text_color = Qt::black;
    // The size 24 is set in the font and not in m_fontSize, so it has to be taken from the font to
    // reach the record and the receiving side.
    typed->m_text_font = QFont(QStringLiteral("Times"), 24);
    multiwhiteboard::WBTextGraphics record;
    ASSERT_TRUE(OCTOCPP_WBTextGraphics(typed, &record));
    auto received = std::make_shared<WBTextGraphics>();
    ASSERT_TRUE(CPPTOOC_WBTextGraphics(record, received));
    ASSERT_FALSE(received->m_text_font.has_value());

    const QImage here = DrawPage({typed}, QSize(400, 100));
    const QImage there = DrawPage({received}, QSize(400, 100));
    // Two blank pages would compare equal, so the text must be seen to draw before the images are
    // compared.
    ASSERT_FALSE(Blank(here));
    EXPECT_EQ(here, there) << "the text draws in another font here than at the others";
}

QString WritePicture(const WhiteboardTestHome& home, const QString& guid, const QString& name)
{
    QImage picture(20, 20, QImage::Format_RGB32);
    picture.fill(Qt::red);
    const QString path = home.MakeFolder(QLatin1Char('{') + guid + QLatin1Char('}')) + QLatin1Char('/') + name;
    EXPECT_TRUE(picture.save(path, "PNG"));
    return path;
}

TEST(ShapeDrawing, APictureIsReadFromTheWhiteboardFolderAndScaledIntoItsBox)
{
    WhiteboardTestHome home;
    auto picture = MakeShape<WBPictureGraphics>({{50, 50}, {150, 100}});
    picture->m_file_guid = QStringLiteral("01020304-0506-0708-090a-0b0c0d0e0f10");
    // The name carries a folder from the sender's machine. Just its last part, page1.png, is
    // looked up in the folder named by the guid.
    picture->m_file_name = QStringLiteral("C:/documents/page1.png");
    WritePicture(home, picture->m_file_guid, QStringLiteral("page1.png"));
    const QImage image = DrawPage({picture});
    // The square 20 x 20 picture is red near two opposite corners of a 100 x 50 box, so it is
    // stretched to fill the box and its proportions are not kept.
    EXPECT_EQ(image.pixelColor(51, 51), QColor(Qt::red));
    EXPECT_EQ(image.pixelColor(148, 98), QColor(Qt::red));
    EXPECT_FALSE(Inked(image, 48, 75));
    EXPECT_FALSE(Inked(image, 100, 102));
}

TEST(ShapeDrawing, AMissingPictureDrawsOnlyItsMarkersWhenSelected)
{
    WhiteboardTestHome home;
    home.MakeFolder(QString());
    auto picture = MakeShape<WBPictureGraphics>({{50, 50}, {150, 100}});
    picture->m_file_guid = QStringLiteral("01020304-0506-0708-090a-0b0c0d0e0f10");
    picture->m_file_name = QStringLiteral("absent.png");
    EXPECT_TRUE(Blank(DrawPage({picture})));

    picture->selected = true;
    const QImage image = DrawPage({picture});
    // The markers reach 5 pixels beyond the box on each side: from 45 to 155 across and from 45 to
    // 105 down. The blank centre checked next shows that a missing file gets no picture, even when
    // selected.
    EXPECT_EQ(uitest::InkBounds(image, kPaper, 0), QRect(45, 45, 110, 60));
    EXPECT_FALSE(Inked(image, 100, 75));
}

TEST(ShapeDrawing, ShapesThatDrawNothingShowNoMarkers)
{
    auto emptyText = MakeShape<WBTextGraphics>({{20, 20}, {100, 100}});
    // A null string and an empty one are different states of a QString, so both are tried.
    emptyText->m_text = QString();
    auto blankText = MakeShape<WBTextGraphics>({{20, 20}, {100, 100}});
    blankText->m_text = QStringLiteral("");
    // Both ends coincide, so this line has no length to draw.
    auto baseLine = MakeShape<WBLineGraphics>({{40, 40}, {40, 40}});
    auto hand = MakeShape<WBHandGraphics>({{60, 60}, {90, 90}});
    auto plane = MakeShape<WBPlaneGraphics>({{60, 60}, {90, 90}});
    auto point = MakeShape<WBPointGraphics>({{60, 60}, {90, 90}});
    const WBShapeList shapes{emptyText, blankText, baseLine, hand, plane, point};
    for (const auto& shape : shapes)
    {
        SCOPED_TRACE(shape->m_obj_type);
        shape->selected = true;
        EXPECT_TRUE(Blank(DrawPage({shape})));
    }
    // A null painter draws nothing, for every class.
    for (const auto& shape : shapes)
        shape->onDraw(nullptr);
    MakeShape<WBRectGraphics>({{1, 1}, {5, 5}})->onDraw(nullptr);
}

TEST(ShapeDrawing, AOnePointPencilShowsOneMarker)
{
    auto pencil = MakeShape<WBPencilGraphics>({{50, 50}});
    pencil->selected = true;
    // A single point gives one marker of 10 x 10 centred on (50, 50), not several stacked or
    // spread around an empty box.
    EXPECT_EQ(uitest::InkBounds(DrawPage({pencil}), kPaper, 0), QRect(45, 45, 10, 10));
}

TEST(ShapeDrawing, AStrokeIsDrawnUpToABoundOnItsLength)
{
    // A hand's scribble, back and forth across the page ten times, is drawn to its end: its last
    // segment runs from the left of the last row to the bottom right.
    QList<QPointF> scribble;
    // Rows run left to right and back in turn, 18 apart, and the last ends at (10, 172). The
    // closing segment to (190, 190) therefore passes (100, 181), the pixel checked. The whole
    // stroke is roughly 2,100 units long.
    for (int row = 0; row < 10; ++row)
        for (int step = 0; step <= 90; ++step)
            scribble.append(QPointF(row % 2 ? 190 - 2 * step : 10 + 2 * step, 10 + 18 * row));
    scribble.append({190, 190});
    EXPECT_TRUE(Inked(DrawPage({MakeShape<WBPencilGraphics>(scribble, 2)}), 100, 181));

    // A peer's zigzag, hundreds of times across the left half, stops at the bound: its last
    // segment, into the right half, is never drawn.
    QList<QPointF> zigzag;
    // Each segment spans 90 across, so the 399 of them exceed 35,900 units before the closing one
    // starts. The stroke has 401 points against the scribble's 911, so a limit on the number of
    // points could not pass both checks; the length has to be what counts.
    for (int i = 0; i < 400; ++i)
        zigzag.append(QPointF(i % 2 ? 90 : 0, (i * 37) % 200));
    zigzag.append({190, 100});
    const QImage drawn = DrawPage({MakeShape<WBPencilGraphics>(zigzag, 2)});
    // The left half must still show ink: a stroke beyond the bound is cut short, not dropped.
    EXPECT_FALSE(Blank(drawn.copy(0, 0, 100, 200)));
    EXPECT_TRUE(Blank(drawn.copy(120, 0, 80, 200)));
}

TEST(ShapeDrawing, ABaseLineDrawsTwoPointsWithTheDashItFinds)
{
    // Kept short and away from row 50, this line matters for the pen it leaves in the painter. The
    // base line drawn after it has width 2 and yet shows the 4 and 4 runs of a dotted line of
    // width 4, so swapping the two in the list would change the result.
    auto dashed = MakeShape<WBBeeLineGraphics>({{0, 10}, {1, 10}}, 4);
    dashed->m_line_style = 2;
    auto base = MakeShape<WBLineGraphics>({{10, 50}, {190, 50}}, 2);
    const QImage image = DrawPage({dashed, base});
    const QList<int> runs = RunLengths(image, 50, 10, 190);
    ASSERT_GE(runs.size(), 2);
    EXPECT_NEAR(runs[0], 4, 1);
    EXPECT_NEAR(runs[1], 4, 1);

    // With three points nothing is drawn, unlike WBBeeLineGraphics, which joins the first and the
    // last.
    auto three = MakeShape<WBLineGraphics>({{10, 50}, {100, 50}, {190, 50}});
    EXPECT_TRUE(Blank(DrawPage({three})));
}

WBShapeList EveryClassOnOnePage(bool selected, std::shared_ptr<WBTextGraphics>* text)
{
    auto line = MakeShape<WBBeeLineGraphics>({{10, 10}, {110, 30}}, 3, Qt::darkBlue);
    line->m_line_style = 3;
    auto arrow = MakeShape<WBArrowGraphics>({{130, 20}, {230, 20}}, 6, Qt::darkRed);
    auto pencil = MakeShape<WBPencilGraphics>({{10, 60}, {40, 90}, {70, 60}, {100, 90}}, 2, Qt::darkGreen);
    auto rect = MakeShape<WBRectGraphics>({{130, 60}, {230, 110}}, 4, Qt::black);
    rect->m_id = 3;
    rect->m_fill_mode = 1;
    rect->m_brush_color = Qt::yellow;
    // Crosses the rectangle and follows it in the list, so the stored picture also covers blending
    // over both fill and outline.
    auto highlighter = MakeShape<WBMaskPencilGraphics>({{120, 85}, {240, 85}}, 12, Qt::magenta);
    auto roundRect = MakeShape<WBRoundRectGraphics>({{10, 130}, {110, 180}}, 2, Qt::blue);
    roundRect->m_fill_mode = 1;
    roundRect->m_brush_color = Qt::cyan;
    auto ellipse = MakeShape<WBEllipseGraphics>({{130, 130}, {230, 180}}, 2, Qt::darkMagenta);
    ellipse->m_line_style = 1;
    // A base line draws with the dash it finds in the painter, so moving it within the list can
    // change the stored picture.
    auto baseLine = MakeShape<WBLineGraphics>({{10, 200}, {110, 200}}, 2, Qt::gray);
    auto words = MakeShape<WBTextGraphics>({{130, 195}, {230, 235}});
    words->m_text = QStringLiteral("Text");
    words->m_fontSize = 18;
    *text = words;
    auto picture = MakeShape<WBPictureGraphics>({{10, 215}, {110, 235}});
    picture->m_file_guid = QStringLiteral("01020304-0506-0708-090a-0b0c0d0e0f10");
    picture->m_file_name = QStringLiteral("page1.png");
    WBShapeList shapes{line, arrow, pencil, rect, highlighter, roundRect, ellipse, baseLine, words, picture,
                       MakeShape<WBHandGraphics>({{5, 5}, {50, 50}}), MakeShape<WBPointGraphics>({{5, 5}, {50, 50}}),
                       MakeShape<WBPlaneGraphics>({{5, 5}, {50, 50}})};
    for (const auto& shape : shapes)
        shape->selected = selected;
    return shapes;
}

TEST(ShapeDrawing, APageOfEveryClassMatchesItsStoredPicture)
{
    WhiteboardTestHome home;
    WritePicture(home, QStringLiteral("01020304-0506-0708-090a-0b0c0d0e0f10"), QStringLiteral("page1.png"));
    for (bool selected : {false, true})
    {
        SCOPED_TRACE(selected);
        std::shared_ptr<WBTextGraphics> text;
        const WBShapeList shapes = EveryClassOnOnePage(selected, &text);
        QImage image = DrawPage(shapes, QSize(250, 250));
        // Text is checked for ink in its box and for its markers outside it; the box with its
        // glyphs is left out of the comparison.
        const QRect box(130, 195, 100, 40);
        EXPECT_FALSE(uitest::InkBounds(image.copy(box), kPaper).isEmpty());
        // The markers are 10 pixels wide around the corners (130, 195) and (230, 235), so they
        // reach x = 125 on the left and x = 234 on the right. Both samples lie outside the text
        // box and are inked just when the shapes are selected.
        EXPECT_EQ(Inked(image, 125, 195), selected);
        EXPECT_EQ(Inked(image, 234, 235), selected);
        QPainter blank(&image);
        blank.fillRect(box, kPaper);
        blank.end();
        EXPECT_TRUE(uitest::MatchesStoredImage(image, qEnvironmentVariable("KES_UI_IMAGE_DIR"),
                                               selected ? QStringLiteral("every-shape-selected")
                                                        : QStringLiteral("every-shape")));
    }
}

} // namespace
