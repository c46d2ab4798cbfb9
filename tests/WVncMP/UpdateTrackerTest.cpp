// Update tracking: copy merging in the simple tracker, and the comparing tracker finding exactly
// the 16 x 16 blocks that changed, checked against a brute-force scan of the frames.
#include "WVncMP/rfb/server/UpdateTracker.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

using rfb::Point;
using rfb::Rect;
using rfb::Region;

Region regionOf(std::initializer_list<Rect> rects)
{
    Region r;
    for (const Rect& x : rects)
        r.assignUnion(Region(x));
    return r;
}

TEST(SimpleUpdateTracker, ChainedCopiesMergeIntoOne)
{
    rfb::SimpleUpdateTracker t(true);
    t.addCopied(Region(Rect(10, 0, 30, 10)), Point(10, 0));
    t.addCopied(Region(Rect(15, 0, 35, 10)), Point(5, 0));
    EXPECT_EQ(t.getCopyDelta(), Point(15, 0));
    EXPECT_TRUE(t.getCopied() == Region(Rect(15, 0, 35, 10)));
    // Pixels the first copy wrote and the second did not overwrite cannot be expressed by the
    // merged copy.
    EXPECT_TRUE(t.getChanged() == Region(Rect(10, 0, 15, 10)));
}

TEST(SimpleUpdateTracker, ChainedCopyCarriesPendingChangesAlong)
{
    rfb::SimpleUpdateTracker t(true);
    t.addCopied(Region(Rect(0, 20, 10, 30)), Point(0, 20));
    t.addChanged(Region(Rect(2, 22, 4, 24))); // drawn into the copied area afterwards
    t.addCopied(Region(Rect(0, 25, 10, 35)), Point(0, 5));
    EXPECT_EQ(t.getCopyDelta(), Point(0, 25));
    EXPECT_TRUE(t.getChanged().intersect(Region(Rect(2, 27, 4, 29))) == Region(Rect(2, 27, 4, 29)));
}

TEST(SimpleUpdateTracker, UnrelatedCopiesKeepTheLargerAsCopy)
{
    const Region big(Rect(0, 0, 100, 100)), small(Rect(200, 0, 210, 10));
    {
        rfb::SimpleUpdateTracker t(true);
        t.addCopied(big, Point(1, 0));
        t.addCopied(small, Point(0, 1));
        EXPECT_TRUE(t.getCopied() == big);
        EXPECT_EQ(t.getCopyDelta(), Point(1, 0));
        EXPECT_TRUE(t.getChanged() == small);
    }
    {
        // Equal areas: the newer copy wins and the older becomes changed pixels.
        const Region other(Rect(300, 0, 400, 100));
        rfb::SimpleUpdateTracker t(true);
        t.addCopied(big, Point(1, 0));
        t.addCopied(other, Point(0, 2));
        EXPECT_TRUE(t.getCopied() == other);
        EXPECT_EQ(t.getCopyDelta(), Point(0, 2));
        EXPECT_TRUE(t.getChanged() == big);
    }
}

TEST(SimpleUpdateTracker, DisabledCopiesAreChanges)
{
    rfb::SimpleUpdateTracker t(false);
    t.addCopied(Region(Rect(0, 0, 5, 5)), Point(3, 3));
    EXPECT_TRUE(t.getCopied().isEmpty());
    EXPECT_TRUE(t.getChanged() == Region(Rect(0, 0, 5, 5)));

    rfb::SimpleUpdateTracker u(true);
    u.addCopied(Region(Rect(0, 0, 5, 5)), Point(3, 3));
    u.addCopied(Region(), Point(1, 1));
    EXPECT_TRUE(u.getCopied() == Region(Rect(0, 0, 5, 5)));
    u.enable(false);
    EXPECT_TRUE(u.getCopied().isEmpty());
    EXPECT_TRUE(u.getChanged() == Region(Rect(0, 0, 5, 5)));
}

TEST(SimpleUpdateTracker, GetUpdateClipsAndLeavesTheRestPending)
{
    rfb::SimpleUpdateTracker t(true);
    t.addCopied(Region(Rect(0, 0, 50, 50)), Point(0, 10));
    t.addChanged(Region(Rect(40, 40, 100, 100)));
    rfb::UpdateInfo info;
    t.getUpdate(&info, Region(Rect(0, 0, 60, 60)));
    EXPECT_TRUE(info.changed == Region(Rect(40, 40, 60, 60)));
    // The copy loses what changed afterwards.
    EXPECT_TRUE(info.copied == Region(Rect(0, 0, 50, 50)).subtract(Region(Rect(40, 40, 50, 50))));
    EXPECT_EQ(info.copy_delta, Point(0, 10));
    EXPECT_TRUE(t.getChanged() == Region(Rect(40, 40, 100, 100)));

    t.subtract(Region(Rect(0, 0, 60, 60)));
    EXPECT_TRUE(t.getCopied().isEmpty());
    EXPECT_TRUE(t.getChanged() == regionOf({Rect(60, 40, 100, 60), Rect(40, 60, 100, 100)}));
    EXPECT_FALSE(t.isEmpty());
    t.clear();
    EXPECT_TRUE(t.isEmpty());
}

TEST(SimpleUpdateTracker, CopyToPassesCopyThenChanges)
{
    rfb::SimpleUpdateTracker from(true), to(true);
    from.addCopied(Region(Rect(0, 0, 20, 20)), Point(-5, 0));
    from.addChanged(Region(Rect(30, 30, 31, 31)));
    from.copyTo(&to);
    EXPECT_TRUE(to.getCopied() == from.getCopied());
    EXPECT_EQ(to.getCopyDelta(), Point(-5, 0));
    EXPECT_TRUE(to.getChanged() == from.getChanged());
}

// ---- comparing tracker

class Frame : public rfb::ManagedPixelBuffer
{
public:
    Frame(const rfb::PixelFormat& pf, int w, int h) : rfb::ManagedPixelBuffer(pf, w, h)
    {
        std::mt19937 rng(1);
        for (size_t i = 0; i < dataSize(); ++i)
            data()[i] = static_cast<uint8_t>(rng());
    }
    std::vector<uint8_t> snapshot() const { return std::vector<uint8_t>(data(), data() + dataSize()); }
};

// Blocks of the 16-pixel grid from `origin` inside `area` where the two frames differ.
Region differingBlocks(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int width, int bpp,
                       const Rect& area)
{
    Region out;
    for (int by = area.tl.y; by < area.br.y; by += 16)
        for (int bx = area.tl.x; bx < area.br.x; bx += 16) {
            const Rect block(bx, by, std::min(bx + 16, area.br.x), std::min(by + 16, area.br.y));
            bool differs = false;
            for (int y = block.tl.y; y < block.br.y && !differs; ++y)
                for (int x = block.tl.x; x < block.br.x && !differs; ++x)
                    differs = std::memcmp(&a[(static_cast<size_t>(y) * width + x) * bpp],
                                          &b[(static_cast<size_t>(y) * width + x) * bpp], bpp) != 0;
            if (differs)
                out.assignUnion(Region(block));
        }
    return out;
}

TEST(ComparingUpdateTracker, FirstCompareKeepsTheWholeScreenChanged)
{
    Frame fb(rfb::PixelFormat(32, 24, false, true, 255, 255, 255, 16, 8, 0), 50, 30);
    rfb::ComparingUpdateTracker t(&fb);
    EXPECT_TRUE(t.getChanged() == Region(Rect(0, 0, 50, 30)));
    t.compare();
    EXPECT_TRUE(t.getChanged() == Region(Rect(0, 0, 50, 30)));
    // The kept frame now equals the screen: nothing differs.
    t.compare();
    EXPECT_TRUE(t.getChanged().isEmpty());
}

TEST(ComparingUpdateTracker, OnePixelMarksOnlyItsBlock)
{
    Frame fb(rfb::PixelFormat(32, 24, false, true, 255, 255, 255, 16, 8, 0), 64, 64);
    rfb::ComparingUpdateTracker t(&fb);
    t.compare();
    t.clear();
    fb.data()[(39 * 64 + 39) * 4] ^= 1;
    t.addChanged(Region(Rect(0, 0, 40, 40)));
    t.compare();
    EXPECT_TRUE(t.getChanged() == Region(Rect(32, 32, 40, 40)));
}

class ComparingFormats : public ::testing::TestWithParam<rfb::PixelFormat>
{
};

TEST_P(ComparingFormats, FindsExactlyTheChangedBlocks)
{
    const rfb::PixelFormat pf = GetParam();
    const int W = 203, H = 117, bpp = pf.bpp / 8;
    Frame fb(pf, W, H);
    rfb::ComparingUpdateTracker t(&fb);
    t.compare();
    t.clear();
    std::mt19937 rng(static_cast<unsigned>(pf.bpp));

    for (int round = 0; round < 30; ++round) {
        SCOPED_TRACE(round);
        const std::vector<uint8_t> before = fb.snapshot();
        // A few scattered pixel changes and the odd filled rectangle; some "changes" write the
        // same value, which must not count.
        const int pixels = std::uniform_int_distribution<int>(0, 12)(rng);
        for (int i = 0; i < pixels; ++i) {
            const int x = std::uniform_int_distribution<int>(0, W - 1)(rng);
            const int y = std::uniform_int_distribution<int>(0, H - 1)(rng);
            uint8_t* p = fb.data() + (static_cast<size_t>(y) * W + x) * bpp;
            p[i % bpp] = static_cast<uint8_t>(i % 3 == 0 ? p[i % bpp] : p[i % bpp] + 1 + rng() % 200);
        }
        if (round % 4 == 0) {
            const int x = std::uniform_int_distribution<int>(0, W - 10)(rng);
            const int y = std::uniform_int_distribution<int>(0, H - 10)(rng);
            fb.fillRect(Rect(x, y, x + 9, y + 7), static_cast<uint32_t>(rng()));
        }

        t.addChanged(Region(fb.getRect()));
        t.compare();
        const Region expected = differingBlocks(before, fb.snapshot(), W, bpp, fb.getRect());
        ASSERT_TRUE(t.getChanged() == expected)
            << "changed " << t.getChanged().numRects() << " rects, expected " << expected.numRects();
        t.clear();
    }

    // A changed area whose corner is off the 16-pixel grid is cut into blocks from its corner.
    const std::vector<uint8_t> before = fb.snapshot();
    fb.data()[(50 * W + 70) * bpp] ^= 0xff;
    const Rect area(61, 41, 120, 90);
    t.addChanged(Region(area));
    t.compare();
    EXPECT_TRUE(t.getChanged() == differingBlocks(before, fb.snapshot(), W, bpp, area));
    EXPECT_TRUE(t.getChanged() == Region(Rect(61, 41, 77, 57)));
}

INSTANTIATE_TEST_SUITE_P(ComparingUpdateTracker, ComparingFormats,
                         ::testing::Values(rfb::PixelFormat(32, 24, false, true, 255, 255, 255, 16, 8, 0),
                                           rfb::PixelFormat(16, 16, false, true, 31, 63, 31, 11, 5, 0),
                                           rfb::PixelFormat()));

struct Scroll
{
    std::vector<Rect> dest;
    Point delta;
};

// What the screen does on a copy: every destination pixel takes the old pixel at -delta.
void copyOnScreen(Frame& fb, const Region& dest, const Point& delta)
{
    const std::vector<uint8_t> before = fb.snapshot();
    std::vector<Rect> rects;
    dest.getRects(&rects);
    for (const Rect& r : rects)
        for (int y = r.tl.y; y < r.br.y; ++y)
            for (int x = r.tl.x; x < r.br.x; ++x)
                std::memcpy(fb.data() + (static_cast<size_t>(y) * fb.width() + x) * 4,
                            &before[(static_cast<size_t>(y - delta.y) * fb.width() + (x - delta.x)) * 4], 4);
}

class ComparingCopies : public ::testing::TestWithParam<Scroll>
{
};

// A copy on the screen, reported as such, is replayed on the kept frame: the moved pixels are
// not sent again, and the copy stays pending.
TEST_P(ComparingCopies, ReplayedCopyLeavesNothingChanged)
{
    const Scroll s = GetParam();
    Region dest;
    dest.setOrderedRects(s.dest);
    Frame fb(rfb::PixelFormat(32, 24, false, true, 255, 255, 255, 16, 8, 0), 160, 120);
    rfb::ComparingUpdateTracker t(&fb);
    t.compare();
    t.clear();

    copyOnScreen(fb, dest, s.delta);
    fb.data()[(5 * 160 + 150) * 4] ^= 0x10; // one unrelated change
    t.addCopied(dest, s.delta);
    t.addChanged(Region(Rect(144, 0, 160, 16)));
    t.compare();
    // Only the unrelated change remains (its block may be cut where the copy's bands cut the
    // area to check).
    EXPECT_TRUE(t.getChanged().subtract(Region(Rect(144, 0, 160, 16))).isEmpty());
    EXPECT_FALSE(t.getChanged().intersect(Region(Rect(150, 5, 151, 6))).isEmpty());
    EXPECT_TRUE(t.getCopied() == dest);

    // The kept frame followed the copy: a full comparison finds nothing.
    t.clear();
    t.addChanged(Region(fb.getRect()));
    t.compare();
    EXPECT_TRUE(t.getChanged().isEmpty());
}

// Copies of several boxes whose sources overlap each other's destinations only replay right in
// the proper order of bands and boxes.
INSTANTIATE_TEST_SUITE_P(
    ComparingUpdateTracker, ComparingCopies,
    ::testing::Values(Scroll{{Rect(0, 20, 140, 120)}, Point(0, 5)},                        // down
                      Scroll{{Rect(0, 0, 140, 100)}, Point(0, -7)},                        // up
                      Scroll{{Rect(13, 30, 100, 60)}, Point(9, 0)},                        // right
                      Scroll{{Rect(0, 30, 90, 60)}, Point(-11, -3)},                       // left and up
                      Scroll{{Rect(60, 60, 100, 100)}, Point(-50, 40)},                    // apart
                      Scroll{{Rect(0, 20, 50, 40), Rect(0, 40, 80, 60)}, Point(0, 10)},    // two bands, down
                      Scroll{{Rect(0, 20, 80, 40), Rect(0, 40, 50, 60)}, Point(0, -10)},   // two bands, up
                      Scroll{{Rect(20, 10, 40, 30), Rect(45, 10, 70, 30)}, Point(10, 0)},  // one band, right
                      Scroll{{Rect(20, 10, 40, 30), Rect(45, 10, 70, 30)}, Point(-10, 0)}, // one band, left
                      Scroll{{Rect(20, 10, 40, 30), Rect(45, 10, 70, 30), Rect(20, 30, 70, 50)},
                             Point(8, 6)})); // down and right

TEST(ComparingUpdateTracker, RectanglesOutsideTheFramebufferAreSkipped)
{
    Frame fb(rfb::PixelFormat(), 20, 20);
    rfb::ComparingUpdateTracker t(&fb);
    t.compare();
    t.clear();
    t.addChanged(Region(Rect(10, 10, 30, 30)));
    t.compare();
    EXPECT_TRUE(t.getChanged().isEmpty());
}

} // namespace
