// The actions of the room switches, as idle stand-ins
// until this build carries their requests. They keep the operations the states call.
#pragma once

#include "meetingcore/confctrl/UnavailableAction.h"

// The room switches keep the room entry's operations until this build carries their requests.
class SwitchRoomActionStandIn : public UnavailableAction<IStartupRoomNotify>
{
public:
    SwitchRoomActionStandIn(SessionEventProcessor* record, const char* name) : UnavailableAction(name, record) {}
    void SetMode(int mode) { m_mode = mode; }
    int GetMode() const { return m_mode; }
    void CreateMainSession() { Excute(); }
    void CreateLoginSession() { Excute(); }

private:
    int m_mode = 0;
};

class CSwitchGroupRoomAction : public SwitchRoomActionStandIn
{
public:
    explicit CSwitchGroupRoomAction(SessionEventProcessor* record) : SwitchRoomActionStandIn(record, "CSwitchGroupRoomAction") {}
};

class CSwitchMainRoomAction : public SwitchRoomActionStandIn
{
public:
    explicit CSwitchMainRoomAction(SessionEventProcessor* record) : SwitchRoomActionStandIn(record, "CSwitchMainRoomAction") {}
};
