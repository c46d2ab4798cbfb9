// confserver's scripted participants as its standard input drives them: each line and its
// answer, in order on one room, and what the room server made of them.
#include "testbed/confserver/PuppetControl.h"
#include "testbed/room/RoomPuppet.h"
#include "testbed/room/RoomTestServer.h"
#include "../sessionmanager/FrameworkHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace {

using testbed::room::RoomTestServer;

const char* const kUsage = "error usage: join ID NAME [chair] [video] | leave ID | close ID | cut ID | mend | "
                           "datastate ID TARGET STATE | markstate ID TARGET STATE | audiostate ID TARGET STATE | "
                           "record ID | received ID COMMAND | heard COMMAND | layout ID SPLIT | camera ID NAME | cost | "
                           "bye";

TEST(PuppetControlTest, LinesJoinLeaveAndCloseAndBadOnesChangeNothing)
{
    FrameworkHome home;
    ASSERT_TRUE(home.Start("kes-testbed-puppets"));
    RoomTestServer room;
    ASSERT_TRUE(room.Start(home.Factory(), 12));
    testbed::room::MeetingRoom meeting;
    meeting.roomID = 101;
    room.SetRoom(meeting);
    confserver::PuppetControl control(room);
    struct Step
    {
        const char* line;
        const char* answer;
    };
    const std::string usage = kUsage;
    const Step steps[] = {
        {"join 7001 Ann", "joined 7001"},
        {"join 7001 Again", "error 7001 is in the room"},
        {"join 7002 Chair chair", "joined 7002"},
        {"join 7003 Bob boss", usage.c_str()},
        {"join 0 Nobody", usage.c_str()},
        {"join 7x Nobody", usage.c_str()},
        {"join 99999999999 Big", usage.c_str()},
        {"join 7004 Cam video", "joined 7004"},
        {"join 7005 Boss chair video", "joined 7005"},
        {"join 7006 Odd video chair", usage.c_str()},
        {"join 7006 Odd video video", usage.c_str()},
        // Another's data state is taken from the chair alone here.
        {"datastate 7001 7004 2", "datastate 7004 2"},
        {"datastate 7005 7004 2", "datastate 7004 2"},
        {"datastate 7009 7004 2", "error no participant 7009"},
        {"datastate 7005 x 2", usage.c_str()},
        {"datastate 7005 7004 256", usage.c_str()},
        {"datastate 7005 7004", usage.c_str()},
        // So is another's whiteboard mark state.
        {"markstate 7005 7004 2", "markstate 7004 2"},
        {"markstate 7001 7004 0", "markstate 7004 0"},
        {"markstate 7009 7004 2", "error no participant 7009"},
        {"markstate 7005 7004 x", usage.c_str()},
        // A participant asks to speak, the chair lets it; nobody else may end it.
        {"audiostate 7004 7004 1", "audiostate 7004 1"},
        {"audiostate 7005 7004 2", "audiostate 7004 2"},
        {"audiostate 7001 7004 0", "audiostate 7004 0"},
        {"audiostate 7005 7009 2", "error no participant 7009"},
        {"audiostate 7009 7004 2", "error no participant 7009"},
        {"audiostate 7005 7004 x", usage.c_str()},
        // What the room holds of a participant, as its requests left it.
        {"record 7004", "record 7004 right 2 audio 2 data 2"},
        {"record 7005", "record 7005 right 3 audio 0 data 0"},
        {"record 7009", "error no participant 7009"},
        {"record", usage.c_str()},
        {"leave 7009", "error no participant 7009"},
        {"close 7001", "closed 7001"},
        {"close 7002", "closed 7002"},
        // What a puppet was pushed: the chair's close alone.
        {"received 7001 6607", "received 7001 6607 1"},
        {"received 7009 6607", "error no participant 7009"},
        {"received 7001 x", usage.c_str()},
        {"received 7001", usage.c_str()},
        {"dance 7001", usage.c_str()},
        // A puppet has no connection to cut.
        {"cut 7001", "error no connection of 7001"},
        {"cut", usage.c_str()},
        {"mend", "mended"},
        {"mend now", usage.c_str()},
        {"   ", "error empty line"},
        {"bye now", usage.c_str()},
        {"bye", "bye 0"},
        {"leave 7001", "left 7001"},
        {"leave 7001", "error no participant 7001"},
        // Each puppet's "ready", and the two closes.
        {"heard 6517", "heard 6517 4"},
        {"heard 6507", "heard 6507 2"},
        {"heard 6501", "heard 6501 0"},
        {"heard 65536", usage.c_str()},
        {"heard", usage.c_str()},
    };
    for (const Step& step : steps)
        EXPECT_EQ(control.Handle(step.line), step.answer) << step.line;

    EXPECT_FALSE(room.Record(7001));
    ASSERT_TRUE(room.Record(7002));
    EXPECT_TRUE(room.Record(7002)->IsChair());
    EXPECT_FALSE(room.Record(7003));
    for (uint32_t id : {7004u, 7005u})
    {
        ASSERT_TRUE(room.Record(id)) << id;
        ASSERT_EQ(room.Record(id)->videos.count(0), 1u) << id;
        EXPECT_EQ(room.Record(id)->videos.at(0).state, testbed::room::kStateDone) << id;
    }
    EXPECT_TRUE(room.Record(7004)->IsMainSpeaker());
    EXPECT_EQ(room.Record(7004)->wbMarkState, 2);
    ASSERT_TRUE(room.Record(7004)->audio);
    EXPECT_EQ(room.Record(7004)->audio->state, testbed::room::kStateDone);
    EXPECT_FALSE(room.Record(7006));
    // Only the chair's close and the chair's (or a participant's own) states were taken.
    const std::vector<std::string> refused = room.Log().refused;
    EXPECT_EQ(std::count(refused.begin(), refused.end(), "6507 from 7001: not the chair"), 1) << refused.size();
    EXPECT_EQ(std::count(refused.begin(), refused.end(), "6509 from 7001: neither the chair nor the main speaker"), 3);
    EXPECT_EQ(refused.size(), 4u);
    room.Stop();
}

// The lines the program behind the control answers (camera participants, its cost) reach it
// only when it offers them, checked first; a chair's layout reaches the others.
TEST(PuppetControlTest, CamerasCostAndLayoutLines)
{
    FrameworkHome home;
    ASSERT_TRUE(home.Start("kes-testbed-puppet-site"));
    RoomTestServer room;
    ASSERT_TRUE(room.Start(home.Factory(), 12));
    testbed::room::MeetingRoom meeting;
    meeting.roomID = 101;
    room.SetRoom(meeting);

    confserver::PuppetControl bare(room);
    EXPECT_EQ(bare.Handle("camera 8001 Cam"), "error no cameras here");
    EXPECT_EQ(bare.Handle("cost"), "error no cost to tell");

    std::vector<std::pair<uint32_t, std::string>> asked;
    confserver::PuppetSite site;
    site.addCamera = [&asked](uint32_t userID, const std::string& name) {
        asked.emplace_back(userID, name);
        return userID == 8002 ? std::string("8002 is in the room") : std::string();
    };
    site.cost = [] { return std::string("cpu_pct 12.0 streams 3"); };
    confserver::PuppetControl control(room, site);
    const std::string usage = kUsage;
    struct Step
    {
        const char* line;
        std::string answer;
    };
    const Step steps[] = {
        {"camera 8001 Cam", "camera 8001"},
        {"camera 8002 Cam", "error 8002 is in the room"},
        {"camera x Cam", usage},
        {"camera 8003", usage},
        {"camera 8003 Cam extra", usage},
        {"cost", "cost cpu_pct 12.0 streams 3"},
        {"cost now", usage},
        {"join 7002 Chair chair", "joined 7002"},
        {"join 7001 Ann", "joined 7001"},
        {"camera 7001 Cam", "error 7001 is in the room"},
        {"layout 7002 25", "layout 7002 25"},
        {"layout 7009 25", "error no participant 7009"},
        {"layout 7002 0", usage},
        {"layout 7002 65", usage},
        {"layout 7002", usage},
    };
    for (const Step& step : steps)
        EXPECT_EQ(control.Handle(step.line), step.answer) << step.line;
    const std::vector<std::pair<uint32_t, std::string>> expected = {{8001, "Cam"}, {8002, "Cam"}};
    EXPECT_EQ(asked, expected);

    // The chair's layout reaches the others: the video area alone, in 25 places.
    testbed::room::RoomPuppet ann(room, 7001);
    ASSERT_TRUE(ann.WaitReceived(6613));
    for (const testbed::room::RoomRequest& request : ann.Received())
        if (request.id == 6613)
        {
            EXPECT_EQ(request.Value("V3/LayoutMode"), "3") << request.text;
            EXPECT_EQ(request.Value("V3/DataArea/ID"), "2") << request.text;
            EXPECT_EQ(request.Value("V3/DataArea/UserData"), "25") << request.text;
        }
    room.Stop();
}

} // namespace
