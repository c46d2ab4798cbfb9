// The viewer's RFB connection against the blocks a desktop-share host writes: the handshake
// and its one outstanding request, every encoding decoded into the memory window's 5-6-5
// frame buffer, the host's pixel-format message mid-stream, desktop-size changes, the input
// the settings allow, lateness, and each kind of bad input ending where it should.
#include "FakeVncView.h"
#include "ViewerRig.h"

#include "WVncMP/rdr/Exception.h"
#include "WVncMP/rfb/encodings/encodings.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using viewrig::Host32;
using viewrig::Host565;
using viewrig::TestHost;
using viewrig::UpdateRequest;
using viewrig::ViewerRig;

// The 5-6-5 pixel at (x, y) of the viewer's frame buffer.
uint16_t ViewPixel(const vncview::ViewerPixelBuffer& fb, int x, int y)
{
    uint16_t p = 0;
    std::memcpy(&p, fb.data() + (static_cast<size_t>(y) * fb.getStride() + x) * 2, 2);
    return p;
}

// Every pixel of the viewer's frame buffer inside r against the host picture; the first
// mismatch as text, or "".
std::string CompareWithSource(const vncview::ViewerPixelBuffer& fb, const rfb::ManagedPixelBuffer& source,
                              const rfb::Rect& r)
{
    const rfb::PixelFormat& pf = source.getPF();
    const int bytes = pf.bpp / 8;
    for (int y = r.tl.y; y < r.br.y; ++y)
        for (int x = r.tl.x; x < r.br.x; ++x) {
            uint32_t p = 0;
            std::memcpy(&p, source.data() + (static_cast<size_t>(y) * source.width() + x) * bytes, bytes);
            const uint16_t want = viewrig::To565(p, pf);
            const uint16_t got = ViewPixel(fb, x, y);
            if (want != got)
                return "at " + std::to_string(x) + "," + std::to_string(y) + ": " + std::to_string(got) +
                       " instead of " + std::to_string(want);
        }
    return "";
}

TEST(ViewConnection, HandshakeAnswersNoneAndAsksForOneFullUpdateThenIncrementalOnes)
{
    ViewerRig rig;
    TestHost host(Host32(), 64, 48);
    rig.Handshake(host);

    ByteWriter want;
    want.str("RFB 003.008\n").u8(1).u8(0); // version, security None, a ClientInit not shared
    want.bytes(UpdateRequest(false, 64, 48).data(), 10);
    EXPECT_EQ(rig.Sent(), want.b);
    ASSERT_NE(rig.connection.window(), nullptr);
    EXPECT_EQ(rig.connection.state(), rfb::CConnection::RFBSTATE_NORMAL);

    // A second request waits for the update to end; then it is incremental.
    rig.connection.requestUpdate();
    EXPECT_EQ(rig.Sent().size(), want.b.size());
    auto source = viewrig::Pattern(Host32(), 64, 48);
    rig.FeedOk(host.Update(source.get(), rfb::Rect(0, 0, 64, 48), rfb::encodingRaw));
    want.bytes(UpdateRequest(true, 64, 48).data(), 10);
    EXPECT_EQ(rig.Sent(), want.b);
    // The frame went to the sink as an I420 picture.
    ASSERT_EQ(rig.sink.frames.size(), 1u);
    EXPECT_EQ(rig.sink.frames[0].bytes.size(), 64u * 48 * 3 / 2);
}

TEST(ViewConnection, SecurityTypeOtherThanNoneAloneEndsTheHandshake)
{
    ViewerRig rig;
    rig.Feed(TestHost::Version());
    EXPECT_THROW(rig.Feed(TestHost::SecurityTypes({2})), rdr::Exception);
    EXPECT_EQ(rig.connection.window(), nullptr);
    EXPECT_EQ(rig.Sent(), toBytes("RFB 003.008\n"));
}

struct EncodingCase
{
    const char* name;
    int encoding;
    bool host565;
};

class ViewConnectionEncodings : public ::testing::TestWithParam<EncodingCase>
{
};

TEST_P(ViewConnectionEncodings, FrameBufferEqualsTheHostPictureTranslated)
{
    const rfb::PixelFormat pf = GetParam().host565 ? Host565() : Host32();
    ViewerRig rig;
    TestHost host(pf, 96, 40);
    rig.Handshake(host);
    auto source = viewrig::Pattern(pf, 96, 40, 3);
    rig.FeedOk(host.Update(source.get(), rfb::Rect(0, 0, 96, 40), GetParam().encoding));
    EXPECT_EQ(CompareWithSource(rig.Frame(), *source, rfb::Rect(0, 0, 96, 40)), "");
    // A second, partial update over the first.
    auto next = viewrig::Pattern(pf, 96, 40, 11);
    rig.FeedOk(host.Update(next.get(), rfb::Rect(10, 5, 60, 30), GetParam().encoding));
    EXPECT_EQ(CompareWithSource(rig.Frame(), *next, rfb::Rect(10, 5, 60, 30)), "");
    EXPECT_EQ(CompareWithSource(rig.Frame(), *source, rfb::Rect(60, 30, 96, 40)), "");
    EXPECT_EQ(rig.sink.frames.size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Encodings, ViewConnectionEncodings,
                         ::testing::Values(EncodingCase{"Raw32", rfb::encodingRaw, false},
                                           EncodingCase{"RRE32", rfb::encodingRRE, false},
                                           EncodingCase{"Hextile32", rfb::encodingHextile, false},
                                           EncodingCase{"ZRLE32", rfb::encodingZRLE, false},
                                           EncodingCase{"Tight32", rfb::encodingTight, false},
                                           EncodingCase{"Raw16", rfb::encodingRaw, true},
                                           EncodingCase{"Hextile16", rfb::encodingHextile, true},
                                           EncodingCase{"ZRLE16", rfb::encodingZRLE, true},
                                           EncodingCase{"Tight16", rfb::encodingTight, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ViewConnection, PixelFormatMessageMidStreamChangesWhatTheDecodersWrite)
{
    ViewerRig rig;
    TestHost host(Host32(), 32, 32);
    rig.Handshake(host);
    auto first = viewrig::Pattern(Host32(), 32, 32, 1);
    rig.FeedOk(host.Update(first.get(), rfb::Rect(0, 0, 32, 32), rfb::encodingHextile));

    rig.FeedOk(host.PixelFormat(Host565()));
    EXPECT_TRUE(rig.connection.cp.pf().equal(Host565()));
    auto second = viewrig::Pattern(Host565(), 32, 32, 9);
    rig.FeedOk(host.Update(second.get(), rfb::Rect(0, 0, 32, 32), rfb::encodingHextile));
    EXPECT_EQ(CompareWithSource(rig.Frame(), *second, rfb::Rect(0, 0, 32, 32)), "");

    // A format with a zero maximum is read and ignored.
    ByteWriter zero;
    zero.u8(10).pad(3).u8(32).u8(24).u8(0).u8(1).u16(255).u16(255).u16(0).u8(16).u8(8).u8(0).pad(3);
    rig.FeedOk(zero.b);
    EXPECT_TRUE(rig.connection.cp.pf().equal(Host565()));
}

TEST(ViewConnection, DesktopSizeChangeResizesTheFrameAndReportsBothSizes)
{
    ViewerRig rig;
    TestHost host(Host32(), 64, 48);
    rig.Handshake(host);
    auto source = viewrig::Pattern(Host32(), 64, 48);
    rig.FeedOk(host.Update(source.get(), rfb::Rect(0, 0, 64, 48), rfb::encodingRaw));
    uint32_t drawing = 0, desktop = 0;
    ASSERT_TRUE(rig.connection.checkViewChanged(&drawing, &desktop));
    EXPECT_EQ(drawing, (64u << 16) | 48u);
    EXPECT_FALSE(rig.connection.checkViewChanged(&drawing, &desktop));

    rig.FeedOk(host.DesktopSize(1280, 720));
    EXPECT_EQ(rig.Frame().width(), 1280);
    ASSERT_TRUE(rig.connection.checkViewChanged(&drawing, &desktop));
    EXPECT_EQ(drawing, (1280u << 16) | 720u);
    EXPECT_EQ(desktop, (1280u << 16) | 720u);
    // The next frame has the new size: 1,280 x 720 x 12 / 8 bytes.
    ASSERT_FALSE(rig.sink.frames.empty());
    EXPECT_EQ(rig.sink.frames.back().width, 1280u);
    EXPECT_EQ(rig.sink.frames.back().height, 720u);
    EXPECT_EQ(rig.sink.frames.back().bytes.size(), 1382400u);
    // The old picture keeps its top-left place.
    EXPECT_EQ(CompareWithSource(rig.Frame(), *source, rfb::Rect(0, 0, 64, 48)), "");
}

TEST(ViewConnection, EmptyRectangleAndTrailingBytesAreSkipped)
{
    ViewerRig rig;
    TestHost host(Host32(), 16, 16);
    rig.Handshake(host);
    // An empty rectangle with 5 data bytes, then a Raw 2 x 1 rectangle with 3 bytes more than
    // its pixels.
    ByteWriter w;
    w.u8(0).u8(0).u16(2);
    w.u16(1).u16(1).u16(0).u16(0).s32(rfb::encodingRaw).u32(5).pad(5);
    w.u16(0).u16(0).u16(2).u16(1).s32(rfb::encodingRaw).u32(11);
    const uint32_t pixels[2] = {0x00FF0000, 0x000000FF}; // in the host's (little-endian) order
    w.bytes(pixels, sizeof(pixels)).pad(3);
    rig.FeedOk(w.b);
    EXPECT_EQ(ViewPixel(rig.Frame(), 0, 0), 0xF800);
    EXPECT_EQ(ViewPixel(rig.Frame(), 1, 0), 0x001F);
    EXPECT_EQ(rig.sink.frames.size(), 1u);
}

struct BadStreamCase
{
    const char* name;
    Bytes block;
    bool badData; // rdr::BadDataException rather than another rdr::Exception
};

class ViewConnectionBadStream : public ::testing::TestWithParam<BadStreamCase>
{
};

TEST_P(ViewConnectionBadStream, EndsWithTheRightKindOfException)
{
    ViewerRig rig;
    TestHost host(Host32(), 16, 16);
    rig.Handshake(host);
    const Bytes& block = GetParam().block;
    try {
        rig.Feed(block);
        FAIL() << "no exception";
    } catch (const rdr::BadDataException&) {
        EXPECT_TRUE(GetParam().badData);
    } catch (const rdr::Exception& e) {
        EXPECT_FALSE(GetParam().badData) << e.str();
    }
}

Bytes UpdateWith(int x, int y, int w, int h, uint32_t length)
{
    return ByteWriter().u8(0).u8(0).u16(1).u16(x).u16(y).u16(w).u16(h).s32(rfb::encodingRaw).u32(length).b;
}

INSTANTIATE_TEST_SUITE_P(
    Bad, ViewConnectionBadStream,
    ::testing::Values(BadStreamCase{"RectTooBig", UpdateWith(10, 10, 7, 1, 28), true},
                      BadStreamCase{"UnknownMessageType", {42}, false},
                      // A block that ends inside a rectangle's pixels ends the stream.
                      BadStreamCase{"CutMidMessage", UpdateWith(0, 0, 4, 4, 64), false},
                      // 100,000 x 100,000 is past what the viewer agrees to hold.
                      BadStreamCase{"OversizedScreen",
                                    ByteWriter().u8(0).u8(0).u16(1).u16(0).u16(0).u16(60000).u16(60000).s32(-223).b,
                                    false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ViewConnection, InputFollowsTheSettingsAndTheState)
{
    VncViewConfig config = ViewerRig::DefaultConfig();
    config.bSendPointerEvent = 0;
    ViewerRig rig(true, config);
    rig.FeedOk(TestHost::Version());
    rig.FeedOk(TestHost::SecurityTypes({1}));
    rig.FeedOk(TestHost::SecurityOk());
    const size_t handshake = rig.Sent().size();
    // Clipboard text before the normal state is dropped.
    rig.connection.clientCutText("early", 5);
    EXPECT_EQ(rig.Sent().size(), handshake);

    TestHost host(Host32(), 1280, 720);
    rig.FeedOk(host.ServerInit());
    const size_t before = rig.Sent().size();
    rig.connection.pointerEvent(rfb::Point(5, 5), 1);
    EXPECT_EQ(rig.Sent().size(), before);
    rig.connection.keyEvent(0x61, true);
    rig.connection.clientCutText("hi", 2);
    const Bytes sent = rig.Sent();
    const Bytes tail(sent.begin() + static_cast<std::ptrdiff_t>(before), sent.end());
    EXPECT_EQ(tail, ByteWriter().u8(4).u8(1).pad(2).u32(0x61).u8(6).pad(3).u32(2).str("hi").b);

    // Pointer events, once allowed, are clamped to the frame.
    config.bSendPointerEvent = 1;
    rig.connection.setConfig(config, true, 0);
    rig.connection.pointerEvent(rfb::Point(-5, 70000), 0);
    const Bytes all = rig.Sent();
    const Bytes last(all.end() - 6, all.end());
    EXPECT_EQ(last, ByteWriter().u8(5).u8(0).u16(0).u16(719).b);
}

TEST(ViewConnection, LateConnectionSkipsImagesPresentsNothingAndAsksForNothing)
{
    ViewerRig rig;
    TestHost host(Host32(), 32, 32);
    rig.Handshake(host);
    const size_t requests = rig.Sent().size();
    rig.connection.setLate(true);
    auto source = viewrig::Pattern(Host32(), 32, 32, 5);
    rig.FeedOk(host.Update(source.get(), rfb::Rect(0, 0, 32, 32), rfb::encodingRaw));
    // Nothing was drawn, so the window was not even created.
    EXPECT_FALSE(static_cast<vncview::FrameWindow*>(rig.connection.window())->created());
    EXPECT_TRUE(rig.sink.frames.empty());
    EXPECT_EQ(rig.Sent().size(), requests);

    // Caught up: the next update draws and asks again.
    rig.connection.setLate(false);
    rig.FeedOk(host.Update(source.get(), rfb::Rect(0, 0, 32, 32), rfb::encodingRaw));
    EXPECT_EQ(CompareWithSource(rig.Frame(), *source, rfb::Rect(0, 0, 32, 32)), "");
    EXPECT_EQ(rig.sink.frames.size(), 1u);
    EXPECT_EQ(rig.Sent().size(), requests + 10);
}

TEST(ViewConnection, ColourMapOfAnEightBitHostReachesTheFrameAndStopsAtTheLastEntry)
{
    ViewerRig rig;
    const rfb::PixelFormat map8(8, 8, false, false, 0, 0, 0, 0, 0, 0);
    TestHost host(map8, 8, 8);
    // A colour-mapped host format cannot be translated: refused, drawing dropped.
    rig.Handshake(host);
    rig.FeedOk(ByteWriter().u8(0).u8(0).u16(1).u16(0).u16(0).u16(1).u16(1).s32(0).u32(1).u8(2).b);
    EXPECT_EQ(ViewPixel(rig.Frame(), 0, 0), 0);
    // Entries from 254 on: the two past 255 are dropped, nothing else is written.
    ByteWriter w;
    w.u8(1).u8(0).u16(254).u16(4);
    for (int i = 0; i < 4; ++i)
        w.u16(0xFFFF).u16(0).u16(0);
    rig.FeedOk(w.b);
    int r = 0, g = 0, b = 0;
    const_cast<vncview::ViewerPixelBuffer&>(rig.Frame()).lookup(255, &r, &g, &b);
    EXPECT_EQ(r, 0xFFFF);
    // A count of 0 is fine too.
    rig.FeedOk(ByteWriter().u8(1).u8(0).u16(0).u16(0).b);
}

TEST(ViewConnection, OnScreenWindowKeepsTheFrameInTheViewsFormatAndShowsACopy)
{
    vncviewtest::FakeViewFactory factory;
    VncViewConfig config = ViewerRig::DefaultConfig();
    int parent = 0;
    config.hWndParent = &parent;
    config.rcView = {10, 20, 330, 260};
    ViewerRig rig(false, config);
    TestHost host(Host32(), 40, 30);
    rig.Handshake(host);
    // Before the view exists the native format is an 8-bit one.
    EXPECT_FALSE(rig.connection.window()->getNativePF().trueColour);
    auto source = viewrig::Pattern(Host32(), 40, 30);
    rig.FeedOk(host.Update(source.get(), rfb::Rect(0, 0, 40, 30), rfb::encodingHextile));
    // The view's native format equals the host's: the pixels are copied untranslated.
    EXPECT_FALSE(rig.Frame().translating());
    EXPECT_EQ(std::memcmp(rig.Frame().data(), source->data(), 40 * 30 * 4), 0);
    auto view = factory.Last();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->frameRect, config.rcView);
    ASSERT_EQ(view->Frames().size(), 1u);
    EXPECT_EQ(std::memcmp(view->Frames()[0]->pixels.data(), source->data(), 40 * 30 * 4), 0);
    // The drawing rectangle is the image's place in the view's own coordinates.
    VncViewConfig out;
    rig.connection.getConfig(&out);
    EXPECT_EQ(out.rcView, (tagRECT{0, 0, 320, 240}));
    EXPECT_EQ(out.hWndViewer, nullptr);
    EXPECT_TRUE(rig.sink.frames.empty());
    uint32_t drawing = 0, desktop = 0;
    EXPECT_TRUE(rig.connection.checkViewChanged(&drawing, &desktop));
    EXPECT_EQ(desktop, 40u << 16 | 30u);
}

} // namespace

namespace {

TEST(ViewConnection, NewParentAndRectangleShowTheMemoryFrameAgainAtTheSameSize)
{
    ViewerRig rig;
    TestHost host(Host32(), 48, 32);
    rig.Handshake(host);
    auto source = viewrig::Pattern(Host32(), 48, 32);
    rig.FeedOk(host.Update(source.get(), rfb::Rect(0, 0, 48, 32), rfb::encodingRaw));
    ASSERT_EQ(rig.sink.frames.size(), 1u);

    VncViewConfig config = ViewerRig::DefaultConfig();
    int parent = 0;
    config.hWndParent = &parent;
    config.rcView = {0, 0, 200, 100};
    rig.connection.setConfig(config, true, reinterpret_cast<uintptr_t>(static_cast<IVncFrameSink*>(&rig.sink)));
    rig.connection.applyConfig();
    // Once for the new parent, once for the rectangle; the frame keeps its size and picture.
    ASSERT_EQ(rig.sink.frames.size(), 3u);
    EXPECT_EQ(rig.sink.frames[2].width, 48u);
    EXPECT_EQ(rig.sink.frames[2].height, 32u);
    EXPECT_EQ(rig.sink.frames[2].bytes, rig.sink.frames[0].bytes);
    // The memory window draws the whole frame whatever rectangle it is given.
    VncViewConfig out;
    rig.connection.getConfig(&out);
    EXPECT_EQ(out.rcView, (tagRECT{0, 0, 48, 32}));
}

TEST(ViewConnection, ReceiveStateLineAfterASecondRestartsTheRequestCount)
{
    ViewerRig rig;
    TestHost host(Host32(), 16, 16);
    rig.Handshake(host);
    auto source = viewrig::Pattern(Host32(), 16, 16);
    rig.FeedOk(host.Update(source.get(), rfb::Rect(0, 0, 16, 16), rfb::encodingRaw));
    EXPECT_GT(vncview::CVNCViewConnection::PendingRequestCount(), 0u);
    // A second on: the next request writes the line and starts counting again from it.
    rig.tick += 1000;
    rig.FeedOk(host.Update(source.get(), rfb::Rect(0, 0, 16, 16), rfb::encodingRaw));
    EXPECT_EQ(vncview::CVNCViewConnection::PendingRequestCount(), 0u);
    rig.FeedOk(host.Update(source.get(), rfb::Rect(0, 0, 16, 16), rfb::encodingRaw));
    EXPECT_EQ(vncview::CVNCViewConnection::PendingRequestCount(), 1u);
}

} // namespace
