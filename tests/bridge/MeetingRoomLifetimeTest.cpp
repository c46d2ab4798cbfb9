// The meeting window, its adaptor and the notify going in the orders the application makes
// them go, while the room keeps sending: under AddressSanitizer a call into a freed window or
// notify stops the test. File-list events are handed to the container's dispatcher directly, as
// the file manager hands them.
#include "MeetingRoomLoopbackFixture.h"

#include "bridge/states/NotifyKeeper.h"
#include "meetingcore/confctrl/container/FileNotifyDispatcher.h"

#include <cwchar>

namespace
{

using namespace meetingloop;
using testbed::room::RoomPuppet;

class MeetingRoomLifetimeTest : public MeetingRoomLoopbackTest
{
protected:
    // A folder added to the room's list, as the file manager reports it.
    void FolderAdded(uint32_t id)
    {
        WFILELISTITEM item{};
        item.guidFile.Data1 = id;
        std::wcscpy(item.szDisplayName, L"Folder");
        container.m_pFileNotifyDispatcher->OnAddDir(&item);
    }
    bool Known(uint32_t id)
    {
        RoomUserInfo user;
        return container.m_userManager.GetUser(id, user);
    }
    static size_t Count(const Heard& heard, const std::string& prefix)
    {
        return Only(heard, {prefix}).size();
    }
};

TEST_F(MeetingRoomLifetimeTest, EventsAfterTheWindowIsDestroyedAreDropped)
{
    auto window = std::make_unique<MeetingWindowRecorder>();
    MeetingRoomStateAdaptor meeting(window.get());
    ASSERT_NO_FATAL_FAILURE(EnterAndStart(meeting));
    window.reset();
    EXPECT_EQ(meeting.notify()->uiCallback(), nullptr);
    RoomPuppet chair = room.AddPuppet(Person(kChair, testbed::room::kRightChair));
    chair.Join();
    ASSERT_TRUE(RunUntil([&] { return Known(kChair); }));
    FolderAdded(1);
    EXPECT_EQ(meeting.checkNetState(), 5);
}

TEST_F(MeetingRoomLifetimeTest, BindingTwiceListsTheNotifyTwiceAndTheExitWithdrawsEveryEntry)
{
    MeetingWindowRecorder window;
    MeetingRoomStateAdaptor meeting(&window);
    ASSERT_NO_FATAL_FAILURE(EnterAndStart(meeting));
    meeting.setUICallback(&window);
    FolderAdded(1);
    EXPECT_EQ(Count(window.Take(), "OnAddDir"), 2u);

    meeting.exitMeetingRoom();
    FolderAdded(2);
    EXPECT_EQ(Count(window.Take(), "OnAddDir"), 0u);
}

TEST_F(MeetingRoomLifetimeTest, ReconnectingWithdrawsTheNotifyFromTheFileListOnly)
{
    MeetingWindowRecorder window;
    MeetingRoomStateAdaptor meeting(&window);
    ASSERT_NO_FATAL_FAILURE(EnterAndStart(meeting));
    meeting.reconnectMeetingRoom();
    FolderAdded(1);
    RoomPuppet chair = room.AddPuppet(Person(kChair, testbed::room::kRightChair));
    chair.Join();
    ASSERT_TRUE(HeardLine(window, "OnUserEnter 8301"));
    EXPECT_EQ(Count(window.Take(), "OnAddDir"), 0u);
}

TEST_F(MeetingRoomLifetimeTest, AnAdaptorReleasedWhileTheActionRunsLeavesAnInertNotify)
{
    MeetingWindowRecorder window;
    auto meeting = std::make_unique<MeetingRoomStateAdaptor>(&window);
    ASSERT_NO_FATAL_FAILURE(EnterAndStart(*meeting));
    ASSERT_TRUE(HeardLine(window, "OnRoomReservePresenterVideo"));
    window.Take();
    const size_t retired = RetiredNotifyCount();
    meeting.reset();
    EXPECT_EQ(RetiredNotifyCount(), retired + 1);

    // The action still runs with the notify it started with; the room goes on.
    RoomPuppet chair = room.AddPuppet(Person(kChair, testbed::room::kRightChair));
    chair.Join();
    ASSERT_TRUE(RunUntil([&] { return Known(kChair); }));
    chair.SetAudioState(2);
    chair.Leave();
    ASSERT_TRUE(RunUntil([&] { return !Known(kChair); }));
    FolderAdded(1);
    EXPECT_TRUE(window.heard.empty()) << ::testing::PrintToString(window.heard);
}

TEST_F(MeetingRoomLifetimeTest, ANewAdaptorBoundBeforeTheOldIsReleasedReceivesAfterTheStart)
{
    MeetingWindowRecorder oldWindow;
    MeetingWindowRecorder newWindow;
    auto oldAdaptor = std::make_unique<MeetingRoomStateAdaptor>(&oldWindow);
    ASSERT_NO_FATAL_FAILURE(Enter());
    // The window's next start: the old adaptor is reset, the new one bound, then the old released.
    oldAdaptor->resetMeetingRoom();
    MeetingRoomStateAdaptor newAdaptor(&newWindow);
    oldAdaptor.reset();
    ASSERT_NO_FATAL_FAILURE(Start(newAdaptor));
    ASSERT_TRUE(HeardLine(newWindow, "OnRoomReservePresenterVideo"));
    RoomPuppet chair = room.AddPuppet(Person(kChair, testbed::room::kRightChair));
    chair.Join();
    ASSERT_TRUE(HeardLine(newWindow, "OnUserEnter 8301"));
    FolderAdded(1);
    EXPECT_EQ(Count(newWindow.Take(), "OnAddDir"), 1u);
    EXPECT_TRUE(oldWindow.heard.empty()) << ::testing::PrintToString(oldWindow.heard);
}

} // namespace
