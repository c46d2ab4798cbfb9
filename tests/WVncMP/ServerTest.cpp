// The single-threaded server with viewers joined through memory sockets: updates and their
// policy, input gating, cut text, cursor drawing, time-outs, the blacklist, framebuffer
// changes, and connection life cycle.
#include "LogCapture.h"
#include "RfbLoopback.h"

#include "WVncMP/rdr/Exception.h"
#include "WVncMP/rfb/encodings/Encoder.h"
#include "WVncMP/rfb/server/ServerCore.h"
#include "WVncMP/rfb/encodings/encodings.h"

#include <gtest/gtest.h>

using namespace rfb;

namespace {

// Adds requests and a picture check to the shared fixture. Requests go through the viewer's own
// writer, so they travel as real protocol messages.
class RfbServer : public ServerFixture
{
protected:
    void request(Link& l, const Rect& r, bool incremental)
    {
        l.viewer->writer()->writeFramebufferUpdateRequest(r, incremental);
        // Carries the request to the server and any answer back, so callers can check the viewer's
        // counters as soon as this returns.
        exchange(l);
    }
    void requestAll(Link& l, bool incremental = false)
    {
        // Takes the size the viewer knows, not the desktop's. A viewer that has not yet heard of a
        // resize asks for its old area.
        request(l, Rect(0, 0, l.viewer->cp.width, l.viewer->cp.height), incremental);
    }
    // A failed ASSERT returns from this helper only: it stops at the first wrong pixel instead of
    // reporting thousands, and the calling test goes on.
    void expectPattern(TestViewer& v)
    {
        for (int y = 0; y < v.cp.height; y++)
            for (int x = 0; x < v.cp.width; x++)
                ASSERT_EQ(v.pixel(x, y), patternPixel(x, y)) << x << "," << y;
    }
};

} // namespace

TEST_F(RfbServer, ViewerGetsTheWholeFramebufferInRaw)
{
    Link& l = connectViewer();
    EXPECT_EQ(l.viewer->state(), CConnection::RFBSTATE_NORMAL);
    // The desktop is started by the viewer's arrival, before any update has been requested.
    EXPECT_EQ(desktop.starts, 1);
    EXPECT_STREQ(l.viewer->cp.name(), "fixture");
    requestAll(l);
    EXPECT_EQ(l.viewer->updatesEnded, 1);
    expectPattern(*l.viewer);
    for (int enc : l.viewer->rectEncodings)
        EXPECT_EQ(enc, encodingRaw);
}

TEST_F(RfbServer, ViewerPixelFormatIsTranslated)
{
    auto viewer = std::make_unique<TestViewer>();
    // 16 bpp big-endian rgb565.
    viewer->wantPF = std::make_unique<PixelFormat>(16, 16, true, true, 31, 63, 31, 11, 5, 0);
    Link& l = connectViewer(std::move(viewer));
    requestAll(l);
    int stride = 0;
    const uint8_t* p = l.viewer->fb->getPixelsR(l.viewer->fb->getRect(), &stride);
    for (int y = 0; y < 48; y++)
        for (int x = 0; x < 64; x++) {
            // The stride counts pixels, so row and column are added first and then multiplied by 2
            // bytes.
            const uint8_t* px = p + (y * stride + x) * 2;
            // The high byte comes first on the wire format chosen above, so the value is put
            // together by hand, whatever the byte order of the host.
            const unsigned v = (px[0] << 8) | px[1];
            const uint32_t want = patternPixel(x, y);
            // A tolerance of 0 demands equality. Adding 127 before dividing by 255 rounds to
            // nearest: an 8-bit 128 becomes (128 * 31 + 127) / 255 = 16, where plain truncation
            // would give 15.
            EXPECT_NEAR(int(v >> 11), int((want >> 16 & 0xFF) * 31 + 127) / 255, 0) << x << "," << y;
            EXPECT_NEAR(int(v >> 5 & 63), int((want >> 8 & 0xFF) * 63 + 127) / 255, 0);
            EXPECT_NEAR(int(v & 31), int((want & 0xFF) * 31 + 127) / 255, 0);
        }
}

TEST_F(RfbServer, IncrementalRequestWaitsForChanges)
{
    Link& l = connectViewer();
    requestAll(l);
    // The full update has already delivered everything, so this request finds nothing to send and
    // stays open.
    request(l, Rect(0, 0, 64, 48), true);
    EXPECT_EQ(l.viewer->updatesEnded, 1);

    server.addChanged(Region(Rect(3, 4, 7, 9)));
    // The open request is answered now, with only the changed 4 x 5 pixels although it asked for
    // the whole 64 x 48.
    server.tryUpdate();
    exchange(l);
    EXPECT_EQ(l.viewer->updatesEnded, 2);
    EXPECT_EQ(l.viewer->rects.back(), Rect(3, 4, 7, 9));
}

TEST_F(RfbServer, NonIncrementalRequestResendsEvenWithoutChanges)
{
    Link& l = connectViewer();
    requestAll(l);
    // Remembered so that the last rectangle is known to come from the second update and not from
    // the first.
    const size_t before = l.viewer->rects.size();
    request(l, Rect(10, 10, 20, 20), false);
    EXPECT_EQ(l.viewer->updatesEnded, 2);
    ASSERT_GT(l.viewer->rects.size(), before);
    EXPECT_EQ(l.viewer->rects.back(), Rect(10, 10, 20, 20));
}

TEST_F(RfbServer, RequestBeyondTheFramebufferIsClipped)
{
    Link& l = connectViewer();
    // Only the 14 x 8 pixels from (50, 40) to the corner (64, 48) exist. The excess is cut off and
    // is no reason to drop the connection.
    request(l, Rect(50, 40, 50 + 1000, 40 + 1000), false);
    EXPECT_EQ(l.viewer->state(), CConnection::RFBSTATE_NORMAL);
    ASSERT_EQ(l.viewer->updatesEnded, 1);
    for (const Rect& r : l.viewer->rects)
        EXPECT_TRUE(r.enclosedBy(Rect(50, 40, 64, 48)));
}

TEST_F(RfbServer, UpdateRequestWakesTheDesktopOnce)
{
    Link& l = connectViewer();
    // Connecting alone asks nothing of the desktop; the count moves only once updates are
    // requested.
    EXPECT_EQ(desktop.updateRequests, 0);
    requestAll(l);
    request(l, Rect(0, 0, 64, 48), true);
    EXPECT_EQ(desktop.updateRequests, 1);
    // A second request while one is still waiting does not wake it again.
    request(l, Rect(0, 0, 64, 48), true);
    EXPECT_EQ(desktop.updateRequests, 1);
}

TEST_F(RfbServer, UnknownCountOnlyForViewersThatAnnouncedLastRect)
{
    // Tight is the encoding whose rectangle count is not known in advance.
    ASSERT_TRUE(Encoder::supported(encodingTight));
    for (bool lastRect : {true, false}) {
        auto viewer = std::make_unique<TestViewer>();
        viewer->encodings = {encodingTight};
        if (lastRect)
            viewer->encodings.push_back(pseudoEncodingLastRect);
        Link& l = connectViewer(std::move(viewer));
        // The request is delivered by hand instead of through exchange(), so that the reply can be
        // taken off the socket and its header read before the viewer gets it.
        l.viewer->writer()->writeFramebufferUpdateRequest(Rect(0, 0, 64, 48), false);
        deliver(l.sock.get(), l.viewer->out.take());
        const Bytes update = l.sock->out().take();
        ByteReader r(update);
        // An update starts with message type 0, one padding byte and a 16-bit rectangle count.
        // 0xFFFF means that the count is open and a LastRect rectangle ends the update.
        EXPECT_EQ(r.u8(), 0u);
        r.skip(1);
        const unsigned count = r.u16();
        if (lastRect) {
            EXPECT_EQ(count, 0xFFFFu);
        } else {
            EXPECT_NE(count, 0xFFFFu);
        }
        // Either way the viewer reads exactly one whole update.
        l.viewer->in.feed(update);
        l.viewer->pump();
        EXPECT_EQ(l.viewer->state(), CConnection::RFBSTATE_NORMAL);
        EXPECT_EQ(l.viewer->updatesEnded, 1) << lastRect;
        // Leftover bytes would mean that the viewer stopped before the end of the update, and the
        // next message would be read from the wrong place.
        EXPECT_EQ(l.viewer->in.avail(), 0u);
        if (!lastRect) {
            // A stated count has to match the rectangles really sent, since the viewer has nothing
            // else to find the end by.
            EXPECT_EQ(l.viewer->rects.size(), count);
        }
        for (int enc : l.viewer->rectEncodings)
            EXPECT_EQ(enc, encodingTight);
    }
}

namespace {

// The fixture's picture, noting how many update bytes had reached the socket each time the
// server read its pixels.
class WatchedPixelBuffer : public ManagedPixelBuffer
{
public:
    WatchedPixelBuffer(PixelBuffer& source, const CaptureOutStream& socket)
        : ManagedPixelBuffer(source.getPF(), source.width(), source.height()), m_socket(socket)
    {
        int stride = 0;
        const uint8_t* pixels = source.getPixelsR(getRect(), &stride);
        // The picture is copied here, so the buffer can replace the source without sharing its
        // memory.
        imageRect(getRect(), pixels, stride);
    }
    const uint8_t* getPixelsR(const Rect& r, int* stride) override
    {
        // Everything written minus what is still waiting is what has left so far. It is noted
        // before the pixels are handed out.
        sentAtRead.push_back(m_socket.length() - m_socket.pending());
        return ManagedPixelBuffer::getPixelsR(r, stride);
    }
    std::vector<size_t> sentAtRead;

private:
    // Only a reference, so the socket has to live as long as the server reads from this buffer.
    const CaptureOutStream& m_socket;
};

} // namespace

TEST_F(RfbServer, RawUpdatesLeaveWhileThePixelsAreRead)
{
    // The fixture's 64 x 48 picture in 16-bit pixels is 6 KiB of Raw, more than the socket's
    // window, and Raw translates it a row at a time.
    struct Case
    {
        std::vector<int> encodings;
        bool streamed;
    };
    const Case cases[] = {
        {{encodingRaw}, true},
        // Encoders that may send fewer rectangles than asked for: the update is counted
        // before it is sent.
        {{encodingHextile}, false},
        {{encodingRRE}, false},
    };
    for (const Case& c : cases) {
        auto viewer = std::make_unique<TestViewer>();
        viewer->encodings = c.encodings;
        viewer->wantPF = std::make_unique<PixelFormat>(16, 16, false, true, 31, 63, 31, 11, 5, 0);
        // Each pass has its own viewer, since the encodings and the pixel format must be set
        // before it connects.
        Link& l = connectViewer(std::move(viewer));
        WatchedPixelBuffer watched(desktop.fb, l.sock->out());
        server.setPixelBuffer(&watched);
        exchange(l);
        // Taken after the buffer swap has been exchanged, so an update caused by the swap itself
        // is not counted.
        const int before = l.viewer->updatesEnded;
        const size_t rectsBefore = l.viewer->rects.size();
        // Drops the reads made during the swap; only those for the request below matter.
        watched.sentAtRead.clear();
        const size_t sentBefore = l.sock->out().length() - l.sock->out().pending();
        requestAll(l);
        ASSERT_EQ(l.viewer->updatesEnded, before + 1) << c.encodings[0];
        // The next check looks at the last element, which an empty vector does not have.
        ASSERT_FALSE(watched.sentAtRead.empty());
        // When the last pixels were read, the update had already begun to leave, or not.
        EXPECT_EQ(watched.sentAtRead.back() > sentBefore, c.streamed) << c.encodings[0];
        if (c.encodings[0] == encodingRaw) {
            // The request covers one plain rectangle and Raw sends it undivided.
            EXPECT_EQ(l.viewer->rects.size(), rectsBefore + 1);
        }
        // The server must let go of the watched buffer before the pass ends and destroys it, and
        // before the socket it refers to is removed.
        server.setPixelBuffer(&desktop.fb);
        server.removeSocket(l.sock.get());
    }
}

TEST_F(RfbServer, CutTextBothWaysUnderTheParameters)
{
    Link& l = connectViewer();
    l.viewer->writer()->clientCutText("to desktop", 10);
    exchange(l);
    EXPECT_EQ(desktop.cutTexts, std::vector<std::string>{"to desktop"});

    server.serverCutText("to viewer", 9);
    exchange(l);
    EXPECT_EQ(l.viewer->cutTexts, std::vector<std::string>{"to viewer"});

    {
        ParamGuard off(rfb::Server::acceptCutText, "0");
        l.viewer->writer()->clientCutText("dropped", 7);
        // The exchange stays inside the guard's scope, because the server reads the message, and
        // looks at the parameter, only then.
        exchange(l);
    }
    {
        ParamGuard off(rfb::Server::sendCutText, "0");
        server.serverCutText("kept", 4);
        exchange(l);
    }
    // Both lists still hold just the text from before, so neither "dropped" nor "kept" arrived.
    EXPECT_EQ(desktop.cutTexts.size(), 1u);
    EXPECT_EQ(l.viewer->cutTexts.size(), 1u);
}

TEST_F(RfbServer, BellReachesNormalViewers)
{
    Link& l = connectViewer();
    server.bell();
    exchange(l);
    EXPECT_EQ(l.viewer->bells, 1);
}

TEST_F(RfbServer, KeysArePairedAndReleasedOnClose)
{
    Link& l = connectViewer();
    // A release without a press is swallowed, so 0x62 is the first key the desktop sees.
    l.viewer->writer()->keyEvent(0x61, false);  // never pressed
    l.viewer->writer()->keyEvent(0x62, true);
    exchange(l);
    EXPECT_EQ(desktop.keys, (std::vector<KeyCall>{{0x62, true}}));

    // The viewer leaves with 0x62 still down. The server sends the missing release, without which
    // the key would stay stuck on the desktop.
    server.removeSocket(l.sock.get());
    EXPECT_EQ(desktop.keys, (std::vector<KeyCall>{{0x62, true}, {0x62, false}}));
}

TEST_F(RfbServer, IsoLeftTabBecomesShiftTab)
{
    Link& l = connectViewer();
    // 0xFE20 is the X11 keysym ISO_Left_Tab. No Shift is down, so a press and release of left
    // Shift (0xFFE1) are wrapped around the Tab (0xFF09).
    l.viewer->writer()->keyEvent(0xFE20, true);
    exchange(l);
    EXPECT_EQ(desktop.keys, (std::vector<KeyCall>{{0xFFE1, true}, {0xFF09, true}, {0xFFE1, false}}));

    // This empties the test's record only. For the server the Tab is still down, which is why its
    // release below is passed on.
    desktop.keys.clear();
    l.viewer->writer()->keyEvent(0xFFE2, true);
    // The release is translated like the press. With right Shift (0xFFE2) held, no other Shift is
    // added.
    l.viewer->writer()->keyEvent(0xFE20, false);
    exchange(l);
    EXPECT_EQ(desktop.keys, (std::vector<KeyCall>{{0xFFE2, true}, {0xFF09, false}}));
}

TEST_F(RfbServer, KeyEventsCanBeRefused)
{
    Link& l = connectViewer();
    // Switched off after the viewer has joined, so the parameter must take effect on connections
    // that already exist.
    ParamGuard off(rfb::Server::acceptKeyEvents, "0");
    l.viewer->writer()->keyEvent(0x61, true);
    exchange(l);
    EXPECT_TRUE(desktop.keys.empty());
    clientOf(l.sock.get())->setPermissions(VNCSConnectionST::kAccessDefault & ~VNCSConnectionST::kAccessKeyEvents);
}

TEST_F(RfbServer, PointerBelongsToTheViewerHoldingAButton)
{
    Link& a = connectViewer();
    Link& b = connectViewer();
    // Button mask 1: from here on the pointer belongs to this viewer, and the other one's move to
    // (2, 2) is dropped, not queued.
    a.viewer->writer()->pointerEvent(Point(1, 1), 1);
    exchange(a);
    b.viewer->writer()->pointerEvent(Point(2, 2), 0);
    exchange(b);
    EXPECT_EQ(desktop.pointers, std::vector<Point>{Point(1, 1)});

    // Mask 0 lets go of the button. The releasing event itself still arrives, and after it the
    // other viewer's move to (4, 4) gets through.
    a.viewer->writer()->pointerEvent(Point(3, 3), 0);
    exchange(a);
    b.viewer->writer()->pointerEvent(Point(4, 4), 0);
    exchange(b);
    EXPECT_EQ(desktop.pointers, (std::vector<Point>{Point(1, 1), Point(3, 3), Point(4, 4)}));
}

TEST_F(RfbServer, PermissionsGateEachKindOfInput)
{
    Link& l = connectViewer();
    // Viewing alone is allowed, so a key, a pointer and a text message are read and discarded.
    clientOf(l.sock.get())->setPermissions(VNCSConnectionST::kAccessView);
    l.viewer->writer()->keyEvent(0x61, true);
    l.viewer->writer()->pointerEvent(Point(1, 1), 1);
    l.viewer->writer()->clientCutText("x", 1);
    exchange(l);
    EXPECT_TRUE(desktop.keys.empty());
    EXPECT_TRUE(desktop.pointers.empty());
    EXPECT_TRUE(desktop.cutTexts.empty());

    // With no rights at all even a full request stays unanswered: the view right governs updates
    // as the others govern input.
    clientOf(l.sock.get())->setPermissions(0);
    request(l, Rect(0, 0, 64, 48), false);
    EXPECT_EQ(l.viewer->updatesEnded, 0);
}

TEST_F(RfbServer, SixthAttemptFromOneHostIsRefusedWithoutConnection)
{
    CaptureLogger log("conn");
    LogWriter::setLogParams("Connections:conn:100");
    for (int i = 0; i < 5; i++)
        addSocket("10.9.9.9");
    EXPECT_EQ(server.getClients().size(), 5u);

    MemSocket* sixth = addSocket("10.9.9.9");
    EXPECT_EQ(server.getClients().size(), 5u);
    EXPECT_TRUE(sixth->isShutdown());
    const std::string reason = "Too many security failures";
    // The refusal is a complete RFB 3.3 conversation from the server's side: version line,
    // security type 0 for failure, the length 26 and the reason. It can be sent without waiting
    // for an answer.
    EXPECT_EQ(sixth->out().take(), ByteWriter().str("RFB 003.003\n").u32(0).u32(reason.size()).str(reason).b);
    bool logged = false;
    for (const LoggedLine& line : log.lines)
        logged |= line.text == "blacklisted: 10.9.9.9" && line.level == 0;
    EXPECT_TRUE(logged);

    // Another host is still welcome, and the refused socket can be removed.
    addSocket("10.9.9.8");
    EXPECT_EQ(server.getClients().size(), 6u);
    server.removeSocket(sixth);
}

TEST_F(RfbServer, SuccessfulLoginClearsTheHost)
{
    for (int i = 0; i < 4; i++)
        addSocket("127.0.0.1");
    connectViewer();  // the fifth attempt authenticates
    for (int i = 0; i < 5; i++) {
        // Had the login not cleared the count, the first of these would be the sixth attempt and
        // be refused.
        MemSocket* s = addSocket("127.0.0.1");
        EXPECT_FALSE(s->isShutdown()) << i;
    }
}

TEST_F(RfbServer, DesktopStopsWhenTheLastAuthenticatedViewerLeaves)
{
    Link& a = connectViewer();
    Link& b = connectViewer();
    // This connection never authenticates, so its coming and going has no say in whether the
    // desktop runs.
    MemSocket* pending = addSocket();
    server.removeSocket(pending);
    EXPECT_EQ(desktop.stops, 0);
    server.removeSocket(a.sock.get());
    EXPECT_EQ(desktop.stops, 0);
    server.removeSocket(b.sock.get());
    EXPECT_EQ(desktop.stops, 1);
    // The second viewer joined a desktop that was already running and did not start it again.
    EXPECT_EQ(desktop.starts, 1);
}

TEST_F(RfbServer, NonSharedViewerClosesTheOthers)
{
    Link& a = connectViewer();
    auto exclusive = std::make_unique<TestViewer>();
    // Has to be set before connecting, because the wish is sent during the handshake.
    exclusive->setShared(false);
    Link& b = connectViewer(std::move(exclusive));
    EXPECT_TRUE(a.sock->isShutdown());
    // Closing shuts the socket down but keeps the client object until removeSocket(), so the
    // reason can still be read.
    EXPECT_STREQ(clientOf(a.sock.get())->getCloseReason(), "Non-shared connection requested");
    EXPECT_EQ(b.viewer->state(), CConnection::RFBSTATE_NORMAL);
}

TEST_F(RfbServer, NeverSharedWithoutDisconnectRefusesNewcomers)
{
    ParamGuard never(rfb::Server::neverShared, "1");
    ParamGuard keep(rfb::Server::disconnectClients, "0");
    connectViewer();
    auto second = std::make_unique<TestViewer>();
    // Ownership moves into connectViewer(), which throws here and returns no link, so this pointer
    // is the only way left to look at the viewer.
    TestViewer* v = second.get();
    EXPECT_THROW(connectViewer(std::move(second)), rdr::Exception);
    EXPECT_EQ(v->state(), CConnection::RFBSTATE_INVALID);
}

TEST_F(RfbServer, SocketTimeoutsFollowTheParameters)
{
    MemSocket* s = addSocket();
    EXPECT_EQ(s->inStream().getTimeout(), 20000);
    // Limits are applied when a socket is added, so the guards come before the second one. With
    // both parameters at 0 it gets -1, no limit.
    ParamGuard wait(rfb::Server::clientWaitTimeMillis, "0");
    ParamGuard idle(rfb::Server::idleTimeout, "0");
    MemSocket* t = addSocket();
    EXPECT_EQ(t->inStream().getTimeout(), -1);
}

TEST_F(RfbServer, IdleTimeoutIsLongerDuringTheHandshake)
{
    // An authenticated viewer gets these 10 s, but a handshake gets 15 s.
    ParamGuard idle(rfb::Server::idleTimeout, "10");
    MemSocket* s = addSocket();
    clock.t += 14;
    // The answer is the time in milliseconds until the next check is due: 15 - 14 = 1 s.
    EXPECT_EQ(server.checkTimeouts(), 1000);
    EXPECT_FALSE(s->isShutdown());
    clock.t += 1;
    // The only client has just been closed, so there is no deadline left to report and the answer
    // is 0.
    EXPECT_EQ(server.checkTimeouts(), 0);
    EXPECT_TRUE(s->isShutdown());
    EXPECT_STREQ(clientOf(s)->getCloseReason(), "Idle timeout");

    Link& l = connectViewer();
    // Past the handshake the plain 10 s apply: open after 9 s, closed after 10 s.
    clock.t += 9;
    server.checkTimeouts();
    EXPECT_FALSE(l.sock->isShutdown());
    clock.t += 1;
    server.checkTimeouts();
    EXPECT_TRUE(l.sock->isShutdown());
}

TEST_F(RfbServer, CheckTimeoutsAnswersTheNearest)
{
    ParamGuard idle(rfb::Server::idleTimeout, "10");
    Link& a = connectViewer();
    clock.t += 3;
    connectViewer();
    addSocket();  // handshake: 15 s
    clock.t += 5;
    // At 8 s the first viewer has 2 s left, the second, joined at 3 s, has 5 s, and the handshake
    // has 10 s.
    EXPECT_EQ(server.checkTimeouts(), 2000);
    // A release without a press never reaches the desktop but still counts as activity. It gives
    // this viewer a full 10 s, so the second one with 5 s is now the nearest.
    a.viewer->writer()->keyEvent(0x61, false);
    exchange(a);
    EXPECT_EQ(server.checkTimeouts(), 5000);
}

TEST_F(RfbServer, ClockJumpsResetTheIdleTime)
{
    ParamGuard idle(rfb::Server::idleTimeout, "10");
    Link& l = connectViewer();
    // A clock set back must not lengthen the wait to 110 s; the idle time starts anew.
    clock.t -= 100;
    EXPECT_EQ(server.checkTimeouts(), 10000);
    // A leap far beyond the limit is taken for a clock change, not for idleness, so the viewer
    // stays and gets its full 10 s again.
    clock.t += 1000;
    EXPECT_EQ(server.checkTimeouts(), 10000);
    EXPECT_FALSE(l.sock->isShutdown());
}

TEST_F(RfbServer, ResizeNeedsTheViewersSupport)
{
    auto fixed = std::make_unique<TestViewer>();
    // Without the DesktopSize pseudo-encoding the server has no way to tell this viewer about a
    // new size, so it closes it when the size changes.
    fixed->encodings = {encodingRaw};
    Link& plain = connectViewer(std::move(fixed));
    auto resizable = std::make_unique<TestViewer>();
    resizable->encodings = {encodingRaw, pseudoEncodingDesktopSize};
    Link& resizing = connectViewer(std::move(resizable));
    requestAll(resizing);

    FakeDesktop bigger(80, 50);
    server.setPixelBuffer(&bigger.fb);
    EXPECT_TRUE(plain.sock->isShutdown());
    EXPECT_STREQ(clientOf(plain.sock.get())->getCloseReason(),
                 "VNCSConnectionST::pixelBufferChange Client does not support desktop resize");

    // Still the old size: the viewer learns the new one from the answer to this request.
    request(resizing, Rect(0, 0, 64, 48), true);
    EXPECT_EQ(resizing.viewer->desktopSizes, 2);
    EXPECT_EQ(resizing.viewer->cp.width, 80);
    requestAll(resizing);
    // Every seventh pixel in both directions is enough to reach the new columns beyond 64 and the
    // new rows beyond 48.
    for (int y = 0; y < 50; y += 7)
        for (int x = 0; x < 80; x += 7)
            EXPECT_EQ(resizing.viewer->pixel(x, y), patternPixel(x, y));
}

TEST_F(RfbServer, NullFramebufferOnlyBeforeTheDesktopStarts)
{
    // No viewer has joined yet, so the server accepts having no picture. The connection below
    // starts the desktop, and from then on null is an error.
    server.setPixelBuffer(nullptr);
    connectViewer();
    try {
        server.setPixelBuffer(nullptr);
        FAIL();
    } catch (rdr::Exception& e) {
        EXPECT_STREQ(e.str(), "setPixelBuffer: null PixelBuffer when desktopStarted?");
    }
}

TEST_F(RfbServer, DesktopWithoutFramebufferFailsTheViewer)
{
    struct Blind : FakeDesktop
    {
        // Counts the start but sets no framebuffer, which is the failure under test.
        void start(VNCServer*) override { starts++; }
    } blind;
    // Declared before the server so that it is destroyed after it.
    MemSocket s;
    VNCServerST other("blind", &blind);
    other.addSocket(&s);
    TestViewer v;
    v.initialiseProtocol();
    // Pumped by hand because this server is not the fixture's. Each round carries the server's
    // bytes to the viewer and its replies back; the rounds only need to outlast the handshake.
    for (int i = 0; i < 10; i++) {
        v.in.feed(s.out().take());
        v.pump();
        s.in().feed(v.out.take());
        other.processSocketEvent(&s);
    }
    EXPECT_TRUE(s.isShutdown());
    EXPECT_STREQ(other.getClients().front()->getCloseReason(),
                 "SDesktop::start() did not set a valid PixelBuffer");
}

TEST_F(RfbServer, ServerDrawsTheCursorForViewersThatCannot)
{
    Link& l = connectViewer();
    requestAll(l);
    // A 2 x 2 cursor of colour 0x00FFFFFF with one masked-out pixel, hotspot (1, 1).
    const uint32_t white = 0x00FFFFFF;
    const uint32_t data[4] = {white, white, white, white};
    // One byte per row, leftmost pixel in the top bit: 0xC0 shows both pixels of the first row,
    // 0x40 only the right one of the second.
    const uint8_t mask[2] = {0xC0, 0x40};
    server.setCursor(2, 2, Point(1, 1), data, mask);
    server.setCursorPos(Point(10, 10));
    request(l, Rect(0, 0, 64, 48), true);
    // With the hotspot (1, 1) at (10, 10) the cursor's top left corner lies at (9, 9). The
    // masked-out pixel is at (9, 10), where the picture shows through.
    EXPECT_EQ(l.viewer->pixel(9, 9), white);
    EXPECT_EQ(l.viewer->pixel(10, 9), white);
    EXPECT_EQ(l.viewer->pixel(9, 10), patternPixel(9, 10));
    EXPECT_EQ(l.viewer->pixel(10, 10), white);

    // Setting the same position changes nothing; moving it repaints both places.
    const int updates = l.viewer->updatesEnded;
    server.setCursorPos(Point(10, 10));
    request(l, Rect(0, 0, 64, 48), true);
    EXPECT_EQ(l.viewer->updatesEnded, updates);
    server.setCursorPos(Point(30, 20));
    // The request above found no change and is still open, so this one call can answer it. The
    // cursor's corner is now at (29, 19).
    server.tryUpdate();
    exchange(l);
    EXPECT_EQ(l.viewer->updatesEnded, updates + 1);
    EXPECT_EQ(l.viewer->pixel(9, 9), patternPixel(9, 9));
    EXPECT_EQ(l.viewer->pixel(29, 19), white);
}

TEST_F(RfbServer, ViewerThatDrawsTheCursorGetsItsShape)
{
    auto viewer = std::make_unique<TestViewer>();
    viewer->encodings = {encodingRaw, pseudoEncodingCursor};
    Link& l = connectViewer(std::move(viewer));
    const uint32_t data[9] = {};
    // Three pixels per row need the top three bits of a byte, so 0xE0 makes each row fully
    // visible.
    const uint8_t mask[3] = {0xE0, 0xE0, 0xE0};
    server.setCursor(3, 3, Point(1, 2), data, mask);
    clientOf(l.sock.get())->sendCursorShape();
    requestAll(l);
    // The shape pending since SetEncodings is replaced, not sent twice.
    ASSERT_EQ(l.viewer->cursors.size(), 1u);
    // A cursor rectangle carries the hotspot as its position: it starts at (1, 2), and 3 x 3
    // pixels further it ends at (4, 5).
    EXPECT_EQ(l.viewer->cursors.back(), Rect(1, 2, 4, 5));
    // Not drawn into the picture.
    EXPECT_EQ(l.viewer->pixel(0, 0), patternPixel(0, 0));
}

TEST_F(RfbServer, ColourMappedViewerLearnsTheColourCube)
{
    // Keeps the range of the colour map message, not the colours, so the test can check how many
    // entries were sent.
    struct MappedViewer : TestViewer
    {
        void setColourMapEntries(int first, int count, const uint16_t*) override
        {
            mapFirst = first;
            mapCount = count;
        }
        int mapFirst = -1, mapCount = -1;
    };
    auto viewer = std::make_unique<MappedViewer>();
    // The link knows only the base type; the fields added here need a pointer of their own, taken
    // before ownership moves.
    MappedViewer* v = viewer.get();
    // 8 bits per pixel with true colour off, so pixel values are indexes and mean nothing until a
    // colour map arrives.
    viewer->wantPF = std::make_unique<PixelFormat>(8, 8, false, false, 0, 0, 0, 0, 0, 0);
    Link& l = connectViewer(std::move(viewer));
    requestAll(l);
    EXPECT_EQ(v->mapFirst, 0);
    // Six levels for each of red, green and blue: 6 * 6 * 6 = 216 entries.
    EXPECT_EQ(v->mapCount, 216);
    EXPECT_EQ(l.viewer->updatesEnded, 1);
}

TEST_F(RfbServer, ServerShutdownClosesEveryone)
{
    // Declared outside the inner block so that it still captures what the server logs while it is
    // being destroyed.
    CaptureLogger log("bye");
    LogWriter::setLogParams("Connections:bye:100");
    {
        FakeDesktop d;
        MemSocket sock("192.0.2.7", 4242);
        // Declared last, so it is destroyed first, while the desktop and the socket it uses still
        // exist.
        VNCServerST s("short-lived", &d);
        s.addSocket(&sock);
        EXPECT_FALSE(sock.isShutdown());
    }
    ASSERT_GE(log.lines.size(), 2u);
    EXPECT_EQ(log.lines.front().text, "accepted: 192.0.2.7::4242");
    EXPECT_EQ(log.lines.back().text, "closed: 192.0.2.7::4242 (Server shutdown)");
}
