/*
 * Checks the order, overflow handling and input checks of the H.264 frame queue with tiny frames
 * made of a start code, a header byte and a serial. Frames enter through AppendFrame and leave
 * oldest first through TakeFrame, which fills the buffer, sets the key flag and returns the byte
 * count, or 0 when the queue is empty. The queue also remembers a sequence parameter set after it
 * has been taken, and puts it in front of a later IDR frame.
 */
#include "vnchost/HostH264FrameQueue.h"

#include <gtest/gtest.h>

#include <vector>

namespace vnchost
{
namespace
{

// An Annex B frame whose first NAL unit has the type; the serial tells frames apart.
std::vector<uint8_t> QueueFrame(uint8_t nalType, uint8_t serial, bool threeByteStartCode = false)
{
    std::vector<uint8_t> frame =
        threeByteStartCode ? std::vector<uint8_t>{0, 0, 1} : std::vector<uint8_t>{0, 0, 0, 1};
    // The low five bits are the NAL type, so type 7 gives 0x67 and type 5 gives 0x65.
    frame.push_back(static_cast<uint8_t>(0x60 | nalType));
    frame.push_back(serial);
    return frame;
}

bool AppendQueueFrame(HostH264FrameQueue& queue, const std::vector<uint8_t>& frame)
{
    return queue.AppendFrame(frame.data(), static_cast<uint32_t>(frame.size()));
}

TEST(HostH264FrameQueue, FramesLeaveInOrderAndIdrCarriesTheLastSequenceParameterSet)
{
    HostH264FrameQueue queue;
    std::vector<uint8_t> taken;
    // Neither 0 nor 1, so the later check for 0 shows that TakeFrame really writes the flag.
    uint8_t key = 9;
    EXPECT_EQ(queue.TakeFrame(taken, key), 0U);

    const auto sps = QueueFrame(7, 1);
    // The shorter start code moves the header byte to index 3, so the type must be found at either
    // position.
    const auto pps = QueueFrame(8, 2, true);
    const auto idr = QueueFrame(5, 3);
    const auto other = QueueFrame(1, 4);
    for (const auto& frame : {sps, pps, idr, other})
        ASSERT_TRUE(AppendQueueFrame(queue, frame));

    ASSERT_EQ(queue.TakeFrame(taken, key), sps.size());
    EXPECT_EQ(taken, sps);
    EXPECT_EQ(key, 0);
    ASSERT_EQ(queue.TakeFrame(taken, key), pps.size());
    EXPECT_EQ(taken, pps);
    // Only the sequence parameter set is prepended; the picture parameter set queued between the
    // two is not repeated.
    std::vector<uint8_t> combined = sps;
    combined.insert(combined.end(), idr.begin(), idr.end());
    ASSERT_EQ(queue.TakeFrame(taken, key), combined.size());
    EXPECT_EQ(taken, combined);
    EXPECT_EQ(key, 1);
    ASSERT_EQ(queue.TakeFrame(taken, key), other.size());
    EXPECT_EQ(key, 0);
    EXPECT_EQ(queue.TakeFrame(taken, key), 0U);
}

TEST(HostH264FrameQueue, FullQueueDiscardsOtherFramesUntilAnIdrKeepsTheOldestHalf)
{
    HostH264FrameQueue queue;
    const auto sps = QueueFrame(7, 200);
    ASSERT_TRUE(AppendQueueFrame(queue, sps));
    // The parameter set already holds one place, so kCapacity - 1 more frames fill the queue
    // exactly.
    for (uint8_t serial = 1; serial < HostH264FrameQueue::kCapacity; ++serial)
        ASSERT_TRUE(AppendQueueFrame(queue, QueueFrame(1, serial)));
    ASSERT_EQ(queue.Size(), HostH264FrameQueue::kCapacity);

    EXPECT_FALSE(AppendQueueFrame(queue, QueueFrame(1, 100))); // full: sets the discard flag
    EXPECT_FALSE(AppendQueueFrame(queue, QueueFrame(6, 101))); // discarded (SEI counts as other)
    const auto idr = QueueFrame(5, 102);
    ASSERT_TRUE(AppendQueueFrame(queue, idr));
    // The IDR frame cuts the full queue down to its oldest kKeptOnOverflow entries and is then
    // added behind them.
    ASSERT_EQ(queue.Size(), HostH264FrameQueue::kKeptOnOverflow + 1);
    // The discard flag is cleared by the queued IDR.
    ASSERT_TRUE(AppendQueueFrame(queue, QueueFrame(1, 103)));

    std::vector<uint8_t> taken;
    uint8_t key = 0;
    ASSERT_GT(queue.TakeFrame(taken, key), 0U);
    EXPECT_EQ(taken, sps);
    // The parameter set is the first of the kept entries, so the serials that survive end at
    // kKeptOnOverflow - 1.
    for (uint8_t serial = 1; serial < HostH264FrameQueue::kKeptOnOverflow; ++serial)
    {
        ASSERT_GT(queue.TakeFrame(taken, key), 0U);
        EXPECT_EQ(taken.back(), serial);
    }
    ASSERT_GT(queue.TakeFrame(taken, key), 0U);
    std::vector<uint8_t> combined = sps;
    combined.insert(combined.end(), idr.begin(), idr.end());
    EXPECT_EQ(taken, combined);
    EXPECT_EQ(key, 1);
    ASSERT_GT(queue.TakeFrame(taken, key), 0U);
    EXPECT_EQ(taken.back(), 103);
    EXPECT_EQ(queue.TakeFrame(taken, key), 0U);
}

TEST(HostH264FrameQueue, FrameTooShortForItsNalHeaderIsDropped)
{
    HostH264FrameQueue queue;
    // Length alone doesn't decide: {0, 0, 0, 1} has four bytes but no header, while {0, 0, 1,
    // 0x65} below has four and is accepted.
    const std::vector<std::vector<uint8_t>> shortFrames = {{}, {0, 0, 1}, {0, 0, 0, 1}, {0, 0}};
    for (const auto& frame : shortFrames)
        EXPECT_FALSE(AppendQueueFrame(queue, frame));
    EXPECT_FALSE(queue.AppendFrame(nullptr, 8));
    EXPECT_EQ(queue.Size(), 0U);
    // The shortest frames that do carry a header.
    EXPECT_TRUE(AppendQueueFrame(queue, {0, 0, 1, 0x65}));
    EXPECT_TRUE(AppendQueueFrame(queue, {0, 0, 0, 1, 0x41}));
    EXPECT_EQ(queue.Size(), 2U);
}

} // namespace
} // namespace vnchost
