// The raw-frame render and the proxy base through it: the three-frame queue that loses the
// oldest, the format notification sent by the render's own thread, what hidden renders still
// deliver, window operations in order, and the manager's render ids and forwarding.
#include "BgraReference.h"
#include "MediaTestUtil.h"
#include "RenderTestUtil.h"
#include "TestClock.h"
#include "VideoModuleFixture.h"
#include "WVideo/render/HeadlessRenderTarget.h"
#include "WVideo/render/RenderProxyManager.h"
#include "WVideo/render/RenderProxyRawVideo.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace wvideo_test;
using wvideo::HeadlessRenderTarget;
using wvideo::IRenderTarget;
using wvideo::RenderProxyRawVideo;

namespace {

constexpr int kRawW = 32;
constexpr int kRawH = 16;
// The limit only bounds a failing run. WaitForPresents is expected to succeed, so a passing test
// does not spend the minute.
constexpr auto kRawLimit = std::chrono::minutes(1);

// Describes a planar 4:2:0 picture at 12 bits a pixel. The defaults give 32 x 16 x 3 / 2 = 768
// bytes, and a picture written with this header must have exactly that size to be queued.
BitmapInfoHeader RawI420(int w = kRawW, int h = kRawH)
{
    BitmapInfoHeader f{};
    f.biSize = sizeof(BitmapInfoHeader);
    f.biWidth = w;
    f.biHeight = h;
    f.biPlanes = 3;
    f.biBitCount = 12;
    f.biCompression = kFourCC_I420;
    f.biSizeImage = static_cast<uint32_t>(w * h * 3 / 2);
    return f;
}

// The window travels as a void pointer, which forgets its type. Converting to IRenderTarget first
// fixes which address is stored, so a cast back to IRenderTarget gets a valid pointer.
void* RawWindow(HeadlessRenderTarget& target)
{
    return static_cast<IRenderTarget*>(&target);
}

class RawRenderProxyTest : public VideoModuleFixture
{
protected:
    void SetUp() override
    {
        VideoModuleFixture::SetUp();
        // Time stands still at 100000 until a test moves it. The step table of the format notice
        // test starts from this value.
        SetTestTick(100000);
    }
    // Passes the picture's real size and not the header's, so a test can hand over a picture that
    // is too short for its format.
    void WriteRaw(RenderProxyRawVideo& proxy, const std::vector<uint8_t>& pic, const BitmapInfoHeader& format)
    {
        proxy.Write(pic.data(), static_cast<uint32_t>(pic.size()), &format);
    }

    // The target and the observer belong to the fixture, so they outlive the proxies declared
    // inside the test bodies that draw on them and report to them.
    HeadlessRenderTarget m_target{640, 360};
    RenderObserver m_observer;
};

// Without Open no thread takes frames out, so the queue's own limit decides what survives: of
// frames 0 to 3, frame 0 is lost. Opening afterwards lets the thread draw what is left.
TEST_F(RawRenderProxyTest, FourFramesWithoutTheThreadLeaveTheLastThree)
{
    const WBASE_NOTIFY notify = m_observer.Notify();
    RenderProxyRawVideo proxy(1, RawWindow(m_target), &notify, &TestTick);
    const BitmapInfoHeader format = RawI420();
    std::vector<std::vector<uint8_t>> pics;
    for (int i = 0; i < 4; ++i)
    {
        pics.push_back(MakeI420(kRawW, kRawH, i * 9));
        WriteRaw(proxy, pics.back(), format);
    }
    EXPECT_EQ(proxy.QueuedFrames(), 3u);
    ASSERT_TRUE(proxy.Open());
    // Waits before closing, so that the count below is read when the three queued frames have been
    // drawn.
    ASSERT_TRUE(m_target.WaitForPresents(3, kRawLimit));
    proxy.Close();
    EXPECT_EQ(m_target.Presents(), 3u) << "the first frame was dropped";
    // The renderer and swscale may round differently, so the pictures are compared by likeness and
    // not byte for byte. At 33 dB the mean squared error is about 33, which is less than 6 levels
    // out of 255.
    EXPECT_GE(Psnr(m_target.LastPicture().bgra, SwscaleI420ToBgra(pics[3], kRawW, kRawH)), 33.0)
        << "the newest frame is drawn last";
}

// Walks the clock through both sides of the 2000 ms limit, first with one format and then after a
// change. A notice is due for a new format and again once 2000 ms have passed since the last one.
TEST_F(RawRenderProxyTest, FormatNoticeOnceForAChangeThenEvery2SecondsFromTheRenderThread)
{
    const WBASE_NOTIFY notify = m_observer.Notify(55);
    RenderProxyRawVideo proxy(9, RawWindow(m_target), &notify, &TestTick);
    ASSERT_TRUE(proxy.Open());
    const std::vector<uint8_t> pic = MakeI420(kRawW, kRawH, 0);
    uint64_t presents = 0;
    // Keeps the test and the render thread in step: each write waits until its own frame is drawn.
    // By then a notice for that frame has been sent, and the queue cannot fill up and drop a
    // frame. The count of presents is cumulative, hence the increment on each call.
    auto writeAt = [&](uint32_t tick, const BitmapInfoHeader& format, const std::vector<uint8_t>& p) {
        SetTestTick(tick);
        WriteRaw(proxy, p, format);
        ASSERT_TRUE(m_target.WaitForPresents(++presents, kRawLimit));
    };
    struct Step
    {
        uint32_t tick;
        bool otherFormat;
        // The total number of notices since the start, not the number this step adds.
        size_t notices;
    };
    // Each limit is tried one millisecond short and then exactly: 101999 is 1999 ms after the
    // first notice and adds none, 102000 adds the second. After the change at 102100 the same
    // holds for 104099 and 104100.
    const Step steps[] = {
        {100000, false, 1}, // the first format
        {100500, false, 1}, {101000, false, 1}, {101999, false, 1},
        {102000, false, 2}, // 2 s of frames
        {102100, true, 3},  // a new format: at once, and the window restarts
        {104099, true, 3},
        {104100, true, 4},
    };
    // A 64 x 16 picture has 1536 bytes. It has to go with the wider header, since a picture of the
    // wrong size is dropped and the wait for its present would run out.
    const std::vector<uint8_t> bigger = MakeI420(kRawW * 2, kRawH, 3);
    for (const Step& s : steps)
    {
        writeAt(s.tick, s.otherFormat ? RawI420(kRawW * 2, kRawH) : RawI420(), s.otherFormat ? bigger : pic);
        // The notice is sent before the thread draws the frame that follows it.
        EXPECT_EQ(m_observer.Notices().size(), s.notices) << s.tick;
    }
    proxy.Close();
    for (const RenderObserver::Notice& n : m_observer.Notices())
    {
        EXPECT_EQ(n.msgId, 55u);
        EXPECT_EQ(n.event, RENDER_NOTIFY_FORMAT);
        EXPECT_EQ(n.renderId, 9u);
        // The test thread is the one that called Write, so a notice carrying its id would have
        // been sent from inside that call.
        EXPECT_NE(n.thread, std::this_thread::get_id()) << "sent by the render's thread, not inside Write";
    }
    RenderState state{};
    proxy.GetState(&state);
    EXPECT_EQ(state.dwWidth, static_cast<uint32_t>(kRawW * 2));
    EXPECT_EQ(state.dwHeight, static_cast<uint32_t>(kRawH));
    // The last window runs from 102100 to 104100 and holds the frames at 102100, 104099 and
    // 104100. That is 1.5 frames a second, which the integer state holds as 1.
    EXPECT_EQ(state.nFrameRate, 1) << "3 frames over 2000 ms";
    EXPECT_EQ(state.nBitrate, 0);
}

// The proxy is never opened, so QueuedFrames shows exactly what Write let through. The picture
// counts are cumulative, and they separate input that is ignored altogether from input that
// reaches the callback without being queued.
TEST_F(RawRenderProxyTest, WrongFramesAreDroppedAndHiddenRendersStillDeliver)
{
    const WBASE_NOTIFY notify = m_observer.Notify();
    RenderProxyRawVideo proxy(2, RawWindow(m_target), &notify, &TestTick);
    proxy.SetRawDataCallback(m_observer.UserValue(), &RenderObserver::OnRaw);
    const std::vector<uint8_t> pic = MakeI420(kRawW, kRawH, 0);
    // Only the compression differs from a good header; the size still matches the picture, so the
    // layout alone gets this one refused.
    BitmapInfoHeader packed = RawI420();
    packed.biCompression = kFourCC_YUY2;
    WriteRaw(proxy, pic, packed);
    proxy.Write(nullptr, 10, &packed);
    proxy.Write(pic.data(), static_cast<uint32_t>(pic.size()), nullptr);
    EXPECT_EQ(m_observer.PictureCount(), 0u) << "not planar 4:2:0, or nothing: ignored altogether";
    // 767 bytes against the 768 the header announces.
    const std::vector<uint8_t> shortPic(pic.begin(), pic.end() - 1);
    WriteRaw(proxy, shortPic, RawI420());
    EXPECT_EQ(m_observer.PictureCount(), 1u) << "the callback sees it before the size check";
    EXPECT_EQ(proxy.QueuedFrames(), 0u) << "a size other than the format's is not queued";
    proxy.Show(false);
    WriteRaw(proxy, pic, RawI420());
    EXPECT_EQ(m_observer.PictureCount(), 2u) << "hidden: the callback still gets every picture";
    EXPECT_EQ(proxy.QueuedFrames(), 0u) << "hidden: nothing to draw";
    // Showing the render again does not bring back the picture written while it was hidden: the
    // queue holds just the one written after this call.
    proxy.Show(true);
    WriteRaw(proxy, pic, RawI420());
    EXPECT_EQ(proxy.QueuedFrames(), 1u);
    EXPECT_FALSE(proxy.SavePicture("/tmp/never-written.bmp"));
    uint64_t length = 5;
    EXPECT_FALSE(proxy.ReadLastFrame(nullptr, &length));
}

// The test calls ProcessRenderOperate itself in place of the render thread, so each pass happens
// at a known point. The attach and detach counts of the two targets show which window the renderer
// was really created in and when it left.
TEST_F(RawRenderProxyTest, PendingWindowOperationsReachTheRendererAfterItsCreation)
{
    HeadlessRenderTarget second(100, 50);
    RenderProxyRawVideo proxy(3, RawWindow(m_target), nullptr, &TestTick);
    // Replaces the window given to the constructor before a renderer exists, so the first target
    // must not be attached at all until the window is switched back further down.
    proxy.SetRenderWnd(RawWindow(second));
    proxy.SetDisplayMode(2);
    EXPECT_EQ(m_target.Attaches() + second.Attaches(), 0u) << "nothing happens before the thread's pass";
    proxy.ProcessRenderOperate();
    EXPECT_EQ(second.Attaches(), 1u) << "created in the window now set";
    WRect rect{};
    proxy.GetWndRect(&rect);
    EXPECT_EQ(rect.right, 100);
    proxy.SetWndRect(WRect{1, 2, 3, 4});
    proxy.GetWndRect(&rect);
    EXPECT_EQ(rect.right, 3) << "the override wins";
    proxy.GetDrawRect(&rect);
    EXPECT_EQ(rect.right, 100) << "the draw rectangle is the renderer's";

    // The window change is only recorded here. The SetRender call after it carries it out, which
    // detaches the second target and attaches the first one for the first time.
    proxy.SetRenderWnd(RawWindow(m_target));
    proxy.SetRender(0); // the same type: only the pending operations run
    EXPECT_EQ(proxy.RenderType(), 0);
    EXPECT_EQ(m_target.Attaches(), 1u);
    EXPECT_EQ(second.Detaches(), 1u);
    proxy.SetRender(3);
    EXPECT_EQ(proxy.RenderType(), 3);
    EXPECT_EQ(m_target.Detaches(), 1u) << "the view renderer is gone";
    proxy.SetRender(7);
    EXPECT_EQ(proxy.RenderType(), 7) << "any other type is a null renderer";
    // A pass must also get through with a null renderer in place.
    proxy.ProcessRenderOperate();
}

// Ids keep counting up after a render is destroyed, so an old id cannot come to mean a newer
// render. Destroying an id twice, or one never given out, leaves the count alone.
TEST_F(RawRenderProxyTest, ManagerIdsAreNeverReusedAndUnknownIdsFail)
{
    wvideo::RenderProxyManager manager(&TestTick);
    const WBASE_NOTIFY notify = m_observer.Notify();
    const uint32_t first = manager.AddRawDataRender(RawWindow(m_target), &notify);
    const uint32_t second = manager.AddDecoderRender(nullptr, &notify, 12);
    EXPECT_EQ(first, 1u);
    EXPECT_EQ(second, 2u);
    EXPECT_EQ(manager.GetRenderCount(), 2u);
    manager.DestroyRender(first);
    manager.DestroyRender(first);
    manager.DestroyRender(99);
    EXPECT_EQ(manager.GetRenderCount(), 1u);
    EXPECT_EQ(manager.AddRawDataRender(nullptr, &notify), 3u);

    WRect rect{};
    RenderState state{};
    // Starts as true, so the false expected at the end must have been written by a call.
    bool result = true;
    uint64_t length = 0;
    // The destroyed id is tried on each forwarding call in turn. The null arguments do not matter,
    // since the answer must be false for want of a render.
    EXPECT_FALSE(manager.Write(first, nullptr, 0));
    EXPECT_FALSE(manager.Show(first, false));
    EXPECT_FALSE(manager.ShowText(first, L"x"));
    EXPECT_FALSE(manager.ShowText2(first, L"x", 0, 1, 2, 0, 0));
    EXPECT_FALSE(manager.ShowText3(first, 1, L"x", 0, 1, 2, 0, 0));
    EXPECT_FALSE(manager.OnDraw(first));
    EXPECT_FALSE(manager.SavePicture(first, "p", &result));
    EXPECT_FALSE(manager.GetState(first, &state));
    EXPECT_FALSE(manager.SetDisplayMode(first, 1));
    EXPECT_FALSE(manager.ReadLastFrame(first, nullptr, &length, &result));
    EXPECT_FALSE(manager.SetRawDataCallback(first, 0, nullptr));
    EXPECT_FALSE(manager.SetRenderWnd(first, nullptr));
    EXPECT_FALSE(manager.GetDrawRect(first, &rect));
    EXPECT_FALSE(manager.GetWndRect(first, &rect));
    EXPECT_FALSE(manager.SetWndRect(first, rect));
    EXPECT_FALSE(manager.SetSyncTime(first, nullptr));

    EXPECT_TRUE(manager.ShowText(second, L"caption"));
    EXPECT_TRUE(manager.GetState(second, &state));
    // Two answers are kept apart: the return value says that the id is known, while the render's
    // own answer comes back through the result argument.
    EXPECT_TRUE(manager.SavePicture(second, "p", &result));
    EXPECT_FALSE(result) << "a coded render writes no picture files either";
}

TEST_F(RawRenderProxyTest, WriteAllReachesEveryRawRender)
{
    HeadlessRenderTarget other(10, 10); // outlives the renders drawing on it
    wvideo::RenderProxyManager manager(&TestTick);
    RenderObserver a;
    RenderObserver b;
    const uint32_t first = manager.AddRawDataRender(RawWindow(m_target), nullptr);
    const uint32_t second = manager.AddRawDataRender(RawWindow(other), nullptr);
    manager.SetRawDataCallback(first, a.UserValue(), &RenderObserver::OnRaw);
    manager.SetRawDataCallback(second, b.UserValue(), &RenderObserver::OnRaw);
    const std::vector<uint8_t> pic = MakeI420(kRawW, kRawH, 2);
    const BitmapInfoHeader format = RawI420();
    EXPECT_TRUE(manager.WriteAll(pic.data(), static_cast<uint32_t>(pic.size()), &format));
    // The callbacks run inside the write, so their counts can be read at once. Drawing happens on
    // the renders' own threads, which is why the presents below are waited for.
    EXPECT_EQ(a.PictureCount(), 1u);
    EXPECT_EQ(b.PictureCount(), 1u);
    EXPECT_TRUE(m_target.WaitForPresents(1, kRawLimit));
    EXPECT_TRUE(other.WaitForPresents(1, kRawLimit));
}

} // namespace
