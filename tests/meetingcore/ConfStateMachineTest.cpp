// The conference state machine: which state each operation makes current, which callback hears
// the step when message 1125 comes back, and the steps that nobody hears.
#include "frameclient/MainThreadDispatcher.h"
#include "meetingcore/confctrl/container/ConfDataContainer.h"
#include "meetingcore/confctrl/states/ConfStateController.h"
#include "meetingcore/confctrl/states/ConfStates.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using Heard = std::vector<std::string>;

// Drives the conference states through their operations and compares the callbacks heard with an
// exact list. An operation can change the current id at once, while the step it posts waits in the
// main loop until the loop is pumped; the state current at that moment decides who hears it. That
// is why the table checks the id before pumping and the recorders after. The recorders append
// names to vectors, so both order and repetition count. The later tests cover queued steps whose
// records are gone, ids without a state, unlisted codes and the lifetime of the main room's
// action.
struct AllCallbacks : NoneConfStateCallBack,
                      LoginConfStateCallback,
                      SelectRoomConfStateCallback,
                      StartuptRoomConfStateCallback,
                      MainRoomConfStateCallback
{
    Heard heard;
    void enterIntoLoginView() override { heard.push_back("enterIntoLoginView"); }
    void OnCancelLogin() override { heard.push_back("OnCancelLogin"); }
    void OnLoginStep() override { heard.push_back("OnLoginStep"); }
    void OnStartSelectRoom() override { heard.push_back("OnStartSelectRoom"); }
    void OnSelectedRoom() override { heard.push_back("OnSelectedRoom"); }
    void OnCancelSelectRoom() override { heard.push_back("OnCancelSelectRoom"); }
    void OnStartupMeetingRoom() override { heard.push_back("OnStartupMeetingRoom"); }
    void OnRoomPasswordEntered() override { heard.push_back("OnRoomPasswordEntered"); }
    void OnUpdateLater() override { heard.push_back("OnUpdateLater"); }
    void OnCancelStartup() override { heard.push_back("OnCancelStartup"); }
    void OnStartupSuccess() override { heard.push_back("OnStartupSuccess"); }
    void OnExitStartup() override { heard.push_back("OnExitStartup"); }
    void OnRoomStarted() override { heard.push_back("OnRoomStarted"); }
    void OnRoomExit() override { heard.push_back("OnRoomExit"); }
    // The actions of this build answer every start with the local failure.
    void OnActionResult(int result) override { heard.push_back("OnActionResult " + std::to_string(result)); }
    void OnSessionCreateFailed() override { heard.push_back("OnSessionCreateFailed"); }
    void OnSessionClosed() override { heard.push_back("OnSessionClosed"); }
};

// Both switch states report to this one object, and a single override serves the two interfaces,
// so the text alone cannot tell a group switch from a main switch. The table tells them apart by
// the current id, 8 or 9.
struct SwitchCallbacks : SwitchGroupConfStateCallback, SwitchMainConfStateCallback
{
    Heard heard;
    void OnSwitch() override { heard.push_back("OnSwitch"); }
    void OnCancelSwitch() override { heard.push_back("OnCancelSwitch"); }
    void OnSwitchSuccess() override { heard.push_back("OnSwitchSuccess"); }
    // Results are dropped here, so a row's switchHeard says nothing about them.
    void OnActionResult(int) override {}
};

// The members are public because the table's lambdas reach them through a ConfStateMachineTest
// reference; protected access from the derived test class would not compile.
class ConfStateMachineTest : public ::testing::Test
{
public:
    void SetUp() override
    {
        DefaultMainLoop().BindToCurrentThread();
        // Empties the queue before the recorders are attached, so that a message left by an
        // earlier test is not heard in this one.
        DefaultMainLoop().Pump();
        // Set before any operation runs, because actions are made over these records.
        controller.SetSessionProcessorMap(&records);
        none()->SetUICallback(&cb);
        login()->SetUICallback(&cb);
        select()->SetUICallback(&cb);
        startup()->SetUICallback(&cb);
        main()->SetUICallback(&cb);
        group()->SetUICallback(&sw);
        backToMain()->SetUICallback(&sw);
    }
    void Deliver() { DefaultMainLoop().Pump(); }

    // GetState makes the state on first use and returns the base pointer. The cast is unchecked,
    // so the id must match the type: a wrong id would be undefined behaviour, not a failed
    // expectation.
    NoneConfState* none() { return static_cast<NoneConfState*>(controller.GetState(0)); }
    LoginConfState* login() { return static_cast<LoginConfState*>(controller.GetState(2)); }
    SelectRoomConfState* select() { return static_cast<SelectRoomConfState*>(controller.GetState(3)); }
    StartupRoomConfState* startup() { return static_cast<StartupRoomConfState*>(controller.GetState(5)); }
    MainRoomConfState* main() { return static_cast<MainRoomConfState*>(controller.GetState(6)); }
    SwitchGroupConfState* group() { return static_cast<SwitchGroupConfState*>(controller.GetState(8)); }
    SwitchMainConfState* backToMain() { return static_cast<SwitchMainConfState*>(controller.GetState(9)); }

    // A container that was never started: its actions find no session manager.
    CConfDataContainer container{nullptr};
    SessionProcessorMap records;
    // Bound from container, so it has to stay declared after it: members are initialised in
    // declaration order.
    ConfStateController& controller = *container.GetStateController();
    AllCallbacks cb;
    SwitchCallbacks sw;
};

TEST_F(ConfStateMachineTest, OperationsAsATable)
{
    struct Row
    {
        const char* name;
        // Set directly with SetCurStateID, so a row need not walk the real path to its starting
        // step.
        int currentBefore;
        std::function<void(ConfStateMachineTest&)> operation;
        // Compared before the loop is pumped: it is the id the operation itself leaves behind.
        int currentAfter;
        Heard heard;
        Heard switchHeard;
    };
    // Two rows show that an operation may leave the id alone: SelectedRoom from 2 stays at 2 and
    // is not heard, while from 3 it is. In the last row StartLoginServer posts its step and the
    // operation then sets 11, an id without a state, so nobody is there to hear it.
    const std::vector<Row> rows = {
        {"StartLoginServer", 5, [](auto& t) { t.none()->StartLoginServer(); }, 0, {"enterIntoLoginView"}, {}},
        {"LoginServer", 0, [](auto& t) { t.login()->LoginServer(); }, 2, {"OnSessionCreateFailed"}, {}},
        {"CancelLogin", 0, [](auto& t) { t.login()->CancelLogin(); }, 2, {"OnCancelLogin"}, {}},
        // No front session is open: nothing is asked, the state still tells.
        {"StartSelectRoom", 2, [](auto& t) { t.select()->StartSelectRoom(); }, 3, {"OnStartSelectRoom"}, {}},
        {"SelectedRoom keeps the step", 2, [](auto& t) { t.select()->SelectedRoom(); }, 2, {}, {}},
        {"SelectedRoom", 3, [](auto& t) { t.select()->SelectedRoom(); }, 3, {"OnSelectedRoom"}, {}},
        {"CancelSelectRoom", 3, [](auto& t) { t.select()->CancelSelectRoom(); }, 3, {"OnCancelSelectRoom"}, {}},
        // The container was never started: no session can be made, and no front session is open.
        {"StartupMeetingRoom", 3, [](auto& t) { t.startup()->StartupMeetingRoom(); }, 5,
         {"OnStartupMeetingRoom", "OnSessionCreateFailed"}, {}},
        {"StartupMeetingRoomWhenUserSelectedRoom", 3,
         [](auto& t) { t.startup()->StartupMeetingRoomWhenUserSelectedRoom(); }, 5,
         {"OnStartupMeetingRoom", "OnSessionClosed"}, {}},
        {"StartupMeetingRoomWhenUpdateLater", 3, [](auto& t) { t.startup()->StartupMeetingRoomWhenUpdateLater(); },
         5, {"OnUpdateLater", "OnSessionCreateFailed"}, {}},
        {"room password keeps the step", 3, [](auto& t) { t.startup()->StartupMeetingRoomWhenInputRoomPassWord(); },
         3, {}, {}},
        // No room server is known yet.
        {"room password", 5, [](auto& t) { t.startup()->StartupMeetingRoomWhenInputRoomPassWord(); }, 5,
         {"OnRoomPasswordEntered", "OnSessionCreateFailed"}, {}},
        {"CancelStartup", 5, [](auto& t) { t.startup()->CancelStartup(); }, 5, {"OnCancelStartup"}, {}},
        {"StartupSuccess", 5, [](auto& t) { t.startup()->StartupSuccess(); }, 5, {"OnStartupSuccess"}, {}},
        // Step 0 is made current before 22 comes back: nobody hears it.
        {"ExitStartupMeetingRoom", 5, [](auto& t) { t.startup()->ExitStartupMeetingRoom(); }, 0, {}, {}},
        {"StartMeetingRoom", 5, [](auto& t) { t.main()->StartMeetingRoom(); }, 6, {"OnRoomStarted"}, {}},
        {"Switch into a group room", 6, [](auto& t) { t.group()->Switch(); }, 8, {}, {"OnSwitch"}},
        {"cancel the group switch", 8, [](auto& t) { t.group()->CancelSwitch(); }, 8, {}, {"OnCancelSwitch"}},
        {"group switch done", 8, [](auto& t) { t.group()->SwitchSuccess(); }, 8, {}, {"OnSwitchSuccess"}},
        {"Switch back to the main room", 8, [](auto& t) { t.backToMain()->Switch(); }, 9, {}, {"OnSwitch"}},
        {"cancel the main switch", 9, [](auto& t) { t.backToMain()->CancelSwitch(); }, 9, {}, {"OnCancelSwitch"}},
        {"main switch done", 9, [](auto& t) { t.backToMain()->SwitchSuccess(); }, 9, {}, {"OnSwitchSuccess"}},
        {"entrance step hears nothing", 11, [](auto& t) { t.none()->StartLoginServer(); t.controller.SetCurStateID(11); },
         11, {}, {}},
    };
    // The rows share one controller and its state objects. Just the current id and the recorders
    // are reset, so whatever a state keeps, such as the main room's action, carries over to later
    // rows.
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        controller.SetCurStateID(row.currentBefore);
        cb.heard.clear();
        sw.heard.clear();
        row.operation(*this);
        EXPECT_EQ(controller.GetCurStateID(), row.currentAfter);
        Deliver();
        EXPECT_EQ(cb.heard, row.heard);
        EXPECT_EQ(sw.heard, row.switchHeard);
    }
}

TEST_F(ConfStateMachineTest, AStepQueuedBeforeTheRecordsGoIsDroppedNotRunOnThem)
{
    // The records live only as long as the container keeps them; the startup state's action was
    // made over them.
    auto owned = std::make_unique<SessionProcessorMap>();
    controller.SetSessionProcessorMap(owned.get());
    // Step 5 is current, so a delivered step would be heard: the same operation in the table gives
    // OnRoomPasswordEntered and OnSessionCreateFailed.
    controller.SetCurStateID(5);
    startup()->StartupMeetingRoomWhenInputRoomPassWord();
    // Forgets what was heard during the call itself, so the final check concerns the pumped step
    // alone.
    cb.heard.clear();
    // The controller lets go of the map before it is freed; the step is still queued at this
    // point.
    controller.SetSessionProcessorMap(nullptr);
    owned.reset();
    Deliver();
    EXPECT_EQ(cb.heard, Heard{});
}

TEST_F(ConfStateMachineTest, OnlyKnownIdsHaveStates)
{
    for (int id : {1, 10, 11, -1, 12})
    {
        EXPECT_EQ(controller.GetState(id), nullptr) << id;
    }
    for (int id : {0, 2, 3, 4, 5, 6, 7, 8, 9})
    {
        // ASSERT stops here on null, because the next lines dereference the pointer.
        ConfState* state = controller.GetState(id);
        ASSERT_NE(state, nullptr) << id;
        EXPECT_EQ(state->GetStateID(), id);
        EXPECT_EQ(controller.GetState(id), state); // made once
    }
}

TEST_F(ConfStateMachineTest, UnlistedSubCodesAndStatesWithoutCallbackDoNothing)
{
    // The login state has a callback, so silence here comes from the codes and not from a missing
    // listener.
    controller.SetCurStateID(2);
    for (int sub : {0, 1, 3, 5, 6, 8, 9, 12, 13, 21})
        PostConfStateStep(sub);
    controller.GetState(7); // the group-room state has no callback
    Deliver();
    EXPECT_TRUE(cb.heard.empty());

    controller.SetCurStateID(7);
    PostConfStateStep(18);
    Deliver();
    EXPECT_TRUE(cb.heard.empty());
}

TEST_F(ConfStateMachineTest, MainRoomWithoutRunningActionIgnoresItsSteps)
{
    // Sets the id without StartMeetingRoom, so the room is current but no action was made.
    controller.SetCurStateID(6);
    for (int sub : {13, 14, 15, 22})
        PostConfStateStep(sub);
    Deliver();
    EXPECT_TRUE(cb.heard.empty());
}

TEST_F(ConfStateMachineTest, StartingTheRoomAgainEndsTheRunningActionWithoutLeavingTheRoom)
{
    main()->StartMeetingRoom();
    Deliver();
    IConfMainAction* first = main()->GetMainAction();
    ASSERT_NE(first, nullptr);
    // The old action listened on record 6; the new one takes its place there.
    SessionEventProcessor* record = GetSessionEventProcessor(&records, 6);
    // The two getters return different interface types. Casting down to CConfMainAction lets the
    // compiler adjust the address before comparing.
    EXPECT_EQ(record->GetEventCallback(), static_cast<CConfMainAction*>(first));
    main()->StartMeetingRoom();
    // Checked before pumping: the record is taken over inside the second StartMeetingRoom. The
    // comparison uses the state's present action, since the first one has been ended and must not
    // be touched.
    EXPECT_EQ(record->GetEventCallback(), static_cast<CConfMainAction*>(main()->GetMainAction()));
    Deliver();
    // Pumping delivers whatever the restart queued; none of it may take the new action away.
    EXPECT_NE(main()->GetMainAction(), nullptr);
    cb.heard.clear();
    main()->ExitMeetingRoom();
    Deliver();
    EXPECT_EQ(cb.heard, (Heard{})); // the action is gone when 22 comes back: no running action
    EXPECT_EQ(main()->GetMainAction(), nullptr);
}

} // namespace
