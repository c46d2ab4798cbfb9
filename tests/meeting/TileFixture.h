// The video tiles' tests: a started data container with the fake meeting components (the local
// user 501 with camera 0, a remote user 601 with video channels 0 and 1), the tile's participant
// list and configuration taken from that container, a clock the test steps, and a recorder of
// what a tile tells its delegate.
#pragma once

#include "bridge/MediaAdaptorFixture.h"

#include "bridge/ConfConfigAdaptor.h"
#include "bridge/UserMgrAdaptor.h"
#include "fakes/FakeRenderManager.h"
#include "meeting/hosts/MeetingAdaptors.h"
#include "meeting/video/TQViewVideoItem.h"
#include "platform/ui/UiClock.h"

#include <QObject>
#include <QPointF>

#include <optional>
#include <string>
#include <vector>

namespace tiletest {

constexpr qint64 kLocal = 501;
constexpr qint64 kRemote = 601;

// The delegate: each message as text, in order.
class DelegateRecorder final : public QObject, public TQViewVideoItemDelegate
{
public:
    void onVideoItemBeginDrag(TQViewVideoItem*, const QPointF& pt) override { Add("begin", pt); }
    void onVideoItemDragIng(const QPointF& pt) override { Add("drag", pt); }
    void onVideoItemEndDrag(TQViewVideoItem*, const QPointF& pt) override { Add("end", pt); }
    void onDoubleClicked(TQViewVideoItem*) override { events.push_back("double"); }
    void onMenuPopup(TQViewVideoItem*, const QPointF& pt) override { Add("menu", pt); }
    TQViewVideoItem* singleVideoItem() override { return single; }
    TQViewVideoItem* theOriginVideoItem() override { return origin; }

    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (const std::string& e : events)
            names.push_back(e.substr(0, e.find('(')));
        return names;
    }

    std::vector<std::string> events;
    TQViewVideoItem* single = nullptr;
    TQViewVideoItem* origin = nullptr;

private:
    void Add(const char* name, const QPointF& pt)
    {
        events.push_back(std::string(name) + "(" + std::to_string(static_cast<int>(pt.x())) + "," +
                         std::to_string(static_cast<int>(pt.y())) + ")");
    }
};

class TileTest : public mediatest::MediaAdaptorTest
{
protected:
    void SetUp() override
    {
        mediatest::MediaAdaptorTest::SetUp();
        AddLocalUser();
        AddChannel(kLocalUser, 0);
        RoomUserInfo remote;
        remote.dwUserID = kRemote;
        remote.bUserRight = 2;
        remote.audioChannel.bID = 9;
        remote.audioChannel.bHasAudio = 1;
        remote.audioChannel.bState = 2;
        container.m_userManager.AddUser(remote);
        AddChannel(kRemote, 0);
        AddChannel(kRemote, 1);
        Create();
        m_adaptors.emplace(std::make_shared<UserMgrAdaptor>(&container.m_userManager),
                          std::make_shared<ConfConfigAdaptor>(container.GetConfConfig()));
    }
    void TearDown() override
    {
        m_adaptors.reset();
        mediatest::MediaAdaptorTest::TearDown();
    }

    void AddChannel(uint32_t user, uint8_t id)
    {
        RoomUserInfo info;
        ASSERT_TRUE(container.m_userManager.GetUser(user, info));
        VideoChannel channel;
        channel.bID = id;
        channel.bState = 2;
        channel.bHasVideo = 1;
        info.vclMgr.AddChannel(channel);
        ASSERT_TRUE(container.m_userManager.ModifyUser(user, info));
    }
    // The participant's right (1 listener, 2 attender, 3 chair) and data state.
    void SetLocalRight(uint8_t right, uint8_t dataState = 0)
    {
        RoomUserInfo info = Local();
        info.bUserRight = right;
        info.bDataState = dataState;
        ASSERT_TRUE(container.m_userManager.ModifyUser(kLocalUser, info));
    }
    fakes::FakeRenderManager& Remote()
    {
        return *dynamic_cast<fakes::FakeRenderManager*>(container.m_pRemoteRenderManager);
    }
    fakes::FakeRenderManager& LocalPreview()
    {
        return *dynamic_cast<fakes::FakeRenderManager*>(container.GetLocalRenderManager(0));
    }
    // The reception requests the fake media processor saw since the last call.
    std::vector<std::string> Requests()
    {
        std::vector<std::string> calls =
            CallsOf({"MultiAVMP.StartRecvMedia", "MultiAVMP.StopRecvMedia", "MultiAVMP.PauseRecvMedia"});
        components.log.Clear();
        return calls;
    }
    // A tile showing the user's channel, brought into the state as the video area would.
    void Bring(TQViewVideoItem& tile, qint64 user, qint32 state)
    {
        ASSERT_TRUE(tile.setUserVideo(user, 0));
        if (state == 0)
            return;
        ASSERT_TRUE(tile.startVideo());
        if (state >= 2)
            tile.completeLoadingVideo();
        if (state == 3)
            tile.pauseVideo();
        if (state == 4)
            tile.stopVideo();
        ASSERT_EQ(tile.state(), state);
        components.log.Clear();
    }

    platform::ui::ManualUiClock clock;

private:
    std::optional<meeting::ScopedMeetingAdaptors> m_adaptors;
};

} // namespace tiletest
