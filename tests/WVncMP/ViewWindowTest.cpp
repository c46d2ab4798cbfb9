// The on-screen viewer window and its render over a fake toolkit view: letterboxing, pending
// settings before the view exists, the native format, the frames the view is given, the view
// made again after a failed attempt, and where the view's input goes.
#include "FakeVncView.h"
#include "ViewerRig.h"
#include "WVncMP/view/CViewWindowView.h"
#include "WVncMP/vncview/NativePixelFormat.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace viewwindowtest {

using vncview::view::CViewWindowView;
using vncviewtest::FakeViewFactory;
using viewrig::Host32;

struct RecordingCallback : vncview::CViewWindow::Callback
{
    void keyEvent(uint32_t key, bool down) override { keys.push_back({key, down}); }
    void pointerEvent(const rfb::Point& pos, int mask) override { pointers.push_back({pos.x, pos.y, mask}); }
    void requestUpdate() override { ++requests; }
    void windowClosed() override {}

    std::vector<std::pair<uint32_t, bool>> keys;
    std::vector<std::vector<int>> pointers;
    int requests = 0;
};

int g_parent = 0;

// A window of a desktop of width x height in the host's 32-bit format, its view (of viewW x
// viewH) made by one fill.
void Show(CViewWindowView& window, int width, int height, int viewW = 800, int viewH = 600)
{
    window.setRect(tagRECT{0, 0, viewW, viewH});
    window.setSize(width, height);
    window.setServerPF(Host32());
    window.fillRect(rfb::Rect(0, 0, width, height), 0x00123456);
}

struct FitCase
{
    int viewW, viewH, desktopW, desktopH;
    tagRECT drawn;
};

TEST(ViewWindow, LetterboxesTheDesktopIntoTheView)
{
    const FitCase cases[] = {
        {800, 600, 1920, 1080, {0, 75, 800, 525}},
        {800, 450, 1920, 1080, {0, 0, 800, 450}},    // equal aspect
        {801, 450, 1920, 1080, {0, 0, 801, 450}},    // a pixel wider: no band
        {800, 451, 1920, 1080, {0, 0, 800, 451}},    // a pixel taller: no band
        {1000, 1000, 1920, 1080, {0, 219, 1000, 781}},
        {1920, 600, 800, 600, {560, 0, 1360, 600}},  // wider than the desktop
    };
    for (const FitCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.viewW) + "x" + std::to_string(c.viewH));
        FakeViewFactory factory(c.viewW, c.viewH);
        RecordingCallback cb;
        CViewWindowView window(&cb, &g_parent);
        Show(window, c.desktopW, c.desktopH, c.viewW, c.viewH);
        ASSERT_NE(factory.Last(), nullptr);
        EXPECT_EQ(window.getRect(), c.drawn);
        EXPECT_EQ(window.render().GetFittedRect(), c.drawn);
        const auto image = factory.Last()->ImageRect();
        EXPECT_EQ(image, (vncview::view::ViewRect{double(c.drawn.left), double(c.drawn.top),
                                                  double(c.drawn.right - c.drawn.left),
                                                  double(c.drawn.bottom - c.drawn.top)}));
        EXPECT_EQ(factory.Last()->ImageW(), c.desktopW);
        EXPECT_EQ(factory.Last()->ImageH(), c.desktopH);
        int w = 0, h = 0;
        window.getImageSize(&w, &h);
        EXPECT_EQ(w, c.viewW);
        EXPECT_EQ(h, c.viewH);
        uint32_t drawing = 0, desktop = 0;
        ASSERT_TRUE(window.View(&drawing, &desktop));
        EXPECT_EQ(drawing, uint32_t(c.viewW) << 16 | uint32_t(c.viewH));
        EXPECT_EQ(desktop, uint32_t(c.desktopW) << 16 | uint32_t(c.desktopH));
        EXPECT_FALSE(window.View(&drawing, &desktop)); // reported once
    }
}

TEST(ViewWindow, SettingsBeforeTheFirstUpdateStayPending)
{
    FakeViewFactory factory;
    RecordingCallback cb;
    CViewWindowView window(&cb, &g_parent);
    window.setSize(640, 480);
    window.setServerPF(Host32());
    const tagRECT rect{10, 20, 330, 260};
    window.setRect(rect);
    EXPECT_EQ(window.getRect(), rect);
    EXPECT_EQ(factory.Attempts(), 0u);
    int w = -1, h = -1;
    window.getImageSize(&w, &h);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
    uint32_t a = 0, b = 0;
    EXPECT_FALSE(window.View(&a, &b));

    window.fillRect(rfb::Rect(0, 0, 640, 480), 0);
    auto view = factory.Last();
    ASSERT_NE(view, nullptr);
    // The view took the pending rectangle as its frame; the image is letterboxed inside it.
    EXPECT_EQ(view->frameRect, rect);
    EXPECT_EQ(window.getRect(), (tagRECT{0, 0, 320, 240}));
}

TEST(ViewWindow, NativeFormatFollowsTheRenderOutput)
{
    struct Case
    {
        int bits;
        uint32_t compression;
        int bpp, depth;
        bool trueColour;
        int redMax, greenMax, blueMax, redShift, greenShift, blueShift;
    };
    const Case cases[] = {
        {0, 0, 8, 0, false, 0, 0, 0, 0, 0, 0},       // before the view exists
        {8, 0, 8, 8, false, 0, 0, 0, 0, 0, 0},
        {15, 0, 16, 15, true, 31, 31, 31, 10, 5, 0},
        {16, 3, 16, 16, true, 31, 63, 31, 11, 5, 0},
        {24, 0, 32, 24, true, 255, 255, 255, 16, 8, 0},
        {32, 0, 32, 24, true, 255, 255, 255, 16, 8, 0},
        {32, 1, 32, 0, true, 0, 0, 0, 0, 0, 0},      // neither plain RGB nor bit fields
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bits);
        const rfb::PixelFormat pf = vncview::NativePixelFormat(c.bits, c.compression);
        EXPECT_EQ(pf.bpp, c.bpp);
        EXPECT_EQ(pf.depth, c.depth);
        EXPECT_EQ(pf.trueColour, c.trueColour);
        EXPECT_FALSE(pf.bigEndian);
        EXPECT_EQ(pf.redMax, c.redMax);
        EXPECT_EQ(pf.greenMax, c.greenMax);
        EXPECT_EQ(pf.blueMax, c.blueMax);
        EXPECT_EQ(pf.redShift, c.redShift);
        EXPECT_EQ(pf.greenShift, c.greenShift);
        EXPECT_EQ(pf.blueShift, c.blueShift);
    }
    FakeViewFactory factory;
    RecordingCallback cb;
    CViewWindowView window(&cb, &g_parent);
    EXPECT_FALSE(window.getNativePF().trueColour);
    Show(window, 4, 4);
    EXPECT_TRUE(vncview::SamePixelFormat(window.getNativePF(), Host32()));
}

TEST(ViewWindow, TheViewGetsItsOwnCopyOfEachPresentedFrame)
{
    FakeViewFactory factory;
    RecordingCallback cb;
    CViewWindowView window(&cb, &g_parent);
    Show(window, 8, 4);
    auto view = factory.Last();
    window.present();
    auto frames = view->Frames();
    ASSERT_EQ(frames.size(), 1u);
    const auto& f = *frames[0];
    EXPECT_EQ(f.width, 8);
    EXPECT_EQ(f.height, 4);
    EXPECT_EQ(f.bytesPerPixel, 4);
    ASSERT_EQ(f.pixels.size(), 8u * 4 * 4);
    // Memory order blue, green, red, ignored.
    EXPECT_EQ(f.pixels[0], 0x56);
    EXPECT_EQ(f.pixels[1], 0x34);
    EXPECT_EQ(f.pixels[2], 0x12);
    // Later drawing does not reach a frame already handed over.
    window.fillRect(rfb::Rect(0, 0, 8, 4), 0x00FFFFFF);
    EXPECT_EQ(f.pixels[0], 0x56);
    window.present();
    ASSERT_EQ(view->Frames().size(), 2u);
    EXPECT_EQ(view->Frames()[1]->pixels[0], 0xFF);
    // A view that cannot tell its size is given nothing.
    view->sizeKnown = false;
    window.present();
    EXPECT_EQ(view->Frames().size(), 2u);
}

TEST(ViewWindow, AViewThatCouldNotBeMadeIsTriedAgainForFifteenSeconds)
{
    for (const uint32_t wait : {14999u, 15000u}) {
        SCOPED_TRACE(wait);
        FakeViewFactory factory;
        factory.refuse = true;
        uint32_t tick = 5000;
        RecordingCallback cb;
        CViewWindowView window(&cb, &g_parent, [&] { return tick; });
        Show(window, 16, 9);
        EXPECT_EQ(factory.Attempts(), 1u);
        EXPECT_EQ(factory.Last(), nullptr);
        factory.refuse = false;
        tick += wait;
        window.present();
        if (wait < 15000) {
            auto view = factory.Last();
            ASSERT_NE(view, nullptr);
            // Made again with the callbacks and the format it missed, and shown the frame.
            EXPECT_EQ(view->KeyEventCB(), &CViewWindowView::skeyEventcb);
            EXPECT_EQ(view->PointerEventCB(), &CViewWindowView::spointerEventcb);
            EXPECT_EQ(view->ImageW(), 16);
            EXPECT_EQ(view->Frames().size(), 1u);
        } else {
            EXPECT_EQ(factory.Attempts(), 1u);
        }
    }
}

TEST(ViewWindow, InputGoesToTheLastWindowAndNoneAfterItIsDestroyed)
{
    FakeViewFactory factory;
    RecordingCallback first, second;
    CViewWindowView one(&first, &g_parent);
    {
        CViewWindowView two(&second, &g_parent);
        CViewWindowView::skeyEventcb('a', true);
        CViewWindowView::spointerEventcb(3, 4, 1);
        CViewWindowView::srequestUpdatecb();
        EXPECT_TRUE(first.keys.empty());
        EXPECT_TRUE(first.pointers.empty());
        ASSERT_EQ(second.keys.size(), 1u);
        EXPECT_EQ(second.keys[0], (std::pair<uint32_t, bool>('a', true)));
        ASSERT_EQ(second.pointers.size(), 1u);
        EXPECT_EQ(second.pointers[0], (std::vector<int>{3, 4, 1}));
        EXPECT_EQ(second.requests, 1);
    }
    CViewWindowView::skeyEventcb('b', true);
    CViewWindowView::spointerEventcb(1, 1, 0);
    EXPECT_TRUE(first.keys.empty());
    EXPECT_EQ(second.keys.size(), 1u);
    EXPECT_TRUE(first.pointers.empty());
}

// The viewer makes its window while its handshake holds the connection's send lock, and an
// input call on the main thread may be waiting for that lock inside the old window's callback:
// making the window must not wait for that call, or neither thread moves again.
TEST(ViewWindow, AWindowMadeUnderTheSendLockDoesNotWaitForInputWaitingOnIt)
{
    FakeViewFactory factory;
    std::mutex sendLock;
    std::atomic<bool> entered{false};
    struct LockingCallback : RecordingCallback
    {
        LockingCallback(std::mutex& lock, std::atomic<bool>& entered) : lock(lock), entered(entered) {}
        void keyEvent(uint32_t key, bool down) override
        {
            entered = true;
            std::lock_guard<std::mutex> guard(lock);
            RecordingCallback::keyEvent(key, down);
        }
        std::mutex& lock;
        std::atomic<bool>& entered;
    } first(sendLock, entered);
    RecordingCallback second;
    CViewWindowView one(&first, &g_parent);
    std::unique_lock<std::mutex> held(sendLock);
    std::thread input([] { CViewWindowView::skeyEventcb('a', true); });
    while (!entered)
        std::this_thread::yield();
    auto two = std::make_unique<CViewWindowView>(&second, &g_parent);
    held.unlock();
    input.join();
    EXPECT_EQ(first.keys.size(), 1u);
    CViewWindowView::skeyEventcb('b', true);
    EXPECT_EQ(second.keys.size(), 1u);
}

// The viewer thread draws and presents while the main thread draws what the view was given and
// sends input; run under ThreadSanitizer this shows the two share nothing unguarded.
TEST(ViewWindow, ViewerThreadPresentsWhileTheMainThreadDraws)
{
    FakeViewFactory factory(320, 240);
    RecordingCallback cb;
    auto window = std::make_unique<CViewWindowView>(&cb, &g_parent);
    Show(*window, 64, 48, 320, 240);
    auto view = factory.Last();
    ASSERT_NE(view, nullptr);
    std::atomic<bool> done{false};
    std::thread viewer([&] {
        for (uint32_t i = 0; i < 200; ++i) {
            window->fillRect(rfb::Rect(0, 0, 64, 48), i);
            window->present();
            if (i % 50 == 0)
                window->setRect(tagRECT{0, 0, 320 - int(i / 50), 240});
        }
        done = true;
    });
    uint64_t sum = 0;
    size_t seen = 0;
    while (!done || seen < view->Frames().size()) {
        const auto frames = view->Frames();
        for (; seen < frames.size(); ++seen)
            for (const uint8_t b : frames[seen]->pixels)
                sum += b;
        sum += static_cast<uint64_t>(view->ImageRect().width) + view->ImageW();
        view->MouseMoved(vncview::view::ViewEvent{}); // no filter: dropped
    }
    viewer.join();
    EXPECT_EQ(seen, 204u); // each new rectangle shows the frame again
    EXPECT_GT(sum, 0u);
    window.reset();
    CViewWindowView::skeyEventcb('x', true);
    EXPECT_TRUE(cb.keys.empty());
}

} // namespace viewwindowtest
