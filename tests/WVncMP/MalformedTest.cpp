// Hostile and broken input: whatever a viewer or a server sends, the other side ends the
// connection cleanly with a reason in the log, never crashes and never allocates by a count
// it was sent.
#include "LogCapture.h"
#include "RfbLoopback.h"

#include "WVncMP/rdr/Exception.h"
#include "WVncMP/rdr/MemInStream.h"
#include "WVncMP/rfb/messages/CMsgHandler.h"
#include "WVncMP/rfb/messages/CMsgReaderV3.h"
#include "WVncMP/rfb/server/ServerCore.h"

#include <gtest/gtest.h>

#include <random>

using namespace rfb;

namespace {

struct BadMessage
{
    const char* name;
    Bytes bytes;
    const char* closeReason;  // null: the connection must stay up
};

Bytes pixelFormatMessage(int bpp, bool trueColour)
{
    return ByteWriter().u8(0).pad(3).u8(bpp).u8(bpp).u8(0).u8(trueColour).u16(255).u16(255).u16(255).u8(16).u8(8).u8(0).pad(3).b;
}

class MalformedFromViewer : public ServerFixture, public ::testing::WithParamInterface<BadMessage>
{
};

} // namespace

TEST_P(MalformedFromViewer, EndsInACleanClose)
{
    CaptureLogger log("bad");
    LogWriter::setLogParams("Connections:bad:100");
    Link& l = connectViewer();
    deliver(l.sock.get(), GetParam().bytes);
    VNCSConnectionST* c = clientOf(l.sock.get());
    ASSERT_NE(c, nullptr);

    if (!GetParam().closeReason) {
        EXPECT_FALSE(l.sock->isShutdown());
        // Still speaking the protocol.
        l.viewer->writer()->writeFramebufferUpdateRequest(Rect(0, 0, 64, 48), false);
        exchange(l);
        EXPECT_EQ(l.viewer->updatesEnded, 1);
        return;
    }
    EXPECT_TRUE(l.sock->isShutdown());
    EXPECT_STREQ(c->getCloseReason(), GetParam().closeReason);
    const std::string endpoint = c->getPeerEndpoint();
    server.removeSocket(l.sock.get());
    EXPECT_EQ(log.lines.back().text, "closed: " + endpoint + " (" + GetParam().closeReason + ")");
}

INSTANTIATE_TEST_SUITE_P(
    Messages, MalformedFromViewer,
    ::testing::Values(
        BadMessage{"UnknownType", ByteWriter().u8(9).pad(20).b, "unknown message type"},
        BadMessage{"TypeAboveTheRange", ByteWriter().u8(255).b, "unknown message type"},
        // The host's stream has a one-byte buffer: a value cut at the end of the block cannot
        // be completed and says so.
        BadMessage{"EncodingsCountBeyondTheData", ByteWriter().u8(2).pad(1).u16(1000).s32(0).s32(1).b,
                   "FdInStream overrun: max itemSize exceeded"},
        BadMessage{"TruncatedPixelFormat", ByteWriter().u8(0).pad(3).u8(32).b, "Clean disconnection"},
        BadMessage{"TruncatedKey", ByteWriter().u8(4).u8(1).b, "Clean disconnection"},
        BadMessage{"HugeCutTextCount", ByteWriter().u8(6).pad(3).u32(0xFFFFFFFF).str("abc").b,
                   "Clean disconnection"},
        BadMessage{"TwentyFourBitPixels", pixelFormatMessage(24, true), "setPF: not 8, 16 or 32 bpp?"},
        BadMessage{"ColourMapAt16Bits", pixelFormatMessage(16, false),
                   "TransImageGetter: outPF has colour map but not 8bpp"},
        BadMessage{"RequestFarOutside", ByteWriter().u8(3).u8(0).u16(65535).u16(65535).u16(65535).u16(65535).b,
                   nullptr},
        BadMessage{"OverLongCutTextSkipped",
                   ByteWriter().u8(6).pad(3).u32(262145).pad(262145).b, nullptr}),
    [](const ::testing::TestParamInfo<BadMessage>& info) { return std::string(info.param.name); });

TEST_F(ServerFixture, HandshakeGarbageClosesWithReason)
{
    MemSocket* s = addSocket();
    deliver(s, toBytes("SSH-2.0-Open"));
    EXPECT_TRUE(s->isShutdown());
    EXPECT_STREQ(clientOf(s)->getCloseReason(), "reading version failed: not an RFB client?");
    // Further input on a closed connection is ignored.
    deliver(s, toBytes("more"));
}

TEST_F(ServerFixture, RandomBytesNeverCrashTheServer)
{
    std::mt19937 rng(1234);
    for (int round = 0; round < 300; round++) {
        Link& l = connectViewer();
        Bytes junk(1 + rng() % 64);
        for (uint8_t& b : junk)
            b = static_cast<uint8_t>(rng());
        // Mostly valid types, so that the message readers themselves get exercised.
        junk[0] = static_cast<uint8_t>(rng() % 8);
        deliver(l.sock.get(), junk);
        server.removeSocket(l.sock.get());
    }
    EXPECT_TRUE(server.getClients().empty());
}

namespace {
class NullHandler : public CMsgHandler
{
public:
    NullHandler()
    {
        cp.width = 64;
        cp.height = 48;
        cp.setPF(rgb888());
    }
    void setColourMapEntries(int, int, const uint16_t*) override {}
};
} // namespace

TEST(MalformedFromServer, RandomBytesOnlyEverThrowLibraryExceptions)
{
    std::mt19937 rng(99);
    testing::internal::CaptureStderr();
    for (int round = 0; round < 2000; round++) {
        Bytes junk(1 + rng() % 96);
        for (uint8_t& b : junk)
            b = static_cast<uint8_t>(rng());
        junk[0] = static_cast<uint8_t>(rng() % 5);
        // Small rectangle counts and sizes, so that rectangles get decoded now and then.
        if (junk.size() > 20 && junk[0] == 0) {
            junk[2] = 0;
            junk[3] = 1 + rng() % 3;
            junk[4] = junk[6] = junk[8] = junk[10] = 0;
            junk[12] = junk[13] = junk[14] = 0;
            junk[15] = static_cast<uint8_t>(rng() % 2 ? 0 : 1);
        }
        rdr::MemInStream in(junk.data(), junk.size());
        NullHandler handler;
        CMsgReaderV3 reader(&handler, &in);
        try {
            while (in.avail() > 0)
                reader.readMsg();
        } catch (rdr::Exception&) {
        }
    }
    testing::internal::GetCapturedStderr();
}
