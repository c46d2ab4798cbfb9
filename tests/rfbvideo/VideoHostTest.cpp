// Our server to our viewer over the memory streams of the RFB tests, with the host's way of
// sending Video: desktop pictures at a real screen size, update after update.
#include "VideoHostConnection.h"
#include "VideoTestSupport.h"

#include "EncodingImages.h"
#include "RfbLoopback.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using rfbvideo_test::VideoRect;
using rfbvideo_test::VideoRectsOf;

class VideoHost : public ServerFixture
{
protected:
    VideoHost() { rfbvideo_test::EnsureVideoReady(); }

    // A screen of w x h showing the desktop picture of seed.
    void Screen(int w, int h, unsigned seed)
    {
        if (desktop.fb.width() != w || desktop.fb.height() != h)
            desktop.fb.setSize(w, h);
        encimg::draw(desktop.fb, encimg::Picture::kDesktop, seed);
        server.addChanged(rfb::Region(desktop.fb.getRect()));
    }

    // A viewer that asks for Video only, joined through the host's kind of connection.
    Link& ConnectVideoViewer(std::unique_ptr<rfb::PixelFormat> pf = nullptr)
    {
        auto viewer = std::make_unique<TestViewer>();
        viewer->encodings = {rfb::encodingVideo};
        viewer->wantPF = std::move(pf);
        links.push_back({std::make_unique<MemSocket>("127.0.0.1", 50000 + static_cast<int>(links.size())),
                         std::move(viewer)});
        Link& link = links.back();
        link.viewer->initialiseProtocol();
        (new rfbvideo_test::VideoHostConnection(&server, link.sock.get()))->init();
        exchange(link);
        return link;
    }

    // Asks for the whole screen and answers what the server sent.
    Bytes Update(Link& link, bool incremental = true)
    {
        link.viewer->writer()->writeFramebufferUpdateRequest(
            rfb::Rect(0, 0, link.viewer->cp.width, link.viewer->cp.height), incremental);
        deliver(link.sock.get(), link.viewer->out.take());
        const Bytes sent = link.sock->out().take();
        link.viewer->in.feed(sent);
        link.viewer->pump();
        return sent;
    }

    // PSNR between the viewer's picture and the screen over w x h at the origin.
    double Psnr(TestViewer& viewer, int w, int h)
    {
        const rfb::PixelFormat& pf = desktop.fb.getPF();
        std::vector<uint8_t> a(static_cast<size_t>(w) * h * 4);
        std::vector<uint8_t> b(a.size());
        desktop.fb.getImage(a.data(), rfb::Rect(0, 0, w, h));
        viewer.fb->getImage(b.data(), rfb::Rect(0, 0, w, h));
        return encimg::psnr(pf, a.data(), b.data(), static_cast<size_t>(w) * h);
    }

    rfbvideo_test::ParameterReset params;
};

// Every update of a changing 1366 x 768 desktop arrives as one Video rectangle of
// 1360 x 768 that decodes close to the screen; the first is a key frame of codec 3.
TEST_F(VideoHost, EveryUpdateIsOneVideoRectangleCloseToTheScreen)
{
    Screen(1366, 768, 1);
    Link& link = ConnectVideoViewer();
    for (unsigned seed = 1; seed <= 4; ++seed) {
        Screen(1366, 768, seed);
        const std::vector<VideoRect> rects = VideoRectsOf(Update(link, seed > 1));
        ASSERT_EQ(rects.size(), 1u) << "update " << seed;
        EXPECT_EQ(rects[0].x, 0);
        EXPECT_EQ(rects[0].y, 0);
        EXPECT_EQ(rects[0].w, 1360);
        EXPECT_EQ(rects[0].h, 768);
        EXPECT_EQ(rects[0].header, seed == 1 ? 0x31 : 0x30) << "update " << seed;
        EXPECT_GE(Psnr(*link.viewer, 1360, 768), 24.0) << "update " << seed;
    }
    EXPECT_FALSE(rfb::VideoParameters::forceKeyFrame);
}

// An unchanged screen is sent all the same: the host sends the screen as video.
TEST_F(VideoHost, UnchangedScreenIsSentAgain)
{
    Screen(640, 480, 1);
    Link& link = ConnectVideoViewer();
    ASSERT_EQ(VideoRectsOf(Update(link, false)).size(), 1u);
    ASSERT_EQ(VideoRectsOf(Update(link)).size(), 1u);
    EXPECT_GE(Psnr(*link.viewer, 640, 480), 24.0);
}

// A 16-bit viewer gets its pictures in its own format.
TEST_F(VideoHost, SixteenBitViewerGetsItsOwnFormat)
{
    Screen(640, 480, 2);
    Link& link = ConnectVideoViewer(std::make_unique<rfb::PixelFormat>(encimg::rgb565()));
    ASSERT_EQ(VideoRectsOf(Update(link, false)).size(), 1u);
    std::vector<uint8_t> want(640u * 480 * 2);
    std::vector<uint8_t> got(want.size());
    rfb::ManagedPixelBuffer translated(encimg::rgb565(), 640, 480);
    encimg::draw(translated, encimg::Picture::kDesktop, 2);
    translated.getImage(want.data(), translated.getRect());
    link.viewer->fb->getImage(got.data(), translated.getRect());
    EXPECT_GE(encimg::psnr(encimg::rgb565(), want.data(), got.data(), 640u * 480), 24.0);
}

// An 8-bit viewer that lists only Video gets updates without rectangles, and the stream
// stays in step.
TEST_F(VideoHost, EightBitViewerGetsNoVideoRectangle)
{
    Screen(64, 48, 1);
    Link& link = ConnectVideoViewer(std::make_unique<rfb::PixelFormat>(encimg::bgr233()));
    const Bytes sent = Update(link, false);
    EXPECT_EQ(sent, (Bytes{0, 0, 0, 0}));
    EXPECT_EQ(link.viewer->updatesEnded, 1);
    EXPECT_TRUE(link.viewer->rects.empty());
}

// The generic server connection, now that Video is registered, picks it for a viewer that
// asks for it but sends no ordinary rectangles in it: its updates are empty and the screen
// stays marked changed for the host's writer.
TEST_F(VideoHost, GenericConnectionSendsNoRectanglesInVideo)
{
    Screen(64, 48, 1);
    auto viewer = std::make_unique<TestViewer>();
    viewer->encodings = {rfb::encodingVideo, rfb::encodingRaw};
    Link& link = connectViewer(std::move(viewer));
    rfb::VNCSConnectionST* client = clientOf(link.sock.get());
    ASSERT_NE(client, nullptr);
    EXPECT_EQ(client->cp.currentEncoding(), rfb::encodingVideo);
    EXPECT_EQ(Update(link, false), (Bytes{0, 0, 0, 0}));
    EXPECT_EQ(client->getUpdates().getChanged().getBoundingRect(), rfb::Rect(0, 0, 64, 48));
}

} // namespace
