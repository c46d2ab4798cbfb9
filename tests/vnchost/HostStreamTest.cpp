// The share's RFB streams: input read in place from one block and never past it; output sent
// as one block per flush, grown (never flushed) when an update needs more room.
#include "HostRfbLink.h"

#include "CaptureLogMgr.h"
#include "WVncMP/rdr/Exception.h"

#include <gtest/gtest.h>

namespace vnchost
{
namespace
{

TEST(HostInStream, ReadsTheBlockInPlaceAndNeverPastIt)
{
    CVNCHostInStream in;
    const Bytes block = {1, 2, 3, 4, 5};
    in.SetData(block.data(), block.size());
    EXPECT_TRUE(in.HasData());
    EXPECT_EQ(in.getptr(), block.data()); // not copied
    EXPECT_EQ(in.readU16(), 0x0102);
    EXPECT_EQ(in.GetConsumed(), 2u);
    // Asking without waiting finds no more than the block holds.
    EXPECT_EQ(in.check(4, 1, false), 0u);
    EXPECT_THROW(in.readU32(), rdr::Exception);

    const Bytes next = {9};
    in.SetData(next.data(), next.size());
    EXPECT_EQ(in.GetConsumed(), 0u);
    EXPECT_EQ(in.readU8(), 9);
    EXPECT_FALSE(in.HasData());
    EXPECT_THROW(in.readU8(), rdr::Exception);
}

TEST(HostOutStream, EachFlushIsOneBlockAndABigUpdateGrowsTheBufferOnce)
{
    frametest::CaptureLogMgr log;
    vncmptest::ScriptedShareSession session;
    vncmptest::RefusingAllocator allocator;
    vncmptest::RecordingShareReader reader;
    vncmp::CVncMPMsgProcessor processor;
    ASSERT_TRUE(processor.Init(&session, &allocator, &reader, 1, 2048));
    CVNCHostOutStream out(&processor, 4u << 20);

    out.writeU32(0x01020304);
    EXPECT_EQ(out.length(), 4u);
    out.flush();
    EXPECT_EQ(out.length(), 0u);
    out.flush(); // nothing written: no block

    Bytes update(5u << 20);
    for (size_t i = 0; i < update.size(); ++i)
        update[i] = static_cast<uint8_t>(i * 7 + i / 65536);
    out.writeBytes(update.data(), 1000);
    out.writeBytes(update.data() + 1000, update.size() - 1000);
    EXPECT_EQ(out.length(), update.size());
    EXPECT_EQ(log.Count("overrun success,old memory size = 4194304,data length = 4194304,new memory size = 5242880."),
              1u);
    EXPECT_EQ(log.Count("overrun success"), 1u);
    out.flush();

    const auto blocks = BlocksOf(session.sent);
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0], (Bytes{1, 2, 3, 4}));
    EXPECT_EQ(blocks[1], update);
    EXPECT_EQ(out.BufferSize(), 5u << 20);
}

TEST(HostSocket, AddressesAreThoseOfTheSession)
{
    vncmp::CVncMPMsgProcessor processor;
    // 127.0.0.1 and 10.1.2.3 in network byte order.
    const SessionEndpoints ends{0x0100007F, 4000, 0x0302010A, 5000};
    CVNCHostSocket socket(&processor, 1024, ends);
    EXPECT_EQ(socket.getLocalAddress(), "127.0.0.1");
    EXPECT_EQ(socket.getLocalEndpoint(), "127.0.0.1::4000");
    EXPECT_EQ(socket.getPeerEndpoint(), "10.1.2.3::5000");
    EXPECT_FALSE(socket.sameMachine());
    socket.shutdown(); // the session is the owner's: nothing happens to it
    EXPECT_TRUE(socket.isShutdown());
    CVNCHostSocket local(&processor, 1024, {0x0100007F, 1, 0x0100007F, 2});
    EXPECT_TRUE(local.sameMachine());
}

} // namespace
} // namespace vnchost
