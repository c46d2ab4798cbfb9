// Received pieces back into blocks: whole blocks only, in the order they were numbered, within
// the capacity of the side that collects them; every piece that does not continue its block
// costs the whole block.
#include "CaptureLogMgr.h"
#include "VncMPDoubles.h"

#include "WVncMP/vncmp/VncMPMsgProcessor.h"

#include <gtest/gtest.h>

using namespace vncmptest;

namespace {

constexpr uint32_t kHostCapacity = 2048;
constexpr uint32_t kViewerCapacity = 4194304;

class Reassembly : public ::testing::Test
{
protected:
    void Bind(uint32_t capacity)
    {
        ASSERT_TRUE(processor.Init(&session, &allocator, &reader, 7, capacity));
    }
    void Feed(const std::vector<Message>& pieces)
    {
        for (const Message& m : pieces)
            processor.ParseMessage(m.data(), static_cast<uint32_t>(m.size()));
    }
    std::vector<size_t> BlockSizes() const
    {
        std::vector<size_t> sizes;
        for (const Message& b : reader.blocks)
            sizes.push_back(b.size());
        return sizes;
    }

    frametest::CaptureLogMgr log;
    ScriptedShareSession session;
    RefusingAllocator allocator;
    RecordingShareReader reader;
    vncmp::CVncMPMsgProcessor processor;
};

} // namespace

TEST_F(Reassembly, PiecesInOrderMakeOneBlock)
{
    Bind(kViewerCapacity);
    Feed({DataPiece(0, 3, 0, 100, 'a'), DataPiece(0, 3, 1, 50, 'b'), DataPiece(0, 3, 2, 1, 'c')});
    ASSERT_EQ(reader.blocks.size(), 1u);
    Message expected(100, 'a');
    expected.insert(expected.end(), 50, 'b');
    expected.push_back('c');
    EXPECT_EQ(reader.blocks[0], expected);
}

TEST_F(Reassembly, ABlockThatDoesNotBeginWithItsFirstPieceIsRefused)
{
    Bind(kViewerCapacity);
    Feed({DataPiece(5, 1, 0, 10, 1)});
    // Block 6 seen from its third piece: refused, and block 5 stays the last one seen.
    Feed({DataPiece(6, 3, 2, 10, 2)});
    EXPECT_EQ(log.Count("Invalid vnc begin data,last recv seqnum = 5,current data seqnum = 6,sub seqnum = 2,"
                        "sub count = 3,datalen = 10."),
              1u);
    Feed({DataPiece(6, 1, 0, 10, 3)});
    EXPECT_EQ(log.Count("Lost frame"), 0u);
    EXPECT_EQ(BlockSizes(), (std::vector<size_t>{10, 10}));
}

TEST_F(Reassembly, AGapInTheNumberingIsLoggedAlsoAcrossTheWrap)
{
    Bind(kViewerCapacity);
    Feed({DataPiece(65534, 1, 0, 1, 1), DataPiece(65535, 1, 0, 1, 1)});
    EXPECT_EQ(log.Count("Lost frame"), 0u);
    // 65,535 + 1 is taken in 32 bits, so the step to 0 counts as a gap.
    Feed({DataPiece(0, 1, 0, 1, 1)});
    EXPECT_EQ(log.Count("Lost frame,last recv seqnum = 65535,current data seqnum = 0,"), 1u);
    Feed({DataPiece(3, 1, 0, 1, 1)});
    EXPECT_EQ(log.Count("Lost frame,last recv seqnum = 0,current data seqnum = 3,sub seqnum = 0, sub count = 1,"
                        "datalen = 1."),
              1u);
    // Blocks after a gap are delivered all the same.
    EXPECT_EQ(reader.blocks.size(), 4u);
}

TEST_F(Reassembly, TheHostCollectsOnlyWhatFitsItsCapacity)
{
    Bind(kHostCapacity);
    Feed({DataPiece(0, 2, 0, 1024, 1), DataPiece(0, 2, 1, 1024, 2)});
    Feed({DataPiece(1, 2, 0, 1500, 3), DataPiece(1, 2, 1, 1500, 4)});
    EXPECT_EQ(log.Count("Invalid vnc frame data,seqnum = 1,sub seqnum = 1,sub count = 2,datalen = 1500;"
                        "last sub seqnum = 0,sub count = 2,recved len = 1500."),
              1u);
    // A block of one piece does not pass through the buffer: any size up to a full piece.
    Feed({DataPiece(2, 1, 0, vncmp::kMaxPiecePayload, 5)});
    EXPECT_EQ(BlockSizes(), (std::vector<size_t>{2048, vncmp::kMaxPiecePayload}));
}

TEST_F(Reassembly, TheViewerCollectsAWholeCapacityOfFullPieces)
{
    Bind(kViewerCapacity);
    const size_t pieces = (kViewerCapacity + vncmp::kMaxPiecePayload - 1) / vncmp::kMaxPiecePayload;
    const size_t last = kViewerCapacity - (pieces - 1) * vncmp::kMaxPiecePayload;
    for (size_t i = 0; i < pieces; ++i)
        Feed({DataPiece(0, static_cast<uint8_t>(pieces), static_cast<uint8_t>(i),
                        i + 1 == pieces ? last : vncmp::kMaxPiecePayload, static_cast<uint8_t>(i))});
    ASSERT_EQ(BlockSizes(), std::vector<size_t>{kViewerCapacity});
    EXPECT_EQ(reader.blocks[0][vncmp::kMaxPiecePayload], 1);
    EXPECT_EQ(reader.blocks[0].back(), pieces - 1);
}

// Pieces of block 4 (count 4 unless given) in the order they arrive; block 5 follows whole.
struct BrokenBlock
{
    const char* name;
    std::vector<Message> pieces;
};

class BrokenBlocks : public Reassembly, public ::testing::WithParamInterface<BrokenBlock>
{
};

TEST_P(BrokenBlocks, AreNeverDeliveredAndTheNextBlockIs)
{
    Bind(kHostCapacity);
    Feed({DataPiece(3, 1, 0, 5, 0)});
    Feed(GetParam().pieces);
    Feed({DataPiece(5, 2, 0, 7, 9), DataPiece(5, 2, 1, 7, 9)});
    EXPECT_EQ(BlockSizes(), (std::vector<size_t>{5, 14}));
    EXPECT_EQ(reader.blocks.back(), Message(14, 9));
}

INSTANTIATE_TEST_SUITE_P(
    VncMPReassembly, BrokenBlocks,
    ::testing::Values(
        // A middle piece too big for the host: the piece after it must not make a block alone.
        BrokenBlock{"DroppedMiddlePiece",
                    {DataPiece(4, 4, 0, 500, 1), DataPiece(4, 4, 1, 500, 1), DataPiece(4, 4, 2, 1500, 1),
                     DataPiece(4, 4, 3, 10, 1)}},
        BrokenBlock{"MissingPiece", {DataPiece(4, 3, 0, 10, 1), DataPiece(4, 3, 2, 10, 1)}},
        BrokenBlock{"Reordered", {DataPiece(4, 3, 0, 10, 1), DataPiece(4, 3, 2, 10, 1), DataPiece(4, 3, 1, 10, 1)}},
        BrokenBlock{"FirstPieceAgain",
                    {DataPiece(4, 3, 0, 10, 1), DataPiece(4, 3, 1, 10, 1), DataPiece(4, 3, 0, 10, 1),
                     DataPiece(4, 3, 1, 10, 1), DataPiece(4, 3, 2, 10, 1)}},
        BrokenBlock{"CountShrinks", {DataPiece(4, 3, 0, 10, 1), DataPiece(4, 2, 1, 10, 1)}},
        BrokenBlock{"IndexPastCount", {DataPiece(4, 0, 0, 10, 1), DataPiece(4, 0, 1, 10, 1)}},
        BrokenBlock{"LastPieceMissing", {DataPiece(4, 3, 0, 10, 1), DataPiece(4, 3, 1, 10, 1)}}),
    [](const ::testing::TestParamInfo<BrokenBlock>& info) { return std::string(info.param.name); });
