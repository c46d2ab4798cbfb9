// Session events and module notifications of the conference layer: draining a session on
// message 200 into the current state's record, records shared by the room states, and the
// module-notification table.
#include "FakeSessionManager.h"

#include "frameclient/MainThreadDispatcher.h"
#include "meetingcore/protocol/ConfMsgProcessor.h"
#include "meetingcore/confctrl/messages/CommonMsgHandler.h"
#include "meetingcore/confctrl/states/ConfStateController.h"
#include "meetingcore/confctrl/messages/MsgMgr.h"
#include "meetingcore/confctrl/messages/SessionMsgHandler.h"
#include "wbase/WNotify.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Turns callbacks into lines of text, name first and arguments after, so one vector comparison
// checks the order, the arguments and the absence of extra calls together. Interface methods not
// overridden here, such as OnEntranceConfigRep, leave no line.
struct Listener : IConfEventCallback
{
    std::vector<std::string> heard;
    // Optional hook, run inside OnSessionCreated after its line is stored. It lets a test act in
    // the middle of a drain, while later events are still queued.
    std::function<void()> onCreated;
    void OnSessionCreated(uint16_t id) override
    {
        heard.push_back("created " + std::to_string(id));
        if (onCreated)
            onCreated();
    }
    void OnSessionCreateFailed(uint16_t id) override { heard.push_back("failed " + std::to_string(id)); }
    void OnSessionClosed(uint16_t id) override { heard.push_back("closed " + std::to_string(id)); }
    void OnSessionReconnecting(uint16_t id) override { heard.push_back("reconnecting " + std::to_string(id)); }
    void OnSessionReconnected(uint16_t id) override { heard.push_back("reconnected " + std::to_string(id)); }
    void OnAVMPLoginResult(int r) override { heard.push_back("avmp " + std::to_string(r)); }
    void OnFileServerLoginResult(int r) override { heard.push_back("file " + std::to_string(r)); }
    void OnUpdateResult(int r) override { heard.push_back("update " + std::to_string(r)); }
    void OnModuleData(uint64_t a, uint64_t b) override { heard.push_back("data " + std::to_string(a) + " " + std::to_string(b)); }
    void OnModuleEvent1(uint32_t a, uint32_t b) override { heard.push_back("e1 " + std::to_string(a) + " " + std::to_string(b)); }
    void OnModuleEvent2(uint32_t a, uint32_t b) override { heard.push_back("e2 " + std::to_string(a) + " " + std::to_string(b)); }
    void OnModuleEvent3(uint32_t a) override { heard.push_back("e3 " + std::to_string(a)); }
    void OnModuleNotify(uint32_t a) override { heard.push_back("notify " + std::to_string(a)); }
};

// Wires a handler to fake sessions and to one record map that the controller uses as well. A test
// queues events in the fake, announces them with Signal and then calls Deliver; results are
// checked after that pump, because the notifications travel through the main loop.
class SessionEventsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        DefaultMainLoop().BindToCurrentThread();
        // The loop is shared by the whole process, so anything an earlier test left in it is run
        // off here, before this test's controller and handler are connected.
        DefaultMainLoop().Pump();
        controller.SetSessionProcessorMap(&records);
        handler.SetStateController(&controller);
    }
    // Announces a code for a session but queues no event; that is done separately with
    // sessions.Queue. The code is widened to pointer size to fit the first notification value, and
    // the session number goes in the last one.
    void Signal(uint16_t session, uint32_t code)
    {
        WBASE_NOTIFY notify{};
        handler.MakeSessionNotify(&notify);
        WBASELIB::DeliverNotify(notify, reinterpret_cast<void*>(uintptr_t{code}), session);
    }
    void Deliver() { DefaultMainLoop().Pump(); }

    FakeSessionManager sessions;
    SessionProcessorMap records;
    // The handler reads this through its lambda, so a test may assign it after the handler has
    // been built.
    uint16_t mainRoomSession = 0;
    ConfStateController controller;
    // Declared last because it keeps pointers to the members above: members are destroyed in
    // reverse order, so the handler goes before the sessions and records it refers to.
    SessionMsgHandler handler{&sessions, &records, [this] { return mainRoomSession; }};
};

TEST_F(SessionEventsTest, OneMessageDrainsEverythingWaitingAndTheSecondFindsNothing)
{
    Listener listener;
    controller.SetCurStateID(2);
    GetSessionEventProcessor(&records, 2)->SetEventCallback(&listener);
    sessions.Queue(7, SESSION_EVENT_CREATED);
    sessions.Queue(7, SESSION_EVENT_RECONNECTING);
    sessions.Queue(7, SESSION_EVENT_RECONNECTED);
    sessions.Queue(7, SESSION_EVENT_CLOSED);
    // The code in the signal does not select what is read: this one says created, yet the
    // reconnecting and closed events are handled as well. If the second signal repeated anything,
    // heard would hold more than four lines.
    Signal(7, SESSION_EVENT_CREATED);
    Signal(7, SESSION_EVENT_CLOSED);
    Deliver();
    EXPECT_EQ(listener.heard, (std::vector<std::string>{"created 7", "reconnecting 7", "reconnected 7", "closed 7"}));
    // Four events queued and four freed: a leaked event would make this smaller, a double free
    // larger.
    EXPECT_EQ(sessions.freed, 4);
    EXPECT_EQ(sessions.Waiting(7), 0u);
}

TEST_F(SessionEventsTest, AnEventThatChangesTheStateSendsTheNextToTheNewRecord)
{
    Listener login, entrance;
    controller.SetCurStateID(11);
    GetSessionEventProcessor(&records, 11)->SetEventCallback(&entrance);
    GetSessionEventProcessor(&records, 2)->SetEventCallback(&login);
    // Runs while "created 3" is being handled, so the current state goes from 11 to 2 with "closed
    // 3" still waiting.
    entrance.onCreated = [this] { controller.SetCurStateID(2); };
    sessions.Queue(3, SESSION_EVENT_CREATED);
    sessions.Queue(3, SESSION_EVENT_CLOSED);
    // One signal covers both events. The test therefore passes only if the record is looked up
    // anew for each event rather than once per drain.
    Signal(3, SESSION_EVENT_CREATED);
    Deliver();
    EXPECT_EQ(entrance.heard, (std::vector<std::string>{"created 3"}));
    EXPECT_EQ(login.heard, (std::vector<std::string>{"closed 3"}));
}

TEST_F(SessionEventsTest, RoomStatesShareTheMainRoomRecord)
{
    // The pointers themselves are compared: ids 6 to 9 give one object, which is why a callback
    // set through id 6 is heard below while the state is 8.
    SessionEventProcessor* main = GetSessionEventProcessor(&records, 6);
    for (int id : {7, 8, 9})
        EXPECT_EQ(GetSessionEventProcessor(&records, id), main) << id;
    for (int id : {0, 2, 3, 4, 5, 11})
        EXPECT_NE(GetSessionEventProcessor(&records, id), main) << id;
    EXPECT_EQ(GetSessionEventProcessor(nullptr, 2), nullptr);

    Listener switching, meeting;
    main->SetEventCallback(&switching);
    main->SetEventCallback(&meeting); // the meeting's action replaces the switch's
    controller.SetCurStateID(8);
    sessions.Queue(9, SESSION_EVENT_CLOSED);
    Signal(9, SESSION_EVENT_CLOSED);
    Deliver();
    EXPECT_TRUE(switching.heard.empty());
    EXPECT_EQ(meeting.heard, (std::vector<std::string>{"closed 9"}));
}

TEST_F(SessionEventsTest, EventsWithoutCallbackAreFreedAndDropped)
{
    // State 3's record has no callback in this test, so the events have nowhere to go but must
    // still be given back to the session manager.
    controller.SetCurStateID(3);
    sessions.Queue(4, SESSION_EVENT_CREATED);
    sessions.Queue(4, SESSION_EVENT_DATA, {1, 2, 3});
    sessions.Queue(4, SESSION_EVENT_ACCEPTED);
    sessions.Queue(4, 0x2222);
    Signal(4, SESSION_EVENT_CREATED);
    Deliver();
    EXPECT_EQ(sessions.freed, 4);
}

TEST_F(SessionEventsTest, DataGoesToTheMainRoomCallbackOnlyOnTheSavedMainRoomSession)
{
    // Adds the parsed platform text to the same list. Listener can be created without this
    // override, so the interface supplies a body for it.
    struct Reader : Listener
    {
        void OnEntranceConfigRep(const char* platform, const char*) override { heard.push_back(platform); }
    };
    // Builds a payload of one zero byte followed by the XML command. The text is copied without
    // its terminating zero, so its end is known from the payload size alone.
    auto reply = [](const char* platform) {
        const std::string text = std::string("<cmd id=\"1100\"><PlatformType val=\"") + platform +
                                 "\"/><ConfigCenterAddr val=\"c\"/></cmd>";
        std::vector<uint8_t> payload{0};
        payload.insert(payload.end(), text.begin(), text.end());
        return payload;
    };
    Reader group, mainRoom;
    SessionEventProcessor* record = GetSessionEventProcessor(&records, 6);
    record->SetEventCallback(&group);
    controller.SetCurStateID(7);
    // The session number decides the route: data on 20 belongs to the main-room callback, data on
    // 21 to the ordinary event callback.
    mainRoomSession = 20;

    sessions.Queue(21, SESSION_EVENT_DATA, reply("group"));
    sessions.Queue(20, SESSION_EVENT_DATA, reply("dropped")); // no main-room callback yet
    sessions.Queue(21, SESSION_EVENT_DATA, {7, 1, 2});         // no command: dropped
    Signal(21, SESSION_EVENT_DATA);
    Signal(20, SESSION_EVENT_DATA);
    Deliver();
    // The data from session 20 did not fall back to the event callback when the main-room callback
    // was absent.
    EXPECT_EQ(group.heard, (std::vector<std::string>{"group"}));

    record->SetMainRoomCallback(&mainRoom);
    sessions.Queue(20, SESSION_EVENT_DATA, reply("main"));
    Signal(20, SESSION_EVENT_DATA);
    Deliver();
    EXPECT_EQ(mainRoom.heard, (std::vector<std::string>{"main"}));
    EXPECT_EQ(group.heard.size(), 1u);
}

TEST_F(SessionEventsTest, SendReadyFlushesTheWritersBacklogAndCloseDropsIt)
{
    CConfMsgProcessor writer;
    ASSERT_TRUE(writer.Init(&sessions));
    handler.SetConfWriter(&writer);
    // While this is set, messages written are held in the backlog instead of going out.
    sessions.pending = true;
    for (uint16_t session : {5, 6})
    {
        // The session id set here decides whose backlog the next two requests join, so 5 and 6
        // hold two messages each.
        writer.SetSessionID(session);
        writer.WriteFrontUserLogoutReq();
        writer.WriteFrontRoomListReq(1);
    }
    EXPECT_EQ(writer.GetBacklog().GetCount(5), 2u);
    EXPECT_EQ(writer.GetBacklog().GetCount(6), 2u);

    sessions.pending = false;
    sessions.Queue(5, SESSION_EVENT_SEND_READY);
    sessions.Queue(6, SESSION_EVENT_CLOSED);
    Signal(5, SESSION_EVENT_SEND_READY);
    Signal(6, SESSION_EVENT_CLOSED);
    // Baseline taken before the pump, so earlier send attempts stay out of the difference. The
    // expected 2 are session 5's messages; session 6's add nothing.
    const int sendsBefore = sessions.sends;
    Deliver();
    EXPECT_EQ(writer.GetBacklog().GetCount(5), 0u); // went out in order on send-ready
    EXPECT_EQ(writer.GetBacklog().GetCount(6), 0u); // dropped with its session
    EXPECT_EQ(sessions.sends - sendsBefore, 2);
    // The writer is local to this test while the handler is a fixture member that outlives it, so
    // the pointer has to be taken back.
    handler.SetConfWriter(nullptr);
}

TEST(CommonMsgHandlerTest, ModuleNotificationsAsATable)
{
    // This is a plain TEST without the fixture, so it has to bind the loop itself.
    DefaultMainLoop().BindToCurrentThread();
    struct Row
    {
        int32_t id;
        uint64_t wparam, lparam;
        bool result;
        std::vector<std::string> heard;
    };
    // The result and the callback are independent: 204 and 205 return true without calling the
    // owner, while 217 to 219 call it and return false. Widths matter too: 208 reads 0xFFFFFFFF as
    // the signed value -1, 210 keeps all 64 bits, and 217 cuts 0x100000005 down to 5. For 203 the
    // value is translated, 1 to result 0 and 0 to 4097.
    const std::vector<Row> rows = {
        {203, 1, 0, true, {"avmp 0"}},
        {203, 0, 0, true, {"avmp 4097"}},
        {204, 1, 2, true, {}},
        {205, 1, 2, true, {}},
        {206, 1, 2, false, {}},
        {207, 1, 2, false, {}},
        {208, 0xFFFFFFFF, 0, true, {"file -1"}},
        {209, 4, 0, true, {"update 4"}},
        {210, 0x100000000, 3, true, {"data 4294967296 3"}},
        {211, 1, 1, false, {}},
        {216, 1, 1, false, {}},
        {217, 0x100000005, 6, false, {"e1 5 6"}},
        {218, 5, 6, false, {"e2 5 6"}},
        {219, 9, 0, false, {"e3 9"}},
        {1128, 12, 0, true, {"notify 12"}},
        {1125, 1, 0, false, {}},
    };
    Listener owner;
    CommonMsgHandler handler(&owner);
    CommonMsgHandler orphan(nullptr);
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.id);
        // Cleared per row so that rows expecting no call are really compared with an empty list.
        owner.heard.clear();
        HandlerMsg msg{row.id, row.wparam, row.lparam, 0};
        EXPECT_EQ(handler.handleMsg(&msg), row.result);
        EXPECT_EQ(owner.heard, row.heard);
        orphan.handleMsg(&msg); // no owner: nothing called, nothing crashes
    }

    // Every registered handler sees every notification: the owner of each hears it once.
    Listener second;
    CommonMsgHandler another(&second);
    owner.heard.clear();
    WBASE_NOTIFY notify{};
    handler.MakeUpdateNotify(&notify);
    WBASELIB::DeliverNotify(notify, reinterpret_cast<void*>(uintptr_t{3}), 0);
    DefaultMainLoop().Pump();
    EXPECT_EQ(owner.heard, (std::vector<std::string>{"update 3"}));
    EXPECT_EQ(second.heard, (std::vector<std::string>{"update 3"}));
}

} // namespace
