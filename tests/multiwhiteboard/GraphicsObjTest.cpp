// Graphics records: construction and defaults, ids, copying, validation, outline points and
// picture names.
#include "SampleObjects.h"

#include "multiwhiteboard/graphics/WBGraphics.h"
#include "multiwhiteboard/graphics/WBIdGenerator.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <thread>
#include <typeinfo>
#include <vector>

using namespace multiwhiteboard;
using namespace wbtest;

namespace {

// Exercises the graphics records in memory, from the factory and starting values through id
// generation, copying and validation to rectangle outlines and stored picture names. The tests
// share no objects of their own, but records and boards draw ids from process-wide generators, so
// a test that checks those ids first sets the counter. A record's numeric type code and its C++
// class are separate facts, and much of what is checked here is how the functions behave when the
// two agree, differ or fall out of range. Null arguments are passed throughout to pin down the
// result each function gives for them.
TEST(GraphicsCreate, FactoryMakesTheTenConcreteKinds)
{
    // The numbers are written out instead of the WBGT names, so renumbering the enumeration makes
    // this test fail. They also travel as the Type attribute in the XML form.
    const std::vector<std::pair<int32_t, const std::type_info*>> kinds = {
        {1, &typeid(WBBeeLineGraphics)}, {2, &typeid(WBArrowGraphics)},     {3, &typeid(WBPencilGraphics)},
        {4, &typeid(WBMaskPencilGraphics)}, {5, &typeid(WBRectGraphics)}, {6, &typeid(WBRoundRectGraphics)},
        {7, &typeid(WBEllipseGraphics)}, {8, &typeid(WBTextGraphics)},      {9, &typeid(WBHandGraphics)},
        {10, &typeid(WBPictureGraphics)}};
    for (const auto& [type, info] : kinds)
    {
        WBGraphicsObj* obj = CreateWBGraphicsObj(type);
        ASSERT_NE(obj, nullptr) << type;
        // On a polymorphic object typeid gives the dynamic class, so this catches a factory that
        // sets the right code on the wrong class.
        EXPECT_EQ(typeid(*obj), *info) << type;
        EXPECT_EQ(obj->m_obj_type, type);
        DestroyWBGraphicsObj(obj);
    }
    // 11 to 13 are valid type codes elsewhere, for example 11 is WBGT_POINT, but the factory makes
    // no object for them and returns null as it does for 0, 14 and -1.
    for (int32_t type : {0, 11, 12, 13, 14, -1})
        EXPECT_EQ(CreateWBGraphicsObj(type), nullptr) << type;
    DestroyWBGraphicsObj(nullptr);
}

TEST(GraphicsCreate, RecordsStartFromTheDefaults)
{
    std::unique_ptr<WBGraphicsObj> picture(CreateWBGraphicsObj(WBGT_PICTURE));
    const auto* p = static_cast<WBPictureGraphics*>(picture.get());
    EXPECT_NE(p->m_file_guid, GUID{}) << "a picture gets a fresh file id";
    EXPECT_TRUE(p->m_point.empty());
    EXPECT_EQ(p->m_point_width, 8);
    EXPECT_EQ(p->m_point_color, 0x00FF00u);
    EXPECT_EQ(p->m_line_style, 0);
    EXPECT_EQ(p->m_fill_mode, 0);
    EXPECT_EQ(p->m_brush_color, 0x00FF00u);
    EXPECT_EQ(p->m_brush_style, 0);
    EXPECT_TRUE(p->m_file_name.empty());
    EXPECT_EQ(p->m_file_stream_pos, 0u);
    EXPECT_EQ(p->m_file_stream_length, 0u);

    std::unique_ptr<WBGraphicsObj> text(CreateWBGraphicsObj(WBGT_TEXT));
    const auto* t = static_cast<WBTextGraphics*>(text.get());
    EXPECT_TRUE(t->m_text.empty());
    EXPECT_EQ(t->m_text_color, 0u);
    // The comparison covers the whole struct, and GetDefaultFont leaves the bytes after the face
    // name's terminator alone. Zeroing this copy first makes those bytes comparable, and it passes
    // only if the record's font had zeros there too.
    WBFont expected{};
    GetDefaultFont(&expected);
    EXPECT_EQ(std::memcmp(&t->m_text_font, &expected, sizeof(WBFont)), 0);

    WBGraphicsObj bare;
    EXPECT_EQ(bare.m_obj_type, 0);
}

TEST(GraphicsDefaults, ValuesAndNullPointers)
{
    EXPECT_EQ(GetDefaultLineStyle(), 0);
    EXPECT_EQ(GetDefaultLineWidth(), 8);
    EXPECT_EQ(GetDefaultFillMode(), 0);
    EXPECT_EQ(GetDefaultFillStyle(), 0);
    // The variables start at 1 so that a getter which wrote nothing would be noticed, above all
    // for the text colour, whose default is 0.
    uint32_t line = 1, fill = 1, text = 1;
    GetDefaultLineColor(&line);
    GetDefaultFillColor(&fill);
    GetDefaultTextColor(&text);
    EXPECT_EQ(line, 0x00FF00u);
    EXPECT_EQ(fill, 0x00FF00u);
    EXPECT_EQ(text, 0u);
    GetDefaultLineColor(nullptr);
    GetDefaultFillColor(nullptr);
    GetDefaultTextColor(nullptr);
    GetDefaultFont(nullptr);

    WBFont font;
    // The 0x5A fill shows which bytes GetDefaultFont writes. The face name takes six bytes and its
    // terminator sits at index 6, so index 7 is the first byte that must keep the fill.
    std::memset(&font, 0x5A, sizeof(font));
    GetDefaultFont(&font);
    EXPECT_EQ(font.lfHeight, -24);
    EXPECT_EQ(font.lfWeight, 400);
    EXPECT_EQ(font.lfPitchAndFamily, 0x30);
    EXPECT_EQ(font.lfItalic, 0);
    EXPECT_STREQ(font.lfFaceName, "\xE5\xAE\x8B\xE4\xBD\x93");
    // Bytes after the face name's terminator are left as they were.
    EXPECT_EQ(static_cast<uint8_t>(font.lfFaceName[7]), 0x5A);
}

TEST(GraphicsIds, FormWithAFixedStart)
{
    // An id is the base plus the counter plus the tick shifted left by 16, all in 32 bits. The
    // counter rises by one on each call, whatever the tick.
    WBIdGenerator ids(655360000, 0);
    EXPECT_EQ(ids.NextAt(0), 655360000u);
    // Within one millisecond: consecutive.
    const uint32_t a = ids.NextAt(1234);
    const uint32_t b = ids.NextAt(1234);
    EXPECT_EQ(b, a + 1);
    // The first call used counter 0, so this one has counter 1: 1 + 80871424 + 655360000 =
    // 736231425.
    EXPECT_EQ(a, 1u + (1234u << 16) + 655360000u);
    // Ticks above 65,535 lose their high half in the shift and the sum wraps in 32 bits.
    EXPECT_EQ(ids.NextAt(0xFFFF), 3u + 0xFFFF0000u + 655360000u);
    // Shifting 0x10000 left by 16 leaves nothing in 32 bits, so this tick adds the same as tick 0
    // and only the counter, now 4, tells the ids apart.
    EXPECT_EQ(ids.NextAt(0x10000), 4u + 655360000u);
    EXPECT_EQ(ids.NextAt(0xFFFFFFFF), 5u + 0xFFFF0000u + 655360000u);
    ids.SetStartForTesting(0xFFFFFFFF);
    // Counter 0xFFFFFFFF acts as -1 in the 32-bit sum, which gives one less than the base. The
    // counter then wraps to 0 and the next id is the base itself.
    EXPECT_EQ(ids.NextAt(0), 655359999u);
    EXPECT_EQ(ids.NextAt(0), 655360000u);
}

// Two participants at the same tick must not make the same id.
TEST(GraphicsIds, DifferentStartsGiveDifferentIdsAtTheSameTick)
{
    // Base and tick are equal, so the starting counters alone keep these ids apart, here by 1000.
    WBIdGenerator first(655360000, 0);
    WBIdGenerator second(655360000, 1000);
    EXPECT_NE(first.NextAt(777), second.NextAt(777));
    // Random starts (a 2^-32 chance of meeting).
    WBIdGenerator r1(655360000), r2(655360000);
    EXPECT_NE(r1.NextAt(777), r2.NextAt(777));
}

TEST(GraphicsIds, ObjectsAndBoardsDrawFromTheirOwnCounters)
{
    // Both generators are set to the same start so that a shared counter would show: the board id
    // would then come out as 102 after the two records, not 100.
    GraphicsObjIdGenerator().SetStartForTesting(100);
    BoardIdGenerator().SetStartForTesting(100);
    WBPencilGraphics first;
    WBRectGraphics second;
    // The counter parts differ by one whatever the tick did in between.
    EXPECT_EQ((second.m_id - first.m_id) & 0xFFFF, 1u);
    // Both bases are multiples of 65536 and the tick is shifted above bit 15, so the low 16 bits
    // hold the counter alone. That makes the check independent of the clock.
    EXPECT_EQ((first.m_id - 655360000u) & 0xFFFF, 100u);
    EXPECT_EQ((BoardIdGenerator().Next() - 65536000u) & 0xFFFF, 100u);
}

TEST(GraphicsIds, ConcurrentUseNeverRepeats)
{
    WBIdGenerator ids(655360000, 0);
    constexpr int kThreads = 4, kEach = 2000;
    // The outer vector has its full size before any thread starts and each thread appends only to
    // its own list, so the generator is the only object the threads contend for.
    std::vector<std::vector<uint32_t>> made(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&ids, &made, t] {
            // A constant tick leaves the counter as the only source of difference, so two threads
            // reading the same counter value would produce the same id.
            for (int i = 0; i < kEach; ++i)
                made[t].push_back(ids.NextAt(42));
        });
    for (auto& thread : threads)
        thread.join();
    std::set<uint32_t> all;
    for (const auto& list : made)
        all.insert(list.begin(), list.end());
    // The set drops duplicates, so a single repeated id would leave fewer than 4 * 2000 = 8000
    // entries.
    EXPECT_EQ(all.size(), static_cast<size_t>(kThreads * kEach));
}

// One destination and source pair; copied tells whether the source's data should arrive in the
// destination.
struct CopyCase
{
    int32_t dest;
    int32_t source;
    bool copied;
};

// A source of a class derived from the destination's is accepted, as with a pencil into a point
// object or a text into a plane. Siblings are refused, as with an arrow into a pencil. A refusal
// still returns the destination, so callers can't detect it from the return value.
TEST(GraphicsCopy, SourceMustBeOfTheDestinationsClass)
{
    const CopyCase cases[] = {
        {WBGT_RECT, WBGT_RECT, true},      {WBGT_RECT, WBGT_PENCIL, false}, {WBGT_RECT, WBGT_ELLIPSE, false},
        {WBGT_TEXT, WBGT_TEXT, true},      {WBGT_PICTURE, WBGT_PICTURE, true}, {WBGT_PENCIL, WBGT_ARROW, false},
        {WBGT_HAND, WBGT_HAND, true},      {WBGT_POINT, WBGT_PENCIL, true},   {WBGT_LINE, WBGT_RECT, true},
        {WBGT_PLANE, WBGT_TEXT, true},     {WBGT_PLANE, WBGT_PENCIL, false},  {WBGT_BEELINE, WBGT_BEELINE, true},
    };
    for (const CopyCase& c : cases)
    {
        auto dest = MakeKind(c.dest);
        auto source = MakeSample(c.source);
        // Saved before the call because a successful copy overwrites the id.
        const uint32_t destId = dest->m_id;
        EXPECT_EQ(CopyWBGraphicsObj(dest.get(), source.get()), dest.get());
        EXPECT_EQ(dest->m_id, c.copied ? source->m_id : destId) << c.dest << " <- " << c.source;
        const auto* d = static_cast<WBPointGraphics*>(dest.get());
        const auto* s = static_cast<WBPointGraphics*>(source.get());
        EXPECT_EQ(d->m_point.size(), c.copied ? s->m_point.size() : 0u) << c.dest << " <- " << c.source;
        // The point part carries the type along.
        EXPECT_EQ(dest->m_obj_type, c.copied ? c.source : c.dest);
    }
}

TEST(GraphicsCopy, TextAndPictureCopyEverything)
{
    for (int32_t type : {WBGT_TEXT, WBGT_PICTURE})
    {
        auto dest = MakeKind(type);
        auto source = MakeSample(type);
        ASSERT_EQ(CopyWBGraphicsObj(dest.get(), source.get()), dest.get());
        ExpectSameObject(*source, *dest);
    }
}

TEST(GraphicsCopy, BareDestinationAndRefusals)
{
    WBGraphicsObj bare;
    auto pencil = MakeSample(WBGT_PENCIL);
    // The base record has room for the id and type only, so the pencil's points are not carried
    // over although the type now says pencil.
    ASSERT_EQ(CopyWBGraphicsObj(&bare, pencil.get()), &bare);
    EXPECT_EQ(bare.m_id, pencil->m_id);
    EXPECT_EQ(bare.m_obj_type, WBGT_PENCIL);

    // A destination whose class is not the one its code names.
    auto pencilAsRect = MakeKind(WBGT_PENCIL);
    // Unlike a mismatched source, which returns the destination unchanged, a destination whose
    // class contradicts its own code gives null.
    pencilAsRect->m_obj_type = WBGT_RECT;
    EXPECT_EQ(CopyWBGraphicsObj(pencilAsRect.get(), MakeSample(WBGT_RECT).get()), nullptr);

    EXPECT_EQ(CopyWBGraphicsObj(nullptr, pencil.get()), nullptr);
    // With no source there is nothing to copy, and the destination comes back as it does for a
    // refused source.
    EXPECT_EQ(CopyWBGraphicsObj(pencil.get(), nullptr), pencil.get());
}

TEST(GraphicsValidate, PointCountsPerKind)
{
    struct Case
    {
        int32_t type;
        size_t points;
        bool valid;
    };
    // Pencil and bee-line need at least two points, the rectangle exactly eight, and a hand or
    // point object is satisfied with one. A picture with only its two corners is invalid in memory
    // although its XML form carries just those two.
    const Case cases[] = {
        {WBGT_PENCIL, 1, false}, {WBGT_PENCIL, 2, true},  {WBGT_BEELINE, 50, true}, {WBGT_LINE, 2, true},
        {WBGT_PLANE, 2, true},   {WBGT_RECT, 7, false},   {WBGT_RECT, 8, true},     {WBGT_RECT, 9, false},
        {WBGT_TEXT, 8, true},    {WBGT_PICTURE, 2, false}, {WBGT_HAND, 1, true},    {WBGT_HAND, 0, false},
        {WBGT_POINT, 1, true},   {WBGT_ELLIPSE, 0, false},
    };
    for (const Case& c : cases)
    {
        auto obj = MakeKind(c.type);
        static_cast<WBPointGraphics*>(obj.get())->m_point.assign(c.points, WBPoint{1, 1});
        EXPECT_EQ(IsValidWBGraphicsObj(obj.get()), c.valid) << c.type << " with " << c.points;
    }
    EXPECT_FALSE(IsValidWBGraphicsObj(nullptr));
    WBGraphicsObj bare;
    EXPECT_FALSE(IsValidWBGraphicsObj(&bare));
    auto pencil = MakeSample(WBGT_PENCIL);
    // The points stay good while the code is put outside 1 to 13, so the code alone causes the
    // refusal.
    for (int32_t type : {0, 14, -3})
    {
        pencil->m_obj_type = type;
        EXPECT_FALSE(IsValidWBGraphicsObj(pencil.get())) << type;
    }
}

TEST(GraphicsRectPoints, ClockwiseFromTheTopLeftCorner)
{
    auto rect = MakeKind(WBGT_RECT);
    // The corners arrive reversed and must be put in order first: x runs from 0 to 10 and y from 0
    // to 40, which places the midpoints at x = 5 and y = 20.
    ASSERT_TRUE(SetRectPoints(rect.get(), {10, 40, 0, 0}));
    const std::vector<std::pair<int32_t, int32_t>> expected = {{0, 0},   {5, 0},   {10, 0}, {10, 20},
                                                                {10, 40}, {5, 40}, {0, 40}, {0, 20}};
    // A reference into the object, so the later SetRectPoints calls show through it without
    // fetching the points again.
    const auto& points = static_cast<WBPointGraphics*>(rect.get())->m_point;
    ASSERT_EQ(points.size(), 8u);
    for (size_t i = 0; i < 8; ++i)
        EXPECT_EQ(std::make_pair(points[i].x, points[i].y), expected[i]) << i;

    // Midpoints truncate toward zero, and the widest span does not overflow.
    ASSERT_TRUE(SetRectPoints(rect.get(), {-3, 0, 0, 0}));
    // The middle of -3 to 0 is -1.5. Left edge plus the integer half of the width gives -3 + 3 / 2
    // = -3 + 1 = -2.
    EXPECT_EQ(points[1].x, -2);
    ASSERT_TRUE(SetRectPoints(rect.get(), {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}));
    // The width, 4294967295, does not fit in a signed 32-bit integer. Its half is 2147483647, and
    // adding that to INT32_MIN gives -1.
    EXPECT_EQ(points[1].x, -1);
    EXPECT_EQ(points[4].x, INT32_MAX);

    EXPECT_FALSE(SetRectPoints(nullptr, {0, 0, 1, 1}));
    WBGraphicsObj bare;
    EXPECT_FALSE(SetRectPoints(&bare, {0, 0, 1, 1}));
}

TEST(GraphicsPictureName, LongNamesBecomeTheFileIdAndExtension)
{
    auto picture = MakeKind(WBGT_PICTURE);
    auto* p = static_cast<WBPictureGraphics*>(picture.get());
    // A fixed id replaces the fresh one so that the replacement names can be written out below.
    p->m_file_guid = {0xAABBCCDD, 0x1122, 0x3344, {1, 2, 3, 4, 5, 6, 7, 8}};
    const std::string braced = "{aabbccdd-1122-3344-0102-030405060708}";

    struct Case
    {
        std::string name;
        std::string stored;
    };
    const std::string cjk = "\xE5\x9B\xBE"; // 3 bytes
    std::string longCjkExt = std::string(20, 'a') + ".";
    while (longCjkExt.size() < 300)
        longCjkExt += cjk;
    // Names of up to 255 bytes are stored as given; from 256 bytes on, the braced file id and
    // whatever follows the last dot take their place. A long name without a dot becomes the id
    // alone.
    const Case cases[] = {
        {"photo.jpg", "photo.jpg"},
        {std::string(255, 'x'), std::string(255, 'x')},
        {std::string(296, 'x') + ".png", braced + ".png"},
        {std::string(300, 'x'), braced},
        {std::string(256, 'x'), braced},
        {std::string(290, 'x') + ".d/e" + "\xF0\x9F\x98\x80.png", braced + ".png"},
    };
    for (const Case& c : cases)
    {
        SetPictureFileName(c.name, p);
        EXPECT_EQ(p->m_file_name, c.stored) << c.name.size();
    }

    // An extension too long for the field is cut below 256 bytes at a character boundary.
    SetPictureFileName(longCjkExt, p);
    EXPECT_LT(p->m_file_name.size(), 256u);
    EXPECT_EQ(p->m_file_name.rfind(braced + ".", 0), 0u);
    // The braced id and the dot take 38 + 1 = 39 bytes, which leaves at most 255 - 39 = 216 for
    // the extension. The characters have three bytes each, so a remainder would mean one was cut
    // in two.
    EXPECT_EQ((p->m_file_name.size() - braced.size() - 1) % 3, 0u) << "no character split";

    // There is no result to compare; the call only has to return.
    SetPictureFileName("x.png", nullptr);
}

} // namespace
