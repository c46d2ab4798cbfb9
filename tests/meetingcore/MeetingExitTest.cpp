// Leaving the room with the front session open: the room logout and the user logout reach the
// test front server before the session closes.
#include "ConfLoginFixture.h"

namespace {

using namespace conflogin;
using MeetingExitTest = ConfLoginTest;

TEST_F(MeetingExitTest, ExitRoomLogsOutOfTheFrontServer)
{
    ASSERT_EQ(Login(), (Heard{"result 0"}));
    ASSERT_NE(container.GetLoginSessionID(), 0);
    container.m_curRoomInfo.dwRoomID = 101;
    container.m_curRoomInfo.strRoomNodeID = "room-node-1";
    container.ExitRoom();
    EXPECT_EQ(container.GetLoginSessionID(), 0);
    ASSERT_TRUE(server.WaitFor([](const testbed::conf::LoginServerLog& log) { return log.logouts == 1; }));
    const std::vector<uint32_t> commands = server.Log().frontCommands;
    ASSERT_GE(commands.size(), 2u);
    // The room logout comes first, then the user logout, and nothing after them.
    EXPECT_EQ(std::vector<uint32_t>(commands.end() - 2, commands.end()), (std::vector<uint32_t>{30008, 30010}));
}

} // namespace
