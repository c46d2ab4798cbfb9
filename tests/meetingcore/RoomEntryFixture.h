// The room entry on loopback: a data container started for real with the fake meeting
// components, the testbed's login site (entrance and front server) and a room server holding one
// room wired by the room preset, and a start-up listener that records what the application
// would hear, in order.
#pragma once

#include "ConfigTestDir.h"
#include "FastDialerClock.h"
#include "ModuleLogCapture.h"

#include "fakes/FakeComponentModule.h"
#include "frameclient/FrameClient.h"
#include "frameclient/MainThreadDispatcher.h"
#include "meetingcore/confctrl/container/ConfDataContainer.h"
#include "meetingcore/confctrl/states/ConfStates.h"
#include "meetingcore/confctrl/messages/MsgMgr.h"
#include "modules/ModuleList.h"
#include "sessionmanager/session/wsessionmanager.h"
#include "testbed/conf/LoginTestServer.h"
#include "testbed/room/RoomPreset.h"
#include "testbed/room/RoomTestServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace roomentry {

using Heard = std::vector<std::string>;

constexpr uint16_t kEntranceApp = 21;
constexpr uint16_t kFrontApp = 22;
constexpr uint16_t kRoomApp = 12;
constexpr uint32_t kRoomID = 101;
constexpr uint32_t kFrontUserID = 7001;
constexpr uint32_t kRoomUserID = 9001;

// The application's start-up listener: every call in order; the room password it types is what
// the test sets (nothing typed: the question is only recorded).
struct StartupListener : StartuptRoomConfStateCallback
{
    Heard heard;
    std::function<void()> onPassword;
    void OnActionResult(int result) override { heard.push_back("result " + std::to_string(result)); }
    void OnSessionClosed() override { heard.push_back("closed"); }
    void OnSessionCreateFailed() override { heard.push_back("create failed"); }
    void OnState(int step) override { heard.push_back("state " + std::to_string(step)); }
    bool InputRoomPassword() override
    {
        heard.push_back("password?");
        if (onPassword)
            onPassword();
        return true;
    }
    void OnStartupMeetingRoom() override { heard.push_back("OnStartupMeetingRoom"); }
    void OnRoomPasswordEntered() override { heard.push_back("OnRoomPasswordEntered"); }
    void OnStartupSuccess() override { heard.push_back("OnStartupSuccess"); }
    void OnCancelStartup() override { heard.push_back("OnCancelStartup"); }
    void OnExitStartup() override { heard.push_back("OnExitStartup"); }

    bool HasFinal() const
    {
        return std::any_of(heard.begin(), heard.end(), [](const std::string& h) {
            return h.starts_with("result ") || h == "closed" || h == "create failed" || h == "password?";
        });
    }
    Heard States() const
    {
        Heard out;
        for (const std::string& h : heard)
            if (h.starts_with("state "))
                out.push_back(h);
        return out;
    }
    Heard Finals() const
    {
        Heard out;
        for (const std::string& h : heard)
            if (!h.starts_with("state ") && !h.starts_with("On"))
                out.push_back(h);
        return out;
    }
};

class RoomEntryTest : public conftest::ConfigDir
{
protected:
    void SetUp() override
    {
        conftest::ConfigDir::SetUp();
        DefaultMainLoop().BindToCurrentThread();
        WriteProduct("<root><Version>2.3.1.0</Version><ProductID>P1</ProductID><ProductName>Kestrune</ProductName>"
                     "<EntranceSrvAppID>21</EntranceSrvAppID><FrontSrvAppID>22</FrontSrvAppID>"
                     "<RoomAppID>12</RoomAppID><ClientType>3</ClientType><TerminalType>1</TerminalType>"
                     "<ClientMode>2</ClientMode></root>");
        if (useFakes)
            FrameSetComponentModules(fakes::FakeModuleFirst(ComponentModuleList()));
        else
            FrameSetComponentModules(ComponentModuleList());
        ASSERT_TRUE(container.InitConfig(Product().c_str(), Data().c_str()));
        ASSERT_TRUE(container.Init("", Data().c_str()));
        components.settings.video.cameras = {{10, L"Cam A"}};
        components.settings.audio.capNames = {L"Mic 0"};
        components.settings.audio.playNames = {L"Speaker 0"};
        AnswerFileLogins(0);
        ClientConfig product;
        container.m_pConfConfig->ReadClientConfig(product);
        product.config.bEnableAudio = 1;
        product.config.bEnableVideo = 1;
        container.m_pConfConfig->WriteClientConfig(product);

        ASSERT_TRUE(login.Start(container.m_pComponentFactory, kEntranceApp, kFrontApp));
        ASSERT_TRUE(room.Start(container.m_pComponentFactory, kRoomApp));
        Serve(PresetInput());

        LoginParam param;
        param.bSetServerAddr = 1;
        param.strLastServerAddr = "127.0.0.1";
        param.strLastUserName = "alice";
        param.strUserPassword = "alice pw";
        container.SetLoginInfoToCache(param);
        NetworkParam net;
        container.GetLoginNetworkParamFromCache(net);
        net.bSetServerPort = 1;
        net.dwServerPort = login.Port();
        container.SetLoginNetworkParamToCache(net);
        container.SetCurrentRoomInfo(kRoomID, "room-node-1");
        startup()->SetUICallback(&listener);
    }
    void TearDown() override
    {
        startup()->SetUICallback(nullptr);
        main()->SetUICallback(nullptr);
        container.ApplyLoginNetworkParam(NetworkParam{});
        room.Stop();
        login.Stop();
        container.Release();
        DefaultMainLoop().Pump();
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
    // Serves the preset's room; `change` edits what the front server and the room server hold.
    void Serve(const testbed::room::RoomPresetInput& input,
               const std::function<void(testbed::conf::FrontBehaviour&, testbed::room::RoomPreset&)>& change = {})
    {
        preset = testbed::room::MakeRoomPreset(input);
        preset.grant.roomUserID = kRoomUserID;
        preset.room.user.Set("DisplayName", "Alice A.").Set("Sex", 1).Set("Tel", "555-1");
        testbed::conf::FrontBehaviour front;
        front.accounts["alice"] = {"alice pw", kFrontUserID, "node-alice"};
        testbed::room::AddToFront(preset, front);
        if (change)
            change(front, preset);
        front.grants[preset.listing.roomID] = preset.grant;
        login.SetFront(front);
        room.SetRoom(preset.room);
    }

    void AnswerFileLogins(int32_t result)
    {
        components.settings.onFileLogin = [result](const fakes::FakeFileLogin&) {
            MsgMgr::GetInstance()->PostMsg(CONF_MSG_FILESERVER_LOGIN, static_cast<uint32_t>(result), 0, 0);
        };
    }

    StartupRoomConfState* startup()
    {
        return static_cast<StartupRoomConfState*>(container.GetStateController()->GetState(5));
    }
    MainRoomConfState* main() { return static_cast<MainRoomConfState*>(container.GetStateController()->GetState(6)); }
    CStartupRoomAction* action() { return startup()->GetAction(); }

    bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(20))
    {
        return DefaultMainLoop().PumpUntil(done, limit);
    }
    // Runs the entry until the listener hears its end.
    void Enter(int mode)
    {
        if (mode == 0)
            startup()->StartupMeetingRoom();
        else
            startup()->StartupMeetingRoomWhenUserSelectedRoom();
        ASSERT_TRUE(PumpUntil([&] { return listener.HasFinal(); })) << ::testing::PrintToString(listener.heard);
    }
    // The room logins the room server has handled: it logs a request once it has acted on it,
    // so its answer can reach the client first. Waits for as many as the client made.
    std::vector<testbed::room::RoomRequest> RoomLogins(size_t made = 1)
    {
        room.WaitFor([made](const testbed::room::RoomServerLog& log) { return log.Of(6501).size() >= made; });
        return room.Log().Of(6501);
    }
    // Enters the room and starts the meeting with that window; the room server has the
    // client's "ready" (6517) when it returns.
    void StartMeeting(MainRoomConfStateCallback* window)
    {
        Enter(0);
        ASSERT_EQ(listener.Finals(), (Heard{"result 0"}));
        startup()->StartupSuccess();
        main()->SetUICallback(window);
        main()->StartMeetingRoom();
        ASSERT_NE(main()->GetMainAction(), nullptr);
        ASSERT_TRUE(room.WaitFor([](const testbed::room::RoomServerLog& log) { return log.Has(6517); }));
    }
    // Logs in at the front server through the login state: the front session stays open.
    void LoginAtFront()
    {
        struct : LoginConfStateCallback
        {
            int result = -1;
            void OnActionResult(int r) override { result = r; }
        } heard;
        auto* state = static_cast<LoginConfState*>(container.GetStateController()->GetState(2));
        state->SetUICallback(&heard);
        state->LoginServer();
        PumpUntil([&] { return heard.result != -1; });
        state->SetUICallback(nullptr);
        ASSERT_EQ(heard.result, 0);
    }
    std::vector<std::string> CallsOf(std::initializer_list<std::string> prefixes) const
    {
        std::vector<std::string> out;
        for (const std::string& call : components.log.Calls())
            for (const std::string& prefix : prefixes)
                if (call.starts_with(prefix))
                {
                    out.push_back(call);
                    break;
                }
        return out;
    }

    // The container's session connectors time their reply windows on this clock (15 s in 300 ms).
    void UseFastConnects()
    {
        auto* sessions = dynamic_cast<CWSessionManager*>(container.m_pSessionManager);
        ASSERT_NE(sessions, nullptr);
        sessions->GetDialerFactory().SetConnectClockForTesting(&connectClock);
    }

    bool useFakes = true;
    fakes::FakeComponentSet components;
    FastDialerClock connectClock{50}; // outlives the container's connectors
    CConfDataContainer container{nullptr};
    testbed::conf::LoginTestServer login;
    testbed::room::RoomTestServer room;
    testbed::room::RoomPreset preset;
    StartupListener listener;
};

} // namespace roomentry
