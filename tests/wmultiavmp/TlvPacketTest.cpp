/*
 * Pins the byte layout of type-length-value packets and the rules for changing and parsing them.
 * An item is a one-byte type, a four-byte length with the high byte first, and the value, so it
 * takes five bytes more than its value. Packets are filled by type, serialized, and then compared
 * byte for byte or parsed back by a second packet. Other tests hand raw bytes to Parse to fix what
 * a packet holds after good, empty and malformed input.
 */
#include "wmultiavmp/commands/TlvPacket.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace wmultiavmp;

// Serialize has to run before the buffer is read. The bytes are copied out, so the result does not
// depend on the packet afterwards.
std::vector<uint8_t> Encoded(CTlvPacket& packet)
{
    packet.Serialize();
    return std::vector<uint8_t>(packet.GetBuffer(), packet.GetBuffer() + packet.GetLength());
}

TEST(TlvPacket, MediaPacketEncodesAsFourteenBytes)
{
    const uint8_t payload[] = {1, 2, 3};
    CTlvPacket packet;
    // Added out of order: items are written in ascending type order.
    packet.AddData(TLV_TYPE_MEDIA, payload, 3, true);
    packet.AddByte(TLV_TYPE_COMMAND, TLV_CMD_MEDIA);
    // The command takes 5 + 1 bytes and the media item 5 + 3, which makes 14.
    const std::vector<uint8_t> expected = {0x0A, 0, 0, 0, 1, 0x14, 0x1E, 0, 0, 0, 3, 1, 2, 3};
    EXPECT_EQ(Encoded(packet), expected);
}

TEST(TlvPacket, SameTypeTwiceKeepsTheSecondAndCountsItOnce)
{
    CTlvPacket packet;
    packet.AddString(TLV_TYPE_STREAM_ID, "first-value");
    packet.AddString(TLV_TYPE_STREAM_ID, "ab");
    // Five header bytes plus "ab" and its NUL. Had the first value stayed in the sum, its 5 + 12
    // bytes would make this 25.
    EXPECT_EQ(packet.GetLength(), 5u + 3u);
    const std::vector<uint8_t> expected = {20, 0, 0, 0, 3, 'a', 'b', 0};
    EXPECT_EQ(Encoded(packet), expected);
}

TEST(TlvItem, TextItemCarriesItsNul)
{
    CTlvItem item(TLV_TYPE_TOKEN, "ab");
    EXPECT_EQ(item.GetLength(), 3u);
    EXPECT_EQ(item.GetData()[2], 0);
}

// Whether an item copies its value or borrows the caller's pointer is settled at construction.
// SetValue with the other flag returns false and leaves the old value in place. A borrowed value
// must outlive the item, since GetData hands back the caller's own pointer.
TEST(TlvItem, SetValueKeepsTheBorrowedFlag)
{
    const uint8_t bytes[] = {9, 8, 7, 6};
    CTlvItem owned(TLV_TYPE_MEDIA, bytes, 4, false);
    EXPECT_NE(owned.GetData(), bytes);
    EXPECT_FALSE(owned.SetValue(bytes, 2, true));
    EXPECT_EQ(owned.GetLength(), 4u);
    ASSERT_TRUE(owned.SetValue(bytes + 1, 2, false));
    EXPECT_EQ(owned.GetLength(), 2u);
    EXPECT_EQ(owned.GetData()[0], 8);

    CTlvItem borrowed(TLV_TYPE_MEDIA, nullptr, 0, true);
    EXPECT_FALSE(borrowed.SetValue(bytes, 4, false));
    ASSERT_TRUE(borrowed.SetValue(bytes, 4, true));
    EXPECT_EQ(borrowed.GetData(), bytes);
}

TEST(TlvPacket, SetDataKeepsEncodedLengthAndRefusesAbsentTypes)
{
    CTlvPacket packet;
    packet.AddByte(TLV_TYPE_COMMAND, TLV_CMD_QOS);
    packet.AddData(TLV_TYPE_QOS, nullptr, 0, true);
    // The length follows each change of value: 6 bytes for the command and 5 for the empty item
    // give 11, then 11 + 1200 = 1211, and 11 + 10 = 21 once the value shrinks again.
    EXPECT_EQ(packet.GetLength(), 11u);
    const std::vector<uint8_t> big(1200, 0x5A);
    ASSERT_TRUE(packet.SetData(TLV_TYPE_QOS, big.data(), 1200, true));
    EXPECT_EQ(packet.GetLength(), 1211u);
    ASSERT_TRUE(packet.SetData(TLV_TYPE_QOS, big.data(), 10, true));
    EXPECT_EQ(Encoded(packet).size(), 21u);
    EXPECT_FALSE(packet.SetData(TLV_TYPE_MEDIA, big.data(), 10, true));
    EXPECT_FALSE(packet.SetData(TLV_TYPE_QOS, big.data(), 10, false));
}

TEST(TlvPacket, ParseReadsBackWhatWasWritten)
{
    CTlvPacket out;
    out.AddByte(TLV_TYPE_COMMAND, TLV_CMD_PUBLISH);
    out.AddString(TLV_TYPE_STREAM_ID, "s1");
    out.AddString(TLV_TYPE_TOKEN, "tok");
    out.AddString(TLV_TYPE_USER_TOKEN, "");
    const auto bytes = Encoded(out);

    CTlvPacket in;
    ASSERT_TRUE(in.Parse(bytes.data(), static_cast<uint32_t>(bytes.size())));
    uint8_t command = 0;
    ASSERT_TRUE(in.GetByte(TLV_TYPE_COMMAND, &command));
    EXPECT_EQ(command, TLV_CMD_PUBLISH);
    const uint8_t* value = nullptr;
    uint32_t length = 0;
    ASSERT_TRUE(in.GetData(TLV_TYPE_TOKEN, &value, &length));
    // The length of 4 takes in the NUL that travels with the text; for the same reason the empty
    // user token below has length 1.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(value), length), std::string("tok", 4));
    ASSERT_TRUE(in.GetData(TLV_TYPE_USER_TOKEN, &value, &length));
    EXPECT_EQ(length, 1u);
    EXPECT_FALSE(in.GetData(TLV_TYPE_MEDIA, &value, &length));
}

// Null data is refused and a zero length is accepted, yet neither clears the packet: command 21
// from the first parse can still be read.
TEST(TlvPacket, ParseNullAndEmpty)
{
    CTlvPacket packet;
    const uint8_t bytes[] = {10, 0, 0, 0, 1, 21};
    ASSERT_TRUE(packet.Parse(bytes, sizeof(bytes)));
    EXPECT_FALSE(packet.Parse(nullptr, 6));
    EXPECT_TRUE(packet.Parse(bytes, 0));
    uint8_t command = 0;
    EXPECT_TRUE(packet.GetByte(TLV_TYPE_COMMAND, &command));
    EXPECT_EQ(command, 21);
}

TEST(TlvPacket, ParseForgetsItemsOfTheEarlierPacket)
{
    CTlvPacket packet;
    const uint8_t first[] = {10, 0, 0, 0, 1, 11, 11, 0, 0, 0, 1, 0};
    ASSERT_TRUE(packet.Parse(first, sizeof(first)));
    ASSERT_TRUE(packet.HasItem(TLV_TYPE_RESULT));
    const uint8_t second[] = {10, 0, 0, 0, 1, 11};
    ASSERT_TRUE(packet.Parse(second, sizeof(second)));
    EXPECT_FALSE(packet.HasItem(TLV_TYPE_RESULT));
}

// A failed parse leaves the packet empty. Both the item added beforehand and the complete items
// ahead of the broken one are gone, so no half-read packet can be used. In the case near 4 GiB, 5
// + 0xFFFFFFFF wraps to 4 in 32 bits, which would pass a bounds check made on the sum.
TEST(TlvPacket, ParseRejectsItemsRunningPastTheLength)
{
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {"header cut after type", {10}},
        {"header cut in length", {10, 0, 0}},
        {"value one byte short", {10, 0, 0, 0, 2, 20}},
        {"second item's value short", {10, 0, 0, 0, 1, 20, 30, 0, 0, 0, 4, 1, 2}},
        {"length near 4 GiB", {30, 0xFF, 0xFF, 0xFF, 0xFF, 1, 2, 3}},
        {"trailing partial header", {10, 0, 0, 0, 1, 20, 30, 0}},
    };
    for (const auto& c : cases)
    {
        CTlvPacket packet;
        packet.AddByte(TLV_TYPE_RESULT, 0);
        EXPECT_FALSE(packet.Parse(c.bytes.data(), static_cast<uint32_t>(c.bytes.size()))) << c.what;
        EXPECT_FALSE(packet.HasItem(TLV_TYPE_COMMAND)) << c.what;
        EXPECT_FALSE(packet.HasItem(TLV_TYPE_RESULT)) << c.what;
    }
}

// An item of length zero parses, but it has no byte to give: GetByte returns false and leaves the
// caller's variable at 7.
TEST(TlvPacket, GetByteOfAnEmptyValueIsAbsent)
{
    CTlvPacket packet;
    const uint8_t bytes[] = {11, 0, 0, 0, 0};
    ASSERT_TRUE(packet.Parse(bytes, sizeof(bytes)));
    uint8_t value = 7;
    EXPECT_FALSE(packet.GetByte(TLV_TYPE_RESULT, &value));
    EXPECT_EQ(value, 7);
}

} // namespace
