// The participant list's and the chat's tests over the tiles' started data container (local
// user 501, remote attender 601 with two video channels and open audio): a host that stands for
// the meeting window and notes what the panels ask of it, more participants at will, and the
// product's and the room's switches.
#pragma once

#include "TileFixture.h"

#include "bridge/RoomInfoObj.h"
#include "meeting/MeetingPanelHost.h"
#include "shell/TQCommonString.h"

#include <QStringList>

#include <functional>
#include <memory>

namespace paneltest {

using tiletest::kLocal;
using tiletest::kRemote;

// The meeting window as the panels see it; shared by the test and the panel that owns it.
struct HostState
{
    QStringList calls;
    MeetingRoomStateAdaptor* adaptor = nullptr;
    MeetingChatPanel* chat = nullptr;
    bool fullScreen = false;
    bool hasVideoArea = true;
    // Null: no room to read.
    std::shared_ptr<RoomInfoObj> room = [] {
        auto room = std::make_shared<RoomInfoObj>();
        room->bEnableChat = 1;
        room->bEnableP2PChat = 1;
        room->bEnablePubChat = 1;
        return room;
    }();
};

class TestHost final : public MeetingPanelHost
{
public:
    explicit TestHost(std::shared_ptr<HostState> state) : m_state(std::move(state)) {}
    MeetingRoomStateAdaptor* meetingRoomActionAdaptor() override { return m_state->adaptor; }
    bool isMainframeFullScreen() override { return m_state->fullScreen; }
    QWidget* window() override { return nullptr; }
    MeetingChatPanel* viewCtrl_Chat() override { return m_state->chat; }
    bool addUserVideo(quint64 userID, quint8 mediaID) override
    {
        return Note("addUserVideo", userID, mediaID);
    }
    bool removeUserVideo(quint64 userID, quint8 mediaID) override
    {
        return Note("removeUserVideo", userID, mediaID);
    }
    bool getCurrentRoomInfo(const std::shared_ptr<RoomInfoObj>& room) override
    {
        if (!m_state->room)
            return false;
        room->dwRoomID = m_state->room->dwRoomID;
        room->bEnableChat = m_state->room->bEnableChat;
        room->bEnableP2PChat = m_state->room->bEnableP2PChat;
        room->bEnablePubChat = m_state->room->bEnablePubChat;
        return true;
    }

private:
    bool Note(const char* what, quint64 userID, quint8 mediaID)
    {
        if (!m_state->hasVideoArea)
            return false;
        m_state->calls.append(QStringLiteral("%1(%2,%3)").arg(QLatin1String(what)).arg(userID).arg(mediaID));
        return true;
    }
    std::shared_ptr<HostState> m_state;
};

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
