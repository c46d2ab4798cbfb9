// The video area's tests: the tiles' started data container with the fake meeting components,
// a room whose limits a test sets, more remote participants (602, 603, ...) with one broadcast
// camera each, and a stand-in for the meeting window that applies states back to the area as
// the window does and records what a presenter's client would send.
#pragma once

#include "TileFixture.h"

#include "meeting/hosts/TQVideoAreaWindow.h"
#include "meeting/video/TQViewVideoAreaCtrl.h"
#include "platform/ui/ContextMenu.h"
#include "platform/ui/Geometry.h"

#include <QMenu>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

namespace areatest {

using tiletest::kLocal;
using tiletest::kRemote;

// The meeting window as the area sees it.
class FakeMeetingWindow final : public TQVideoAreaWindow
{
public:
    std::shared_ptr<RoomWndStateObj> MainframeWndState() override { return state; }
    bool wndStateModelChanged(const std::shared_ptr<RoomWndStateObj>& s) override
    {
        return s && s->layoutMode != state->layoutMode;
    }
    // As the window: the position list first, then the rest of the state.
    void meetingRoomWndStateChanged(const std::shared_ptr<RoomWndStateObj>& s) override
    {
        ++applied;
        if (area)
        {
            area->setVideoPositionList(s->splitArea->dataBlockList);
            area->setWndState(s);
        }
        onWndStateChanged(s);
    }
    void onWndStateChanged(const std::shared_ptr<RoomWndStateObj>& s) override
    {
        if (s != state)
            state->copy(s);
        if (presenter && presenter())
        {
            auto copy = std::make_shared<RoomWndStateObj>();
            copy->copy(s);
            sent.push_back(copy);
        }
    }
    qint32 productType() override { return product; }
    void setLayoutSetWndState(const std::shared_ptr<RoomWndStateObj>& s) override { chooser.push_back(s); }
    void UserVideoState(quint64 user, quint8 id, quint8 s) override { Request("video", user, id, s); }
    void UserAudioState(quint64 user, quint8 id, quint8 s) override { Request("audio", user, id, s); }

    std::shared_ptr<RoomWndStateObj> state = std::make_shared<RoomWndStateObj>();
    TQViewVideoAreaCtrl* area = nullptr;
    std::function<bool()> presenter;
    qint32 product = 0;
    int applied = 0;
    std::vector<std::shared_ptr<RoomWndStateObj>> sent;
    std::vector<std::shared_ptr<RoomWndStateObj>> chooser;
    std::vector<std::string> requests;

private:
    void Request(const char* what, quint64 user, quint8 id, quint8 s)
    {
        requests.push_back(std::string(what) + "(" + std::to_string(user) + "," + std::to_string(id) + "," +
                           std::to_string(s) + ")");
    }
};

// Takes the place of the screen's menus: remembers what opened where.
class MenuRecorder final : public platform::ui::IMenuPresenter
{
public:
    void PopUp(QMenu& menu, QWidget&, const QPoint& globalPoint) override
    {
        opened = &menu;
        at = globalPoint;
        ++count;
    }
    QMenu* opened = nullptr;
    QPoint at;
    int count = 0;
};

class AreaTest : public tiletest::TileTest
{
protected:
    void SetUp() override
    {
        tiletest::TileTest::SetUp();
        SetLocalRight(2);
        window.presenter = [this] { return Local().bDataState == 2; };
    }
    void TearDown() override
    {
        window.area = nullptr;
        area.reset();
        tiletest::TileTest::TearDown();
    }

    // The room's limits before the area starts.
    void SetRoom(uint32_t videoBrdCount, uint32_t receiveAttender = 16, uint32_t receiveChair = 16, bool audio = true,
                 bool video = true)
    {
        container.m_roomConfig.dwVideoBrdCount = videoBrdCount;
        ClientConfig product;
        container.GetConfConfig()->ReadClientConfig(product);
        product.config.dwVideoRcvCountAttender = receiveAttender;
        product.config.dwVideoRcvCountChair = receiveChair;
        product.config.bEnableAudio = audio;
        product.config.bEnableVideo = video;
        container.GetConfConfig()->WriteClientConfig(product);
    }
    // A remote participant with camera 0 broadcast.
    void AddRemote(uint32_t user, uint8_t right = 2, uint8_t dataState = 0)
    {
        RoomUserInfo info;
        info.dwUserID = user;
        info.bUserRight = right;
        info.bDataState = dataState;
        info.strNickName = "user" + std::to_string(user);
        info.audioChannel.bID = 9;
        info.audioChannel.bHasAudio = 1;
        info.audioChannel.bState = 2;
        container.m_userManager.AddUser(info);
        AddChannel(user, 0);
    }
    void SetChannelState(uint32_t user, uint8_t id, uint8_t state)
    {
        RoomUserInfo info;
        ASSERT_TRUE(container.m_userManager.GetUser(user, info));
        info.vclMgr.SetChannelState(id, state);
        ASSERT_TRUE(container.m_userManager.ModifyUser(user, info));
    }
    bool Received(uint32_t user, uint8_t id)
    {
        RoomUserInfo info;
        return container.m_userManager.GetUser(user, info) && info.vclMgr.IsRecvVideo(id);
    }
    void SetReceived(uint32_t user, uint8_t id, bool received)
    {
        RoomUserInfo info;
        ASSERT_TRUE(container.m_userManager.GetUser(user, info));
        VideoChannel channel;
        ASSERT_TRUE(info.vclMgr.GetChannel(id, channel));
        channel.bRecvVideo = received;
        ASSERT_TRUE(info.vclMgr.ModifyChannel(id, channel));
        ASSERT_TRUE(container.m_userManager.ModifyUser(user, info));
    }
    void SetRight(uint32_t user, uint8_t right, uint8_t dataState)
    {
        RoomUserInfo info;
        ASSERT_TRUE(container.m_userManager.GetUser(user, info));
        info.bUserRight = right;
        info.bDataState = dataState;
        ASSERT_TRUE(container.m_userManager.ModifyUser(user, info));
    }
    // The area on the screen with a tile area of that size, in the layout of the split.
    void MakeArea(int width, int height, qint32 split = 4)
    {
        area = std::make_unique<TQViewVideoAreaCtrl>(&window, &clock);
        window.area = area.get();
        QWidget* view = area->view();
        view->resize(width, height + static_cast<int>(TQViewVideoAreaCtrl::kTitleHeight));
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view));
        window.state->layoutMode = 3;
        window.state->splitArea->userData = split;
        area->setWndState(window.state);
    }
    // A new split as the window applies it.
    void Split(qint32 split)
    {
        auto state = std::make_shared<RoomWndStateObj>();
        state->copy(window.state);
        state->layoutMode = 3;
        state->splitArea->userData = split;
        window.meetingRoomWndStateChanged(state);
    }
    // Places the videos in order and brings each tile to playing.
    void Place(const std::vector<qint64>& users)
    {
        for (qint64 user : users)
        {
            area->addUserVideo(user, 0);
            const qint64 at = area->searchItem(user, 0);
            ASSERT_LT(at, area->viewContainer_VideoItems().size()) << user;
            area->viewContainer_VideoItems()[at]->completeLoadingVideo();
        }
        components.log.Clear();
    }
    TQViewVideoItem& Tile(qint64 position) { return *area->viewContainer_VideoItems().at(position); }
    // The users of the tiles in order (0 for a free tile), the first count of them.
    std::vector<qint64> Users(qint64 count)
    {
        std::vector<qint64> users;
        for (qint64 i = 0; i < count; ++i)
            users.push_back(Tile(i).userID());
        return users;
    }
    QRectF FrameOf(const QWidget& widget) { return platform::ui::Frame(widget); }

    FakeMeetingWindow window;
    std::unique_ptr<TQViewVideoAreaCtrl> area;
};

} // namespace areatest
