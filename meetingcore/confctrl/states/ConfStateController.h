// The conference state machine: which state is current (the application's step) and the state
// objects, made on first use. A state's operations make it current and post message 1125 with
// a sub-code; when that message comes back on the main thread the then current state reacts.
#pragma once

#include "meetingcore/confctrl/messages/HandlerMsg.h"
#include "meetingcore/confctrl/states/SessionEventProcessor.h"
#include "wbase/WLock.h"

#include <map>
#include <memory>

class CConfDataContainer;
class ConfState;

enum : int
{
    CONF_STATE_NONE = 0,
    CONF_STATE_LOGIN = 2,
    CONF_STATE_SELECT_ROOM = 3,
    CONF_STATE_LOGIN_FRONT_SERVER = 4,
    CONF_STATE_STARTUP_ROOM = 5,
    CONF_STATE_MAIN_ROOM = 6,
    CONF_STATE_GROUP_ROOM = 7,
    CONF_STATE_SWITCH_GROUP = 8,
    CONF_STATE_SWITCH_MAIN = 9,
    CONF_STATE_ENTRANCE = 11, // while the entrance request runs; no state object
};

class ConfStateController : public MsgHandler
{
public:
    // The container whose services the actions use; null leaves the login actions out.
    explicit ConfStateController(CConfDataContainer* owner = nullptr);
    CConfDataContainer* GetOwner() const { return m_owner; }
    ~ConfStateController() override;
    ConfStateController(const ConfStateController&) = delete;
    ConfStateController& operator=(const ConfStateController&) = delete;

    // The state of that id, made on first call; null for ids other than 0 and 2 to 9.
    ConfState* GetState(int id);
    int GetCurStateID() const { return m_curStateID; }
    void SetCurStateID(int id) { m_curStateID = id; }

    // The session-event records the states hand their actions; states made before it is set
    // get none. Null between the container's release and its next start drops the steps.
    void SetSessionProcessorMap(SessionProcessorMap* map) { m_records = map; }

    // Message 1125 goes to the current state; others are not ours.
    bool handleMsg(HandlerMsg* msg) override;

private:
    int m_curStateID = CONF_STATE_NONE;
    std::map<int, std::unique_ptr<ConfState>> m_states;
    WBASELIB::WLock m_lock;
    SessionProcessorMap* m_records = nullptr;
    CConfDataContainer* m_owner;
};

// Posts the state step `subCode` (message 1125).
void PostConfStateStep(int subCode);
