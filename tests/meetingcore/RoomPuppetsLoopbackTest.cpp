// The meeting as other participants make it: scripted participants of the test room server join,
// leave, kick and close the room, relay parameter changes, camera and desktop-share control to
// the local user with the server stamping each with its real sender, and the server cuts the
// client's transport. The real client enters over loopback; the window and the fake media processor
// show what it made of it.
#include "RoomEntryFixture.h"

#include "meetingcore/confctrl/actions/ConfMainAction.h"
#include "meetingcore/confctrl/actions/RoomAddressProbe.h"
#include "meetingcore/confctrl/actions/RoomProbeTimer.h"
#include "testbed/conf/ConfWire.h"
#include "testbed/room/RoomPuppet.h"
#include "testbed/room/RoomReply.h"

#include <algorithm>
#include <functional>
#include <utility>

namespace {

using namespace roomentry;
using testbed::conf::Command;
using testbed::room::ParticipantRecord;
using testbed::room::RoomPuppet;
using testbed::room::RoomServerLog;

constexpr uint32_t kPuppetChair = 8301;
constexpr uint32_t kPuppetAttender = 8302;
constexpr uint32_t kMember = 8303;
constexpr uint32_t kTalker = 8304;

ParticipantRecord Person(uint32_t id, uint8_t right = testbed::room::kRightAttender, uint8_t userType = 0)
{
    ParticipantRecord record;
    record.userID = id;
    record.name = "user" + std::to_string(id);
    record.displayName = record.name;
    record.right = right;
    record.userType = userType;
    return record;
}

struct PuppetWindow : MainRoomConfStateCallback
{
    void OnUserOnline(const RoomUserInfo& user) override { Hear("online " + std::to_string(user.dwUserID)); }
    void OnUserEnter(const RoomUserInfo& user) override { Hear("enter " + std::to_string(user.dwUserID)); }
    void OnUserPresent(const RoomUserInfo& user) override { Hear("present " + std::to_string(user.dwUserID)); }
    void OnUserLeave(uint32_t user) override { Hear("leave " + std::to_string(user)); }
    void OnUserKicked(uint32_t kicker) override { Hear("kicked by " + std::to_string(kicker)); }
    void OnCloseRoom(uint32_t reason) override { Hear("close " + std::to_string(reason)); }
    void OnSessionReconnecting(uint16_t) override { Hear("reconnecting"); }
    void OnSessionReconnected(uint16_t) override { Hear("reconnected"); }
    void OnSessionClosed(uint16_t) override { Hear("closed"); }
    bool OnSetAudioParamByRemote(const AudioParam&) override
    {
        Hear("audio asked");
        return true;
    }
    void OnControlCamera(uint32_t src, uint32_t, uint8_t control, uint8_t) override
    {
        Hear("camera " + std::to_string(src) + " " + std::to_string(control));
    }
    void OnVNCControlState(uint32_t src, uint32_t, uint8_t state) override
    {
        Hear("desktop " + std::to_string(src) + " " + std::to_string(state));
    }
    void Hear(const std::string& what) { heard.push_back(what); }
    Heard Take() { return std::exchange(heard, {}); }
    Heard heard;
};

class RoomPuppetsLoopbackTest : public RoomEntryTest
{
protected:
    // Audio of single participants is received one by one (not a mixing room).
    void ReceiveSingleAudio()
    {
        ClientConfig product;
        container.m_pConfConfig->ReadClientConfig(product);
        product.ClientCapa.nClientMode = 1;
        container.m_pConfConfig->WriteClientConfig(product);
    }
    bool Known(uint32_t id)
    {
        RoomUserInfo user;
        return container.m_userManager.GetUser(id, user);
    }
    RoomUserInfo User(uint32_t id)
    {
        RoomUserInfo user;
        container.m_userManager.GetUser(id, user);
        return user;
    }
    // The media processor's audio receptions since the last call, as "start 8304".
    Heard Reception()
    {
        Heard out;
        for (const std::string& call : CallsOf({"MultiAVMP.StartRecvMedia(", "MultiAVMP.StopRecvMedia("}))
        {
            const std::string args = call.substr(call.find('(') + 1);
            out.push_back((call.starts_with("MultiAVMP.Start") ? "start " : "stop ") + args.substr(0, args.find(',')));
        }
        components.log.Clear();
        return out;
    }
    bool HeardCount(size_t count)
    {
        return PumpUntil([&] { return window.heard.size() >= count; }, std::chrono::seconds(10));
    }

    PuppetWindow window;
};

TEST_F(RoomPuppetsLoopbackTest, ArrivalsDeparturesKicksAndTheRoomsCloseAsPuppetsMakeThem)
{
    room.SetMembers({Person(kMember, testbed::room::kRightAttender, 1)});
    StartMeeting(&window);
    ReceiveSingleAudio();
    RoomPuppet chair = room.AddPuppet(Person(kPuppetChair, testbed::room::kRightChair));
    chair.Join();
    ASSERT_TRUE(HeardCount(1));
    EXPECT_EQ(window.Take(), (Heard{"enter 8301"}));

    // A member the room listed as offline comes online; a newcomer with open audio is heard.
    main()->GetMainAction()->ReqOfflines();
    ASSERT_TRUE(HeardCount(1));
    EXPECT_EQ(window.Take(), (Heard{"enter 8303"})) << "listed, offline";
    EXPECT_EQ(User(kMember).bUserState, 1);
    RoomPuppet member = room.AddPuppet(Person(kMember, testbed::room::kRightAttender, 1));
    member.Join();
    ParticipantRecord talking = Person(kTalker);
    talking.audio = testbed::room::AudioChannelRecord{0, "Mic", 2};
    RoomPuppet talker = room.AddPuppet(talking);
    talker.Join();
    ASSERT_TRUE(HeardCount(2));
    EXPECT_EQ(window.Take(), (Heard{"online 8303", "enter 8304"}));
    EXPECT_EQ(User(kMember).bUserState, 0);
    EXPECT_EQ(Reception(), (Heard{"start 8304"}));

    // Departures: an ordinary participant is removed, a member stays offline.
    talker.Leave();
    member.Leave();
    ASSERT_TRUE(HeardCount(2));
    EXPECT_EQ(window.Take(), (Heard{"leave 8304", "leave 8303"}));
    EXPECT_FALSE(Known(kTalker));
    ASSERT_TRUE(Known(kMember));
    EXPECT_EQ(User(kMember).bUserState, 1);
    EXPECT_EQ(Reception(), (Heard{"stop 8304"}));

    // A kick the server passes from nobody it knows changes nothing on the client.
    ASSERT_EQ(room.Push(kRoomUserID, Command(6606).Add("KickID", 4242).Add("UserID", kRoomUserID).Pack()), 1u);
    // The chair closes the room: everybody hears it.
    chair.Request(Command(6507).Add("Reason", 3).Add("Description", "done"));
    ASSERT_TRUE(HeardCount(1));
    EXPECT_EQ(window.Take(), (Heard{"close 3"})) << "the unknown kicker's push came first and was dropped";
    EXPECT_TRUE(chair.WaitReceived(6607));
    EXPECT_EQ(room.Log().sessionsClosed, 0u);

    // The chair's kick reaches the client alone, which leaves the room.
    chair.Request(Command(6506).Add("UserID", kRoomUserID));
    ASSERT_TRUE(HeardCount(1));
    EXPECT_EQ(window.Take(), (Heard{"kicked by 8301"}));
    // The client closes its session; the room is told it left.
    EXPECT_TRUE(room.WaitFor(
        [](const RoomServerLog& log)
        {
            const std::vector<testbed::room::RoomRequest>& got = log.delivered.at(kPuppetChair);
            return log.sessionsClosed == 1 &&
                   std::any_of(got.begin(), got.end(),
                               [](const auto& request) {
                                   return request.id == 6605 &&
                                          request.Value("UserID") == std::to_string(kRoomUserID);
                               });
        }));
}

// The room answers the client's ready with the participants already in it: they are present,
// not arrivals, so that nobody announces them as joining at the client's own entry time. Those
// who come later arrive.
TEST_F(RoomPuppetsLoopbackTest, ParticipantsAlreadyInTheRoomArePresentNotArrivals)
{
    RoomPuppet chair = room.AddPuppet(Person(kPuppetChair, testbed::room::kRightChair));
    chair.Join();
    StartMeeting(&window);
    ASSERT_TRUE(HeardCount(1));
    EXPECT_EQ(window.Take(), (Heard{"present 8301"}));
    RoomPuppet attender = room.AddPuppet(Person(kPuppetAttender));
    attender.Join();
    ASSERT_TRUE(HeardCount(1));
    EXPECT_EQ(window.Take(), (Heard{"enter 8302"}));
}

// The server writes each relay's real sender over the one the sender claims; the client acts on
// a relay only when that sender holds the right it needs: a device change or camera control
// from the chair, desktop-share control from a participant who shares.
TEST_F(RoomPuppetsLoopbackTest, OnlyRelaysOfSendersHoldingTheRightReachTheWindow)
{
    StartMeeting(&window);
    RoomPuppet chair = room.AddPuppet(Person(kPuppetChair, testbed::room::kRightChair));
    RoomPuppet attender = room.AddPuppet(Person(kPuppetAttender));
    chair.Join();
    attender.Join();
    ASSERT_TRUE(HeardCount(2));
    window.Take();

    const auto audio = [](tinyxml2::XMLElement* msg) { Command::AddTo(msg, "AEC", "1"); };
    const auto camera = [](tinyxml2::XMLElement* msg) { Command::AddTo(msg, "cmd", "3"); };
    const auto desktop = [](tinyxml2::XMLElement* msg) { Command::AddTo(msg, "state", "1"); };
    struct Row
    {
        const char* what;
        RoomPuppet* sender;
        uint32_t claimed; // the SrcUserID it writes
        uint16_t msgID;
        std::function<void(tinyxml2::XMLElement*)> fill;
        Heard heard;
    };
    const std::vector<Row> rows = {
        {"device change, chair", &chair, kPuppetChair, 6735, audio, {"audio asked"}},
        {"device change, attender", &attender, kPuppetAttender, 6735, audio, {}},
        {"device change, attender posing as the chair", &attender, kPuppetChair, 6735, audio, {}},
        {"camera control, chair", &chair, kPuppetChair, 6702, camera, {"camera 8301 3"}},
        {"camera control, attender", &attender, kPuppetAttender, 6702, camera, {}},
        {"camera control, attender posing as the chair", &attender, kPuppetChair, 6702, camera, {}},
        {"desktop control, nobody shares", &chair, kPuppetChair, 6701, desktop, {}},
        {"desktop control, attender posing as the chair",
         &attender,
         kPuppetChair,
         6701,
         desktop,
         {}},
    };
    size_t replies = 0;
    const auto send = [&](const Row& row) {
        SCOPED_TRACE(row.what);
        row.sender->Relay(kRoomUserID, row.msgID, row.fill, row.claimed);
        // The other way: a request the client answers through the server. Its answer comes
        // after the relay was handled, on the same session.
        row.sender->Relay(kRoomUserID, 6718);
        ++replies;
        ASSERT_TRUE(PumpUntil([&] {
            size_t got = 0;
            for (const testbed::room::RoomRequest& request : chair.Received())
                got += request.msgID == 6719;
            for (const testbed::room::RoomRequest& request : attender.Received())
                got += request.msgID == 6719;
            return got == replies;
        }));
        EXPECT_EQ(window.Take(), row.heard);
    };
    for (const Row& row : rows)
        send(row);

    // Once the attender shares its desktop, its control states count; the chair's still do not.
    attender.States(kPuppetAttender, [](Command& command) { command.Add("VNCState", 2); });
    ASSERT_TRUE(PumpUntil([&] { return User(kPuppetAttender).bVNCState == 2; }));
    send({"desktop control, attender sharing",
          &attender,
          kPuppetAttender,
          6701,
          desktop,
          {"desktop 8302 1"}});
    send({"desktop control, chair posing as the sharer",
          &chair,
          kPuppetAttender,
          6701,
          desktop,
          {}});

    // The answers went to whoever asked, from the local user.
    const std::vector<testbed::room::RoomRequest> answers = attender.Received();
    ASSERT_FALSE(answers.empty());
    EXPECT_EQ(answers.back().msgID, 6719);
    EXPECT_EQ(answers.back().Value("SrcUserID"), std::to_string(kRoomUserID));
    EXPECT_EQ(answers.back().Value("DstUserID"), std::to_string(kPuppetAttender));
}

TEST_F(RoomPuppetsLoopbackTest, ACutTransportIsReportedToTheWindowAsItReconnects)
{
    // The pause between two reconnect attempts is 5 s; the fixture's clock outlives the container.
    auto* sessions = dynamic_cast<CWSessionManager*>(container.m_pSessionManager);
    ASSERT_NE(sessions, nullptr);
    sessions->GetDialerFactory().SetReconnectClockForTesting(&connectClock);
    StartMeeting(&window);
    window.Take();

    ASSERT_TRUE(room.CutTransport(kRoomUserID));
    ASSERT_TRUE(HeardCount(2)) << ::testing::PrintToString(window.heard);
    EXPECT_EQ(window.Take(), (Heard{"reconnecting", "reconnected"}));
    // Still in the room, on the same session: the server takes it back with the client's next
    // request and its pushes arrive again.
    main()->GetMainAction()->ReqOfflines();
    ASSERT_TRUE(room.WaitFor([](const RoomServerLog& log) { return log.sessionsReconnected == 1; }));
    RoomPuppet newcomer = room.AddPuppet(Person(kPuppetAttender));
    newcomer.Join();
    ASSERT_TRUE(HeardCount(1));
    EXPECT_EQ(window.Take(), (Heard{"enter 8302"}));
}

// The login's front session stays open through the meeting, and the meeting's record hears its
// events. The login site alone restarts: that session reconnects to a server that no longer knows
// it and closes, which is nothing to the room: the window hears none of it and stays in the room.
TEST_F(RoomPuppetsLoopbackTest, TheLoginSiteRestartingAloneLeavesTheMeetingAsItIs)
{
    auto* sessions = dynamic_cast<CWSessionManager*>(container.m_pSessionManager);
    ASSERT_NE(sessions, nullptr);
    sessions->GetDialerFactory().SetReconnectClockForTesting(&connectClock);
    LoginAtFront();
    const uint16_t front = container.GetLoginSessionID();
    ASSERT_NE(front, 0);
    StartMeeting(&window);
    window.Take();
    conftest::ModuleLogCapture log;

    const uint16_t loginPort = login.Port();
    login.Stop();
    ASSERT_TRUE(login.Start(container.m_pComponentFactory, kEntranceApp, kFrontApp, loginPort));
    Serve(PresetInput());
    // Logged as the meeting's record takes the event, before anyone hears it.
    const std::string closed = "Session Closed,SessionID = " + std::to_string(front) + ".";
    ASSERT_TRUE(PumpUntil([&] {
        const std::vector<std::string> lines = log.Lines();
        return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) { return line.starts_with(closed); });
    }));
    EXPECT_TRUE(window.heard.empty()) << ::testing::PrintToString(window.heard);
    RoomPuppet newcomer = room.AddPuppet(Person(kPuppetAttender));
    newcomer.Join();
    ASSERT_TRUE(HeardCount(1));
    EXPECT_EQ(window.Take(), (Heard{"enter 8302"}));
}

// A clock on which no time passes: a reconnect that waits for its period never ends on it, so
// in the tests below only the login site's answer can end the room session. Its pauses take a
// moment of real time, so that the attempts do not spin.
class StoppedDialerClock final : public IDialerClock
{
public:
    uint32_t Now() override { return 0; }
    uint32_t RealWaitMs(uint32_t ms) override { return std::min<uint32_t>(ms, 50); }
};

// The room-address probe's timer as the test drives it: every arming is recorded, and only Fire
// makes the armed one due.
class ManualProbeTimer final : public IRoomProbeTimer
{
public:
    void Arm(uint32_t ms, std::function<void()> due) override
    {
        armed.push_back(ms);
        m_due = std::move(due);
    }
    void Disarm() override { m_due = nullptr; }
    bool Armed() const { return m_due != nullptr; }
    void Fire()
    {
        std::function<void()> due = std::exchange(m_due, nullptr);
        ASSERT_TRUE(due);
        due();
    }
    std::vector<uint32_t> armed;

private:
    std::function<void()> m_due;
};

// The site goes away under a meeting: its room server takes no connection any more, and the
// session layer reconnects without end (the stopped clock). The probe's timer is the test's.
class RoomSiteRestartTest : public RoomPuppetsLoopbackTest
{
protected:
    void SetUp() override
    {
        RoomPuppetsLoopbackTest::SetUp();
        auto* sessions = dynamic_cast<CWSessionManager*>(container.m_pSessionManager);
        ASSERT_NE(sessions, nullptr);
        sessions->GetDialerFactory().SetReconnectClockForTesting(&stopped);
        ASSERT_NO_FATAL_FAILURE(StartMeeting(&window));
        window.Take();
        auto* action = dynamic_cast<CConfMainAction*>(main()->GetMainAction());
        ASSERT_NE(action, nullptr);
        action->SetProbeTimerForTesting(&timer);
    }
    void TearDown() override
    {
        // The meeting ends before the timer and the clock go; the restarted room before the
        // container that it shares the framework with.
        main()->SetUICallback(nullptr);
        main()->ExitMeetingRoom();
        DefaultMainLoop().Pump();
        restarted.Stop();
        RoomPuppetsLoopbackTest::TearDown();
    }
    void LoseTheRoomServer()
    {
        room.RefuseConnections(true);
        ASSERT_TRUE(room.CutTransport(kRoomUserID));
        ASSERT_TRUE(HeardCount(1));
        EXPECT_EQ(window.Take(), (Heard{"reconnecting"}));
    }
    // The site's room again, on a new port; the login server names that one from now on.
    void RestartTheRoomOnANewPort()
    {
        ASSERT_TRUE(restarted.Start(container.m_pComponentFactory, kRoomApp));
        ASSERT_NE(restarted.Port(), room.Port());
        testbed::room::RoomPresetInput input = PresetInput();
        input.roomServerLink = restarted.AddressLink();
        Serve(input);
        restarted.SetRoom(preset.room);
    }
    // One asking that finds the room where it was, or no login site: the probe arms its next
    // pause (after the wait for the answer, when a session to the login site could be asked for).
    void AskAndFindNothingNew()
    {
        const size_t before = timer.armed.size();
        ASSERT_NO_FATAL_FAILURE(timer.Fire());
        ASSERT_TRUE(PumpUntil([&] {
            return timer.armed.size() > before && timer.armed.back() != RoomAddressProbe::kAnswerWaitMs;
        })) << ::testing::PrintToString(timer.armed);
    }
    // What the meeting window does when its room session closes: it leaves, and enters the room
    // again through the login site, which must then succeed at the restarted room.
    void EnterAgainAsTheWindowDoes()
    {
        main()->SetUICallback(nullptr);
        main()->ExitMeetingRoom();
        listener.heard.clear();
        Enter(0);
        EXPECT_EQ(listener.Finals(), (Heard{"result 0"}));
        EXPECT_TRUE(restarted.WaitFor([](const RoomServerLog& log) { return log.Has(6501); }));
        startup()->StartupSuccess();
        main()->SetUICallback(&window);
        main()->StartMeetingRoom();
        EXPECT_TRUE(restarted.WaitFor([](const RoomServerLog& log) { return log.Has(6517); }));
    }

    StoppedDialerClock stopped; // outlives the container's reconnectors
    ManualProbeTimer timer;
    testbed::room::RoomTestServer restarted;
};

// The site is killed and started again with its room on a new port: the old port takes no
// connection, and only the login server knows the new one. The first asking finds it, the room
// session ends, and entering again reaches the room at its new port.
TEST_F(RoomSiteRestartTest, ARestartedSiteOnANewRoomPortIsFoundAgainThroughTheLoginServer)
{
    ASSERT_NO_FATAL_FAILURE(RestartTheRoomOnANewPort());
    ASSERT_NO_FATAL_FAILURE(LoseTheRoomServer());
    // The first asking waits for the first pause.
    ASSERT_TRUE(timer.Armed());
    ASSERT_NO_FATAL_FAILURE(timer.Fire());
    ASSERT_TRUE(HeardCount(1)) << ::testing::PrintToString(timer.armed);
    EXPECT_EQ(window.Take(), (Heard{"closed"}));
    EXPECT_EQ(timer.armed, (std::vector<uint32_t>{2000, RoomAddressProbe::kAnswerWaitMs}));
    EXPECT_FALSE(timer.Armed());
    EXPECT_EQ(container.GetMainSessionID(), 0) << "the old room session is given up";
    EnterAgainAsTheWindowDoes();
}

// Only the room server's path is down, and the login site still names it: the meeting waits
// (nothing but "reconnecting" reaches the window), the probe asks again after growing pauses, and
// once the path is back the session reconnects and the probe stops.
TEST_F(RoomSiteRestartTest, ARoomServerOutOfReachWhereTheLoginSiteStillNamesItKeepsTheMeetingWaiting)
{
    ASSERT_NO_FATAL_FAILURE(LoseTheRoomServer());
    for (int asking = 0; asking < 4; ++asking)
        ASSERT_NO_FATAL_FAILURE(AskAndFindNothingNew());
    const uint32_t wait = RoomAddressProbe::kAnswerWaitMs;
    EXPECT_EQ(timer.armed, (std::vector<uint32_t>{2000, wait, 4000, wait, 8000, wait, 8000, wait, 8000}));
    EXPECT_EQ(login.Log().roomLogins.size(), 5u) << "the entry's and four askings";
    EXPECT_TRUE(window.heard.empty()) << ::testing::PrintToString(window.heard);

    room.RefuseConnections(false);
    ASSERT_TRUE(HeardCount(1));
    EXPECT_EQ(window.Take(), (Heard{"reconnected"}));
    EXPECT_FALSE(timer.Armed());
    EXPECT_FALSE(dynamic_cast<CConfMainAction*>(main()->GetMainAction())->IsProbingRoomAddress());
}

// The whole site is down for a while, its login port refusing too: every asking finds no login
// server and the meeting waits. The site comes back on the same login port with its room on a
// new one, and the next asking finds it.
TEST_F(RoomSiteRestartTest, ASiteDownForAWhileIsEnteredAgainWhenItComesBack)
{
    const uint16_t loginPort = login.Port();
    login.Stop();
    ASSERT_NO_FATAL_FAILURE(LoseTheRoomServer());
    for (int asking = 0; asking < 3; ++asking)
        ASSERT_NO_FATAL_FAILURE(AskAndFindNothingNew());
    EXPECT_TRUE(window.heard.empty()) << ::testing::PrintToString(window.heard);

    ASSERT_TRUE(login.Start(container.m_pComponentFactory, kEntranceApp, kFrontApp, loginPort));
    ASSERT_NO_FATAL_FAILURE(RestartTheRoomOnANewPort());
    ASSERT_NO_FATAL_FAILURE(timer.Fire());
    ASSERT_TRUE(HeardCount(1)) << ::testing::PrintToString(timer.armed);
    EXPECT_EQ(window.Take(), (Heard{"closed"}));
    EnterAgainAsTheWindowDoes();
}

} // namespace
