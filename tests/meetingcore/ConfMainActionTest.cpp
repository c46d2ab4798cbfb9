// The in-meeting action's start on a container that was never started: what the window hears
// replayed from the room record, and the action's life cycle without a room session.
#include "frameclient/MainThreadDispatcher.h"
#include "meetingcore/confctrl/container/ConfDataContainer.h"
#include "meetingcore/confctrl/actions/ConfMainAction.h"
#include "meetingcore/confctrl/states/SessionEventProcessor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Heard = std::vector<std::string>;

// Name and value go into one entry, so a single comparison covers which calls came, their values
// and their order. std::to_string turns the 8-bit values into numbers, not characters.
struct Window : MainRoomConfStateCallback
{
    Heard heard;
    void OnSetRoomLock(uint8_t lock) override { heard.push_back("lock " + std::to_string(lock)); }
    void OnRoomEnableChat(int8_t on) override { heard.push_back("chat " + std::to_string(on)); }
    void OnRoomEnableP2PChat(int8_t on) override { heard.push_back("p2p " + std::to_string(on)); }
    void OnRoomEnablePubChat(int8_t on) override { heard.push_back("pub " + std::to_string(on)); }
    void OnRoomEnableSendFile(int8_t on) override { heard.push_back("sendfile " + std::to_string(on)); }
    void OnRoomEnableSaveWB(int8_t on) override { heard.push_back("savewb " + std::to_string(on)); }
    void OnRoomReservePresenterVideo(int8_t on) override { heard.push_back("presenter " + std::to_string(on)); }
};

// The container, the record and the window are fixture members and so outlive the actions, which
// are created inside the tests and hold pointers to them.
class ConfMainActionTest : public ::testing::Test
{
protected:
    void SetUp() override { DefaultMainLoop().BindToCurrentThread(); }
    CConfDataContainer container{nullptr};
    SessionEventProcessor record;
    Window window;
};

// Three rules show in the rows: the lock is told when it is 1, the three chat switches when they
// are 0, and send file, save and presenter video in either state.
TEST_F(ConfMainActionTest, ExcuteReplaysTheRoomSwitchesByTheirRules)
{
    struct Row
    {
        const char* name;
        uint8_t lock, chat, p2p, pub, sendFile, saveWB, presenter;
        Heard heard;
    };
    // In the third row lock 0, chat 1 and pub 1 match the silent cases, so "p2p 0" is followed
    // directly by the three switches that are told regardless.
    const std::vector<Row> rows = {
        {"all chat on, unlocked", 0, 1, 1, 1, 1, 0, 0, {"sendfile 1", "savewb 0", "presenter 0"}},
        {"locked, every chat off", 1, 0, 0, 0, 0, 1, 1,
         {"lock 1", "chat 0", "p2p 0", "pub 0", "sendfile 0", "savewb 1", "presenter 1"}},
        {"only private chat off", 0, 1, 0, 1, 1, 1, 0, {"p2p 0", "sendfile 1", "savewb 1", "presenter 0"}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        RoomInfo& room = container.m_curRoomInfo;
        room.bRoomLock = row.lock;
        room.bEnableChat = row.chat;
        room.bEnableP2PChat = row.p2p;
        room.bEnablePubChat = row.pub;
        room.bEnableSendFile = row.sendFile;
        room.bEnableSaveWB = row.saveWB;
        room.bReservePresenterVideo = row.presenter;
        // The window is shared by the rows, while the action is new for each.
        window.heard.clear();
        CConfMainAction action(&container);
        action.SetNotify(&window);
        action.SetRecord(&record);
        EXPECT_EQ(action.Excute(), 1);
        EXPECT_EQ(window.heard, row.heard);
    }
}

// Excute returns 0 before it touches the record or the modules, so a failed start leaves nothing
// to undo.
TEST_F(ConfMainActionTest, WithoutANotifyObjectNothingIsRegistered)
{
    CConfMainAction action(&container);
    action.SetRecord(&record);
    EXPECT_EQ(action.Excute(), 0);
    EXPECT_EQ(record.GetEventCallback(), nullptr);
    EXPECT_FALSE(action.HasModuleReceiver());
}

// A second Excute succeeds without leaving a second registration behind. Done clears the record's
// callback and the receiver, so the destructor has nothing left to release.
TEST_F(ConfMainActionTest, ExcuteTwiceThenDoneThenTheEndReleaseTheReceiverOnce)
{
    container.m_wMainSessionID = 41;
    auto action = std::make_unique<CConfMainAction>(&container);
    action->SetNotify(&window);
    action->SetRecord(&record);
    ASSERT_EQ(action->Excute(), 1);
    EXPECT_EQ(record.GetEventCallback(), action.get());
    EXPECT_EQ(record.GetSessionID(), 41);
    ASSERT_EQ(action->Excute(), 1);
    EXPECT_TRUE(action->HasModuleReceiver());
    action->Done();
    EXPECT_EQ(record.GetEventCallback(), nullptr);
    EXPECT_FALSE(action->HasModuleReceiver());
    action.reset(); // under the address sanitizer a second release would show here
}

} // namespace
