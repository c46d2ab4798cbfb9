// The meeting window as the participant list and the chat see it, for their tests: the room
// adaptor, chat panel and room the test gives it, and a note of what the panels ask of the
// video area.
#pragma once

#include "bridge/objects/RoomInfoObj.h"
#include "meeting/hosts/MeetingPanelHost.h"

#include <QStringList>

#include <functional>
#include <memory>

namespace paneltest {

// The meeting window as the panels see it; shared by the test and the panel that owns it.
struct HostState
{
    QStringList calls;
    MeetingRoomStateAdaptor* adaptor = nullptr;
    MeetingChatPanel* chat = nullptr;
    bool fullScreen = false;
    bool hasVideoArea = true;
    // Reads the room in force, when set; else `room` is the room (null: none to read).
    std::function<bool(const std::shared_ptr<RoomInfoObj>&)> readRoom;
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
        if (m_state->readRoom)
            return m_state->readRoom(room);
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

} // namespace paneltest
