// Regions: the documented edge cases, and random rectangle sets checked box for box against
// pixman's region code, which keeps the same canonical banded form.
#include "WVncMP/rfb/Region.h"

#include <gtest/gtest.h>
#include <pixman.h>

#include <climits>
#include <random>
#include <vector>

namespace {

using rfb::Rect;
using rfb::Region;

// Uses getRects with its default arguments, which give whole boxes from top to bottom and left to
// right, the order in which pixman lists them too.
std::vector<Rect> rectsOf(const Region& r)
{
    std::vector<Rect> v;
    r.getRects(&v);
    return v;
}

// The banded invariant every region must keep.
void expectCanonical(const Region& region)
{
    const std::vector<Rect> boxes = rectsOf(region);
    ASSERT_EQ(static_cast<int>(boxes.size()), region.numRects());
    for (size_t i = 0; i < boxes.size(); ++i) {
        ASSERT_FALSE(boxes[i].isEmpty());
        if (i == 0)
            continue;
        const Rect& p = boxes[i - 1];
        const Rect& b = boxes[i];
        // Boxes with the same top form a band and must share a bottom. The gap between them is
        // strict, since 0..10 and 10..20 in one band ought to be a single box. Bands themselves
        // may touch, hence the weaker test below.
        if (p.tl.y == b.tl.y) {
            ASSERT_EQ(p.br.y, b.br.y) << "band members differ in height";
            ASSERT_LT(p.br.x, b.tl.x) << "boxes of a band overlap or touch";
        } else {
            ASSERT_LE(p.br.y, b.tl.y) << "bands overlap";
        }
    }
    // Adjacent bands with identical spans must have been merged.
    size_t bandStart = 0;
    std::vector<std::pair<int, int>> prevSpans;
    // No box can start here, as coordinates are clamped to 16 bits, so the first band is never
    // compared with the empty span list.
    int prevBottom = INT_MIN;
    while (bandStart < boxes.size()) {
        size_t end = bandStart;
        std::vector<std::pair<int, int>> spans;
        while (end < boxes.size() && boxes[end].tl.y == boxes[bandStart].tl.y) {
            spans.push_back({boxes[end].tl.x, boxes[end].br.x});
            ++end;
        }
        // Equal spans are wrong only when the bands touch: 0..10 over rows 0 to 5 and again over 5
        // to 9 should be one box. With a gap between them both bands are needed.
        if (prevBottom == boxes[bandStart].tl.y) {
            ASSERT_NE(spans, prevSpans) << "adjacent identical bands not merged";
        }
        prevSpans = spans;
        prevBottom = boxes[bandStart].br.y;
        bandStart = end;
    }
}

// Owns one pixman region for its lifetime. Copying is barred because two objects would both
// release the same box data.
class Pixman
{
public:
    Pixman() { pixman_region32_init(&m_r); }
    ~Pixman() { pixman_region32_fini(&m_r); }
    Pixman(const Pixman&) = delete;
    Pixman& operator=(const Pixman&) = delete;
    pixman_region32_t* get() { return &m_r; }
    std::vector<Rect> rects()
    {
        int n = 0;
        // The array belongs to the region, so the boxes are copied out before anything can change
        // it.
        pixman_box32_t* b = pixman_region32_rectangles(&m_r, &n);
        std::vector<Rect> v;
        for (int i = 0; i < n; ++i)
            v.push_back(Rect(b[i].x1, b[i].y1, b[i].x2, b[i].y2));
        return v;
    }

private:
    pixman_region32_t m_r;
};

// The same shape held twice: the raw rectangles, to be fed to pixman, and the region built from
// them by the code under test.
struct RandomSet
{
    std::vector<Rect> rects;
    Region region;
};

RandomSet randomSet(std::mt19937& rng, int count, int span)
{
    RandomSet s;
    std::uniform_int_distribution<int> pos(-20, span);
    // Sizes start at 0, so some rectangles are empty and must add nothing to the union. Positions
    // start at -20 to bring in negative coordinates.
    std::uniform_int_distribution<int> size(0, span / 3);
    for (int i = 0; i < count; ++i) {
        int x = pos(rng), y = pos(rng);
        s.rects.push_back(Rect(x, y, x + size(rng), y + size(rng)));
        s.region.assignUnion(Region(s.rects.back()));
    }
    return s;
}

void toPixman(const std::vector<Rect>& rects, Pixman& p)
{
    // Width and height are passed as unsigned numbers, so empty rectangles are dropped before the
    // casts.
    for (const Rect& r : rects)
        if (!r.isEmpty())
            pixman_region32_union_rect(p.get(), p.get(), r.tl.x, r.tl.y,
                                       static_cast<unsigned>(r.width()), static_cast<unsigned>(r.height()));
}

TEST(Region, DocumentedCases)
{
    Region r(Rect(10, 10, 20, 20));
    // Boxes that share an edge join into one, first side by side and then stacked. unite returns a
    // new region, so r is still the single square on the next line.
    EXPECT_EQ(rectsOf(r.unite(Region(Rect(20, 10, 30, 20)))), std::vector<Rect>{Rect(10, 10, 30, 20)});
    EXPECT_EQ(rectsOf(r.unite(Region(Rect(10, 20, 20, 30)))), std::vector<Rect>{Rect(10, 10, 20, 30)});

    Region empty = r.subtract(r);
    EXPECT_EQ(empty.numRects(), 0);
    EXPECT_EQ(empty.getBoundingRect(), Rect(0, 0, 0, 0));

    // Zero width makes the rectangle empty although it has a height; the region then holds no box
    // at all.
    r.reset(Rect(5, 5, 5, 9));
    EXPECT_EQ(r.numRects(), 0);
    r.reset(Rect(1, 2, 3, 4));
    EXPECT_EQ(rectsOf(r), std::vector<Rect>{Rect(1, 2, 3, 4)});
    EXPECT_EQ(r.getBoundingRect(), Rect(1, 2, 3, 4));
}

TEST(Region, GetRectsCutsBoxesByArea)
{
    Region r(Rect(0, 0, 50, 7));
    std::vector<Rect> v;
    // 100 / 50 allows 2 rows a piece, so 7 rows become 2 + 2 + 2 + 1. Each call replaces the
    // vector's contents, and an empty region clears it and returns false.
    ASSERT_TRUE(r.getRects(&v, true, true, 100));
    EXPECT_EQ(v, (std::vector<Rect>{Rect(0, 0, 50, 2), Rect(0, 2, 50, 4), Rect(0, 4, 50, 6), Rect(0, 6, 50, 7)}));
    // One row exceeds the area: the box stays whole.
    ASSERT_TRUE(r.getRects(&v, true, true, 10));
    EXPECT_EQ(v, std::vector<Rect>{Rect(0, 0, 50, 7)});
    EXPECT_FALSE(Region().getRects(&v));
    EXPECT_TRUE(v.empty());
}

TEST(Region, GetRectsOrders)
{
    // Two bands of two boxes each.
    Region r;
    r.setOrderedRects({Rect(0, 0, 10, 10), Rect(20, 0, 30, 10), Rect(5, 10, 15, 20), Rect(40, 10, 50, 20)});
    std::vector<Rect> v;
    // The first flag asks for left to right, the second for top to bottom. They act independently:
    // one reverses the boxes within a band, the other the order of the bands.
    r.getRects(&v, false, false);
    EXPECT_EQ(v, (std::vector<Rect>{Rect(40, 10, 50, 20), Rect(5, 10, 15, 20), Rect(20, 0, 30, 10), Rect(0, 0, 10, 10)}));
    r.getRects(&v, true, false);
    EXPECT_EQ(v, (std::vector<Rect>{Rect(5, 10, 15, 20), Rect(40, 10, 50, 20), Rect(0, 0, 10, 10), Rect(20, 0, 30, 10)}));
    r.getRects(&v, false, true);
    EXPECT_EQ(v, (std::vector<Rect>{Rect(20, 0, 30, 10), Rect(0, 0, 10, 10), Rect(40, 10, 50, 20), Rect(5, 10, 15, 20)}));
}

TEST(Region, CoordinatesOutsideSixteenBitsAreClamped)
{
    Region r(Rect(-100000, 0, 100000, 10));
    EXPECT_EQ(r.getBoundingRect(), Rect(INT16_MIN, 0, INT16_MAX, 10));

    // Moved partly out of range: the part beyond is cut off.
    Region s;
    s.setOrderedRects({Rect(32000, 0, 32760, 5), Rect(0, 5, 10, 6)});
    // The first box would reach 32760 + 500 = 33260 and is cut at 32767, while its left edge moves
    // normally to 32500.
    s.translate(rfb::Point(500, 0));
    EXPECT_EQ(rectsOf(s), (std::vector<Rect>{Rect(32500, 0, 32767, 5), Rect(500, 5, 510, 6)}));
    expectCanonical(s);

    // Moved wholly out of range: nothing is left.
    Region t(Rect(32000, 0, 32100, 5));
    t.translate(rfb::Point(5000, 0));
    EXPECT_EQ(t.numRects(), 0);
    Region u(Rect(0, 0, 10, 10));
    // The right edge 10 plus INT_MAX doesn't fit an int, so the sum must not be formed in plain
    // int arithmetic, where it could wrap back into range.
    u.translate(rfb::Point(INT_MAX, INT_MIN));
    EXPECT_EQ(u.numRects(), 0);
    EXPECT_EQ(u.getBoundingRect(), Rect());
}

TEST(Region, OperationsWithItself)
{
    std::mt19937 rng(5);
    RandomSet a = randomSet(rng, 20, 100);
    Region r = a.region;
    // Source and target are the same object here, so an operation that wrote its result over its
    // own input while still reading it would go wrong. The single box further down is tried as
    // well as the many-box region.
    r.assignUnion(r);
    EXPECT_TRUE(r == a.region);
    r.assignIntersect(r);
    EXPECT_TRUE(r == a.region);
    r.assignSubtract(r);
    EXPECT_EQ(r.numRects(), 0);
    Region one(Rect(1, 1, 4, 4));
    one.assignUnion(one);
    EXPECT_EQ(rectsOf(one), std::vector<Rect>{Rect(1, 1, 4, 4)});
}

// Rectangles arriving in band order take the append path; the result must still be canonical.
TEST(Region, OrderedBuildingMatchesPixman)
{
    std::mt19937 rng(11);
    for (int round = 0; round < 100; ++round) {
        std::vector<Rect> rects;
        int y = std::uniform_int_distribution<int>(-5, 5)(rng);
        for (int row = 0; row < 6; ++row) {
            const int h = std::uniform_int_distribution<int>(1, 4)(rng);
            int x = std::uniform_int_distribution<int>(0, 6)(rng);
            for (int k = 0; k < 4; ++k) {
                const int w = std::uniform_int_distribution<int>(1, 5)(rng);
                rects.push_back(Rect(x, y, x + w, y + h));
                x += w + std::uniform_int_distribution<int>(0, 2)(rng); // touching or apart
            }
            y += h + std::uniform_int_distribution<int>(0, 1)(rng);
        }
        // Repeat some rows exactly so bands coalesce.
        if (round % 2) {
            // The last four rectangles are one row of equal height, repeated directly beneath
            // itself, so both bands have the same spans and must merge. n is taken before the loop
            // because the pushes make the vector grow.
            const size_t n = rects.size();
            for (size_t i = n - 4; i < n; ++i)
                rects.push_back(rects[i].translate(rfb::Point(0, rects[n - 1].height())));
        }
        Region r;
        r.setOrderedRects(rects);
        Pixman p;
        toPixman(rects, p);
        ASSERT_EQ(rectsOf(r), p.rects()) << round;
        expectCanonical(r);
        const pixman_box32_t* e = pixman_region32_extents(p.get());
        ASSERT_EQ(r.getBoundingRect(), Rect(e->x1, e->y1, e->x2, e->y2));
    }
}

TEST(Region, CopiesAreIndependent)
{
    Region a(Rect(0, 0, 10, 10));
    Region b = a;
    b.assignUnion(Region(Rect(20, 20, 30, 30)));
    EXPECT_EQ(a.numRects(), 1);
    a = b;
    EXPECT_TRUE(a == b);
    // The result replaces what a held: the two earlier boxes are gone and only the argument
    // remains.
    a.unionInto(Region(Rect(1, 1, 2, 2)));
    EXPECT_EQ(rectsOf(a), std::vector<Rect>{Rect(1, 1, 2, 2)});
    a.clear();
    EXPECT_EQ(a.numRects(), 0);
    EXPECT_EQ(a.getBoundingRect(), Rect());

    Region moved = std::move(b);
    EXPECT_EQ(moved.numRects(), 2);
    EXPECT_EQ(b.numRects(), 0); // a moved-from region is empty, extents included
    EXPECT_EQ(b.getBoundingRect(), Rect());
}

struct OracleCase
{
    int count;
    int span;
};

class RegionOracle : public ::testing::TestWithParam<OracleCase>
{
};

TEST_P(RegionOracle, MatchesPixmanBoxForBox)
{
    const OracleCase c = GetParam();
    // Every case gets its own fixed seed, such as 3040 for 3 rectangles in a span of 40, so a
    // failing round comes up again on the next run.
    std::mt19937 rng(static_cast<unsigned>(c.count * 1000 + c.span));
    for (int round = 0; round < 150; ++round) {
        SCOPED_TRACE(round);
        RandomSet a = randomSet(rng, c.count, c.span);
        RandomSet b = randomSet(rng, c.count, c.span);
        Pixman pa, pb;
        toPixman(a.rects, pa);
        toPixman(b.rects, pb);

        ASSERT_EQ(rectsOf(a.region), pa.rects());
        expectCanonical(a.region);

        Region setOrdered;
        // These rectangles are in random order and may overlap, so setOrderedRects must reach the
        // same region even when its input isn't ordered.
        setOrdered.setOrderedRects(a.rects);
        ASSERT_TRUE(setOrdered == a.region);

        Pixman pu, pi, ps;
        pixman_region32_union(pu.get(), pa.get(), pb.get());
        pixman_region32_intersect(pi.get(), pa.get(), pb.get());
        pixman_region32_subtract(ps.get(), pa.get(), pb.get());

        const Region u = a.region.unite(b.region);
        const Region i = a.region.intersect(b.region);
        const Region s = a.region.subtract(b.region);
        ASSERT_EQ(rectsOf(u), pu.rects());
        ASSERT_EQ(rectsOf(i), pi.rects());
        ASSERT_EQ(rectsOf(s), ps.rects());
        expectCanonical(u);
        expectCanonical(i);
        expectCanonical(s);

        // The bounds are checked against extents that pixman works out afresh from the result's
        // boxes. An empty result has to give the all-zero rectangle.
        for (const Region* r : {&u, &i, &s}) {
            const pixman_box32_t* e = nullptr;
            Pixman p;
            toPixman(rectsOf(*r), p);
            e = pixman_region32_extents(p.get());
            if (r->numRects()) {
                EXPECT_EQ(r->getBoundingRect(), Rect(e->x1, e->y1, e->x2, e->y2));
            } else {
                EXPECT_EQ(r->getBoundingRect(), Rect());
            }
        }

        // The in-place forms agree with the returning ones.
        Region inPlace = a.region;
        inPlace.assignSubtract(b.region);
        ASSERT_TRUE(inPlace == s);
        inPlace = a.region;
        inPlace.assignIntersect(b.region);
        ASSERT_TRUE(inPlace == i);

        Region moved = a.region;
        moved.translate(rfb::Point(17, -9));
        // This changes pa itself, so it comes after everything that uses pa as an operand. All
        // coordinates stay far inside 16 bits, so no clamping disturbs the comparison.
        pixman_region32_translate(pa.get(), 17, -9);
        ASSERT_EQ(rectsOf(moved), pa.rects());
    }
}

INSTANTIATE_TEST_SUITE_P(Region, RegionOracle,
                         ::testing::Values(OracleCase{1, 50}, OracleCase{3, 40}, OracleCase{8, 100},
                                           OracleCase{25, 200}, OracleCase{60, 400}));

TEST(Region, GetRectsCoversTheRegionInEveryOrder)
{
    std::mt19937 rng(99);
    for (int round = 0; round < 50; ++round) {
        RandomSet a = randomSet(rng, 12, 120);
        for (int order = 0; order < 4; ++order) {
            // The two low bits of order give all four direction pairs. Every third round passes 0,
            // which leaves boxes uncut; the others use limits from 74 up to 1850.
            const bool ltr = order & 1, ttb = order & 2;
            const int maxArea = round % 3 == 0 ? 0 : 37 * (round + 1);
            std::vector<Rect> v;
            a.region.getRects(&v, ltr, ttb, maxArea);
            Region back;
            long long area = 0;
            for (size_t k = 0; k < v.size(); ++k) {
                area += v[k].area();
                // A box wider than the limit can't meet it even with a single row and is returned
                // whole, so the limit is checked for narrower ones only.
                if (maxArea > 0 && v[k].width() <= maxArea) {
                    EXPECT_LE(v[k].area(), maxArea);
                }
                back.assignUnion(Region(v[k]));
                if (maxArea > 0 || k == 0)
                    continue;
                // Uncut boxes come band by band in the asked vertical order, and across each
                // band in the asked horizontal order.
                const Rect& p = v[k - 1];
                if (p.tl.y == v[k].tl.y) {
                    EXPECT_EQ(p.tl.x < v[k].tl.x, ltr);
                } else {
                    EXPECT_EQ(p.tl.y < v[k].tl.y, ttb);
                }
            }
            EXPECT_TRUE(back == a.region);
            long long regionArea = 0;
            for (const Rect& r : rectsOf(a.region))
                regionArea += r.area();
            // The rebuilt union proves that nothing is missing but would hide a piece returned
            // twice; the sum of the areas catches that.
            EXPECT_EQ(area, regionArea) << "pieces overlap";
        }
    }
}

} // namespace
