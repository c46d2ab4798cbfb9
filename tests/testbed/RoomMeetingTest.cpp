// The room server in the meeting: the records it keeps from what participants announce, the
// pushes each request gives and to whom, who may ask for what, the chair password, relays
// stamped with their real sender, and a session that is said goodbye to or whose
// transport is cut. Clients speak through the client's own codec; puppets are the server's own
// scripted participants.
#include "testbed/room/RoomPreset.h"
#include "testbed/room/RoomReply.h"
#include "testbed/room/RoomTestServer.h"

#include "../fakes/FastDialerClock.h"
#include "../sessionmanager/FrameworkHome.h"
#include "CodecClient.h"
#include "MeetingLogin.h"

#include "sessionmanager/session/wsessionmanager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace {

using namespace testbed::room;
using namespace std::chrono_literals;
using testbed::conf::Command;
using testbedtest::CodecClient;
using testbedtest::MeetingLogin;
using testbedtest::Received;

// What the room tells of the participants it takes out on its own, kept for the test; the
// notice is taken off the server again with the test's end.
class DropNotices
{
public:
    // The callback holds a pointer to this object, so the object must stay where it is until the
    // destructor has replaced the callback.
    explicit DropNotices(RoomTestServer& server) : m_server(server)
    {
        m_server.SetDropNotice(
            [this](uint32_t userID, const std::string& why)
            {
                // Told() takes the same mutex, so a notice that comes on another thread cannot
                // change the list while the test copies it.
                std::lock_guard<std::mutex> guard(m_mutex);
                m_told.emplace_back(userID, why);
            });
    }
    // An empty function takes the place of the callback, so the server keeps no pointer to an
    // object that is gone. Test locals are destroyed before TearDown, so this still finds a
    // running server.
    ~DropNotices() { m_server.SetDropNotice({}); }
    // A copy would collect nothing, since the callback points at the original, and its destructor
    // would end the original's notices.
    DropNotices(const DropNotices&) = delete;
    DropNotices& operator=(const DropNotices&) = delete;

    // The list goes out as a copy, so a test can look at it without holding the lock while further
    // notices come in.
    std::vector<std::pair<uint32_t, std::string>> Told()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_told;
    }

private:
    // Only a reference: the server has to outlive this object. The fixture's server does, as a
    // member of the fixture that the test body runs in.
    RoomTestServer& m_server;
    std::mutex m_mutex;
    std::vector<std::pair<uint32_t, std::string>> m_told;
};

using testbedtest::kAlice;
using testbedtest::kRoomApp;

// The "val" attribute of the named child. A null parent, a missing child and a missing attribute
// all give "(absent)", so an expectation fails with a readable text and an empty value still
// differs from a missing one.
std::string Val(const tinyxml2::XMLElement* parent, const char* name)
{
    const tinyxml2::XMLElement* child = parent ? parent->FirstChildElement(name) : nullptr;
    const char* value = child ? child->Attribute("val") : nullptr;
    return value ? value : "(absent)";
}

// "id name" of each user of a pushed list.
std::vector<std::string> Users(const tinyxml2::XMLElement* cmd)
{
    // A null command gives an empty list. The order is that of the push, so a comparison with a
    // vector checks the order as well.
    std::vector<std::string> users;
    for (auto* user = cmd ? cmd->FirstChildElement("User") : nullptr; user; user = user->NextSiblingElement("User"))
        users.push_back(Val(user, "UserID") + " " + Val(user, "DisplayName"));
    return users;
}

// A record whose display name differs from its name by a final dot, so a test can tell which of
// the two the server passes on: Person(7002, "Bob") shows up in a list as "7002 Bob.".
ParticipantRecord Person(uint32_t id, const std::string& name, uint8_t right = kRightAttender)
{
    ParticipantRecord record;
    record.userID = id;
    record.name = name;
    record.displayName = name + ".";
    record.right = right;
    return record;
}

// Each test gets a fresh instance of this fixture, with its own server and room, so ids such as
// 7002 can be used again from test to test without one seeing the other's log.
class RoomMeetingTest : public ::testing::Test
{
protected:
    // The home starts first because the server takes its factory. These are fatal assertions: when
    // one fails, googletest leaves SetUp and does not run the test body.
    void SetUp() override
    {
        ASSERT_TRUE(home.Start("kes-testbed-meeting"));
        ASSERT_TRUE(server.Start(home.Factory(), kRoomApp));
        MeetingRoom room;
        room.roomID = 101;
        room.token = "tok-101";
        // The relay test reads these back in this order as "d1 Sales" and "d2 Support" in the
        // answer to 6528.
        room.departments = {{"d1", "Sales", "n1"}, {"d2", "Support", "n1"}};
        // What the others are told of a client admitted here: the first test finds "Alice A." and
        // right "2" in the push Bob gets. The user's id comes from the login instead.
        room.user = {{"DisplayName", "Alice A."}, {"Right", "2"}};
        server.SetRoom(room);
    }
    // Runs after the test body's clients, puppets and notices are destroyed and before the members
    // below are.
    void TearDown() override { server.Stop(); }

    // A client of that user admitted and ready (6517 sent, its list read).
    std::unique_ptr<CodecClient> Enter(uint32_t userID, std::vector<std::string>* listed = nullptr)
    {
        auto client = std::make_unique<CodecClient>(home.Factory(), server.AddressLink(), kRoomApp);
        MeetingLogin login;
        login.userID = userID;
        login.Send(*client);
        // EXPECT and not ASSERT: a fatal assertion returns without a value, which does not compile
        // in a function that returns one. A refused login therefore still hands back a client,
        // with the failure recorded.
        EXPECT_EQ(Next(*client, 6601).Int("Result"), 0);
        client->Send(6517, nullptr);
        // This takes the client's own list off its stream, so the next 6602 a test waits for tells
        // of somebody who came later.
        Received list = Next(*client, 6602);
        if (listed)
            *listed = Users(list.cmd);
        return client;
    }
    // The next command of that id, skipping others; event 0 when none came.
    static Received Next(CodecClient& client, uint16_t id)
    {
        // Whatever is skipped is consumed and cannot be asked for again, so a test has to wait for
        // pushes in the order in which they arrive. Session events are passed over as well, since
        // only an event of 0 or the wanted id ends the loop.
        for (;;)
        {
            Received received = client.Next();
            if (received.event == 0 || received.id == id)
                return received;
        }
    }
    // The next session event of that code, skipping commands and other events; 0 when none came.
    static uint32_t NextEvent(CodecClient& client, uint32_t code)
    {
        // Commands passed over on the way are lost to a later Next(). The result is either the
        // code itself or 0, which is why callers compare it with the code.
        Received event;
        do
            event = client.Next();
        while (event.event != 0 && event.event != code);
        return event.event;
    }
    // Enter, with the session's reconnects timed by that clock.
    std::unique_ptr<CodecClient> EnterReconnecting(uint32_t userID, FastDialerClock& reconnectClock)
    {
        // The login runs before the clock is set, so the clock has no part in it. The session
        // factory is handed the clock's address, and tests therefore declare the clock before the
        // client, so that it is destroyed after it.
        std::unique_ptr<CodecClient> client = Enter(userID);
        auto* sessions = dynamic_cast<CWSessionManager*>(client->Session().Sessions());
        EXPECT_NE(sessions, nullptr);
        if (sessions)
            sessions->GetDialerFactory().SetReconnectClockForTesting(&reconnectClock);
        return client;
    }
    // How many commands of that id (and relay sub-id) each puppet got so far.
    std::map<uint32_t, size_t> Counts(uint16_t id)
    {
        // A participant without an entry in the delivery log is missing from the map; callers that
        // use [] on the result then read 0. The keys come out in ascending order, which the reach
        // check of the rights test builds on.
        std::map<uint32_t, size_t> counts;
        for (const auto& [user, received] : server.Log().delivered)
            counts[user] = std::count_if(received.begin(), received.end(),
                                         [&](const RoomRequest& request) { return request.id == id; });
        return counts;
    }
    // The refusals logged since the last call. With three in the log and two seen before, it
    // returns the third and moves the mark to 3. Calling it and dropping the result sets the mark
    // to the present.
    std::vector<std::string> TakeRefused()
    {
        std::vector<std::string> refused = server.Log().refused;
        // The log only grows at its end as far as this is concerned: the mark is a position in it,
        // and the entries before it were returned by earlier calls.
        std::vector<std::string> fresh(refused.begin() + static_cast<long>(m_refusedSeen), refused.end());
        m_refusedSeen = refused.size();
        return fresh;
    }

    // Declared before the server, so it is destroyed after it; the server was started with this
    // object's factory.
    FrameworkHome home;
    RoomTestServer server;
    // How many entries of the refusal log TakeRefused() has already handed out.
    size_t m_refusedSeen = 0;
};

// Follows one record through its life: made at the login, filled by 6508 and 6509, handed to a
// later arrival in its list, and gone after the logout.
TEST_F(RoomMeetingTest, ArrivalsLearnTheRoomAsAnnouncedAndTheRoomLearnsOfThem)
{
    RoomPuppet bob = server.AddPuppet(Person(7002, "Bob"));
    bob.Join();
    ASSERT_TRUE(bob.WaitReceived(6602));
    EXPECT_FALSE(bob.Received().front().Value("User/UserID")) << "nobody else is in yet";

    std::vector<std::string> listed;
    std::unique_ptr<CodecClient> alice = Enter(kAlice, &listed);
    EXPECT_EQ(listed, std::vector<std::string>{"7002 Bob."});
    // Two deliveries: Bob's own list, already waited for, and the push of alice's arrival. With
    // the count reached, back() is surely the arrival and not the list.
    ASSERT_TRUE(server.WaitFor([](const RoomServerLog& log) { return log.delivered.at(7002).size() == 2; }));
    const RoomRequest arrival = bob.Received().back();
    EXPECT_EQ(arrival.id, 6602);
    EXPECT_EQ(arrival.Value("User/UserID"), "7001");
    EXPECT_EQ(arrival.Value("User/DisplayName"), "Alice A.");
    EXPECT_EQ(arrival.Value("User/Right"), "2");

    // Announcements come back to their sender too: its own state waits for the push.
    alice->Send(6508, nullptr, [](tinyxml2::XMLElement* cmd) {
        // The sender names itself here; a 6508 about somebody else is refused to an attender, as
        // the rights test shows.
        XmlMsg_AddValInt(cmd, "UserID", kAlice);
        // A tinyxml2 element is created by its document and becomes part of the command only when
        // it is inserted, hence the two steps for each group.
        tinyxml2::XMLElement* audio = cmd->GetDocument()->NewElement("Audio");
        cmd->InsertEndChild(audio);
        XmlMsg_AddValInt(audio, "Operation", 1);
        XmlMsg_AddValInt(audio, "ID", 0);
        XmlMsg_AddValString(audio, "Name", "Mic 0");
        tinyxml2::XMLElement* video = cmd->GetDocument()->NewElement("Video");
        cmd->InsertEndChild(video);
        XmlMsg_AddValInt(video, "Operation", 1);
        // The camera is kept under this id: the record is asked for videos.at(1) further down.
        XmlMsg_AddValInt(video, "ID", 1);
        XmlMsg_AddValString(video, "Name", "Cam A");
    });
    EXPECT_EQ(Val(Next(*alice, 6608).cmd->FirstChildElement("Audio"), "Name"), "Mic 0");
    alice->Send(6509, nullptr, [](tinyxml2::XMLElement* cmd) {
        XmlMsg_AddValInt(cmd, "UserID", kAlice);
        tinyxml2::XMLElement* audio = cmd->GetDocument()->NewElement("Audio");
        cmd->InsertEndChild(audio);
        // The same id as in the announcement above, so the state belongs to "Mic 0".
        XmlMsg_AddValInt(audio, "ID", 0);
        XmlMsg_AddValInt(audio, "State", 1);
        XmlMsg_AddValInt(cmd, "DataState", 1);
    });
    // Alice's 6608 was read before this, so her stream is now past both announcements.
    EXPECT_EQ(Next(*alice, 6609).Int("DataState"), 1);
    ASSERT_TRUE(bob.WaitReceived(6609));
    EXPECT_TRUE(bob.WaitReceived(6608));

    // A later arrival gets the records as they were announced.
    RoomPuppet carol = server.AddPuppet(Person(7003, "Carol"));
    carol.Join();
    ASSERT_TRUE(carol.WaitReceived(6602));
    // Carol's first delivery is her list. The name of the audio channel was sent in 6508 and its
    // state in 6509, yet both stand in one Audio element: the server merges the two announcements
    // into one record.
    const RoomRequest room = carol.Received().front();
    EXPECT_EQ(room.Value("User/UserID"), "7001") << room.text;
    EXPECT_EQ(room.Value("User/Audio/Name"), "Mic 0");
    EXPECT_EQ(room.Value("User/Audio/State"), "1");
    EXPECT_EQ(room.Value("User/Video/Name"), "Cam A");
    EXPECT_EQ(room.Value("User/DataState"), "1");
    const std::optional<ParticipantRecord> record = server.Record(kAlice);
    // Fatal, because the lines below dereference the optional.
    ASSERT_TRUE(record);
    EXPECT_EQ(record->dataState, 1);
    EXPECT_EQ(record->videos.at(1).name, "Cam A");

    // The client's logout is told to the others, never to itself.
    alice->Send(6505, nullptr, [](tinyxml2::XMLElement* cmd) { XmlMsg_AddValInt(cmd, "UserID", kAlice); });
    // Both puppets are waited for, as either could get the push later than the other. Nothing is
    // sent after it, so back() is the departure.
    ASSERT_TRUE(carol.WaitReceived(6605));
    ASSERT_TRUE(bob.WaitReceived(6605));
    EXPECT_EQ(carol.Received().back().Value("UserID"), "7001");
    EXPECT_EQ(server.Log().ended, std::vector<uint32_t>{kAlice});
    EXPECT_FALSE(server.Record(kAlice));
}

// The rows run in order against one room, and later rows rest on what earlier ones did. A new row
// has to fit the states at its place, and nothing that needs kOther can follow the kick.
TEST_F(RoomMeetingTest, OnlyTheRightParticipantsChangeStatesRightsAndTheRoom)
{
    constexpr uint32_t kChair = 8001;
    constexpr uint32_t kSpeaker = 8002;
    constexpr uint32_t kAttender = 8003;
    constexpr uint32_t kOther = 8004;
    std::map<uint32_t, RoomPuppet> puppets;
    for (const ParticipantRecord& record : {Person(kChair, "Chair", kRightChair), Person(kSpeaker, "Speaker"),
                                            Person(kAttender, "Attender"), Person(kOther, "Other")})
    {
        puppets.emplace(record.userID, server.AddPuppet(record));
        puppets.at(record.userID).Join();
    }
    // The chair's grant makes this participant the main speaker before the table starts; the rows
    // sent by kSpeaker depend on it.
    puppets.at(kChair).SetDataState(kSpeaker, 2);
    ASSERT_TRUE(server.Record(kSpeaker)->IsMainSpeaker());

    // A 6509 with one state directly under the command. The audio and video states sit in a group
    // of their own and are built by channelState below.
    auto states = [](uint32_t user, const char* name, int value) {
        return Command(6509).Add("UserID", user).Add(name, value).Pack();
    };
    struct Row
    {
        const char* what;
        uint32_t sender;
        std::vector<uint8_t> request;
        // Compared with the log word for word, so a refusal must name the right request, sender
        // and reason.
        const char* refusal;         // "" when carried out
        // With 0 the row checks the refusal only and skips the comparison of who was reached.
        uint16_t push;               // the push it gives
        // To be written in ascending id, the order in which the loop below collects those reached.
        std::vector<uint32_t> reach; // who gets it
    };
    const std::vector<uint32_t> all = {kChair, kSpeaker, kAttender, kOther};
    std::vector<Row> rows;
    rows.push_back({"own state", kAttender, states(kAttender, "VNCState", 2), "", 6609, all});
    // Its own audio, camera or main speaker's turn a participant asks for (1) or gives up (0);
    // the grant (2) is the chair's.
    const auto channelState = [](uint32_t user, const char* channel, int value) {
        // Nests the state under the named group as channel 0; for example, ("Audio", 2) asks for
        // State 2 of audio channel 0.
        Command command(6509);
        command.Add("UserID", user);
        tinyxml2::XMLElement* group = command.Group(channel);
        Command::AddTo(group, "ID", "0");
        Command::AddTo(group, "State", std::to_string(value));
        return command.Pack();
    };
    // Shared by the three rows in which the attender grants itself something. All three use the
    // value 2; the same participant is allowed the value 1 further down.
    const char* const selfGrant = "6509 from 8003: a grant only the chair gives";
    rows.push_back({"its own audio grant", kAttender, channelState(kAttender, "Audio", 2), selfGrant, 0, {}});
    rows.push_back({"its own camera grant", kAttender, channelState(kAttender, "Video", 2), selfGrant, 0, {}});
    rows.push_back({"its own main speaker's turn", kAttender, states(kAttender, "DataState", 2), selfGrant, 0, {}});
    // Being the main speaker covers a participant's own camera but not its own audio, so the same
    // value 2 is carried out here and refused in the next row.
    rows.push_back({"the main speaker's own camera", kSpeaker, channelState(kSpeaker, "Video", 2), "", 6609, all});
    rows.push_back({"the main speaker's own audio grant", kSpeaker, channelState(kSpeaker, "Audio", 2),
                    "6509 from 8002: a grant only the chair gives", 0, {}});
    // The attender's audio goes through three values in this table: 1 by this request, 2 by the
    // chair's grant and 0 when it gives it up. The record is checked for the last one after the
    // loop.
    rows.push_back({"its own request to speak", kAttender, channelState(kAttender, "Audio", 1), "", 6609, all});
    rows.push_back({"its own request for the turn", kAttender, states(kAttender, "DataState", 1), "", 6609, all});
    rows.push_back({"the chair's own grant", kChair, channelState(kChair, "Audio", 2), "", 6609, all});
    rows.push_back({"a grant by the chair", kChair, channelState(kAttender, "Audio", 2), "", 6609, all});
    rows.push_back({"its own audio given up", kAttender, channelState(kAttender, "Audio", 0), "", 6609, all});
    rows.push_back({"another's state by an attender", kAttender, states(kOther, "VNCState", 2),
                    "6509 from 8003: neither the chair nor the main speaker", 0, {}});
    // The main speaker may change this state of another participant, but not the chat permission
    // in the next row, which is left to the chair.
    rows.push_back({"another's state by the main speaker", kSpeaker, states(kOther, "AudioOutMute", 1), "", 6609, all});
    rows.push_back({"another's chat by the main speaker", kSpeaker, states(kOther, "EnableChat", 0),
                    "6509 from 8002: not the chair", 0, {}});
    rows.push_back({"another's chat by the chair", kChair, states(kOther, "EnableChat", 0), "", 6609, all});
    // The value 3 is the right pushed for the chair in the password test. The record is checked
    // afterwards to be an attender's still.
    rows.push_back({"its own right", kAttender, states(kAttender, "Right", 3),
                    "6509 from 8003: a right only the chair gives", 0, {}});
    rows.push_back({"a right by the chair", kChair, states(kOther, "Right", 1), "", 6609, all});
    // Sent by the chair, so the refusal can only come from the unknown id and not from a lack of
    // rights.
    rows.push_back({"an unknown user's state", kChair, states(4242, "VNCState", 2),
                    "6509 from 8001: no such participant", 0, {}});
    rows.push_back({"another's channels", kAttender, Command(6508).Add("UserID", kOther).Add("DefVideoDevID", 1).Pack(),
                    "6508 from 8003: not the chair", 0, {}});
    rows.push_back({"room settings by an attender", kAttender, Command(6510).Add("Lock", 1).Pack(),
                    "6510 from 8003: not the chair", 0, {}});
    // The chair is among those reached: room settings come back to their sender, as states do.
    rows.push_back({"room settings by the chair", kChair, Command(6510).Add("Lock", 1).Pack(), "", 6610, all});
    rows.push_back({"layout by an attender", kAttender, Command(6513).Add("Mode", 1).Pack(),
                    "6513 from 8003: neither the chair nor the main speaker", 0, {}});
    // The main speaker is left out of the reach here: a layout goes to the others only, unlike the
    // states and the room settings above.
    rows.push_back({"layout by the main speaker", kSpeaker, Command(6513).Add("Mode", 1).Pack(), "", 6613,
                    {kChair, kAttender, kOther}});
    // The source is written as 1, which is nobody in this room. The check after the loop expects
    // the sender's own id in its place.
    rows.push_back({"chat to one", kAttender, Command(6512).Add("SrcUserID", 1).Add("DstUserID", kOther).Add("Text", "hi").Pack(),
                    "", 6612, {kOther}});
    // Destination 0 stands for everybody but the sender, so the attender is not among those
    // reached.
    rows.push_back({"chat to all", kAttender, Command(6512).Add("SrcUserID", 1).Add("DstUserID", 0).Add("Text", "hi").Pack(),
                    "", 6612, {kChair, kSpeaker, kOther}});
    rows.push_back({"kick by an attender", kAttender, Command(6506).Add("UserID", kOther).Pack(),
                    "6506 from 8003: not the chair", 0, {}});
    rows.push_back({"close by an attender", kAttender, Command(6507).Add("Reason", 1).Pack(),
                    "6507 from 8003: not the chair", 0, {}});
    // Only the kicked participant gets 6606. The others learn of it through a 6605, which is
    // counted at the end of the test.
    rows.push_back({"kick by the chair", kChair, Command(6506).Add("UserID", kOther).Pack(), "", 6606, {kOther}});
    // Last of all, since it closes the meeting. The kicked participant is missing from the reach
    // because it is out by now, while the chair hears its own close.
    rows.push_back({"close by the chair", kChair, Command(6507).Add("Reason", 3).Pack(), "", 6607,
                    {kChair, kSpeaker, kAttender}});
    // Drops whatever was refused during the preparation, so the first row sees only its own
    // refusal.
    TakeRefused();
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        const std::map<uint32_t, size_t> before = Counts(row.push);
        // The log is read right after this call without a wait, so the table relies on a puppet's
        // request having been carried out by the time the call returns.
        server.PuppetRequest(row.sender, row.request);
        EXPECT_EQ(TakeRefused(), row.refusal[0] ? std::vector<std::string>{row.refusal} : std::vector<std::string>{});
        if (row.push == 0)
            continue;
        std::map<uint32_t, size_t> after = Counts(row.push);
        std::vector<uint32_t> reached;
        // Only an increase counts, because most participants have had pushes of the same id from
        // earlier rows.
        for (const auto& [user, count] : after)
            if (count > (before.count(user) ? before.at(user) : 0))
                reached.push_back(user);
        EXPECT_EQ(reached, row.reach);
    }
    // What was carried out is in the records; the chat names its real sender.
    EXPECT_EQ(server.Log().delivered.at(kOther).back().Value("KickID"), "8001"); // a copy, read at once
    EXPECT_FALSE(server.Record(kOther)) << "a kicked puppet is taken out";
    EXPECT_EQ(server.Record(kAttender)->right, kRightAttender);
    EXPECT_EQ(server.Record(kAttender)->vncState, 2);
    EXPECT_EQ(server.Record(kAttender)->dataState, 1) << "the request stands, the grant was refused";
    ASSERT_TRUE(server.Record(kAttender)->audio);
    // The last of the values 1, 2 and 0 that the rows above gave it.
    EXPECT_EQ(server.Record(kAttender)->audio->state, 0);
    // The copy gets a name because the loop ranges over what at() returns, a reference into the
    // log. That reference would not keep a temporary log alive for the length of the loop.
    const RoomServerLog log = server.Log();
    for (const RoomRequest& received : log.delivered.at(kChair))
    {
        // The chair got one chat, the one to all; the other was addressed to kOther alone.
        if (received.id == 6612)
        {
            EXPECT_EQ(received.Value("SrcUserID"), "8003");
        }
    }
    // The kicked participant's departure reached the others.
    EXPECT_EQ(Counts(6605)[kChair], 1u);
}

// Ann asks in each row and Ben stands for everybody else. The rows share one room: the last can
// only give back the chair that the row before it won.
TEST_F(RoomMeetingTest, TheChairGoesToWhoeverHasThePasswordTheTestSet)
{
    RoomPuppet ann = server.AddPuppet(Person(8101, "Ann"));
    RoomPuppet ben = server.AddPuppet(Person(8102, "Ben"));
    ann.Join();
    ben.Join();
    struct Row
    {
        const char* what;
        const char* set;   // the server's chair password
        std::vector<uint8_t> request;
        // The result code in the 6611 that answers the asker alone.
        const char* result;
        const char* right; // the right pushed to everybody, "" for none
    };
    const std::vector<Row> rows = {
        {"no password set", "", Command(6511).Add("ChairRight", 1).Add("ChairPwd", "").Pack(), "8472", ""},
        {"wrong password", "sesame", Command(6511).Add("ChairRight", 1).Add("ChairPwd", "open").Pack(), "8472", ""},
        {"no password sent", "sesame", Command(6511).Add("ChairRight", 1).Pack(), "8472", ""},
        {"right password", "sesame", Command(6511).Add("ChairRight", 1).Add("ChairPwd", "sesame").Pack(), "0", "3"},
        {"given back", "sesame", Command(6511).Add("ChairRight", 0).Pack(), "0", "2"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        server.SetChairPassword(row.set);
        // Taken before the request, this size is also the index of the first delivery the request
        // causes.
        const size_t annBefore = ann.Received().size();
        const size_t benBefore = ben.Received().size();
        server.PuppetRequest(ann.ID(), row.request);
        const std::vector<RoomRequest> got = ann.Received();
        ASSERT_GT(got.size(), annBefore);
        // The answer comes first, ahead of any push of the new right; the index pins down that
        // order.
        EXPECT_EQ(got[annBefore].id, 6611);
        EXPECT_EQ(got[annBefore].Value("Result"), row.result);
        const std::vector<RoomRequest> benGot = ben.Received();
        if (row.right[0])
        {
            // Exactly one push reaches Ben: he sees the changed right and nothing of the answer to
            // Ann.
            ASSERT_EQ(benGot.size(), benBefore + 1);
            EXPECT_EQ(benGot.back().Value("Right"), row.right);
            EXPECT_EQ(benGot.back().Value("UserID"), "8101");
            // Ann gets the push as well, after her answer, so her last delivery carries the right:
            // "3" when the password fits and "2" once she has given the chair back.
            EXPECT_EQ(got.back().Value("Right"), row.right);
        }
        else
            EXPECT_EQ(benGot.size(), benBefore);
    }
}

// Whatever source a relay's sender writes (another participant's id, none, two of them), the
// addressee gets exactly one: the sender's own id; the rest of the relay is as it was sent.
TEST_F(RoomMeetingTest, RelaysCarryTheirSendersOwnId)
{
    std::unique_ptr<CodecClient> alice = Enter(kAlice);
    RoomPuppet bob = server.AddPuppet(Person(7002, "Bob"));
    bob.Join();
    Next(*alice, 6602);

    const auto relay = [](const std::vector<uint32_t>& sources) {
        Command sent(kRelay);
        // The sources are written in the order given and an empty list writes none, so one builder
        // covers a false, a missing and a doubled source.
        for (uint32_t source : sources)
            sent.Add("SrcUserID", source);
        sent.Add("DstUserID", kAlice);
        tinyxml2::XMLElement* msg = sent.Group("msg");
        msg->SetAttribute("id", 6735u);
        Command::AddTo(msg, "AEC", "1");
        return sent.Pack();
    };
    const std::vector<std::pair<const char*, std::vector<uint32_t>>> rows = {
        {"its own", {7002}}, {"another's", {kAlice}}, {"a stranger's", {7777}}, {"none", {}}, {"two", {7777, 7002}},
    };
    for (const auto& [what, sources] : rows)
    {
        SCOPED_TRACE(what);
        server.PuppetRequest(bob.ID(), relay(sources));
        const Received relayed = Next(*alice, 6700);
        // Stops here when no relay came, since the loop below dereferences the command.
        ASSERT_NE(relayed.cmd, nullptr);
        // Counted by hand because reading one value would not show whether a second source was
        // left in the command.
        int count = 0;
        for (auto* src = relayed.cmd->FirstChildElement("SrcUserID"); src; src = src->NextSiblingElement("SrcUserID"))
            ++count;
        EXPECT_EQ(count, 1);
        EXPECT_EQ(relayed.Int("SrcUserID"), 7002);
        EXPECT_EQ(relayed.Int("DstUserID"), static_cast<int>(kAlice));
        const tinyxml2::XMLElement* msg = relayed.cmd->FirstChildElement("msg");
        ASSERT_NE(msg, nullptr);
        EXPECT_EQ(msg->UnsignedAttribute("id"), 6735u);
        EXPECT_EQ(Val(msg, "AEC"), "1");
    }

    // A list names each destination once; a stranger in it gets nothing.
    alice->Send(6700, nullptr, [](tinyxml2::XMLElement* cmd) {
        XmlMsg_AddValInt(cmd, "SrcUserID", kAlice);
        tinyxml2::XMLElement* list = cmd->GetDocument()->NewElement("DstUserList");
        cmd->InsertEndChild(list);
        // Bob is named twice and 9999 is not in the room: one relay to Bob and one refusal are
        // expected of these three entries.
        for (uint32_t user : {7002u, 7002u, 9999u})
            XmlMsg_AddValInt(list, "UserID", user);
        tinyxml2::XMLElement* m = cmd->GetDocument()->NewElement("msg");
        m->SetAttribute("id", 6721);
        cmd->InsertEndChild(m);
    });
    ASSERT_TRUE(bob.WaitReceived(kRelay, 6721));
    // The refusal is waited for separately, so the test does not depend on whether it is logged
    // before or after Bob's delivery.
    ASSERT_TRUE(server.WaitFor([](const RoomServerLog& log) { return !log.refused.empty(); }));
    // The whole log is compared, so it also shows that none of the five relays above was refused
    // for the source it wrote.
    EXPECT_EQ(server.Log().refused, std::vector<std::string>{"6700 from 7001: no participant 9999"});
    // The relays Bob sent went to alice and are not counted here, so this is the list's delivery
    // alone.
    EXPECT_EQ(Counts(kRelay)[7002], 1u);

    // The members not in the room, and the departments.
    server.SetMembers({Person(7002, "Bob"), Person(7005, "Eve")});
    alice->Send(6503, nullptr);
    // Bob is a member too but sits in the room, so only Eve is left in the answer.
    EXPECT_EQ(Users(Next(*alice, 6603).cmd), std::vector<std::string>{"7005 Eve."});
    alice->Send(6528, "1.2");
    Received departments = Next(*alice, 6628);
    ASSERT_NE(departments.cmd, nullptr);
    EXPECT_NE(departments.cmd->FirstChildElement("DeptEnd"), nullptr);
    std::vector<std::string> names;
    for (auto* dept = departments.cmd->FirstChildElement("Dept"); dept; dept = dept->NextSiblingElement("Dept"))
        names.push_back(Val(dept, "NodeID") + " " + Val(dept, "DeptName"));
    EXPECT_EQ(names, (std::vector<std::string>{"d1 Sales", "d2 Support"}));
}

// A participant without a sound device asks to speak: those present are told by its audio state
// alone and never of a device. A later arrival learns the same: no audio channel in its list
// (which the clients take for a device), and the pending request by the state push itself;
// after a decline (or a withdrawal) nothing at all.
TEST_F(RoomMeetingTest, AnArrivalLearnsOfARequestToSpeakWithoutADeviceAsThosePresentDid)
{
    struct Row
    {
        const char* name;
        std::vector<uint8_t> states; // the asker's audio states in turn
        // With nullopt no 6609 about the asker may reach the arrival at all, which is not the same
        // as a push with state 0.
        std::optional<std::string> pushed; // the state the arrival is pushed after its list
    };
    const Row rows[] = {
        {"pending", {1}, "1"},
        {"declined", {1, 0}, std::nullopt},
    };
    // Each row takes two fresh ids, 7002 and 7003, then 7004 and 7005, so the second row's
    // deliveries cannot be mixed up with the first's.
    uint32_t next = 7002;
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        const uint32_t askerID = next++;
        const uint32_t arrivalID = next++;
        RoomPuppet asker = server.AddPuppet(Person(askerID, "Asker"));
        asker.Join();
        for (uint8_t state : row.states)
            asker.SetAudioState(state);
        // The server does keep an audio state for the asker, in both rows; the checks below show
        // that the list nevertheless has no Audio element for it.
        ASSERT_EQ(server.Record(askerID)->audio->state, row.states.back());

        RoomPuppet arrival = server.AddPuppet(Person(arrivalID, "Arrival"));
        arrival.Join();
        ASSERT_TRUE(arrival.WaitReceived(6602));
        const std::vector<RoomRequest> told = arrival.Received();
        const RoomRequest& list = told.front();
        ASSERT_EQ(list.id, 6602);
        // Makes sure the asker is in the list, as the missing Audio element would prove nothing in
        // a list without it.
        EXPECT_NE(list.text.find("Asker"), std::string::npos) << list.text;
        EXPECT_EQ(list.text.find("<Audio>"), std::string::npos) << "a device in the list: " << list.text;
        std::optional<std::string> pushed;
        // Only pushes about the asker count. If there were several, the last state would be the
        // one compared.
        for (const RoomRequest& push : told)
            if (push.id == 6609 && push.Value("UserID") == std::to_string(askerID))
                pushed = push.Value("Audio/State");
        EXPECT_EQ(pushed, row.pushed);
        // Both leave, so the next row's arrival finds its own asker alone in the room.
        asker.Leave();
        arrival.Leave();
    }
}

TEST_F(RoomMeetingTest, ACutTransportReconnectsTheSessionAndAGoodbyeClosesIt)
{
    // The clock runs 50 times as fast, so that pause takes about 0.1 s of real time.
    FastDialerClock reconnectClock{50}; // the pause between two reconnect attempts is 5 s
    std::unique_ptr<CodecClient> alice = EnterReconnecting(kAlice, reconnectClock);
    RoomPuppet bob = server.AddPuppet(Person(7002, "Bob"));
    bob.Join();
    Next(*alice, 6602);

    ASSERT_TRUE(server.CutTransport(kAlice));
    // Skips the other events and commands on the way; a session that never came back would give 0
    // and fail here.
    ASSERT_EQ(NextEvent(*alice, SESSION_EVENT_RECONNECTED), static_cast<uint32_t>(SESSION_EVENT_RECONNECTED));
    // The same session carries on, in the room as before. The server takes the session back
    // with the client's first packet on the new transport.
    alice->Send(6528, "1.2");
    EXPECT_EQ(Next(*alice, 6628).id, 6628);
    EXPECT_EQ(server.Log().sessionsReconnected, 1u);
    bob.SetAudioState(1);
    // A push to alice shows the other direction works too: what the server sends now goes out on
    // the new transport.
    EXPECT_EQ(Next(*alice, 6609).Int("UserID"), 7002);
    EXPECT_FALSE(server.CutTransport(7002)) << "a puppet has no transport";

    ASSERT_TRUE(server.Bye(kAlice));
    // After a goodbye the client's session ends for good, where the cut above led to a reconnect.
    EXPECT_EQ(NextEvent(*alice, SESSION_EVENT_CLOSED), static_cast<uint32_t>(SESSION_EVENT_CLOSED));
    ASSERT_TRUE(bob.WaitReceived(6605));
    EXPECT_EQ(bob.Received().back().Value("UserID"), "7001");
    // The session is gone, so there is nobody left to say goodbye to.
    EXPECT_FALSE(server.Bye(kAlice));
}

// Two ways to lose a transport, one after the other on the same session: only the second may cost
// alice her place, and only the second may give a notice.
TEST_F(RoomMeetingTest, ALostTransportLeavesTheRoomAfterTheGraceButTheServersOwnCutDoesNot)
{
    FastDialerClock reconnectClock{50};
    // With no grace at all, a loss takes effect at once. If alice survives the server's own cut,
    // it is therefore not because some grace was still running.
    server.SetLostTransportGrace(std::chrono::milliseconds(0));
    DropNotices notices(server);
    std::unique_ptr<CodecClient> alice = EnterReconnecting(kAlice, reconnectClock);
    RoomPuppet bob = server.AddPuppet(Person(7002, "Bob"));
    bob.Join();
    Next(*alice, 6602);

    // The server's own cut is waited for: the session comes back, alice still in the room.
    ASSERT_TRUE(server.CutTransport(kAlice));
    ASSERT_EQ(NextEvent(*alice, SESSION_EVENT_RECONNECTED), static_cast<uint32_t>(SESSION_EVENT_RECONNECTED));
    alice->Send(6528, "1.2");
    EXPECT_EQ(Next(*alice, 6628).id, 6628);
    EXPECT_TRUE(server.Record(kAlice));
    // Bob was told of no departure, not even a passing one, while alice was away.
    EXPECT_EQ(Counts(6605)[7002], 0u);
    EXPECT_TRUE(notices.Told().empty()) << "the server's own cut is no drop";

    // A transport lost as a killed client loses it: alice has left once the grace is over.
    ASSERT_TRUE(server.LoseTransport(kAlice));
    ASSERT_TRUE(bob.WaitReceived(6605));
    EXPECT_EQ(bob.Received().back().Value("UserID"), "7001");
    EXPECT_EQ(server.Log().lost, std::vector<uint32_t>{kAlice});
    const auto told = notices.Told();
    // One notice for both events together, so the earlier cut has not given a late one either.
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].first, kAlice);
    EXPECT_NE(told[0].second.find("lost"), std::string::npos) << told[0].second;
    EXPECT_FALSE(server.Record(kAlice));
    EXPECT_FALSE(server.LoseTransport(7002)) << "a puppet has no transport";
}

TEST_F(RoomMeetingTest, ANewMainSpeakerEndsTheFormerOnesTurn)
{
    RoomPuppet chair = server.AddPuppet(Person(7002, "Chair", kRightChair));
    chair.Join();
    // The returned handle is dropped here, yet the participant stays in the room: its record is
    // read at the end of the test.
    server.AddPuppet(Person(7003, "Ann")).Join();
    server.AddPuppet(Person(7004, "Bob")).Join();
    // Sent by the chair, as an attender would be refused the value 2.
    const auto makeMain = [&](uint32_t user) { chair.States(user, [](Command& command) { command.Add("DataState", 2); }); };
    makeMain(7003);
    makeMain(7004);
    EXPECT_FALSE(server.Record(7003)->IsMainSpeaker());
    EXPECT_TRUE(server.Record(7004)->IsMainSpeaker());
    // The room heard Ann's turn end before Bob's began.
    const RoomServerLog log = server.Log();
    std::vector<std::string> heard;
    for (const RoomRequest& push : log.delivered.at(7003))
        if (push.id == 6609)
            heard.push_back(push.Value("UserID").value_or("") + " " + push.Value("DataState").value_or(""));
    // The chair sent two requests and the room heard three pushes: the middle one, "7003 0", is
    // the server's own, given before the new turn.
    EXPECT_EQ(heard, (std::vector<std::string>{"7003 2", "7003 0", "7004 2"}));
}

// The chat lines of that id that reached the client by the deadline, as their "Text" values in
// order; fewer than `count` when the deadline passed first.
std::vector<std::string> ChatLines(CodecClient& client, size_t count, std::chrono::steady_clock::time_point deadline)
{
    // The deadline is a fixed point in time for all the lines together, so a slow stream cannot
    // stretch the wait by a full timeout for each line.
    std::vector<std::string> lines;
    while (lines.size() < count)
    {
        // Cut down to whole milliseconds, so less than one millisecond left counts as none and
        // ends the loop.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        Received received = client.Next(left);
        if (received.event == 0)
            break;
        // Other commands, such as arrivals, are consumed and dropped; they use up time but do not
        // count as lines.
        if (received.id == 6612)
            lines.push_back(received.Text("Text"));
    }
    return lines;
}

TEST_F(RoomMeetingTest, AParticipantThatStopsReadingHoldsUpNobodyElse)
{
    // All three are real clients over connections, because a puppet has no transport that could be
    // stalled.
    std::unique_ptr<CodecClient> alice = Enter(kAlice);
    std::unique_ptr<CodecClient> stalled = Enter(7002);
    std::unique_ptr<CodecClient> carol = Enter(7003);
    ASSERT_TRUE(server.StallTransport(7002, true));
    // Lines enough to fill the stalled session's send window several times over.
    constexpr size_t kLines = 100;
    // With 100 lines of a little over 16 KiB each, about 1.6 MB go to each listener. The number in
    // front makes every line different, so comparing the lists also checks the order.
    const std::string filler(16 * 1024, 'x');
    std::vector<std::string> sent;
    for (size_t i = 0; i < kLines; ++i)
    {
        sent.push_back(std::to_string(i) + " " + filler);
        alice->Send(6512, nullptr, [&](tinyxml2::XMLElement* cmd) {
            // Destination 0 sends the line to everybody but alice, so carol and the stalled
            // participant are due the same lines.
            XmlMsg_AddValInt(cmd, "DstUserID", 0);
            XmlMsg_AddValString(cmd, "Text", sent.back().c_str());
        });
    }
    // Carol hears every line while the stalled participant reads nothing. The wait is many times
    // what the lines take: a room that waited for the stalled one would take minutes.
    EXPECT_EQ(ChatLines(*carol, kLines, std::chrono::steady_clock::now() + 30s), sent);
    EXPECT_TRUE(server.Record(7002)) << "a participant that is only behind stays in the room";

    // Reading again, the stalled participant gets everything, in order.
    ASSERT_TRUE(server.StallTransport(7002, false));
    // Nothing was thrown away during the stall: the list must equal what carol heard, from the
    // first line on.
    EXPECT_EQ(ChatLines(*stalled, kLines, std::chrono::steady_clock::now() + 60s), sent);
}

// The counterpart of the test before: here the backlog passes the limit of the queue, and the room
// lets the participant go instead of waiting.
TEST_F(RoomMeetingTest, AParticipantFurtherBehindThanItsQueueHoldsIsTakenOutOfTheRoom)
{
    DropNotices notices(server);
    std::unique_ptr<CodecClient> alice = Enter(kAlice);
    std::unique_ptr<CodecClient> stalled = Enter(7002);
    ASSERT_TRUE(server.StallTransport(7002, true));
    // More than the session's window and the queue behind it hold together.
    const std::vector<uint8_t> push = Command(6612).Add("DstUserID", 0).Add("Text", std::string(4096, 'x')).Pack();
    // The division gives the pushes that fill the queue by bytes. The 1024 on top, each of more
    // than 4096 bytes, add over 4 MiB for what the session's window takes in before it.
    const size_t pushes = testbed::common::SessionOutboxes::kMaxBytes / push.size() + 1024;
    // Stops as soon as the record is gone, so pushes are not sent on to somebody who has been
    // taken out; the count bounds the loop if that never happens.
    for (size_t i = 0; i < pushes && server.Record(7002); ++i)
        server.Push(7002, push);
    ASSERT_TRUE(server.WaitFor([](const RoomServerLog& log) { return !log.tooSlow.empty(); }));
    EXPECT_EQ(server.Log().tooSlow, std::vector<uint32_t>{7002});
    // The others see an ordinary departure; the reason is told only through the notice.
    EXPECT_EQ(Next(*alice, 6605).Int("UserID"), 7002);
    const auto told = notices.Told();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].first, 7002u);
    EXPECT_NE(told[0].second.find("behind"), std::string::npos) << told[0].second;
    EXPECT_FALSE(server.Record(7002));
}

TEST_F(RoomMeetingTest, InThePresetRoomEachParticipantGoesByTheNameItLoggedInWith)
{
    // The preset room replaces the one from SetUp, so the names seen below cannot come from the
    // fixture's "Alice A.".
    RoomPresetInput input;
    input.roomServerLink = server.AddressLink();
    RoomPreset preset = MakeRoomPreset(input);
    // The same token as the room in SetUp has, which the default login is admitted with.
    preset.room.token = "tok-101";
    server.SetRoom(preset.room);
    struct Arrival
    {
        uint32_t id;
        const char* name;
    };
    std::vector<std::unique_ptr<CodecClient>> clients;
    std::vector<std::string> listedToLast;
    for (const Arrival& arrival : {Arrival{kAlice, "alice"}, Arrival{7002, "brian"}})
    {
        SCOPED_TRACE(arrival.name);
        // The steps of Enter() are written out here because the login needs a name and the
        // admission itself is looked at.
        auto client = std::make_unique<CodecClient>(home.Factory(), server.AddressLink(), kRoomApp);
        MeetingLogin login;
        login.userID = arrival.id;
        login.userName = arrival.name;
        login.Send(*client);
        Received admitted = Next(*client, 6601);
        ASSERT_EQ(admitted.Int("Result"), 0);
        // Its own record says the name the others see.
        ASSERT_NE(admitted.cmd, nullptr);
        EXPECT_EQ(Val(admitted.cmd->FirstChildElement("UserInfo"), "DisplayName"), arrival.name);
        client->Send(6517, nullptr);
        // Overwritten in each round, so after the loop it holds the list of the last client: alice
        // alone, without brian himself.
        listedToLast = Users(Next(*client, 6602).cmd);
        // Keeps the client alive beyond its round; destroyed at the end of it, alice's client
        // would no longer be there to hear of brian.
        clients.push_back(std::move(client));
    }
    EXPECT_EQ(listedToLast, std::vector<std::string>{"7001 alice"});
    // Alice's own list was read in her round, so this next 6602 is the push of brian's arrival.
    EXPECT_EQ(Users(Next(*clients[0], 6602).cmd), std::vector<std::string>{"7002 brian"});
}

TEST_F(RoomMeetingTest, ACutSessionStaysDownWhileConnectionsAreRefused)
{
    // Attempts 1 s apart in real time; the reconnector gives up after 9 s.
    FastDialerClock reconnectClock{5};
    std::unique_ptr<CodecClient> alice = EnterReconnecting(kAlice, reconnectClock);

    // Before the cut, so that even the first attempt to reconnect is refused.
    server.RefuseConnections(true);
    ASSERT_TRUE(server.CutTransport(kAlice));
    // The first attempt and the one after the pause are refused.
    for (Received event = alice->Next(1500ms); event.event != 0; event = alice->Next(1500ms))
        ASSERT_NE(event.event, static_cast<uint32_t>(SESSION_EVENT_RECONNECTED));
    // The loop above ended after 1500 ms without an event, which is longer than the 1 s between
    // attempts. The session has thus stayed down over more than one attempt before connections are
    // let in again.
    server.RefuseConnections(false);
    ASSERT_EQ(NextEvent(*alice, SESSION_EVENT_RECONNECTED), static_cast<uint32_t>(SESSION_EVENT_RECONNECTED));
    alice->Send(6528, "1.2");
    EXPECT_EQ(Next(*alice, 6628).id, 6628);
    // The refused attempts are not counted, only the one that brought the session back.
    EXPECT_EQ(server.Log().sessionsReconnected, 1u);
}

TEST_F(RoomMeetingTest, AnAddedHandlerTakesItsRequestsOrLeavesThemToTheServer)
{
    std::unique_ptr<CodecClient> alice = Enter(kAlice);
    std::mutex seenMutex; // handlers run on the server's worker
    std::vector<std::string> seen;
    // Another room feature answers 6527 itself and looks at 6528 without taking it.
    server.SetRequestHandler(6527, [&](RoomTestServer& room, const RoomSender& sender, const testbed::conf::ReceivedCommand&,
                                       const std::vector<uint8_t>&) {
        // Guards the list shared with the test's thread, which takes the same mutex before it
        // reads it.
        std::lock_guard<std::mutex> guard(seenMutex);
        seen.push_back("6527 from " + std::to_string(sender.userID));
        room.Reply(sender, Command(6627).Add("Result", 0).Pack());
        // True means the request is dealt with, so the server does nothing more with it; the
        // handler must have sent the answer itself.
        return true;
    });
    server.SetRequestHandler(6528, [&](RoomTestServer&, const RoomSender&, const testbed::conf::ReceivedCommand&,
                                       const std::vector<uint8_t>&) {
        std::lock_guard<std::mutex> guard(seenMutex);
        seen.push_back("6528");
        // False passes the request on: the server gives its usual 6628 although the handler has
        // seen the request.
        return false;
    });
    alice->Send(6527, nullptr);
    EXPECT_EQ(Next(*alice, 6627).Int("Result"), 0);
    alice->Send(6528, "1.2");
    EXPECT_EQ(Next(*alice, 6628).id, 6628) << "left to the server";
    // An empty function takes the handler away again.
    server.SetRequestHandler(6527, {});
    alice->Send(6527, nullptr);
    // Sent after the 6527 on the same session, so its answer marks the point where the earlier
    // request has been passed as well, and the list can be read.
    alice->Send(6528, "1.2");
    EXPECT_EQ(Next(*alice, 6628).id, 6628);
    std::lock_guard<std::mutex> guard(seenMutex);
    // Two entries for 6528, whose handler stayed, and one for 6527, whose second request came
    // after its handler was removed.
    EXPECT_EQ(seen, (std::vector<std::string>{"6527 from 7001", "6528", "6528"}));
}

TEST_F(RoomMeetingTest, RequestsThatNameNobodyOrComeFromOutsideTheRoomAreRefused)
{
    // Bob is the chair, so none of the refusals below can be for a lack of rights; they come from
    // the missing or unknown participant alone.
    RoomPuppet bob = server.AddPuppet(Person(7002, "Bob", kRightChair));
    bob.Join();
    const std::vector<std::pair<std::vector<uint8_t>, std::string>> rows = {
        {Command(6509).Add("DataState", 2).Pack(), "6509 from 7002: no such participant"},
        {Command(6508).Add("UserID", "x").Pack(), "6508 from 7002: no such participant"},
        {Command(6506).Pack(), "6506 from 7002: no such participant"},
        {Command(6512).Add("DstUserID", 4242).Add("Text", "hi").Pack(), "6512 from 7002: no such participant"},
        {Command(kRelay).Add("SrcUserID", 7002).Pack(), "6700 from 7002: no destination"},
    };
    // Sets the mark, so each row is compared with its own refusal only.
    TakeRefused();
    for (const auto& [request, refusal] : rows)
    {
        server.PuppetRequest(bob.ID(), request);
        EXPECT_EQ(TakeRefused(), std::vector<std::string>{refusal});
    }
    // A session that was never admitted changes nothing.
    CodecClient stranger(home.Factory(), server.AddressLink(), kRoomApp);
    // This session connects but never logs in. It tries to change Bob's right, which would show in
    // his record if it were carried out.
    stranger.Send(6509, nullptr, [](tinyxml2::XMLElement* cmd) {
        XmlMsg_AddValInt(cmd, "UserID", 7002u);
        XmlMsg_AddValInt(cmd, "Right", 1);
    });
    stranger.Send(6517, nullptr);
    // Seven in all: five from the rows above and two from the stranger, whose requests come over a
    // connection and so have to be waited for.
    ASSERT_TRUE(server.WaitFor([](const RoomServerLog& log) { return log.refused.size() >= 7; }));
    // The sender is logged as 0, since a session that was not admitted has no user id in the room.
    // The five earlier refusals were already taken by the loop.
    EXPECT_EQ(TakeRefused(), (std::vector<std::string>{"6509 from 0: not admitted", "6517 from 0: not admitted"}));
    EXPECT_EQ(server.Record(7002)->right, kRightChair);
}

} // namespace
