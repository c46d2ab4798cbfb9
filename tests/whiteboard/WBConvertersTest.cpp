/*
 * Checks the conversions between the core's records and the board's shapes and Qt values: CPPTOOC_
 * functions lead to the shapes, OCTOCPP_ functions back to the records. Single values come first
 * (colours, points, sizes, codes, font heights), then whole shapes, lists and pages. The last test
 * joins the helpers before it: FillRecord fills a record, the list conversion makes a shape of it,
 * RecordFromShape writes that into a fresh record and ExpectSameRecordFields compares the two.
 * Targets often start with a telltale value, which shows whether a conversion replaced, extended
 * or left them alone.
 */
#include "whiteboard/shapes/WBConverters.h"

#include "bridge/converters/GuidConverters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

using namespace whiteboard;
namespace mw = multiwhiteboard;

namespace {

quint32 ColorRoundTrip(quint32 value)
{
    // The start value has its top byte set, which no converted colour has, so a conversion that
    // wrote nothing cannot pass for a correct one.
    quint32 back = 0xDEADBEEF;
    EXPECT_TRUE(OCTOCPP_WBColor(CPPTOOC_WBColor(value), &back));
    return back;
}

TEST(WBConverters, EveryChannelValueSurvivesAColourRoundTrip)
{
    for (quint32 v = 0; v < 256; ++v)
    {
        SCOPED_TRACE(v);
        for (int shift : {0, 8, 16})
            EXPECT_EQ(ColorRoundTrip(v << shift), v << shift);
        // Each channel gets a different function of v, so swapped channels show up. For v = 1 they
        // are 0x01, 0xFE and 0x07, which makes 0x07FE01.
        const quint32 mixed = v | ((255 - v) << 8) | (((v * 7) & 0xFF) << 16);
        EXPECT_EQ(ColorRoundTrip(mixed), mixed);
        // The byte above the three channels is ignored on the way in and comes back as zero.
        EXPECT_EQ(ColorRoundTrip(mixed | 0xAB000000u), mixed);
        EXPECT_EQ(CPPTOOC_WBColor(mixed | 0xAB000000u), CPPTOOC_WBColor(mixed));
    }
}

TEST(WBConverters, ColourCases)
{
    EXPECT_EQ(CPPTOOC_WBColor(0x00FF00), QColor::fromRgbF(0, 1, 0, 1));
    const QColor color = CPPTOOC_WBColor(0x345678);
    // The lowest byte is red and the third is blue: 0x345678 has red 0x78, green 0x56 and blue
    // 0x34.
    EXPECT_NEAR(color.redF(), 0x78 / 255.0, 1e-6);
    EXPECT_NEAR(color.greenF(), 0x56 / 255.0, 1e-6);
    EXPECT_NEAR(color.blueF(), 0x34 / 255.0, 1e-6);
    EXPECT_EQ(color.alphaF(), 1.0);

    quint32 value = 0;
    // Half of 255 is 127.5 and a quarter is 63.75; they become 127 and 63, not 128 and 64.
    EXPECT_TRUE(OCTOCPP_WBColor(QColor::fromRgbF(0.5, 0.25, 1.0, 0.5), &value));
    EXPECT_EQ(value, 127u + 63u * 0x100u + 255u * 0x10000u); // truncated, alpha dropped
    EXPECT_EQ(CPPTOOC_WBColor(value).alphaF(), 1.0);

    // Colours of other models are brought to RGB first.
    EXPECT_TRUE(OCTOCPP_WBColor(QColor::fromHsv(120, 255, 255), &value));
    EXPECT_EQ(value, 0x00FF00u);
    EXPECT_TRUE(OCTOCPP_WBColor(QColor::fromCmyk(0, 0, 0, 0), &value));
    EXPECT_EQ(value, 0xFFFFFFu);

    // An invalid colour is refused and the target keeps its 77, so a caller's default survives a
    // failed conversion.
    value = 77;
    EXPECT_FALSE(OCTOCPP_WBColor(QColor(), &value));
    EXPECT_EQ(value, 77u);
    EXPECT_FALSE(OCTOCPP_WBColor(Qt::red, nullptr));
}

TEST(WBConverters, PointCases)
{
    struct PointCase
    {
        QPointF point;
        mw::WBPoint record;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const qint32 low = std::numeric_limits<qint32>::min();
    const qint32 high = std::numeric_limits<qint32>::max();
    // Fractions are cut towards zero, so -3.7 gives -3 and -0.5 gives 0. Not-a-number becomes 0,
    // and values beyond 32 bits stop at the nearest limit instead of wrapping round. Each
    // coordinate is handled by itself: the 4 beside the not-a-number is kept.
    const PointCase cases[] = {
        {{10.9, -3.7}, {10, -3}}, {{-0.5, 0.99}, {0, 0}}, {{nan, 4}, {0, 4}},
        {{1e12, -1e12}, {high, low}}, {{-1e12, 1e12}, {low, high}},
    };
    for (const PointCase& c : cases)
    {
        mw::WBPoint record{99, 99};
        EXPECT_TRUE(OCTOCPP_WBPoint(c.point, &record));
        EXPECT_EQ(record.x, c.record.x);
        EXPECT_EQ(record.y, c.record.y);
    }
    EXPECT_EQ(CPPTOOC_WBPoint(mw::WBPoint{-4, 7}), QPointF(-4.0, 7.0));
    EXPECT_FALSE(OCTOCPP_WBPoint(QPointF(), nullptr));
}

TEST(WBConverters, PointVectors)
{
    // This direction replaces the list: the point (100, 100) put in beforehand is gone afterwards.
    QList<QPointF> points{QPointF(100, 100)};
    EXPECT_TRUE(CPPTOOC_WBPointVector({{1, 2}, {-3, 4}}, &points));
    EXPECT_EQ(points, (QList<QPointF>{QPointF(1, 2), QPointF(-3, 4)}));
    EXPECT_FALSE(CPPTOOC_WBPointVector({}, nullptr));

    // The other direction appends: the record (5, 5) stays in front and two new ones make three. A
    // caller that reuses a vector has to clear it first.
    std::vector<mw::WBPoint> records{{5, 5}};
    EXPECT_TRUE(OCTOCPP_WBPointVector({QPointF(1.5, 2.5), QPointF(-3.5, 4)}, &records));
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].x, 5);
    EXPECT_EQ(records[1].x, 1);
    EXPECT_EQ(records[2].x, -3);
    EXPECT_FALSE(OCTOCPP_WBPointVector({}, nullptr));
}

TEST(WBConverters, SizeTextReadsBack)
{
    QString text;
    EXPECT_TRUE(CPPTOOC_WBSize(800, -1024, &text));
    EXPECT_EQ(CPPTOOC_WBSizeFromText(text), QSizeF(800, -1024));
    // The lowest 32-bit number has no positive counterpart in 32 bits, so it shows that the sign
    // and all digits get through the text.
    EXPECT_TRUE(CPPTOOC_WBSize(std::numeric_limits<qint32>::min(), 0, &text));
    EXPECT_EQ(CPPTOOC_WBSizeFromText(text), QSizeF(std::numeric_limits<qint32>::min(), 0));
    // Text with a part that is no number gives no size at all, not a size with a zero in it.
    EXPECT_FALSE(CPPTOOC_WBSizeFromText(QStringLiteral("{1, x}")));
    EXPECT_FALSE(CPPTOOC_WBSize(1, 1, nullptr));
}

TEST(WBConverters, CodeSets)
{
    struct CodeCase
    {
        const char* name;
        // Wrapped to take and return 64 bits, so that one loop can drive converters with signed
        // and unsigned parameters. The cast inside turns -2 into 4294967294 for the unsigned ones,
        // which is outside their sets too.
        std::function<qint64(qint64)> convert;
        qint64 low;
        qint64 high;
    };
    const CodeCase cases[] = {
        {"type", [](qint64 c) { return CPPTOOC_WBObjType(static_cast<quint32>(c)); }, 1, 13},
        {"line style", [](qint64 c) { return CPPTOOC_WBLineStyle(static_cast<quint32>(c)); }, 1, 4},
        {"fill mode", [](qint64 c) { return CPPTOOC_WBFillMode(static_cast<qint32>(c)); }, 1, 2},
        {"brush style", [](qint64 c) { return CPPTOOC_WBBrushStyle(static_cast<quint32>(c)); }, 1, 6},
    };
    for (const CodeCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The range runs past both ends of every set. A code inside comes back unchanged and one
        // outside gives 0: type 13 stays 13, type 14 becomes 0.
        for (qint64 code = -2; code <= 16; ++code)
            EXPECT_EQ(c.convert(code), code >= c.low && code <= c.high ? code : 0) << code;
        EXPECT_EQ(c.convert(0xFFFFFFFF), 0);
    }
    qint32 type = 5;
    EXPECT_TRUE(OCTOCPP_WBObjType(13, &type));
    EXPECT_EQ(type, 13);
    EXPECT_TRUE(OCTOCPP_WBObjType(0, &type));
    EXPECT_EQ(type, 0);
    // Going back, a code outside the set still returns true but writes nothing, so the 5 stays.
    // The result alone does not tell whether the target was set.
    type = 5;
    EXPECT_TRUE(OCTOCPP_WBObjType(14, &type));
    EXPECT_TRUE(OCTOCPP_WBObjType(-1, &type));
    EXPECT_EQ(type, 5);
}

TEST(WBConverters, FontHeightsAndSizes)
{
    // The size is three quarters of the height without its sign, cut to a whole number: 24 gives
    // 18, 25 gives 18.75 and so 18, and 1 gives 0.
    const std::pair<qint32, double> heights[] = {{-24, 18}, {-25, 18}, {-1, 0}, {24, 18}, {-96, 72}, {0, 0}};
    for (auto [height, size] : heights)
        EXPECT_EQ(CPPTOOC_WBFontSize(height), size) << height;
    // A hostile height cannot overflow.
    EXPECT_EQ(CPPTOOC_WBFontSize(std::numeric_limits<qint32>::min()), 1610612736.0);

    // The way back takes four thirds, cuts and makes it negative: 12.7 gives 16.93 and so -16. The
    // cuts mean that not every height returns: -25 becomes size 18 and then -24. Too large a size
    // stops at the lowest height.
    const std::pair<double, qint32> sizes[] = {{18, -24}, {13.5, -18}, {12.7, -16}, {0, 0},
                                               {std::numeric_limits<double>::quiet_NaN(), 0},
                                               {1e12, std::numeric_limits<qint32>::min()}};
    for (auto [size, height] : sizes)
        EXPECT_EQ(OCTOCPP_WBFontSize(size), height) << size;
}

TEST(WBConverters, TheShapesFontWinsOverItsSize)
{
    auto text = std::make_shared<WBTextGraphics>();
    // With no font set, the size 12 decides and gives -16. Once a font of 24 points is there it
    // gives -32, although m_fontSize is still 12.
    text->m_fontSize = 12;
    mw::WBTextGraphics record;
    ASSERT_TRUE(OCTOCPP_WBTextGraphics(text, &record));
    EXPECT_EQ(record.m_text_font.lfHeight, -16);
    text->m_text_font = QFont(QStringLiteral("Arial"), 24);
    ASSERT_TRUE(OCTOCPP_WBTextGraphics(text, &record));
    EXPECT_EQ(record.m_text_font.lfHeight, -32);
    EXPECT_EQ(record.m_text_font.lfWeight, 400);
    EXPECT_EQ(record.m_text_font.lfPitchAndFamily, 0x30);
}

TEST(WBConverters, ARecordKeepsItsIdAndAnOutOfSetTypeBecomesZero)
{
    for (qint64 type : {14, -1})
    {
        mw::WBPencilGraphics record;
        const uint32_t id = record.m_id;
        auto pencil = std::make_shared<WBPencilGraphics>();
        // A different id on purpose: the record must keep the one it was made with, not take the
        // shape's.
        pencil->m_id = id + 1000;
        pencil->m_obj_type = type;
        pencil->m_line_style = 9;
        ASSERT_TRUE(OCTOCPP_WBLineGraphics(pencil, &record));
        EXPECT_EQ(record.m_id, id);
        // Unlike OCTOCPP_WBObjType alone, which leaves its target as it was, the whole-shape
        // conversion ends with type 0. The line style 9, outside 1 to 4, falls back to the default
        // style.
        EXPECT_EQ(record.m_obj_type, 0);
        EXPECT_EQ(record.m_line_style, mw::GetDefaultLineStyle());
    }
    EXPECT_FALSE(OCTOCPP_WBPointGraphics(nullptr, nullptr));
}

TEST(WBConverters, APictureGuidThatDoesNotParseLeavesTheRecordsGuid)
{
    auto picture = std::make_shared<WBPictureGraphics>();
    picture->m_file_guid = QStringLiteral("not a guid");
    mw::WBPictureGraphics record;
    record.m_file_guid.Data1 = 0x1234;
    // A guid that cannot be read does not fail the conversion; the rest of the picture is still
    // written and the old guid stays.
    ASSERT_TRUE(OCTOCPP_WBPictureGraphics(picture, &record));
    EXPECT_EQ(record.m_file_guid.Data1, 0x1234u);
}

TEST(WBConverters, ARecordListKeepsKnownTypesInOrder)
{
    mw::WBBeeLineGraphics line;
    mw::WBPencilGraphics unknown;
    unknown.m_obj_type = 99;
    mw::WBTextGraphics text;
    text.m_text = "hi";
    // A record whose class is not the one its code names is dropped, not misread.
    mw::WBRectGraphics mislabelled;
    mislabelled.m_obj_type = mw::WBGT_TEXT;
    const std::list<mw::WBGraphicsObj*> records{&line, &unknown, nullptr, &mislabelled, &text};

    // The list starts with one shape, and converted shapes are appended after it. Of the five
    // entries the unknown code, the null and the mislabelled record are skipped without failing
    // the call, so 1 + 2 = 3 shapes remain.
    WBShapeList shapes{std::make_shared<WBHandGraphics>()};
    ASSERT_TRUE(CPPTOOC_WBGraphicsObjList(records, &shapes));
    ASSERT_EQ(shapes.size(), 3);
    EXPECT_TRUE(std::dynamic_pointer_cast<WBHandGraphics>(shapes[0]));
    EXPECT_TRUE(std::dynamic_pointer_cast<WBBeeLineGraphics>(shapes[1]));
    EXPECT_EQ(shapes[1]->m_id, line.m_id);
    auto textShape = std::dynamic_pointer_cast<WBTextGraphics>(shapes[2]);
    ASSERT_TRUE(textShape);
    EXPECT_EQ(textShape->m_text, QStringLiteral("hi"));
    // The size arrives in m_fontSize and the font itself stays unset, so on the way back the size
    // is what decides the height.
    EXPECT_EQ(textShape->m_fontSize, 18);
    EXPECT_FALSE(textShape->m_text_font);
}

TEST(WBConverters, PagesAndTheirBackgrounds)
{
    mw::WBPageData withBackground;
    withBackground.m_page_index = 3;
    withBackground.m_page_size = {640, 480};
    withBackground.m_is_save_bgstream = true;
    mw::WBPictureGraphics bg;
    bg.m_file_name = "doc/page3.png";
    bg.m_file_guid.Data1 = 0xABCDEF01;
    withBackground.m_bg = &bg;
    mw::WBEllipseGraphics ellipse;
    withBackground.m_graphicsobj_list.push_back(&ellipse);
    mw::WBPageData without;
    without.m_page_index = 4;

    // The page put in beforehand must be gone: unlike the shape list, the page list is replaced,
    // so two records give two pages.
    QList<std::shared_ptr<WBPageData>> pages{std::make_shared<WBPageData>()};
    ASSERT_TRUE(CPPTOOC_WBPageVector({&withBackground, &without}, &pages));
    ASSERT_EQ(pages.size(), 2);
    EXPECT_EQ(pages[0]->m_page_index, 3);
    EXPECT_EQ(pages[0]->m_page_size, QSizeF(640, 480));
    EXPECT_TRUE(pages[0]->m_is_save_bgstream);
    EXPECT_EQ(pages[0]->m_bg->m_file_name, QStringLiteral("doc/page3.png"));
    // The guid's text is in lower case and has no opening brace.
    EXPECT_TRUE(pages[0]->m_bg->m_file_guid.startsWith(QStringLiteral("abcdef01-")));
    ASSERT_EQ(pages[0]->m_graphicsobj_list.size(), 1);
    EXPECT_EQ(pages[0]->m_graphicsobj_list[0]->m_obj_type, kTypeEllipse);

    EXPECT_EQ(pages[1]->m_page_index, 4);
    // A page without a background gets an empty picture instead of a null pointer, so m_bg can be
    // read without a check. Its null guid tells it from a real one.
    EXPECT_EQ(pages[1]->m_bg->m_obj_type, kTypePicture);
    EXPECT_EQ(pages[1]->m_bg->m_id, 0u);
    EXPECT_TRUE(pages[1]->m_bg->m_file_guid.isNull());
    EXPECT_TRUE(pages[1]->m_graphicsobj_list.isEmpty());
    EXPECT_FALSE(CPPTOOC_WBPageVector({}, nullptr));
    // The background and the ellipse are locals declared after the page, so they are destroyed
    // before it. Taking them out keeps the page from holding pointers to dead objects when its own
    // turn comes.
    withBackground.m_bg = nullptr;
    withBackground.m_graphicsobj_list.clear();
}

// Fills every field of a record with values that differ from its defaults.
void FillRecord(mw::WBGraphicsObj& record, int seed)
{
    // Separate checks, not a chain: a record gets the fields of every class in this list that it
    // is or derives from. With seed 5 the points are (5, -5) and (15, 40), the width is 6 and the
    // colour 0x102035.
    if (auto* point = dynamic_cast<mw::WBPointGraphics*>(&record))
    {
        point->m_point = {{seed, -seed}, {seed * 3, 40}};
        point->m_point_width = static_cast<uint8_t>(seed + 1);
        point->m_point_color = 0x102030u + static_cast<uint32_t>(seed);
    }
    // The remainders keep each code inside its valid set, 1 to 4 here and 1 to 2 and 1 to 6 below.
    // A code outside would come back changed and the comparison would fail.
    if (auto* line = dynamic_cast<mw::WBLineGraphics*>(&record))
        line->m_line_style = 1 + seed % 4;
    if (auto* plane = dynamic_cast<mw::WBPlaneGraphics*>(&record))
    {
        plane->m_fill_mode = 1 + seed % 2;
        plane->m_brush_color = 0x405060u + static_cast<uint32_t>(seed);
        plane->m_brush_style = 1 + seed % 6;
    }
    if (auto* text = dynamic_cast<mw::WBTextGraphics*>(&record))
    {
        // Ends in a letter of two UTF-8 bytes, so the text has to be decoded and encoded as UTF-8
        // to come back equal. The height -32 is chosen to survive the cuts: size 24, then -32
        // again.
        text->m_text = "text \xc3\xa9";
        text->m_text_color = 0x708090u;
        text->m_text_font.lfHeight = -32;
    }
    if (auto* picture = dynamic_cast<mw::WBPictureGraphics*>(&record))
    {
        picture->m_file_guid = GUID{0x01020304, 0x0506, 0x0708, {9, 10, 11, 12, 13, 14, 15, 16}};
        picture->m_file_name = "page.png";
        picture->m_file_stream_pos = 11;
        picture->m_file_stream_length = 22;
    }
}

bool RecordFromShape(const std::shared_ptr<WBGraphicsObj>& shape, mw::WBGraphicsObj& record)
{
    // The more special classes are tried first. A shape that fits several casts would otherwise be
    // written by a more general converter, which leaves out the special fields. A shape that fits
    // none reaches the last call as null.
    if (auto picture = std::dynamic_pointer_cast<WBPictureGraphics>(shape))
        return OCTOCPP_WBPictureGraphics(picture, dynamic_cast<mw::WBPictureGraphics*>(&record));
    if (auto text = std::dynamic_pointer_cast<WBTextGraphics>(shape))
        return OCTOCPP_WBTextGraphics(text, dynamic_cast<mw::WBTextGraphics*>(&record));
    if (auto plane = std::dynamic_pointer_cast<WBPlaneGraphics>(shape))
        return OCTOCPP_WBPlaneGraphics(plane, dynamic_cast<mw::WBPlaneGraphics*>(&record));
    if (auto line = std::dynamic_pointer_cast<WBLineGraphics>(shape))
        return OCTOCPP_WBLineGraphics(line, dynamic_cast<mw::WBLineGraphics*>(&record));
    return OCTOCPP_WBPointGraphics(std::dynamic_pointer_cast<WBPointGraphics>(shape),
                                   dynamic_cast<mw::WBPointGraphics*>(&record));
}

void ExpectSameRecordFields(const mw::WBGraphicsObj& expected, const mw::WBGraphicsObj& actual)
{
    // The id is left out on purpose, as a record keeps its own. The expected record decides which
    // fields are compared; the casts of the actual one are by reference, so a record of another
    // class throws instead of being passed over.
    EXPECT_EQ(actual.m_obj_type, expected.m_obj_type);
    const auto& a = dynamic_cast<const mw::WBPointGraphics&>(actual);
    const auto& e = dynamic_cast<const mw::WBPointGraphics&>(expected);
    // Stops here when the counts differ, as the loop below would otherwise read past the end of
    // the shorter list.
    ASSERT_EQ(a.m_point.size(), e.m_point.size());
    for (size_t i = 0; i < e.m_point.size(); ++i)
    {
        EXPECT_EQ(a.m_point[i].x, e.m_point[i].x);
        EXPECT_EQ(a.m_point[i].y, e.m_point[i].y);
    }
    EXPECT_EQ(a.m_point_width, e.m_point_width);
    EXPECT_EQ(a.m_point_color, e.m_point_color);
    if (auto* line = dynamic_cast<const mw::WBLineGraphics*>(&expected))
    {
        EXPECT_EQ(dynamic_cast<const mw::WBLineGraphics&>(actual).m_line_style, line->m_line_style);
    }
    if (auto* plane = dynamic_cast<const mw::WBPlaneGraphics*>(&expected))
    {
        const auto& p = dynamic_cast<const mw::WBPlaneGraphics&>(actual);
        EXPECT_EQ(p.m_fill_mode, plane->m_fill_mode);
        EXPECT_EQ(p.m_brush_color, plane->m_brush_color);
        EXPECT_EQ(p.m_brush_style, plane->m_brush_style);
    }
    if (auto* text = dynamic_cast<const mw::WBTextGraphics*>(&expected))
    {
        const auto& t = dynamic_cast<const mw::WBTextGraphics&>(actual);
        EXPECT_EQ(t.m_text, text->m_text);
        EXPECT_EQ(t.m_text_color, text->m_text_color);
        EXPECT_EQ(t.m_text_font.lfHeight, text->m_text_font.lfHeight);
    }
    if (auto* picture = dynamic_cast<const mw::WBPictureGraphics*>(&expected))
    {
        const auto& p = dynamic_cast<const mw::WBPictureGraphics&>(actual);
        // A byte comparison is exact because a GUID's 16 bytes have no padding between its fields.
        EXPECT_EQ(0, memcmp(&p.m_file_guid, &picture->m_file_guid, sizeof(GUID)));
        EXPECT_EQ(p.m_file_name, picture->m_file_name);
        EXPECT_EQ(p.m_file_stream_pos, picture->m_file_stream_pos);
        EXPECT_EQ(p.m_file_stream_length, picture->m_file_stream_length);
    }
}

TEST(WBConverters, EveryClassTravelsThroughItsShapeAndBack)
{
    // Functions rather than objects, since each class is needed twice: once filled as the source
    // and once fresh as the target.
    const std::function<mw::WBGraphicsObj*()> makers[] = {
        [] { return new mw::WBBeeLineGraphics; },   [] { return new mw::WBArrowGraphics; },
        [] { return new mw::WBPencilGraphics; },    [] { return new mw::WBMaskPencilGraphics; },
        [] { return new mw::WBRectGraphics; },      [] { return new mw::WBRoundRectGraphics; },
        [] { return new mw::WBEllipseGraphics; },   [] { return new mw::WBTextGraphics; },
        [] { return new mw::WBHandGraphics; },      [] { return new mw::WBPictureGraphics; },
        [] { return new mw::WBPointGraphics; },     [] { return new mw::WBLineGraphics; },
        [] { return new mw::WBPlaneGraphics; },
    };
    int seed = 0;
    for (const auto& make : makers)
    {
        std::unique_ptr<mw::WBGraphicsObj> source(make());
        SCOPED_TRACE(source->m_obj_type);
        // The seed starts at 1, so each class gets its own values and the first point is never (0,
        // 0).
        FillRecord(*source, ++seed);
        WBShapeList shapes;
        ASSERT_TRUE(CPPTOOC_WBGraphicsObjList({source.get()}, &shapes));
        ASSERT_EQ(shapes.size(), 1);
        // The ids behave differently each way: a shape takes over the id of its record, while the
        // record written from it keeps the id it was made with.
        EXPECT_EQ(shapes[0]->m_id, source->m_id);
        EXPECT_EQ(shapes[0]->m_obj_type, source->m_obj_type);

        std::unique_ptr<mw::WBGraphicsObj> back(make());
        const uint32_t id = back->m_id;
        ASSERT_TRUE(RecordFromShape(shapes[0], *back));
        EXPECT_EQ(back->m_id, id);
        ExpectSameRecordFields(*source, *back);
    }
}

} // namespace
