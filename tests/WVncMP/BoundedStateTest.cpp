// What a hostile peer can make the library hold: the viewer's framebuffer size and RRE
// drawing, and on the server the number of connections, the blacklist's hosts and the keys
// one viewer holds down.
#include "CodecLoop.h"
#include "EncodingImages.h"
#include "RfbLoopback.h"

#include "WVncMP/rdr/MemOutStream.h"
#include "WVncMP/rfb/security/Blacklist.h"
#include "WVncMP/rfb/messages/CMsgReaderV3.h"
#include "WVncMP/rfb/viewer/ViewerCore.h"
#include "WVncMP/rfb/encodings/encodings.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using namespace rfb;

namespace {

// Notes the sizes a reader hands over without allocating anything for them.
class SizeHandler : public CMsgHandler
{
public:
    void setDesktopSize(int width, int height) override
    {
        CMsgHandler::setDesktopSize(width, height);
        sizes++;
    }
    void serverInit() override {}
    int sizes = 0;
};

struct ScreenCase
{
    const char* name;
    int width, height;
    const char* maxBytes;  // "MaxDesktopBytes", null for its default; "MaxDesktopSide" keeps its default
    bool accepted;
};

class ViewerScreenLimit : public ::testing::TestWithParam<std::tuple<ScreenCase, bool>>
{
};

TEST_P(ViewerScreenLimit, RefusesScreensBeyondTheParameters)
{
    const auto& [c, atInit] = GetParam();
    std::optional<ParamGuard> bytes;
    if (c.maxBytes)
        bytes.emplace(Viewer::maxDesktopBytes, c.maxBytes);
    rdr::MemOutStream os;
    SizeHandler handler;
    handler.cp.width = 640;
    handler.cp.height = 480;
    if (atInit) {
        // ServerInit: size, pixel format, name.
        os.writeU16(c.width);
        os.writeU16(c.height);
        PixelFormat(32, 24, false, true, 255, 255, 255, 16, 8, 0).write(os);
        os.writeU32(1);
        os.writeU8('x');
    } else {
        // A framebuffer update holding one desktop-size pseudo-rectangle.
        os.writeU8(0);
        os.writeU8(0);
        os.writeU16(1);
        for (int v : {0, 0, c.width, c.height})
            os.writeU16(static_cast<uint16_t>(v));
        os.writeS32(pseudoEncodingDesktopSize);
    }
    QueueInStream in;
    in.append(os.data(), os.length());
    CMsgReaderV3 reader(&handler, &in);
    handler.cp.setPF(PixelFormat(32, 24, false, true, 255, 255, 255, 16, 8, 0));

    auto read = [&] {
        if (atInit) {
            reader.readServerInit();
        } else {
            reader.readMsg();
            reader.readMsg();
        }
    };
    if (c.accepted) {
        EXPECT_NO_THROW(read());
        EXPECT_EQ(handler.cp.width, c.width);
        EXPECT_EQ(handler.cp.height, c.height);
        return;
    }
    try {
        read();
        ADD_FAILURE() << "accepted " << c.width << " x " << c.height;
    } catch (rdr::Exception& e) {
        EXPECT_NE(std::string(e.str()).find("too large"), std::string::npos) << e.str();
    }
    // Nothing of the refused size reached the viewer.
    EXPECT_EQ(handler.sizes, 0);
    EXPECT_EQ(handler.cp.width, 640);
}

const ScreenCase kScreens[] = {
    // By default a screen is at most 8192 a side and 256 MiB of pixels.
    {"Largest", 8192, 8192, nullptr, true},
    {"OneColumnTooWide", 8193, 1, nullptr, false},
    {"OneRowTooHigh", 1, 8193, nullptr, false},
    {"WholeRange", 65535, 65535, nullptr, false},
    {"WideAndHighWithinTheSides", 8192, 8192, "268435455", false},
    {"WithinSmallerMemory", 1000, 1000, "4000000", true},
    {"BeyondSmallerMemory", 1001, 1000, "4000000", false},
};

INSTANTIATE_TEST_SUITE_P(Viewer, ViewerScreenLimit,
                         ::testing::Combine(::testing::ValuesIn(kScreens), ::testing::Bool()),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "AtServerInit" : "InDesktopSize");
                         });

TEST(ViewerRre, SubrectanglesMayPaintAtMostFourTimesTheirRectangle)
{
    struct Case
    {
        const char* name;
        uint32_t count;
        int side;  // of each sub-rectangle, at 0,0
        bool accepted;
    };
    const Case cases[] = {
        {"four full covers", 4, 32, true},
        {"five full covers", 5, 32, false},
        {"many empty sub-rectangles", 5000, 0, true},
        {"a hundred thousand small covers", 100000, 2, false},
    };
    for (const Case& c : cases) {
        CodecLoop loop(encimg::rgb888(), 32, 32);
        rdr::MemOutStream os;
        os.writeU8(0);
        os.writeU8(0);
        os.writeU16(1);
        for (int v : {0, 0, 32, 32})
            os.writeU16(static_cast<uint16_t>(v));
        os.writeS32(encodingRRE);
        os.writeU32(c.count);
        os.writeU32(0);
        for (uint32_t i = 0; i < c.count; ++i) {
            os.writeU32(0x00FF0000);
            for (int v : {0, 0, c.side, c.side})
                os.writeU16(static_cast<uint16_t>(v));
        }
        const std::vector<uint8_t> bytes(os.data(), os.data() + os.length());
        if (c.accepted) {
            EXPECT_NO_THROW(loop.decode(bytes)) << c.name;
        } else {
            EXPECT_THROW(loop.decode(bytes), rdr::BadDataException) << c.name;
            // Refused as soon as the bound is passed, not after the last sub-rectangle.
            if (c.count > 5) {
                EXPECT_GT(loop.input.left(), 0u) << c.name;
            }
        }
    }
}

class BoundedServer : public ServerFixture
{
};

TEST_F(BoundedServer, ConnectionsBeyondTheLimitAreRefused)
{
    for (int limit : {1, 3}) {
        while (!server.getClients().empty())
            server.removeSocket(server.getClients().front()->getSock());
        ParamGuard max(Server::maxConnections, std::to_string(limit).c_str());
        for (int i = 0; i < limit; i++)
            EXPECT_FALSE(addSocket("10.0.0." + std::to_string(i))->isShutdown()) << limit;
        MemSocket* refused = addSocket("10.0.1.1");
        EXPECT_TRUE(refused->isShutdown()) << limit;
        EXPECT_EQ(server.getClients().size(), static_cast<size_t>(limit));
        const std::string reason = "Too many connections";
        EXPECT_EQ(refused->out().take(),
                  ByteWriter().str("RFB 003.003\n").u32(0).u32(reason.size()).str(reason).b);
        // Until the owner removes it, a refused socket may still be flushed.
        EXPECT_NO_THROW(server.processSocketWriteEvent(refused));
        server.removeSocket(refused);
        MemSocket stranger;
        EXPECT_THROW(server.processSocketWriteEvent(&stranger), rdr::Exception);
    }
}

TEST_F(BoundedServer, HeldKeysAreBounded)
{
    Link& l = connectViewer();
    const uint32_t total = VNCSConnectionST::kMaxPressedKeys + 50;
    for (uint32_t k = 0; k < total; k++)
        l.viewer->writer()->keyEvent(0x1000 + k, true);
    // A key already held may be pressed again (auto-repeat) and released.
    l.viewer->writer()->keyEvent(0x1000, true);
    l.viewer->writer()->keyEvent(0x1001, false);
    exchange(l);
    size_t presses = 0, releases = 0;
    for (const KeyCall& k : desktop.keys)
        (k.down ? presses : releases)++;
    EXPECT_EQ(presses, VNCSConnectionST::kMaxPressedKeys + 1);
    EXPECT_EQ(releases, 1u);

    // Closing releases exactly the keys still held.
    desktop.keys.clear();
    server.removeSocket(l.sock.get());
    EXPECT_EQ(desktop.keys.size(), VNCSConnectionST::kMaxPressedKeys - 1);
}

TEST_F(BoundedServer, HandshakeLeftIncompleteIsDroppedAfterTheTimeout)
{
    // What the viewer sends, whether a step is left half done, and so whether the viewer is
    // dropped once ClientWaitTimeMillis (20 s) has passed on the server's clock.
    struct Case
    {
        const char* name;
        const char* secTypes;
        Bytes sent;
        bool dropped;
    };
    const Case cases[] = {
        {"nothing", "None", {}, false},
        {"part of the version", "None", ByteWriter().str("RFB 003").b, true},
        {"the whole version", "None", ByteWriter().str("RFB 003.008\n").b, false},
        {"part of the VNC response", "VncAuth", ByteWriter().str("RFB 003.008\n").u8(2).pad(5).b, true},
    };
    for (const Case& c : cases) {
        ParamGuard types(Server::securityTypes, c.secTypes);
        MemSocket* sock = addSocket("10.1.1.1");
        if (!c.sent.empty())
            deliver(sock, c.sent);
        VNCSConnectionST* conn = clientOf(sock);
        ASSERT_TRUE(conn) << c.name;
        clock.t += 19;
        server.checkTimeouts();
        EXPECT_FALSE(sock->isShutdown()) << c.name;
        clock.t += 2;
        server.checkTimeouts();
        EXPECT_EQ(sock->isShutdown(), c.dropped) << c.name;
        if (c.dropped) {
            EXPECT_STREQ(conn->getCloseReason(), "Timed out waiting for the rest of a message") << c.name;
        }
        server.removeSocket(sock);
    }
}

TEST(BlacklistBound, ForgetsHostsThatAreNotBlockedFirst)
{
    ParamGuard threshold(Server::blacklistThreshold, "5");
    FakeClock clock;
    Blacklist blacklist(&clock);
    for (int i = 0; i < 6; i++)
        blacklist.CheckAndMark("10.6.6.6");
    EXPECT_TRUE(blacklist.CheckAndMark("10.6.6.6"));

    // A flood of new addresses never grows the list past its bound, and the host blocked
    // now is not among those forgotten to make room.
    for (int i = 0; i < 3 * static_cast<int>(Blacklist::kMaxHosts); i++) {
        blacklist.CheckAndMark(("10.7." + std::to_string(i / 256) + "." + std::to_string(i % 256)).c_str());
        ASSERT_LE(blacklist.size(), Blacklist::kMaxHosts);
    }
    EXPECT_TRUE(blacklist.CheckAndMark("10.6.6.6"));
}

} // namespace
