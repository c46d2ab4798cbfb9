/*
 * Runs HostScreenSource without a display, on a fixed geometry, a settable cursor and grabbers
 * that fill each pixel with a value made from its screen position. A wrong offset, step or stride
 * therefore shows up as a wrong pixel value. The fixture hands these doubles to the source but
 * keeps raw pointers to them, so a test can change the cursor or the display size between grabs.
 */
#include "vnchost/HostScreenSource.h"

#include <gtest/gtest.h>

namespace vnchost
{
namespace
{

uint32_t ScreenPixel(int32_t x, int32_t y)
{
    // Distinct for each position while y is below 4096, and x up to 4095 fits the 24 bits the
    // tests compare. For (96, 40) it is 0x60000 ^ 0x28 = 0x60028.
    return (static_cast<uint32_t>(x) << 12) ^ static_cast<uint32_t>(y);
}

// A screen whose every pixel names its position.
class PatternGrabber : public platform::IScreenGrabber
{
public:
    explicit PatternGrabber(const platform::ScreenRect& rect) : m_rect(rect)
    {
        m_pixels.resize(static_cast<size_t>(rect.width) * rect.height);
        for (int32_t y = 0; y < rect.height; ++y)
            for (int32_t x = 0; x < rect.width; ++x)
                m_pixels[static_cast<size_t>(y) * rect.width + x] =
                    ScreenPixel(rect.x + x, rect.y + y);
    }
    std::optional<platform::ScreenPicture> Grab() override
    {
        // Points into m_pixels without copying, so the picture is valid only as long as this
        // grabber.
        return platform::ScreenPicture{reinterpret_cast<const uint8_t*>(m_pixels.data()),
                                       static_cast<uint32_t>(m_pixels.size() * 4), m_rect.width,
                                       m_rect.height};
    }

private:
    platform::ScreenRect m_rect;
    std::vector<uint32_t> m_pixels;
};

class FixedCursor : public platform::ICursorSource
{
public:
    // Read at each call, so a cursor set after the source was built still takes effect.
    std::optional<platform::CursorImage> Current() override { return cursor; }
    platform::CursorImage cursor;
};

struct ScreenSourceFixture
{
    ScreenSourceFixture(int32_t width, int32_t height)
    {
        auto fixed =
            std::make_unique<platform::FixedScreenGeometry>(platform::ScreenSize{width, height});
        // Taken before the move: the source owns the geometry and the cursor, and these pointers
        // end with it.
        geometry = fixed.get();
        auto cursorSource = std::make_unique<FixedCursor>();
        cursor = cursorSource.get();
        source = std::make_unique<HostScreenSource>(
            std::move(fixed),
            [this](const platform::ScreenRect& rect)
            {
                // Counts through the captured this, so the fixture must stay at its address while
                // the source lives.
                ++grabbersMade;
                return std::make_unique<PatternGrabber>(rect);
            },
            std::move(cursorSource));
    }

    platform::FixedScreenGeometry* geometry = nullptr;
    FixedCursor* cursor = nullptr;
    int grabbersMade = 0;
    std::unique_ptr<HostScreenSource> source;
};

TEST(HostScreenSource, FullDisplayAtStepTwoIsSubsampledWithTheCursorAtItsHotspot)
{
    ScreenSourceFixture fixture(2560, 1440);
    ASSERT_EQ(fixture.source->Step(), 2);
    // The hotspot (1, 1) puts the 2 x 2 cursor's corner at (1000, 600). At step 2 only that corner
    // is sampled, which gives the single white pixel at (500, 300).
    fixture.cursor->cursor = {
        1001, 601, 1, 1, 2, 2, {0xFFFFFFFFU, 0xFFFFFFFFU, 0xFFFFFFFFU, 0xFFFFFFFFU}};

    const auto* pixels =
        reinterpret_cast<const uint32_t*>(fixture.source->GrabScreen(0, 0, 1280, 720));
    ASSERT_NE(pixels, nullptr);
    for (int32_t y = 0; y < 720; ++y)
    {
        for (int32_t x = 0; x < 1280; ++x)
        {
            const uint32_t expected =
                (x == 500 && y == 300) ? 0xFFFFFFFFU : ScreenPixel(2 * x, 2 * y);
            ASSERT_EQ(pixels[static_cast<size_t>(y) * 1280 + x] & 0xFFFFFFU, expected & 0xFFFFFFU)
                << x << "," << y;
        }
    }
    // The grabber is kept while the rectangle stays.
    ASSERT_NE(fixture.source->GrabScreen(0, 0, 1280, 720), nullptr);
    // Two grabs of the same rectangle, one grabber made.
    EXPECT_EQ(fixture.grabbersMade, 1);
}

TEST(HostScreenSource, PartialWidthAndOffsetRectanglesAndRectanglesOffTheScreen)
{
    ScreenSourceFixture fixture(1366, 768);
    ASSERT_EQ(fixture.source->Step(), 1);
    const auto* pixels =
        reinterpret_cast<const uint32_t*>(fixture.source->GrabScreen(0, 0, 1360, 768));
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(pixels[1359] & 0xFFFFFFU, ScreenPixel(1359, 0) & 0xFFFFFFU);
    pixels = reinterpret_cast<const uint32_t*>(fixture.source->GrabScreen(96, 40, 16, 8));
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(pixels[0] & 0xFFFFFFU, ScreenPixel(96, 40) & 0xFFFFFFU);

    // Each of these must give null: 16 + 1360 = 1376 passes the width of 1366, and 8 + 768 = 776
    // passes the height of 768. Then come a negative origin and an empty width.
    EXPECT_EQ(fixture.source->GrabScreen(16, 0, 1360, 768), nullptr);
    EXPECT_EQ(fixture.source->GrabScreen(0, 8, 1360, 768), nullptr);
    EXPECT_EQ(fixture.source->GrabScreen(-16, 0, 16, 8), nullptr);
    EXPECT_EQ(fixture.source->GrabScreen(0, 0, 0, 8), nullptr);
    // 0x7FFFFFF0 + 16 does not fit in a signed 32-bit integer, so a bounds check that simply adds
    // the two in that type would overflow.
    EXPECT_EQ(fixture.source->GrabScreen(0x7FFFFFF0, 0, 16, 8), nullptr);
}

TEST(HostScreenSource, ResizedDisplayIsReadAgain)
{
    ScreenSourceFixture fixture(1920, 1080);
    ASSERT_EQ(fixture.source->Step(), 1);
    fixture.geometry->Set(platform::ScreenSize{3840, 2160});
    // The grab has to come before the checks below, as it is what picks up the new size. Its
    // success alone proves little, since 1920 x 1080 also fitted the old display; the step, 3840 /
    // 1920 = 2, and the size show the change.
    ASSERT_NE(fixture.source->GrabScreen(0, 0, 1920, 1080), nullptr);
    EXPECT_EQ(fixture.source->Step(), 2);
    EXPECT_EQ(fixture.source->ScreenSize(), (platform::ScreenSize{3840, 2160}));
}

} // namespace
} // namespace vnchost
