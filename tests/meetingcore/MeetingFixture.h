// A started data container whose framework creates the fake meeting components: the switches
// of the product configuration, a local participant, the module log and the fakes' call log.
#pragma once

#include "ConfigTestDir.h"
#include "ModuleLogCapture.h"
#include "confproto/FakeSessionManager.h"

#include "confproto/ConfMsgCodec.h"
#include "fakes/FakeComponentModule.h"
#include "frameclient/FrameClient.h"
#include "frameclient/MainThreadDispatcher.h"
#include "meetingcore/confctrl/container/ConfDataContainer.h"
#include "meetingcore/confctrl/messages/MsgMgr.h"
#include "modules/ModuleList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace conftest {

struct Switches
{
    bool audio = true;
    bool video = true;
    int32_t terminal = 1;
    bool wb = true;
    bool app = true;
    bool multiVideo = false;
};

class MeetingTest : public ConfigDir
{
protected:
    static constexpr uint32_t kLocalUser = 501;
    // The product's video limits the tests set.
    static constexpr uint32_t kMaxWidth = 640;
    static constexpr uint32_t kMaxHeight = 480;
    static constexpr uint32_t kMaxFrameRate = 25;
    static constexpr uint32_t kMaxKbps = 800;

    void SetUp() override
    {
        ConfigDir::SetUp();
        DefaultMainLoop().BindToCurrentThread();
        WriteProduct("<root><Version>1.0</Version><ProductID>P1</ProductID><RoomAppID>12</RoomAppID>"
                     "<TerminalType>1</TerminalType></root>");
        FrameSetComponentModules(ComponentModules());
        ASSERT_TRUE(container.InitConfig(Product().c_str(), Data().c_str()));
        ASSERT_TRUE(container.Init("", Data().c_str()));
        log.emplace();
        components.settings.video.cameras = {{10, L"Cam A"}};
        components.settings.audio.capNames = {L"Mic 0", L"Mic 1"};
        components.settings.audio.playNames = {L"Speaker 0", L"Speaker 1"};
        Set(Switches{});
        // What the container tells the servers is read back from this session layer.
        sessions.SetRemote("10.1.2.3", 1089);
        container.m_confMsgProcessor.Init(&sessions);
        container.m_confMsgProcessor.SetSessionID(9);
    }
    void TearDown() override
    {
        container.Release();
        log.reset();
        DefaultMainLoop().Pump();
        ConfigDir::TearDown();
    }

    // The modules the container's framework creates components from: the fakes in front.
    virtual std::vector<FRAMEWORKSDK::FrameModuleGetter> ComponentModules() const
    {
        return fakes::FakeModuleFirst(ComponentModuleList());
    }

    void Set(const Switches& s)
    {
        ClientConfig product;
        container.m_pConfConfig->ReadClientConfig(product);
        product.config.bEnableAudio = s.audio;
        product.config.bEnableVideo = s.video;
        product.TerminalType = s.terminal;
        product.config.bEnableWB = s.wb;
        product.config.bEnableApp = s.app;
        product.config.bEnableMultiVideo = s.multiVideo;
        product.config.dwVideoWidth = kMaxWidth;
        product.config.dwVideoHeight = kMaxHeight;
        product.config.dwVideoFrameRate = kMaxFrameRate;
        product.config.dwVideoBitrate = kMaxKbps;
        container.m_pConfConfig->WriteClientConfig(product);
    }
    RoomUserInfo& AddLocalUser(uint8_t dataState = 0, bool hasAudio = true)
    {
        m_local = RoomUserInfo{};
        m_local.dwUserID = kLocalUser;
        m_local.bDataState = dataState;
        m_local.audioChannel.bHasAudio = hasAudio;
        container.m_userManager.AddUser(m_local);
        container.m_userManager.SetLocalUserID(kLocalUser);
        return m_local;
    }
    RoomUserInfo Local()
    {
        RoomUserInfo user;
        container.m_userManager.GetUser(kLocalUser, user);
        return user;
    }
    // The fake file manager answers each login the way the file-list dispatcher will: it posts
    // the server's result as the file-server login message.
    void AnswerFileLogins(int32_t result)
    {
        components.settings.onFileLogin = [result](const fakes::FakeFileLogin&) {
            MsgMgr::GetInstance()->PostMsg(CONF_MSG_FILESERVER_LOGIN, static_cast<uint32_t>(result), 0, 0);
        };
    }
    // The command texts sent since the last call.
    std::vector<std::string> Sent()
    {
        std::vector<std::string> texts;
        for (const SentPayload& sent : sessions.Sent())
        {
            ConfMsgCodec codec;
            const char* text = nullptr;
            uint32_t length = 0;
            texts.push_back(codec.UnpackMsg(sent.bytes.data(), static_cast<uint32_t>(sent.bytes.size()), &text, &length)
                                ? std::string(text, length)
                                : "<undecodable>");
        }
        sessions.ClearSent();
        return texts;
    }
    bool Logged(const std::string& line) const
    {
        const std::vector<std::string> lines = log->Lines();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
    // The recorded calls of the fakes whose names begin with one of the prefixes.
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

    FakeSessionManager sessions;
    fakes::FakeComponentSet components;
    CConfDataContainer container{nullptr};
    std::optional<ModuleLogCapture> log;

private:
    RoomUserInfo m_local;
};

} // namespace conftest
