// The per-state record through which session events and parsed commands reach the action that
// currently works for that state, and the dispatch of one session event.
#pragma once

#include "confproto/ConfMsgCodec.h"
#include "meetingcore/LoginStageTimer.h"
#include "meetingcore/confctrl/states/IConfEventCallback.h"

#include <cstdint>
#include <map>
#include <memory>

struct SESSION_EVENT2;
class SessionEventProcessor;

class SessionEventProcessor
{
public:
    void SetEventCallback(IConfEventCallback* callback) { m_eventCallback = callback; }
    IConfEventCallback* GetEventCallback() const { return m_eventCallback; }
    // Commands arriving on the saved main-room session while the user is in a group room.
    void SetMainRoomCallback(IConfEventCallback* callback) { m_mainRoomCallback = callback; }
    IConfEventCallback* GetMainRoomCallback() const { return m_mainRoomCallback; }
    void SetSessionID(uint16_t id) { m_sessionID = id; }
    uint16_t GetSessionID() const { return m_sessionID; }
    // Unpacks and parses only the commands received on this state's sessions.
    ConfMsgCodec* GetCodec() { return &m_codec; }

private:
    ConfMsgCodec m_codec;
    uint16_t m_sessionID = 0;
    IConfEventCallback* m_eventCallback = nullptr;
    IConfEventCallback* m_mainRoomCallback = nullptr;
};

using SessionProcessorMap = std::map<int, std::unique_ptr<SessionEventProcessor>>;

// The record of a state: 7, 8 and 9 share the main room's (6); a missing one is made empty.
SessionEventProcessor* GetSessionEventProcessor(SessionProcessorMap* map, int stateID);

// Dispatches one event of a session to the record's callbacks. `mainRoomSessionID` is the
// saved main-room session (0 when none): its data goes to the main-room callback. The login
// replies end their stages on `stageTimer` when given.
void ProcessSessionEvent(SessionEventProcessor* record, const SESSION_EVENT2* event, uint16_t mainRoomSessionID,
                         LoginStageTimer* stageTimer = nullptr);
