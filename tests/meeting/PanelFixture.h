// The participant list's and the chat's tests over the tiles' started data container (local
// user 501, remote attender 601 with two video channels and open audio): a host that stands for
// the meeting window and notes what the panels ask of it, more participants at will, and the
// product's and the room's switches.
#pragma once

#include "TileFixture.h"

#include "PanelHost.h"
#include "shell/TQCommonString.h"

#include <functional>
#include <memory>

namespace paneltest {

using tiletest::kLocal;
using tiletest::kRemote;

class PanelTest : public tiletest::TileTest
{
protected:
    void SetUp() override
    {
        tiletest::TileTest::SetUp();
        TQCommonString::instance().onLanguage(QStringLiteral("en"));
        Switches(true, true, true);
    }

public:
    std::unique_ptr<MeetingPanelHost> Host() { return std::make_unique<TestHost>(host); }

    // A participant entered into the list: online, attender, no audio; `change` edits it.
    void AddUser(uint32_t id, const std::string& name, const std::function<void(RoomUserInfo&)>& change = {})
    {
        RoomUserInfo user;
        user.dwUserID = id;
        user.strNickName = name;
        user.bUserRight = 2;
        user.TerminalType = 1;
        if (change)
            change(user);
        container.m_userManager.AddUser(user);
    }
    void Change(uint32_t id, const std::function<void(RoomUserInfo&)>& change)
    {
        RoomUserInfo user;
        ASSERT_TRUE(container.m_userManager.GetUser(id, user));
        change(user);
        ASSERT_TRUE(container.m_userManager.ModifyUser(id, user));
    }
    std::shared_ptr<RoomUserInfoObj> User(uint32_t id) { return meeting::MeetingUser(id); }
    // The product's audio, video and chat switches.
    void Switches(bool audio, bool video, bool chat)
    {
        ClientConfig product;
        container.m_pConfConfig->ReadClientConfig(product);
        product.config.bEnableAudio = audio;
        product.config.bEnableVideo = video;
        product.config.bEnableChat = chat;
        container.m_pConfConfig->WriteClientConfig(product);
    }

    std::shared_ptr<HostState> host = std::make_shared<HostState>();
};

} // namespace paneltest
