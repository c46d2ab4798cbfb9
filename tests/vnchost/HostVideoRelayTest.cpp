// The host component sending its screen as Video rectangles through the loopback relay, with
// its own pacing (the relay drops the viewers' update requests): one Video rectangle of the
// whole frame per update, decoded by the viewer component to the host's picture; the server's
// command 2 lowers the encoder's quality and frame rate and the frames come slower; without a
// viewer nothing is sent; a viewer that joins late starts with a key frame; a frame buffer
// under 8 pixels sends nothing.
#include "HostRelayFixture.h"

#include "WVncMP/IVncViewMP.h"
#include "WVncMP/VncViewConfig.h"
#include "WVncMP/mem/CVncVideoRenderMem.h"
#include "WVncMP/mem/IVncFrameSink.h"
#include "WVncMP/rfb/encodings/encodings.h"
#include "rfbvideo/VideoTestSupport.h"
#include "vnchost/CustomFramePixelBuffer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

namespace vnchost
{
namespace
{

// One Video rectangle as the host sends it: the host's u32 length of the rectangle's data,
// then the encoding's own u32 payload length, header byte and frame.
struct VideoRect
{
    int x, y, w, h;
    uint8_t header;
    Bytes frame;
};

// The Video rectangles of the updates among the blocks; false at anything else.
bool VideoRectsOf(const std::vector<Bytes>& blocks, size_t from, std::vector<VideoRect>& rects)
{
    rects.clear();
    for (size_t i = from; i < blocks.size(); ++i) {
        std::vector<HostRect> update;
        if (!ParseHostUpdate(blocks[i], update))
            return false;
        for (const HostRect& r : update) {
            if (r.encoding != rfb::encodingVideo || r.data.size() < 5 || Be32At(r.data, 0) != r.data.size() - 4)
                return false;
            rects.push_back({r.x, r.y, r.w, r.h, r.data[4], Bytes(r.data.begin() + 5, r.data.end())});
        }
    }
    return true;
}

// Frames handed over on the viewer thread, read by the test.
class LockedFrames : public IVncFrameSink
{
public:
    intptr_t OnFrame(uint32_t width, uint32_t height, uint32_t length, const uint8_t* bytes) override
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_width = width;
        m_height = height;
        m_last.assign(bytes, bytes + length);
        ++m_count;
        return 0;
    }
    size_t Count()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_count;
    }
    Bytes Last(uint32_t& width, uint32_t& height)
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        width = m_width;
        height = m_height;
        return m_last;
    }

private:
    std::mutex m_mutex;
    size_t m_count = 0;
    uint32_t m_width = 0, m_height = 0;
    Bytes m_last;
};

// The memory window's I420 picture of the row screen, made without any video coding.
Bytes RenderedRowScreen(int w, int h)
{
    const rfb::PixelFormat pf = CustomFramePixelBuffer::HostPixelFormat();
    const auto scale = [](uint32_t v, uint32_t max, uint32_t to) { return (v * to + max / 2) / max; };
    std::vector<uint16_t> picture(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y) {
        const uint32_t p = RowPixel(y);
        const uint32_t r = scale((p >> pf.redShift) & pf.redMax, pf.redMax, 31);
        const uint32_t g = scale((p >> pf.greenShift) & pf.greenMax, pf.greenMax, 63);
        const uint32_t b = scale((p >> pf.blueShift) & pf.blueMax, pf.blueMax, 31);
        std::fill_n(picture.begin() + static_cast<ptrdiff_t>(y) * w, w, static_cast<uint16_t>(r << 11 | g << 5 | b));
    }
    vncview::mem::CVncVideoRenderMem render;
    render.Init(nullptr);
    render.SetVideoFormat(vncview::mem::CVncVideoRenderMem::WindowFormat(w, h));
    LockedFrames sink;
    render.Render(reinterpret_cast<const uint8_t*>(picture.data()), &sink);
    uint32_t width = 0, height = 0;
    return sink.Last(width, height);
}

// PSNR over the luma plane of two I420 pictures of w x h.
double LumaPsnr(const Bytes& a, const Bytes& b, int w, int h)
{
    const size_t n = static_cast<size_t>(w) * h;
    if (a.size() < n || b.size() < n)
        return 0;
    double sum = 0;
    for (size_t i = 0; i < n; ++i) {
        const double d = static_cast<double>(a[i]) - b[i];
        sum += d * d;
    }
    return sum == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 * n / sum);
}

class HostVideoRelay : public HostRelay
{
protected:
    void SetUp() override
    {
        rfbvideo_test::EnsureVideoReady();
        HostRelay::SetUp();
        ShareBehaviour paced;
        paced.dropUpdateRequests = true; // every update is one the host's pacing asked for
        server.SetBehaviour(paced);
    }
    void TearDown() override
    {
        if (view) {
            view->StopView();
            view->Release();
        }
        if (viewSessions) {
            viewSessions->Stop();
            viewSessions->Release();
        }
        HostRelay::TearDown();
    }
    // A bare viewer asking for Video; its blocks from the handshake's end on.
    std::unique_ptr<ShareEnd> VideoViewer(uint32_t user, size_t& from)
    {
        Bytes init;
        auto viewer = Viewer(user, init);
        if (!viewer)
            return nullptr;
        from = viewer->blocks.size();
        viewer->WriteAll(SetEncodingsMsg({rfb::encodingVideo}));
        return viewer;
    }
    // The Video rectangles the viewer received from `from` on, at least count of them.
    std::vector<VideoRect> VideoRects(ShareEnd& viewer, size_t from, size_t count)
    {
        std::vector<VideoRect> rects;
        bool good = true;
        viewer.Pump([&] {
            good = VideoRectsOf(viewer.blocks, from, rects);
            return !good || rects.size() >= count;
        });
        EXPECT_TRUE(good) << "a block that is no update of Video rectangles";
        return rects;
    }
    // Updates the viewer receives over a stretch of real time.
    size_t UpdatesDuring(ShareEnd& viewer, std::chrono::milliseconds span)
    {
        const size_t from = viewer.blocks.size();
        const auto end = std::chrono::steady_clock::now() + span;
        viewer.Pump([&] { return std::chrono::steady_clock::now() >= end; }, span + std::chrono::seconds(5));
        std::vector<VideoRect> rects;
        EXPECT_TRUE(VideoRectsOf(viewer.blocks, from, rects));
        return rects.size();
    }

    ISessionManager2* viewSessions = nullptr;
    IVncViewMP* view = nullptr;
    LockedFrames frames;
};

TEST_F(HostVideoRelay, OneVideoRectanglePerUpdateThatTheViewerDecodes)
{
    StartReady();
    size_t from = 0;
    auto viewer = VideoViewer(901, from);
    ASSERT_TRUE(viewer);
    const std::vector<VideoRect> rects = VideoRects(*viewer, from, 3);
    ASSERT_GE(rects.size(), 3u);
    for (const VideoRect& r : rects) {
        EXPECT_EQ(r.x, 0);
        EXPECT_EQ(r.y, 0);
        EXPECT_EQ(r.w, 640);
        EXPECT_EQ(r.h, 480);
        EXPECT_EQ(r.header >> 4, 3); // H.264
        EXPECT_FALSE(r.frame.empty());
    }
    // The first viewer's first frame is a key frame (a forced, non-incremental update).
    EXPECT_EQ(rects[0].header & 1, 1);
    // Each update is one block with one rectangle.
    for (size_t i = from; i < viewer->blocks.size(); ++i) {
        std::vector<HostRect> update;
        ASSERT_TRUE(ParseHostUpdate(viewer->blocks[i], update));
        EXPECT_EQ(update.size(), 1u);
    }

    // The viewer component decodes what the host sends to the host's picture.
    ASSERT_EQ(home.Factory()->CreateComponent(CLSID_SessionManager2, IID_ISessionManager2, nullptr,
                                              reinterpret_cast<void**>(&viewSessions)),
              S_OK);
    viewSessions->Start(false);
    ASSERT_EQ(home.Factory()->CreateComponent(CLSID_VncViewMP, IID_IVncViewMP, nullptr,
                                              reinterpret_cast<void**>(&view)),
              S_OK);
    ASSERT_EQ(view->SetViewOption(reinterpret_cast<uintptr_t>(static_cast<IVncFrameSink*>(&frames))), S_OK);
    WBASE_NOTIFY quiet{};
    quiet.nNotifyMode = WBASE_NOTIFYMODE_CALLBACK;
    quiet.pfnNotify = [](uint32_t, void*, uint64_t, uint32_t, void*) { return true; };
    ASSERT_EQ(view->Initialize(viewSessions, &quiet), S_OK);
    VncViewConfig config;
    ASSERT_EQ(view->StartView(&kShare, 902, kHostUser, kCode, server.AppID(), server.TcpLink().c_str(), &config),
              S_OK);
    ASSERT_TRUE(server.WaitFor([&] { return server.ReadyViewers(kShare, kHostUser) == 2; }));
    ASSERT_TRUE(server.WaitFor([&] { return frames.Count() >= 2; }, 30000));
    uint32_t width = 0, height = 0;
    const Bytes shown = frames.Last(width, height);
    ASSERT_EQ(width, 640u);
    ASSERT_EQ(height, 480u);
    EXPECT_GE(LumaPsnr(shown, RenderedRowScreen(640, 480), 640, 480), 30.0);
}

TEST_F(HostVideoRelay, CommandTwoLowersQualityAndFrameRate)
{
    rfbvideo_test::ParameterReset params;
    StartReady(); // documents: level 2 is 5 frames a second at quality 36
    size_t from = 0;
    auto viewer = VideoViewer(903, from);
    ASSERT_TRUE(viewer);
    ASSERT_FALSE(VideoRects(*viewer, from, 2).empty());
    EXPECT_EQ(static_cast<int>(rfb::VideoParameters::qualityLevel), 36);
    EXPECT_EQ(static_cast<int>(rfb::VideoParameters::frameRate), 5);
    const size_t before = UpdatesDuring(*viewer, std::chrono::milliseconds(2000));

    ShareBehaviour down;
    down.dropUpdateRequests = true;
    down.flowCmd = 2;
    server.SetBehaviour(down);
    server.Tick(1000000);
    down.flowCmd = 0;
    server.SetBehaviour(down);
    // Halved to level 1: 3 frames a second, quality 36, reaching the encoder at the next step.
    ASSERT_TRUE(server.WaitFor([] { return static_cast<int>(rfb::VideoParameters::frameRate) == 3; }));
    EXPECT_EQ(static_cast<int>(rfb::VideoParameters::qualityLevel), 36);
    const size_t after = UpdatesDuring(*viewer, std::chrono::milliseconds(2000));
    // About 10 and 6; the margins are for a loaded machine.
    EXPECT_LE(after, 8u);
    EXPECT_LT(after, before);

}

TEST_F(HostVideoRelay, NoViewerNoUpdateAndALateViewerStartsWithAKeyFrame)
{
    StartReady();
    const uint64_t handshake = server.HostBlocksRelayed(kShare, kHostUser);
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    server.Tick(1000000); // a feedback with no viewers
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    EXPECT_EQ(server.HostBlocksRelayed(kShare, kHostUser), handshake);

    size_t from = 0;
    auto first = VideoViewer(904, from);
    ASSERT_TRUE(first);
    ASSERT_FALSE(VideoRects(*first, from, 2).empty());
    // Past the 4 s between forced updates, so that the late viewer's is not held back.
    kes_test::ClockShift clock;
    clock.Advance(4200);
    size_t lateFrom = 0;
    auto late = VideoViewer(905, lateFrom);
    ASSERT_TRUE(late);
    // The host learns of the new viewer from the relay's next feedback; a frame or two sent to
    // every viewer before that may reach the late one first. The forced key frame follows them.
    constexpr size_t kBeforeTheFeedback = 4;
    std::vector<VideoRect> rects;
    late->Pump([&] {
        EXPECT_TRUE(VideoRectsOf(late->blocks, lateFrom, rects));
        return std::any_of(rects.begin(), rects.end(), [](const VideoRect& r) { return (r.header & 1) != 0; }) ||
               rects.size() > kBeforeTheFeedback;
    });
    const auto key = std::find_if(rects.begin(), rects.end(), [](const VideoRect& r) { return (r.header & 1) != 0; });
    ASSERT_NE(key, rects.end()) << "no key frame reached the late viewer";
    EXPECT_LE(static_cast<size_t>(key - rects.begin()), kBeforeTheFeedback)
        << "the late viewer waited for the encoder's own key frame";
}

} // namespace
} // namespace vnchost

namespace vnchost
{
namespace
{

// The connection alone, in memory: a frame buffer under 8 pixels wide (a display of 15 pixels
// is shared 0 wide) gets no update at all, not even an empty one, while a real one gets its
// one Video rectangle.
TEST(HostVideoConnection, AnAreaUnderEightPixelsSendsNothing)
{
    rfbvideo_test::EnsureVideoReady();
    for (const int width : {15, 64}) {
        SCOPED_TRACE(width);
        HostRfbLink link(width, 96);
        link.Handshake();
        link.Send(SetEncodingsMsg({rfb::encodingVideo}));
        link.Send(UpdateRequestMsg(false, 0, 0, 64, 96));
        const std::vector<Bytes> blocks = link.Take();
        if (width < 16) {
            EXPECT_TRUE(blocks.empty());
            EXPECT_FALSE(link.Closing());
            continue;
        }
        std::vector<VideoRect> rects;
        ASSERT_TRUE(VideoRectsOf(blocks, 0, rects));
        ASSERT_EQ(rects.size(), 1u);
        EXPECT_EQ(rects[0].w, 64);
        EXPECT_EQ(rects[0].h, 96);
    }
}

} // namespace
} // namespace vnchost
