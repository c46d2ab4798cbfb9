// The memory viewer's render: frames of the frame buffer reach the sink as I420 pictures of the
// desktop's size, upright, and only while a usable format is set.
#include "WVncMP/mem/CVncVideoRenderMem.h"
#include "WVncMP/mem/IVncFrameSink.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using vncview::mem::CVncVideoRenderMem;

class RecordingSink : public IVncFrameSink
{
public:
    intptr_t OnFrame(uint32_t width, uint32_t height, uint32_t length, const uint8_t* bytes) override
    {
        ++calls;
        lastWidth = width;
        lastHeight = height;
        frame.assign(bytes, bytes + length);
        return 42;
    }

    int calls = 0;
    uint32_t lastWidth = 0;
    uint32_t lastHeight = 0;
    std::vector<uint8_t> frame;
};

// Top half pure red, bottom half pure blue, 5-6-5 little-endian.
std::vector<uint8_t> RedOverBlue(int w, int h)
{
    std::vector<uint8_t> pixels(static_cast<size_t>(w) * h * 2);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint16_t p = y < h / 2 ? 0xF800 : 0x001F;
            std::memcpy(&pixels[(static_cast<size_t>(y) * w + x) * 2], &p, 2);
        }
    return pixels;
}

TEST(VncVideoRenderMem, DesktopOf1280By720ReachesTheSinkAsAnUprightI420Picture)
{
    CVncVideoRenderMem render;
    int parent = 0;
    ASSERT_TRUE(render.Init(&parent));
    ASSERT_TRUE(render.SetVideoFormat(CVncVideoRenderMem::WindowFormat(1280, 720)));
    const auto pixels = RedOverBlue(1280, 720);
    RecordingSink sink;
    EXPECT_EQ(render.Render(pixels.data(), &sink), 42);
    ASSERT_EQ(sink.calls, 1);
    EXPECT_EQ(sink.lastWidth, 1280u);
    EXPECT_EQ(sink.lastHeight, 720u);
    ASSERT_EQ(sink.frame.size(), 1382400u);
    // Studio-range luma: red about 81, blue about 41; V (Cr) high for red.
    EXPECT_NEAR(sink.frame[0], 81, 4) << "the top row is the red one";
    EXPECT_NEAR(sink.frame[1280 * 719], 41, 4);
    const size_t v = 1280 * 720 + 640 * 360;
    EXPECT_GT(sink.frame[v], 200);
    int w = 0, h = 0;
    EXPECT_TRUE(render.GetSize(&w, &h));
    EXPECT_EQ(w, 1280);
    EXPECT_EQ(h, 720);
    EXPECT_EQ(render.GetRect(), rfb::Rect(0, 0, 1280, 720));
}

TEST(VncVideoRenderMem, FormatEdgeCases)
{
    CVncVideoRenderMem render;
    render.Init(nullptr);
    RecordingSink sink;
    const auto pixels = RedOverBlue(16, 8);

    // Nothing to convert with before a format: the pixels come back, the sink is not called.
    EXPECT_EQ(render.Render(pixels.data(), &sink), reinterpret_cast<intptr_t>(pixels.data()));
    EXPECT_EQ(sink.calls, 0);

    EXPECT_FALSE(render.SetVideoFormat(CVncVideoRenderMem::WindowFormat(0, 8)));
    ASSERT_TRUE(render.SetVideoFormat(CVncVideoRenderMem::WindowFormat(16, 8)));
    EXPECT_TRUE(render.SetVideoFormat(CVncVideoRenderMem::WindowFormat(16, 8))) << "unchanged";
    EXPECT_FALSE(render.SetVideoFormat(CVncVideoRenderMem::WindowFormat(16, 0)));
    EXPECT_EQ(render.GetRect(), rfb::Rect(0, 0, 16, 8)) << "a refused format keeps the previous one";

    // Without a sink the converted picture is handed back.
    EXPECT_NE(render.Render(pixels.data(), nullptr), reinterpret_cast<intptr_t>(pixels.data()));

    // A new parent makes the converter again; a null one is ignored.
    int parent = 0;
    render.SetParent(nullptr);
    render.SetParent(&parent);
    EXPECT_EQ(render.Render(pixels.data(), &sink), 42);
    EXPECT_EQ(sink.frame.size(), 16u * 8 * 3 / 2);
}

TEST(VncVideoRenderMem, OddSizesGetTheirRoundedUpChroma)
{
    CVncVideoRenderMem render;
    render.Init(nullptr);
    ASSERT_TRUE(render.SetVideoFormat(CVncVideoRenderMem::WindowFormat(5, 3)));
    const auto pixels = RedOverBlue(5, 3);
    RecordingSink sink;
    render.Render(pixels.data(), &sink);
    EXPECT_EQ(sink.frame.size(), 5u * 3 + 2 * 3 * 2);
}

} // namespace
