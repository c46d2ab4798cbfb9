// A participant's media share in a meeting on loopback: the client enters the testbed's room
// through the bridge, a window of the test's hands the room's share events to a data area as the
// meeting window does, and a scripted participant starts and ends a share of a video; the fake
// render manager paints its test pattern into the share's tile.
#include "DataHostFixture.h"
#include "bridge/MeetingRoomLoopbackFixture.h"

#include "UiTestImages.h"
#include "fakes/FakeRenderManager.h"
#include "meeting/data/TQViewMediaShareCtrl.h"
#include "meeting/data/TQViewMeetingDataAreaCtrl.h"
#include "meeting/video/TQViewVideoItem.h"
#include "meeting/video/VideoSurfaceView.h"
#include "shell/TQCommonString.h"

#include <QTest>

#include <optional>

namespace {

using namespace meetingloop;
using bridgeloop::kRoomUserID;
using testbed::room::RoomPuppet;

// The meeting window's routing of the share events.
class DataWindow final : public QObject, public MeetingRoomStateDelegate
{
public:
    explicit DataWindow(TQViewMeetingDataAreaCtrl& area) : m_area(area) {}
    void OnUserMediaShare(quint64 id, quint8 audio, quint8 video, quint8 state) override
    {
        m_area.OnUserMediaShare(id, audio, video, state);
    }
    void OnUserLeave(quint64 id) override
    {
        m_area.closeUserVNC(id);
        m_area.closeUserMediaShare(id);
    }

private:
    TQViewMeetingDataAreaCtrl& m_area;
};

class DataRoomTest : public MeetingRoomLoopbackTest
{
protected:
    void SetUp() override
    {
        MeetingRoomLoopbackTest::SetUp();
        TQCommonString::instance().onLanguage(QStringLiteral("en"));
        m_adaptors.emplace(adaptor.userMgr(), adaptor.config());
        screen.resize(480, 300);
        area.emplace(std::make_unique<datatest::TestDataHost>(host), &clock);
        area->view()->setParent(&screen);
        area->view()->setGeometry(screen.rect());
        screen.show();
        window.emplace(*area);
        meeting.emplace(&*window);
        ASSERT_NO_FATAL_FAILURE(EnterAndStart(*meeting));
    }
    void TearDown() override
    {
        meeting.reset();
        window.reset();
        area.reset();
        m_adaptors.reset();
        MeetingRoomLoopbackTest::TearDown();
    }
    // The media share as the room announces it.
    static void Share(RoomPuppet& puppet, int audio, int video, int state)
    {
        puppet.States(puppet.ID(), [&](testbed::conf::Command& command) {
            command.Add("MediaShareState", state).Add("AudioShareID", audio).Add("VideoShareID", video);
        });
    }

    std::shared_ptr<datatest::HostState> host = std::make_shared<datatest::HostState>();
    platform::ui::ManualUiClock clock;
    QWidget screen;
    std::optional<TQViewMeetingDataAreaCtrl> area;
    std::optional<DataWindow> window;
    std::optional<MeetingRoomStateAdaptor> meeting;

private:
    std::optional<meeting::ScopedMeetingAdaptors> m_adaptors;
};

TEST_F(DataRoomTest, AParticipantsMediaShareShowsInItsTabUntilItEnds)
{
    ParticipantRecord record = Person(8401);
    record.name = record.displayName = "Dan";
    record.videos[1] = testbed::room::VideoChannelRecord{"movie", 0};
    RoomPuppet dan = room.AddPuppet(record);
    dan.Join();
    ASSERT_TRUE(RunUntil([] { return meeting::MeetingUser(8401) != nullptr; }));

    Share(dan, 0, 1, 2);
    ASSERT_TRUE(RunUntil([this] { return area->mediaShareItem() != nullptr; }));
    TQViewMediaShareCtrl& panel = *area->mediaShareItem();
    EXPECT_EQ(area->selectedItemType(), TQViewMeetingDataAreaCtrl::kMediaShareData);
    EXPECT_EQ(panel.getMediaShareUserID(), 8401u);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&screen));

    auto* render = dynamic_cast<fakes::FakeRenderManager*>(container.m_pRemoteRenderManager);
    ASSERT_NE(render, nullptr);
    TQViewVideoItem& tile = *panel.view_Video();
    ASSERT_TRUE(tile.isVisible());
    // The render's first frame ends the tile's loading look.
    ASSERT_TRUE(render->Raise(tile.userRenderID(), 1));
    ASSERT_TRUE(RunUntil([&tile] { return tile.state() == 2; }));
    ASSERT_TRUE(render->PaintPattern(tile.userRenderID()));
    ASSERT_TRUE(RunUntil([&tile] { return !tile.view_VideoParent()->LastPicture().isNull(); }));
    EXPECT_TRUE(uitest::MatchesStoredImage(uitest::Grab(*area->view_BottomArea()),
                                           QString::fromLocal8Bit(qgetenv("KES_UI_IMAGE_DIR")),
                                           QStringLiteral("media-share-pattern")));

    Share(dan, 0, 0, 0);
    ASSERT_TRUE(RunUntil([this] { return area->mediaShareItem() == nullptr; }));
    EXPECT_EQ(area->viewCtrl_TabBar()->buttonArrayBar()->getItemsCount(), 0);
}

} // namespace
