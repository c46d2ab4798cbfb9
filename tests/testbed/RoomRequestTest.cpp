// How the room server keeps what a client sent: the relay sub-id only where there is one, the
// command element alone, and values found by their path.
#include "testbed/room/RoomRequest.h"

#include <gtest/gtest.h>

namespace {

using namespace testbed::room;

RoomRequest Keep(const std::string& text)
{
    const std::string payload = std::string(1, '\0') + text;
    auto command = testbed::conf::UnpackCommand(reinterpret_cast<const uint8_t*>(payload.data()), payload.size());
    EXPECT_TRUE(command) << text;
    return command ? RecordRequest(3, *command) : RoomRequest{};
}

TEST(RoomRequestTest, TheRelaySubIdIsTakenOnlyFromARelay)
{
    struct Case
    {
        const char* text;
        uint16_t id;
        uint16_t msgID;
    };
    const Case cases[] = {
        {R"(<cmd id="6700"><SrcUserID val="1"/><msg id="6718"/></cmd>)", 6700, 6718},
        {R"(<cmd id="6700"><SrcUserID val="1"/></cmd>)", 6700, 0},
        {R"(<cmd id="6700"><msg id="70000"/></cmd>)", 6700, 0},
        {R"(<cmd id="6700"><msg id="-3"/></cmd>)", 6700, 0},
        {R"(<cmd id="6519"><msg id="6750"/></cmd>)", 6519, 0},
    };
    for (const Case& c : cases)
    {
        const RoomRequest request = Keep(c.text);
        EXPECT_EQ(request.session, 3);
        EXPECT_EQ(request.id, c.id) << c.text;
        EXPECT_EQ(request.msgID, c.msgID) << c.text;
    }
}

TEST(RoomRequestTest, KeepsTheCommandAloneAndFindsValuesByPath)
{
    // What follows the command in the payload is no part of it.
    const RoomRequest request =
        Keep(R"(<cmd id="6501" ver="1.2"><Token val="t&amp;1"/><Capability><Mode val="3"/></Capability></cmd>tail</x>)");
    EXPECT_EQ(request.ver, "1.2");
    EXPECT_EQ(request.text, R"(<cmd id="6501" ver="1.2"><Token val="t&amp;1"/><Capability><Mode val="3"/></Capability></cmd>)");
    EXPECT_EQ(request.Value("Token"), "t&1");
    EXPECT_EQ(request.Value("Capability/Mode"), "3");
    EXPECT_FALSE(request.Value("Capability"));      // a group has no value of its own
    EXPECT_FALSE(request.Value("Capability/Mode/x"));
    EXPECT_FALSE(request.Value(""));
}

} // namespace
