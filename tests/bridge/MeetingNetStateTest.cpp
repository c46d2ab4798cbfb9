// The status bar's network level: from the fake media processor's loss statistics while the
// room session is connected, 1 without a media processor, 0 while the room session reconnects.
#include "MeetingRoomLoopbackFixture.h"

#include "sessionmanager/dialers/sessiondialerthread.h"
#include "sessionmanager/sessiondefine.h"
#include "testbed/common/TcpRelay.h"
#include "wbase/WClock.h"

#include <arpa/inet.h>

#include <memory>

namespace
{

using namespace meetingloop;
using bridgeloop::kRoomUserID;

// A reconnect schedule that stands still: a session that cannot get back keeps trying, and
// stays reconnecting, for as long as the test looks at it.
class HeldDialerClock final : public IDialerClock
{
public:
    uint32_t Now() override { return m_start; }
    uint32_t RealWaitMs(uint32_t dwMs) override { return std::min<uint32_t>(dwMs, 100); }

private:
    const uint32_t m_start = WBASELIB::GetMilliseconds();
};

struct LossRow
{
    int32_t upMax, upMin, downMax, downMin;
    qint64 level;
};

TEST_F(MeetingRoomLoopbackTest, TheLevelFollowsTheWorseOfUploadMaximumAndDownloadMinimum)
{
    MeetingWindowRecorder window;
    MeetingRoomStateAdaptor meeting(&window);
    ASSERT_NO_FATAL_FAILURE(EnterAndStart(meeting));
    ASSERT_NE(container.m_pMultiAVMP, nullptr);
    const LossRow rows[] = {
        {0, 0, 0, 0, 5},
        {1, 0, 0, 0, 4},
        {2, 0, 0, 0, 4},
        {3, 0, 0, 0, 3},
        {0, 0, 9, 4, 3},
        {5, 0, 0, 0, 2},
        {0, 0, 6, 6, 2},
        {7, 0, 0, 0, 1},
        {8, 0, 0, 0, 1},
        {12, 0, 0, 0, 1},
        {0, 0, 0, 12, 1},
        {1, 0, 0, 7, 1},
        {6, 0, 0, 1, 2},
        // Only the upload's highest and the download's lowest rate count.
        {0, 12, 12, 0, 5},
        {0, 0, 0, 0, 5},
        // A negative rate is no loss: the level stays in its range.
        {-3, 0, 0, 0, 5},
        {0, 0, 0, -9, 5},
    };
    for (const LossRow& row : rows)
    {
        SCOPED_TRACE(::testing::Message()
                     << "up max " << row.upMax << ", down min " << row.downMin);
        components.settings.qos =
            MultiAVQosState{row.upMax, row.upMin, 0, row.downMax, row.downMin, 0};
        EXPECT_EQ(meeting.checkNetState(), row.level);
    }
}

TEST_F(MeetingRoomLoopbackTest, WithoutAMediaProcessorTheLevelIsOne)
{
    components.settings.failCreate = {"MultiAVMP"};
    components.settings.qos = MultiAVQosState{12, 12, 12, 12, 12, 12};
    MeetingWindowRecorder window;
    MeetingRoomStateAdaptor meeting(&window);
    ASSERT_NO_FATAL_FAILURE(EnterAndStart(meeting));
    ASSERT_EQ(container.m_pMultiAVMP, nullptr);
    EXPECT_EQ(meeting.checkNetState(), 1);
}

// The client reaches the room through a path of the test's own; breaking it for good leaves the
// room session trying to reconnect for as long as the test looks.
TEST_F(MeetingRoomLoopbackTest, WhileTheRoomSessionReconnectsTheLevelIsZero)
{
    auto path = std::make_unique<testbed::common::TcpRelay>(inet_addr("127.0.0.1"), room.Port());
    ASSERT_NE(path->Port(), 0);
    testbed::room::RoomPresetInput input = PresetInput();
    input.roomServerLink = "TCP:127.0.0.1:" + std::to_string(path->Port()) + ";";
    Serve(input);
    // The container's connectors go in the fixture's TearDown, after this body: a clock of the
    // body's own would be gone while their dialer still asks it the time.
    static HeldDialerClock reconnectClock;
    auto* sessions = dynamic_cast<CWSessionManager*>(container.m_pSessionManager);
    ASSERT_NE(sessions, nullptr);
    sessions->GetDialerFactory().SetReconnectClockForTesting(&reconnectClock);
    MeetingWindowRecorder window;
    MeetingRoomStateAdaptor meeting(&window);
    ASSERT_NO_FATAL_FAILURE(EnterAndStart(meeting));
    EXPECT_EQ(meeting.checkNetState(), 5);

    path.reset();
    ASSERT_TRUE(HeardLine(window, "OnSessionReconnecting"));
    SESSION_INFO info{};
    ASSERT_EQ(container.m_pSessionManager->GetSessionInfo(container.GetMainSessionID(), &info),
              S_OK);
    ASSERT_EQ(info.dwState, static_cast<uint32_t>(SESSION_STATE_RECONNECTING));
    EXPECT_EQ(meeting.checkNetState(), 0);
}

} // namespace
