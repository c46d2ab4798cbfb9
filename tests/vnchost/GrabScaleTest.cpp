/*
 * Checks how a grabbed screen is reduced by taking one pixel per block, and how the mouse cursor
 * is drawn over the result. Source pixels encode their own position, so a target pixel tells where
 * it was read from. Targets start at zero, so a pixel that was never written can be recognised.
 * Both helpers own their memory and hand out views into it, which are valid only while the helper
 * lives.
 */
#include "vnchost/GrabScale.h"

#include <gtest/gtest.h>

#include <vector>

namespace vnchost
{
namespace
{

// x goes in bits 12 to 23 and y in bits 0 to 11, so both must stay below 4096 to be told apart.
// (4, 2) gives 0xFF004002.
uint32_t PixelAt(int32_t x, int32_t y)
{
    return 0xFF000000U | (static_cast<uint32_t>(x) << 12) | static_cast<uint32_t>(y);
}

// A screen whose every pixel names its position, with padded rows.
struct GrabScreen
{
    GrabScreen(int32_t width, int32_t height, int32_t padding)
        : width(width), height(height), stride(width * 4 + padding),
          bytes(static_cast<size_t>(stride) * height)
    {
        for (int32_t y = 0; y < height; ++y)
        {
            // Rows are found by the stride in bytes, not by the width, as the padding lies between
            // them.
            auto* row = reinterpret_cast<uint32_t*>(bytes.data() + static_cast<size_t>(y) * stride);
            for (int32_t x = 0; x < width; ++x)
                row[x] = PixelAt(x, y);
        }
    }
    ConstPixelView View() const { return {bytes.data(), width, height, stride}; }

    // stride has to stay declared before bytes: members are initialised in this order, and the
    // size of bytes is computed from it.
    int32_t width, height, stride;
    std::vector<uint8_t> bytes;
};

// A target without row padding, its pixels all 0 at the start.
struct GrabTarget
{
    GrabTarget(int32_t width, int32_t height)
        : width(width), height(height), pixels(static_cast<size_t>(width) * height)
    {
    }
    PixelView View()
    {
        return {reinterpret_cast<uint8_t*>(pixels.data()), width, height, width * 4};
    }
    uint32_t At(int32_t x, int32_t y) const { return pixels[static_cast<size_t>(y) * width + x]; }

    int32_t width, height;
    std::vector<uint32_t> pixels;
};

TEST(GrabScale, SubsamplingTakesTheTopLeftPixelOfEveryBlock)
{
    for (const int32_t step : {1, 2, 4})
    {
        SCOPED_TRACE(step);
        // The extra 3 columns and 1 row keep the source from being an exact multiple of the
        // target. At step 4 it is 259 x 65 with a stride of 259 * 4 + 12 = 1048 bytes.
        const GrabScreen screen(64 * step + 3, 16 * step + 1, 12);
        GrabTarget target(64, 16);
        Subsample(screen.View(), step, target.View());
        for (int32_t y = 0; y < target.height; ++y)
        {
            for (int32_t x = 0; x < target.width; ++x)
                ASSERT_EQ(target.At(x, y), PixelAt(x * step, y * step)) << x << "," << y;
        }
    }
}

TEST(GrabScale, TargetLargerThanTheSourceKeepsItsOwnPixels)
{
    // At step 2 a 6 x 4 source fills only 3 x 2 pixels. (2, 1) is the last one written; the column
    // and row beyond keep their 0.
    const GrabScreen screen(6, 4, 0);
    GrabTarget target(8, 8);
    Subsample(screen.View(), 2, target.View());
    EXPECT_EQ(target.At(2, 1), PixelAt(4, 2));
    EXPECT_EQ(target.At(3, 1), 0U);
    EXPECT_EQ(target.At(0, 2), 0U);
}

TEST(GrabScale, CursorIsDrawnAtItsHotspotAndClipped)
{
    platform::CursorImage cursor;
    cursor.width = 4;
    cursor.height = 4;
    cursor.xhot = 2;
    cursor.yhot = 2;
    cursor.argb.assign(16, 0xFFFFFFFFU);
    cursor.argb[0] = 0;           // transparent corner
    // Index 5 is column 1, row 1 of the 4-pixel-wide image.
    cursor.argb[5] = 0x80800000U; // half-transparent red, premultiplied

    GrabTarget target(8, 8);
    cursor.x = 12; // the screen's (12, 12) with the target at screen (8, 8)
    cursor.y = 12;
    // The image's top-left lands at 12 - 8 - 2 = 2 on both axes, so it covers (2, 2) to (5, 5) and
    // the pixels just outside stay 0.
    DrawCursor(cursor, 8, 8, 1, target.View());
    EXPECT_EQ(target.At(2, 2), 0U); // the transparent corner
    EXPECT_EQ(target.At(3, 2), 0xFFFFFFU);
    EXPECT_EQ(target.At(2, 3), 0xFFFFFFU);
    // Premultiplied colour is added as it is to what remains of the target. Over 0 that leaves
    // 0x800000; multiplying by alpha again would darken it.
    EXPECT_EQ(target.At(3, 3), 0x800000U);
    EXPECT_EQ(target.At(5, 5), 0xFFFFFFU);
    EXPECT_EQ(target.At(6, 6), 0U);
    EXPECT_EQ(target.At(1, 1), 0U);

    GrabTarget scaled(8, 8);
    cursor.x = 4; // at step 2 the image's top-left lands on (1, 1), 2 x 2 pixels
    cursor.y = 4;
    // (4 - 2) / 2 = 1, and the 4 x 4 image shrinks to 2 x 2, covering (1, 1) to (2, 2).
    DrawCursor(cursor, 0, 0, 2, scaled.View());
    EXPECT_EQ(scaled.At(1, 1), 0U); // the transparent corner
    EXPECT_EQ(scaled.At(2, 1), 0xFFFFFFU);
    EXPECT_EQ(scaled.At(2, 2), 0xFFFFFFU);
    EXPECT_EQ(scaled.At(3, 3), 0U);

    GrabTarget clipped(8, 8);
    cursor.x = 0; // half the image hangs off the top-left
    cursor.y = 0;
    // The image starts at (-2, -2), so only its lower right quarter shows, at (0, 0) to (1, 1).
    DrawCursor(cursor, 0, 0, 1, clipped.View());
    EXPECT_EQ(clipped.At(0, 0), 0xFFFFFFU);
    EXPECT_EQ(clipped.At(1, 1), 0xFFFFFFU);
    EXPECT_EQ(clipped.At(2, 2), 0U);
    cursor.x = 9; // and off the bottom-right
    cursor.y = 9;
    // The image starts at (7, 7), the target's last pixel, and the other 15 pixels fall outside
    // and must not be written.
    DrawCursor(cursor, 0, 0, 1, clipped.View());
    EXPECT_EQ(clipped.At(7, 7), 0U); // the transparent corner
}

} // namespace
} // namespace vnchost
