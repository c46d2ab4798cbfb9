// The test servers' own reading of what clients send: commands in both payload forms, the
// payloads a server must drop, and the framing of update requests.
#include "testbed/conf/ConfWire.h"

#include <gtest/gtest.h>

namespace {

using testbed::conf::Command;

TEST(ConfWireTest, CommandsRoundTripPlainAndCompressed)
{
    Command command(30001, "1.2");
    // 4000000000 does not fit a signed 32-bit number and is written as 4000000000 - 4294967296 =
    // -294967296. The node id holds characters that XML must escape, so it shows that escaping and
    // reading back cancel out.
    command.Add("Result", 0).Add("LocalUserID", int64_t{4000000000}).Add("LocalNodeID", "n<&>\"1");
    for (bool compress : {false, true})
    {
        SCOPED_TRACE(compress);
        const std::vector<uint8_t> payload = command.Pack(compress);
        ASSERT_FALSE(payload.empty());
        // The first byte tells the reader which form follows: 0 for plain text, 1 for compressed.
        EXPECT_EQ(payload[0], compress ? 1 : 0);
        auto received = testbed::conf::UnpackCommand(payload.data(), payload.size());
        ASSERT_TRUE(received);
        EXPECT_EQ(received->id, 30001);
        EXPECT_EQ(received->Value("Result"), "0");
        EXPECT_EQ(received->Value("LocalUserID"), "-294967296"); // signed 32-bit text on the wire
        EXPECT_EQ(received->Value("LocalNodeID"), "n<&>\"1");
        EXPECT_FALSE(received->Value("Missing"));
    }
    EXPECT_EQ(Command(1100).Text(), "<cmd id=\"1100\"/>");
}

TEST(ConfWireTest, NumbersAreReadAsTheirLow32BitsOrNotAtAll)
{
    struct Case
    {
        const char* text;
        std::optional<uint32_t> number;
    };
    // Accepted numbers run from -2147483648 to 4294967295, so signed and unsigned writers both get
    // through, and -1 and 4294967295 give the same value. One step beyond either end, an empty
    // text, or a character that is no part of the number gives nothing.
    const Case cases[] = {
        {"101", 101u},         {"-1", 0xFFFFFFFFu},  {"4294967295", 0xFFFFFFFFu}, {"-2147483648", 0x80000000u},
        {"4294967296", {}},    {"-2147483649", {}},  {"", {}},                    {"12x", {}},
        {"x", {}},             {" 7", {}},           {"99999999999999999999", {}},
    };
    for (const Case& c : cases)
    {
        Command command(6501);
        command.Add("RoomID", std::string(c.text));
        const std::vector<uint8_t> payload = command.Pack();
        auto received = testbed::conf::UnpackCommand(payload.data(), payload.size());
        ASSERT_TRUE(received);
        EXPECT_EQ(received->Number("RoomID"), c.number) << "\"" << c.text << "\"";
        EXPECT_FALSE(received->Number("Missing"));
    }
}

TEST(ConfWireTest, PayloadsThatAreNoCommandAreDropped)
{
    auto bytes = [](const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); };
    // The zero flag byte is added as a one-character string, because a literal beginning with \0
    // would end there when made into a string.
    const std::vector<std::vector<uint8_t>> bad = {
        {},
        {0},
        {2, '<', 'c', 'm', 'd', '/', '>'},                   // unknown flag
        bytes(std::string(1, '\0') + "<cmd id=\"1\""),          // cut short
        bytes(std::string(1, '\0') + "<other id=\"1\"/>"),      // not a command
        bytes(std::string(1, '\0') + "<cmd/>"),                 // no id
        bytes(std::string(1, '\0') + "<cmd id=\"70000\"/>"),    // id beyond 16 bits
        {1, 0x78, 0x9c, 0x01, 0x02},                            // broken zlib stream
    };
    for (size_t i = 0; i < bad.size(); ++i)
        EXPECT_FALSE(testbed::conf::UnpackCommand(bad[i].data(), bad[i].size())) << i;
    // A null pointer must be refused even when the size claims there are bytes to read.
    EXPECT_FALSE(testbed::conf::UnpackCommand(nullptr, 5));
}

TEST(ConfWireTest, UpdateRequestsAreTakenWholeFromTheStream)
{
    const std::vector<uint8_t> framed = testbed::conf::FrameUpdate("<cmd id=\"10000\"/>");
    // The head takes 8 bytes and the text 17. The length field starts at byte 4 and counts the
    // head as well, hence 25.
    ASSERT_EQ(framed.size(), 8u + 17u);
    EXPECT_EQ(framed[4], 25);
    std::vector<uint8_t> buffer;
    bool bad = false;
    // Feeds the first 24 of the 25 bytes one at a time: an unfinished request yields nothing, yet
    // is not bad.
    for (size_t i = 0; i + 1 < framed.size(); ++i)
    {
        buffer.push_back(framed[i]);
        EXPECT_FALSE(testbed::conf::TakeUpdateRequest(buffer, bad));
        EXPECT_FALSE(bad);
    }
    buffer.push_back(framed.back());
    buffer.push_back('U'); // the start of a next request stays
    EXPECT_EQ(testbed::conf::TakeUpdateRequest(buffer, bad), "<cmd id=\"10000\"/>");
    EXPECT_EQ(buffer.size(), 1u);

    // 0 and 7 are shorter than the head itself, and 5000 is refused from the head alone, before a
    // body has come. The length goes low byte first, so 5000 becomes 0x88, 0x13.
    for (uint32_t length : {0u, 7u, 5000u})
    {
        std::vector<uint8_t> head = {'U', 'P', 'D', 'T', static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8), 0, 0};
        EXPECT_FALSE(testbed::conf::TakeUpdateRequest(head, bad));
        EXPECT_TRUE(bad) << length;
    }
}

} // namespace
