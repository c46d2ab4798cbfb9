// The host's RFB connection with the test as the desktop-share server: the handshake, the
// encodings and pixel format the settings impose, what is grabbed per share mode, Raw updates
// of the shared picture, the H.264 frames of share mode 4, input rights, and bad input.
#include "HostRfbLink.h"

#include "WVncMP/rfb/Clock.h"
#include "WVncMP/rfb/encodings/encodings.h"

#include <gtest/gtest.h>

#include <string>

namespace vnchost
{
namespace
{

constexpr int32_t kVideo = rfb::encodingVideo;
constexpr int32_t kCursor = rfb::pseudoEncodingCursor;
constexpr int32_t kDesktopSize = rfb::pseudoEncodingDesktopSize;

// Copies the list the connection holds at this moment, so a test compares content and order at
// once and later messages don't alter the result.
std::vector<int32_t> EncodingsOf(const CVNCHostConnection& c)
{
    return std::vector<int32_t>(c.cp.encodings(), c.cp.encodings() + c.cp.nEncodings());
}

TEST(HostConnection, ApprovesAtOnceAndServesTheShareRectangleInTheHostFormat)
{
    // The screen is twice the served size in each direction: 2560 / 2 = 1280 and 1440 / 2 = 720,
    // the numbers expected in the ServerInit below.
    HostRfbLink link(2560, 1440);
    const Bytes version = {'R', 'F', 'B', ' ', '0', '0', '3', '.', '0', '0', '8', '\n'};
    EXPECT_EQ(link.Take(), (std::vector<Bytes>{version}));
    link.Send(version);
    EXPECT_EQ(link.Take(), (std::vector<Bytes>{{1, 1}})); // one security type: None
    // Protocol 3.8 sends a security result even when the chosen type is None, so four zero bytes
    // must come before the host reads ClientInit.
    link.Send({1});
    EXPECT_EQ(link.Take(), (std::vector<Bytes>{{0, 0, 0, 0}})); // security result: success
    link.Send({1});                                            // a shared ClientInit
    const auto blocks = link.Take();
    ASSERT_EQ(blocks.size(), 1u);
    const Bytes& init = blocks[0];
    // Width and height take 4 bytes, the pixel format 16 and the name length 4, which makes 24.
    // The check is fatal because the reads below index into the block.
    ASSERT_GE(init.size(), 24u);
    EXPECT_EQ(Be16At(init, 0), 1280);
    EXPECT_EQ(Be16At(init, 2), 720);
    const Bytes format(init.begin() + 4, init.begin() + 20);
    // 32 bits per pixel, depth 24, little-endian, true colour, three 16-bit maxima of 255, shifts
    // 16, 8 and 0, then three padding bytes. In memory a pixel is therefore blue, green, red and
    // an unused byte.
    EXPECT_EQ(format, (Bytes{32, 24, 0, 1, 0, 255, 0, 255, 0, 255, 16, 8, 0, 0, 0, 0}));
    EXPECT_EQ(link.connection->state(), rfb::SConnection::RFBSTATE_NORMAL);
    // The settings were applied at ClientInit: the host's list, ending with Video.
    EXPECT_EQ(EncodingsOf(*link.connection), (std::vector<int32_t>{rfb::encodingCopyRect, kCursor, kDesktopSize, kVideo}));
}

TEST(HostConnection, EncodingListIsReplacedOnlyWhenItDiffersFromTheSettings)
{
    struct Case
    {
        const char* name;
        int32_t mode;
        uint8_t copyRect, cursor, desktopSize;
        std::initializer_list<int32_t> viewer;
        std::vector<int32_t> expected;
    };
    // 0 is Raw and 1 is CopyRect. A kept list stays exactly as the viewer sent it, even without
    // Video. A replaced list holds what the settings allow, in the host's order with Video last
    // and without Raw. In mode 3 the viewer's CopyRect alone is enough to force the replacement.
    const Case cases[] = {
        {"matching list kept", 0, 1, 1, 1, {0, 1, kCursor, kDesktopSize}, {0, 1, kCursor, kDesktopSize}},
        {"desktop size missing", 0, 1, 1, 1, {0, 1, kCursor}, {1, kCursor, kDesktopSize, kVideo}},
        {"cursor not offered", 0, 1, 0, 1, {0, 1, kCursor, kDesktopSize}, {1, kDesktopSize, kVideo}},
        {"no copies outside mode 0", 3, 1, 1, 1, {0, 1, kCursor, kDesktopSize}, {kCursor, kDesktopSize, kVideo}},
        {"mode 3 list already without copies", 3, 1, 1, 1, {0, kCursor, kDesktopSize}, {0, kCursor, kDesktopSize}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VncHostConfig config;
        config.nShareMode = c.mode;
        config.rcShare[2] = 640;
        config.rcShare[3] = 480;
        config.bUseCopyRect = c.copyRect;
        config.bSupportsLocalCursor = c.cursor;
        config.bSupportsDesktopResize = c.desktopSize;
        HostRfbLink link(1280, 720, config);
        link.Handshake();
        // The handshake has already applied the settings once. This message overwrites that list,
        // so the ApplyConfig that follows, with unchanged settings, has to compare against the
        // viewer's own choice.
        link.Send(SetEncodingsMsg(c.viewer));
        link.connection->ApplyConfig(config);
        EXPECT_EQ(EncodingsOf(*link.connection), c.expected);
        // The stored settings are adjusted too: asking for CopyRect in mode 3 reads back as 0, not
        // as the 1 passed in.
        EXPECT_EQ(link.connection->Config().bUseCopyRect, c.mode == 0 ? c.copyRect : 0);
    }
}

TEST(HostConnection, SendRegionFollowsTheShareMode)
{
    // Larger than the 320 x 240 share rectangle, so a mode that limits the region gives a
    // different answer from one that passes the request through.
    const rfb::Region requested(rfb::Rect(0, 0, 800, 600));
    struct Case
    {
        int32_t mode;
        rfb::Rect expected;
    };
    // Mode 0 returns the request, modes 1 and 2 return nothing, and modes 3 and 4 return the share
    // rectangle moved to the origin: 1280 - 960 = 320 wide and 840 - 600 = 240 high.
    for (const Case& c : {Case{0, rfb::Rect(0, 0, 800, 600)}, Case{1, rfb::Rect()}, Case{2, rfb::Rect()},
                          Case{3, rfb::Rect(0, 0, 320, 240)}, Case{4, rfb::Rect(0, 0, 320, 240)}}) {
        VncHostConfig config;
        config.nShareMode = c.mode;
        // Screen coordinates: the frame buffer starts at the rectangle's top-left corner.
        config.rcShare[0] = 960;
        config.rcShare[1] = 600;
        config.rcShare[2] = 1280;
        config.rcShare[3] = 840;
        EXPECT_EQ(ComputeSendRegion(config, requested).getBoundingRect(), c.expected) << "mode " << c.mode;
    }
}

TEST(HostConnection, RawUpdateIsTheSubsampledScreen)
{
    HostRfbLink link(2560, 1440);
    link.Handshake();
    // With Raw as the only encoding, each rectangle carries plain pixels that can be compared one
    // by one.
    link.Send(SetEncodingsMsg({rfb::encodingRaw}));
    link.Take();
    // The false makes the request non-incremental, so the whole area is due whether or not
    // anything has changed.
    link.Send(UpdateRequestMsg(false, 0, 0, 1280, 720));
    const auto blocks = link.Take();
    ASSERT_EQ(blocks.size(), 1u);
    std::vector<HostRect> rects;
    ASSERT_TRUE(ParseHostUpdate(blocks[0], rects));
    ASSERT_FALSE(rects.empty());
    size_t pixels = 0;
    for (const HostRect& r : rects) {
        ASSERT_EQ(r.encoding, rfb::encodingRaw);
        // Four bytes per pixel in the host format. The loops below index by this size, so a
        // mismatch has to stop the test here.
        ASSERT_EQ(r.data.size(), static_cast<size_t>(r.w) * r.h * 4);
        for (int y = 0; y < r.h; ++y) {
            // Row y of the frame buffer is screen row 2y: every second row of a 2560 x 1440 screen.
            const uint32_t expected = RowPixel(2 * (r.y + y));
            for (int x = 0; x < r.w; ++x) {
                const size_t at = (static_cast<size_t>(y) * r.w + x) * 4;
                // Assembles blue, green and red in little-endian order; the fourth byte of the
                // pixel is padding and is left out of the comparison.
                const uint32_t got = r.data[at] | (r.data[at + 1] << 8) | (r.data[at + 2] << 16);
                ASSERT_EQ(got, expected) << "at " << r.x + x << "," << r.y + y;
            }
        }
        pixels += static_cast<size_t>(r.w) * r.h;
    }
    // The server may split the picture into several rectangles, so the total area is checked
    // instead of their number.
    EXPECT_EQ(pixels, 1280u * 720u);
    EXPECT_TRUE(link.connection->LastSent() == rfb::Region(rfb::Rect(0, 0, 1280, 720)));
}

TEST(HostConnection, ANewShareRectangleWhileConnectedAnnouncesTheNewSize)
{
    HostRfbLink link(2560, 1440);
    link.Handshake();
    // The viewer has to list DesktopSize, since the protocol lets a server announce a new size
    // only to a viewer that supports it.
    link.Send(SetEncodingsMsg({rfb::encodingRaw, kDesktopSize}));
    link.Send(UpdateRequestMsg(true, 0, 0, 1280, 720));
    link.Take();
    // The server never goes without a frame buffer while a viewer is connected.
    link.desktop.SetShareRect({0, 0, 640, 480});
    EXPECT_FALSE(link.Closing());
    link.Send(UpdateRequestMsg(false, 0, 0, 640, 480));
    std::vector<HostRect> rects;
    bool announced = false;
    // The announcement may be in whichever block, so all are searched. ParseHostUpdate refills
    // rects for each update, and blocks it rejects are passed over.
    for (const Bytes& block : link.Take())
        if (ParseHostUpdate(block, rects))
            for (const HostRect& r : rects)
                announced |= r.encoding == kDesktopSize && r.w == 640 && r.h == 480;
    EXPECT_TRUE(announced);
    EXPECT_EQ(link.connection->cp.width, 640);
}

// Time stands still until a test changes seconds, so an hour's time-out can be tested without
// waiting.
class SteppedClock : public rfb::Clock
{
public:
    time_t now() const override { return seconds; }
    time_t seconds = 1000000;
};

TEST(HostConnection, AShareIsIdleOnlyWhileTheServerSideIsSilent)
{
    // Declared before the link so that it is destroyed after it, because the server is given a
    // pointer to this object.
    SteppedClock clock;
    HostRfbLink link(640, 480);
    link.server.setClock(&clock);
    link.Handshake();
    // The idle time-out is an hour; the server counts a deadline missed by more than a minute as
    // a jump of the clock, so each step lands just past the deadline it tests.
    clock.seconds += 3590;
    link.Send(UpdateRequestMsg(true, 0, 0, 8, 8)); // a viewer's request through the server
    clock.seconds += 20;
    // 3610 seconds have passed since the handshake but only 20 since the request, so the request
    // must have restarted the idle time.
    link.server.checkTimeouts();
    EXPECT_FALSE(link.Closing());
    link.connection->KeepAlive(); // the server's feedback
    clock.seconds += 3590;
    // 3590 seconds after KeepAlive but 3610 after the request: the connection stays open only
    // because KeepAlive counts as activity too.
    link.server.checkTimeouts();
    EXPECT_FALSE(link.Closing());
    clock.seconds += 20;
    // Now 3610 seconds after KeepAlive, 10 past the deadline and well within the minute that would
    // pass for a clock jump.
    link.server.checkTimeouts();
    EXPECT_TRUE(link.Closing());
    EXPECT_STREQ(link.connection->getCloseReason(), "Idle timeout");
}

TEST(HostConnection, ProcessAndWindowModesGrabNothing)
{
    for (int32_t mode : {1, 2}) {
        VncHostConfig config;
        config.nShareMode = mode;
        HostRfbLink link(640, 480, config);
        link.Handshake();
        link.Send(SetEncodingsMsg({rfb::encodingRaw}));
        const int before = link.grabs.load();
        link.Send(UpdateRequestMsg(false, 0, 0, 640, 480));
        EXPECT_EQ(link.grabs.load(), before) << "mode " << mode;
    }
    // The counterpart: the same request under the default settings must grab, otherwise an
    // unchanged counter above would prove nothing.
    HostRfbLink whole(640, 480);
    whole.Handshake();
    whole.Send(SetEncodingsMsg({rfb::encodingRaw}));
    const int before = whole.grabs.load();
    whole.Send(UpdateRequestMsg(false, 0, 0, 640, 480));
    EXPECT_GT(whole.grabs.load(), before);
}

TEST(HostConnection, AnUnchangedScreenIsNotGrabbedAgain)
{
    HostRfbLink link(640, 480);
    link.Handshake();
    link.Send(SetEncodingsMsg({rfb::encodingRaw}));
    link.Send(UpdateRequestMsg(false, 0, 0, 640, 480));
    // The full request has been answered, so this incremental one finds no change and stays open.
    // The tryUpdate calls below therefore have a viewer waiting and still must not grab.
    link.Send(UpdateRequestMsg(true, 0, 0, 640, 480));
    link.Take();
    const int before = link.grabs.load();
    for (int round = 0; round < 5; ++round)
        link.server.tryUpdate();
    EXPECT_EQ(link.grabs.load(), before);
    EXPECT_TRUE(link.Take().empty());
    link.desktop.MarkChanged(10, 10, 20, 20);
    link.server.tryUpdate();
    EXPECT_EQ(link.grabs.load(), before + 1);
    std::vector<HostRect> rects;
    const auto blocks = link.Take();
    ASSERT_EQ(blocks.size(), 1u);
    ASSERT_TRUE(ParseHostUpdate(blocks[0], rects));
    ASSERT_EQ(rects.size(), 1u);
    // HostRect holds a size while rfb::Rect takes corners, so the 20 x 20 change at 10,10 ends at
    // 30,30.
    EXPECT_EQ(rfb::Rect(rects[0].x, rects[0].y, rects[0].x + rects[0].w, rects[0].y + rects[0].h),
              rfb::Rect(10, 10, 30, 30));
}

TEST(HostConnection, AnotherPixelFormatIsAnnouncedAndTakenBack)
{
    HostRfbLink link(640, 480);
    link.Handshake();
    link.Send(SetPixelFormat565Msg());
    link.Take();
    // The viewer's format is accepted at first; it is the next ApplyConfig that returns the
    // connection to the host format.
    EXPECT_EQ(link.connection->cp.pf().bpp, 16);
    link.connection->ApplyConfig(VncHostConfig{});
    const auto blocks = link.Take();
    ASSERT_EQ(blocks.size(), 1u);
    // A type byte of 10, three zero bytes, then the same 16 format bytes that ServerInit carried.
    EXPECT_EQ(blocks[0], (Bytes{10, 0, 0, 0, 32, 24, 0, 1, 0, 255, 0, 255, 0, 255, 16, 8, 0, 0, 0, 0}));
    EXPECT_EQ(link.connection->cp.pf().bpp, 32);
}

// An IDR frame with a parameter set queued before it.
Bytes AnnexB(uint8_t nalHeader, size_t payload)
{
    // A four-byte start code and the NAL header, then filler that can't be mistaken for another
    // start code. The result is payload + 5 bytes long.
    Bytes frame = {0, 0, 0, 1, nalHeader};
    frame.resize(frame.size() + payload, 0xAB);
    return frame;
}

TEST(HostConnection, ModeFourSendsQueuedFramesAsVideoRectangles)
{
    VncHostConfig config;
    config.nShareMode = 4;
    config.rcShare[2] = 640;
    config.rcShare[3] = 480;
    HostRfbLink link(1280, 720, config);
    link.Handshake();
    link.Take();
    link.Send(UpdateRequestMsg(true, 0, 0, 640, 480));
    EXPECT_TRUE(link.Take().empty()); // nothing queued: the request waits
    EXPECT_TRUE(link.connection->readyForUpdate());

    // The low five bits of the header give the NAL type: 0x67 is 7, a sequence parameter set, and
    // 0x65 is 5, an IDR slice.
    const Bytes sps = AnnexB(0x67, 8);
    const Bytes idr = AnnexB(0x65, 300);
    ASSERT_TRUE(link.frames.AppendFrame(sps.data(), static_cast<uint32_t>(sps.size())));
    // No new request is sent: the one left waiting above is answered as soon as a frame is queued.
    link.server.tryUpdate();
    auto blocks = link.Take();
    ASSERT_EQ(blocks.size(), 1u);
    std::vector<HostRect> rects;
    ASSERT_TRUE(ParseHostUpdate(blocks[0], rects));
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_EQ(rects[0].encoding, kVideo);
    // The length counts the flag byte as well as the frame: 13 + 1 = 14.
    EXPECT_EQ(Be32At(rects[0].data, 0), sps.size() + 1);
    EXPECT_EQ(rects[0].data[4], 0x30); // not a key frame

    // The first frame used up the waiting request, so the second frame needs another.
    link.Send(UpdateRequestMsg(true, 0, 0, 640, 480));
    ASSERT_TRUE(link.frames.AppendFrame(idr.data(), static_cast<uint32_t>(idr.size())));
    link.server.tryUpdate();
    blocks = link.Take();
    ASSERT_EQ(blocks.size(), 1u);
    ASSERT_TRUE(ParseHostUpdate(blocks[0], rects));
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_EQ(rects[0].x, 0);
    EXPECT_EQ(rects[0].y, 0);
    EXPECT_EQ(rects[0].w, 640);
    EXPECT_EQ(rects[0].h, 480);
    Bytes expected;
    // 13 + 305 + 1 = 319. The parameter set is repeated here although it has already gone out as a
    // frame of its own.
    PutBe32(expected, static_cast<uint32_t>(sps.size() + idr.size() + 1));
    expected.push_back(0x31); // a key frame, behind its parameter set
    expected.insert(expected.end(), sps.begin(), sps.end());
    expected.insert(expected.end(), idr.begin(), idr.end());
    EXPECT_EQ(rects[0].data, expected);
}

TEST(HostConnection, RemoteInputFollowsTheSettingsAndIsMappedOntoTheScreen)
{
    HostRfbLink link(2560, 1440);
    link.Handshake();
    // Off by default: nothing reaches the desktop.
    link.Send(KeyMsg('a', true));
    link.Send(KeyMsg('a', false));
    link.Send(PointerMsg(0, 640, 360));
    EXPECT_TRUE(link.injector.events.empty());

    VncHostConfig allowed;
    allowed.bAcceptKeyboardEvent = 1;
    allowed.bAcceptPointerEvent = 1;
    link.connection->ApplyConfig(allowed);
    link.Send(KeyMsg('a', true));
    link.Send(KeyMsg('a', false));
    // Bit 2 of the mask is button 3, and 640,360 doubles to 1280,720. The move must come before
    // the press so that the click lands where it was aimed.
    link.Send(PointerMsg(0x04, 640, 360));
    ASSERT_GE(link.injector.events.size(), 4u);
    // A result of 0 from rfind means the text starts with "key "; the rest of the text is not
    // checked.
    EXPECT_EQ(link.injector.events[0].rfind("key ", 0), 0u);
    EXPECT_EQ(link.injector.events[1].rfind("key ", 0), 0u);
    EXPECT_EQ(link.injector.events[2], "move 1280,720");
    EXPECT_EQ(link.injector.events[3], "button 3 down");

    // Withdrawn rights hold at once.
    link.injector.events.clear();
    link.connection->ApplyConfig(VncHostConfig{});
    link.Send(PointerMsg(0, 100, 100));
    link.Send(KeyMsg('b', true));
    EXPECT_TRUE(link.injector.events.empty());
}

TEST(HostConnection, BadInputEndsTheConnectionWithoutReadingPastTheBlock)
{
    struct Case
    {
        const char* name;
        Bytes block;
        const char* reason;
    };
    // The full messages would take 10 bytes for the update request, 8 for the key event and 4 + 9
    // * 4 = 40 for nine encodings; the blocks here hold 5, 6 and 8.
    const Case cases[] = {
        {"update request cut short", {3, 0, 0, 0, 0}, "cut short"},
        {"key event cut short", {4, 1, 0, 0, 0, 0}, "cut short"},
        {"encodings fewer than counted", {2, 0, 0, 9, 0, 0, 0, 0}, "cut short"},
        {"unknown message type", {200, 1, 2, 3}, "unknown message type"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs its own link, because the bad block closes the connection.
        HostRfbLink link(640, 480);
        link.Handshake();
        link.Send(c.block);
        EXPECT_TRUE(link.Closing());
        EXPECT_NE(std::string(link.connection->getCloseReason()).find(c.reason), std::string::npos)
            << link.connection->getCloseReason();
    }
}

} // namespace
} // namespace vnchost
