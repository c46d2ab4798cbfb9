/*
 * Checks how a share rectangle becomes a frame buffer, how changed areas and input pass through
 * the desktop, and what a failed grab leaves behind. RowScreen paints each screen row with its own
 * y, so a single pixel tells which row it was taken from. The server double and the injector
 * record what the desktop passes on, while the test drives it in order: start, share rectangle,
 * marks and input, stop.
 */
#include "vnchost/SCustomDesktop.h"
#include "RecordingInjector.h"
#include "RowScreen.h"
#include "WVncMP/rfb/Region.h"
#include "WVncMP/rfb/server/VNCServer.h"
#include "vnchost/CustomFramePixelBuffer.h"

#include <gtest/gtest.h>

#include <vector>

namespace vnchost
{
namespace
{

// A server that keeps the pixel buffer it was given and the areas marked as changed.
class DesktopServerDouble : public rfb::VNCServer
{
public:
    void setPixelBuffer(rfb::PixelBuffer* pb, std::unique_ptr<rfb::PixelBuffer>) override
    {
        // Only the raw pointer is kept, for comparison; it is null again once the desktop has
        // withdrawn its buffer.
        pixelBuffer = pb;
    }
    void setColourMapEntries(int, int) override {}
    void serverCutText(const char*, int) override {}
    void bell() override {}
    bool clientsReadyForUpdate() override { return false; }
    void closeClients(const char*) override {}
    void tryUpdate() override {}
    void setCursor(int, int, const rfb::Point&, const void*, const void*) override {}
    void setCursorPos(const rfb::Point&) override {}
    void setSecurityFactory(rfb::SSecurityFactory*) override {}
    void setName(const char*) override {}
    void addChanged(const rfb::Region& region) override
    {
        // One entry per call, reduced to the bounding rectangle, so the list's size counts the
        // marks that got through.
        changed.push_back(region.getBoundingRect());
    }
    void addCopied(const rfb::Region&, const rfb::Point&) override {}

    rfb::PixelBuffer* pixelBuffer = nullptr;
    std::vector<rfb::Rect> changed;
};

TEST(RefreshMarks, ChangedAreasAreOrderedAndClampedToTheSharedPicture)
{
    struct Case
    {
        int32_t x, y, width, height;
        rfb::Rect expected;
    };
    // The limit is 1920x1080. A negative width swaps the edges: 100 with -50 spans 50 to 100. The
    // last case would end at 2147483700, past the int32_t maximum of 2147483647, and must come out
    // empty.
    const Case cases[] = {
        {1900, 1070, 100, 50, rfb::Rect(1900, 1070, 1920, 1080)},
        {2000, 0, 10, 10, rfb::Rect()},
        {100, 0, -50, 10, rfb::Rect(50, 0, 100, 10)},
        {-20, -5, 30, 10, rfb::Rect(0, 0, 10, 5)},
        {0, 1080, 10, 10, rfb::Rect()},
        {2147483600, 0, 100, 10, rfb::Rect()},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " " << c.width << "x" << c.height);
        const rfb::Rect got = ClampRefreshRect(c.x, c.y, c.width, c.height);
        // An empty result is compared by emptiness alone; its corners are left open.
        EXPECT_EQ(got.isEmpty(), c.expected.isEmpty());
        if (!c.expected.isEmpty())
        {
            EXPECT_EQ(got.tl.x, c.expected.tl.x);
            EXPECT_EQ(got.tl.y, c.expected.tl.y);
            EXPECT_EQ(got.br.x, c.expected.br.x);
            EXPECT_EQ(got.br.y, c.expected.br.y);
        }
    }
}

TEST(SCustomDesktop, ShareRectangleBecomesTheFrameBufferOfTheStartedServer)
{
    HostScreenSource screen = RowScreen(2560, 1440);
    RecordingInjector injector;
    SCustomDesktop desktop(screen, injector);
    EXPECT_EQ(desktop.GetFbSize(), rfb::Point(0, 0));

    DesktopServerDouble server;
    desktop.start(&server);
    desktop.SetShareRect(ShareRectOfDisplay(2560, 1440));
    ASSERT_NE(desktop.PixelBuffer(), nullptr);
    EXPECT_EQ(server.pixelBuffer, desktop.PixelBuffer());
    EXPECT_EQ(desktop.GetFbSize(), rfb::Point(1280, 720));
    EXPECT_TRUE(desktop.PixelBuffer()->getPF().equal(CustomFramePixelBuffer::HostPixelFormat()));
    const auto* pixels = reinterpret_cast<const uint32_t*>(desktop.PixelBuffer()->data());
    EXPECT_EQ(pixels[0], 0U);
    EXPECT_EQ(pixels[1280 * 719], 1438U); // every second row of the screen

    // The same rectangle again keeps the frame buffer.
    const auto* before = desktop.PixelBuffer();
    desktop.SetShareRect(ShareRectOfDisplay(2560, 1440));
    EXPECT_EQ(desktop.PixelBuffer(), before);

    desktop.MarkChanged(1900, 1070, 100, 50);
    // Starts right of x 1920, so it clamps to nothing and the server hears only of the first mark.
    desktop.MarkChanged(2000, 0, 10, 10);
    ASSERT_EQ(server.changed.size(), 1U);
    EXPECT_EQ(server.changed[0].br, rfb::Point(1920, 1080));

    // The picture has half the screen's size, so 640,360 is injected as 1280,720. Button mask 0
    // adds no button event, and 'Q' (81) arrives as the lower-case keysym 113.
    desktop.pointerEvent(rfb::Point(640, 360), 0);
    desktop.keyEvent('Q', true);
    EXPECT_EQ(injector.events, (std::vector<std::string>{"move 1280,720", "key 113 down"}));

    desktop.stop();
    EXPECT_EQ(server.pixelBuffer, nullptr);
    desktop.MarkChanged(0, 0, 10, 10);
    EXPECT_EQ(server.changed.size(), 1U);
}

TEST(SCustomDesktop, FailedGrabKeepsThePreviousPixels)
{
    HostScreenSource screen = RowScreen(640, 480);
    int grabs = 0;
    // Only the first call gets a picture, 64x16 pixels from screen row 8; later calls get null.
    CustomFramePixelBuffer buffer(
        [&](int32_t x, int32_t y, int32_t w, int32_t h)
        { return ++grabs == 1 ? screen.GrabScreen(x, y, w, h) : nullptr; },
        0, 8, 64, 16);
    EXPECT_TRUE(buffer.Grab());
    EXPECT_FALSE(buffer.Grab());
    // Goes through the same grab function, hence the count of 3, and its failure must not touch
    // the pixels either.
    buffer.grabRegion(rfb::Region(rfb::Rect(0, 0, 1, 1)));
    EXPECT_EQ(grabs, 3);
    const auto* pixels = reinterpret_cast<const uint32_t*>(buffer.data());
    EXPECT_EQ(pixels[0], 8U);
    // The last row of the first grab: 8 + 15 = 23.
    EXPECT_EQ(pixels[64 * 15], 23U);
}

} // namespace
} // namespace vnchost
