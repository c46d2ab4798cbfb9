// The bridge end to end on loopback: the data container started through the container adaptor
// (so the core hands its events to the main thread through Qt), the fake meeting components, the
// testbed's login site (entrance, front and update servers) and a room server holding one room
// wired by the room preset. Windows are recording QObjects; the test runs the main thread's event
// loop until what it waits for has arrived.
#pragma once

#include "MainThreadEvents.h"
#include "bridge/container/BridgeDataContainer.h"
#include "bridge/container/ConfDataContainerAdaptor.h"
#include "bridge/states/StateDelegates.h"
#include "meetingcore/ConfigTestDir.h"
#include "fakes/FastDialerClock.h"

#include "fakes/FakeComponentModule.h"
#include "frameclient/FrameClient.h"
#include "frameclient/MainThreadDispatcher.h"
#include "meetingcore/confctrl/container/ConfDataContainer.h"
#include "meetingcore/confctrl/messages/MsgMgr.h"
#include "modules/ModuleList.h"
#include "sessionmanager/session/wsessionmanager.h"
#include "testbed/conf/LoginTestServer.h"
#include "testbed/room/RoomPreset.h"
#include "testbed/room/RoomTestServer.h"

#include <QObject>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace bridgeloop {

using Heard = std::vector<std::string>;

constexpr uint16_t kEntranceApp = 21;
constexpr uint16_t kFrontApp = 22;
constexpr uint16_t kRoomApp = 12;
constexpr uint32_t kRoomID = 101;
constexpr uint32_t kFrontUserID = 7001;
constexpr uint32_t kRoomUserID = 9001;

// An entry window as the application's are: a QObject that takes the messages of the none,
// login, room-selection and start-up states and writes each down in order. It declines the
// room password, as the start-up window does while it shows its password sheet.
class LoopbackEntryWindow final : public QObject,
                                  public NoneStateDelegate,
                                  public LoginStateDelegate,
                                  public SelectRoomStateDelegate,
                                  public StartupRoomStateDelegate
{
public:
    void enterIntoLoginView() override { heard.push_back("enterIntoLoginView"); }
    void OnActionResult(qint64 result) override { heard.push_back("result " + std::to_string(result)); }
    void OnSessionClosed() override { heard.push_back("closed"); }
    void OnSessionCreateFailed() override { heard.push_back("create failed"); }
    void OnUserCancel() override { heard.push_back("cancel"); }
    void OnState(qint64 state) override { heard.push_back("state " + std::to_string(state)); }
    bool InputRoomPassword() override
    {
        heard.push_back("password?");
        if (onPassword)
            onPassword();
        return false;
    }
    bool OnNotNeedUpdate() override
    {
        heard.push_back("no update");
        return true;
    }
    void LoadRoomList(const QList<std::shared_ptr<RoomInfoObj>>& list) override
    {
        heard.push_back("rooms " + std::to_string(list.size()));
        rooms = list;
    }
    void ResetRoomList() override { heard.push_back("reset rooms"); }

    // True once a message that ends a step has arrived.
    bool HasFinal() const
    {
        for (const std::string& h : heard)
            if (h.starts_with("result ") || h == "closed" || h == "create failed" || h == "password?" ||
                h.starts_with("rooms "))
                return true;
        return false;
    }
    Heard Without(const char* prefix) const
    {
        Heard out;
        for (const std::string& h : heard)
            if (!h.starts_with(prefix))
                out.push_back(h);
        return out;
    }

    Heard heard;
    QList<std::shared_ptr<RoomInfoObj>> rooms;
    std::function<void()> onPassword;
};

// The login front manager and the update prompts.
class LoopbackRequestWindow final : public QObject, public EntranceConfigDelegate, public ClientUpdateDelegate
{
public:
    void OnEntranceConfigFailed(int result) override { heard.push_back("entrance failed " + std::to_string(result)); }
    void OnEntranceConfigRep(const QString& platform, const QString& address) override
    {
        heard.push_back("entrance " + platform.toStdString() + " " + address.toStdString());
    }
    void OnCheckUpdateFail(int result) override { heard.push_back("update failed " + std::to_string(result)); }
    void OnNotNeedUpdate() override { heard.push_back("no update"); }
    void OnNeedUpdate(bool force, const QString& version, const QStringList& urls) override
    {
        heard.push_back(std::string(force ? "forced " : "optional ") + version.toStdString() + " " +
                        urls.join(' ').toStdString());
    }

    Heard heard;
};

class BridgeLoopbackTest : public conftest::ConfigDir
{
protected:
    void SetUp() override
    {
        conftest::ConfigDir::SetUp();
        WriteProduct("<root><Version>2.3.1.0</Version><ProductID>P1</ProductID><ProductName>Kestrune</ProductName>"
                     "<EntranceSrvAppID>21</EntranceSrvAppID><FrontSrvAppID>22</FrontSrvAppID>"
                     "<RoomAppID>12</RoomAppID><ClientType>3</ClientType><TerminalType>1</TerminalType>"
                     "<ClientMode>2</ClientMode></root>");
        FrameSetComponentModules(fakes::FakeModuleFirst(ComponentModuleList()));
        m_useContainer.emplace(&container);
        adaptor.SetResourceDirPath(QString::fromStdString(Product().parent_path().string()));
        adaptor.setStr_localDirPath(QString::fromStdString(Data().string()));
        ASSERT_TRUE(adaptor.initDataContainer());
        components.settings.video.cameras = {{10, L"Cam A"}};
        components.settings.audio.capNames = {L"Mic 0"};
        components.settings.audio.playNames = {L"Speaker 0"};
        components.settings.onFileLogin = [](const fakes::FakeFileLogin&) {
            MsgMgr::GetInstance()->PostMsg(CONF_MSG_FILESERVER_LOGIN, 0, 0, 0);
        };
        ClientConfig product;
        container.m_pConfConfig->ReadClientConfig(product);
        product.config.bEnableAudio = 1;
        product.config.bEnableVideo = 1;
        container.m_pConfConfig->WriteClientConfig(product);

        ASSERT_TRUE(login.Start(container.m_pComponentFactory, kEntranceApp, kFrontApp));
        ASSERT_TRUE(room.Start(container.m_pComponentFactory, kRoomApp));
        Serve(PresetInput());

        auto param = std::make_shared<LoginParamObj>();
        param->bSetServerAddr = 1;
        param->strLastServerAddr = QStringLiteral("127.0.0.1");
        param->strLastUserName = QStringLiteral("alice");
        param->strUserPassword = QStringLiteral("alice pw");
        adaptor.setLoginParamToCache(param);
        UseServerPort(login.Port());
        adaptor.setCurrentRoomInfo(kRoomID, QStringLiteral("room-node-1"));
    }
    void TearDown() override
    {
        container.m_clientUpdate.Stop();
        // The proxy setting is the process's: the next test starts without one.
        container.ApplyLoginNetworkParam(NetworkParam{});
        room.Stop();
        login.Stop();
        // Steps still queued for the main thread are dropped with the Qt hand-over before the
        // core goes: a conference step run after the release would find its records freed.
        SetMainThreadDispatcher(nullptr);
        adaptor.releaseDataContainer();
        DefaultMainLoop().Pump();
        m_useContainer.reset();
        conftest::ConfigDir::TearDown();
    }

    testbed::room::RoomPresetInput PresetInput()
    {
        testbed::room::RoomPresetInput input;
        input.roomID = kRoomID;
        input.roomAppID = kRoomApp;
        input.roomServerLink = room.AddressLink();
        input.services.media = testbed::room::ServiceEndpoint{31, "TCP:127.0.0.1:4000;", "", nullptr};
        input.services.files = testbed::room::ServiceEndpoint{4, "TCP:127.0.0.1:4004;", "", nullptr};
        return input;
    }
    // Serves the preset's room; `change` edits what the front server holds.
    void Serve(const testbed::room::RoomPresetInput& input,
               const std::function<void(testbed::conf::FrontBehaviour&)>& change = {})
    {
        preset = testbed::room::MakeRoomPreset(input);
        preset.grant.roomUserID = kRoomUserID;
        testbed::conf::FrontBehaviour front;
        front.accounts["alice"] = {"alice pw", kFrontUserID, "node-alice"};
        testbed::room::AddToFront(preset, front);
        if (change)
            change(front);
        front.grants[preset.listing.roomID] = preset.grant;
        login.SetFront(front);
        room.SetRoom(preset.room);
    }
    void UseServerPort(uint16_t port)
    {
        auto network = std::make_shared<NetworkParamObj>();
        adaptor.getNetworkParamFromCache(network);
        network->bSetServerPort = 1;
        network->dwServerPort = port;
        adaptor.setLoginNetworkParamToCache(network);
    }
    // The container's session connectors time their reply windows on the fast clock.
    void UseFastConnects()
    {
        auto* sessions = dynamic_cast<CWSessionManager*>(container.m_pSessionManager);
        ASSERT_NE(sessions, nullptr);
        sessions->GetDialerFactory().SetConnectClockForTesting(&connectClock);
    }
    static bool RunUntil(const std::function<bool()>& done) { return ProcessMainThreadEventsUntil(done); }

    fakes::FakeComponentSet components;
    FastDialerClock connectClock{50}; // outlives the container's connectors
    CConfDataContainer container{nullptr};
    ConfDataContainerAdaptor adaptor;
    testbed::conf::LoginTestServer login;
    testbed::room::RoomTestServer room;
    testbed::room::RoomPreset preset;

private:
    std::optional<ScopedBridgeDataContainer> m_useContainer;
};

} // namespace bridgeloop
