// The actions of the room entry, the room switches and the meeting itself, as idle stand-ins
// until this build carries their requests. They keep the operations the states call.
#pragma once

#include "meetingcore/confctrl/UnavailableAction.h"

class CStartupRoomAction : public UnavailableAction<IStartupRoomNotify>
{
public:
    explicit CStartupRoomAction(SessionEventProcessor* record, const char* name = "CStartupRoomAction")
        : UnavailableAction(name, record)
    {
    }
    // 0 full entry, 1 the user is already logged in at the front server.
    void SetMode(int mode) { m_mode = mode; }
    int GetMode() const { return m_mode; }
    // The steps after the room password was typed and after the user chose to update later.
    void CreateRoomSession() { Excute(); }
    void CreateFrontSession() { Excute(); }

private:
    int m_mode = 0;
};

class CSwitchGroupRoomAction : public CStartupRoomAction
{
public:
    explicit CSwitchGroupRoomAction(SessionEventProcessor* record) : CStartupRoomAction(record, "CSwitchGroupRoomAction") {}
};

class CSwitchMainRoomAction : public CStartupRoomAction
{
public:
    explicit CSwitchMainRoomAction(SessionEventProcessor* record) : CStartupRoomAction(record, "CSwitchMainRoomAction") {}
};

// What the meeting window drives in the meeting; its requests come with the in-meeting action.
class IConfMainAction
{
protected:
    ~IConfMainAction() = default;
};

class CConfMainAction : public UnavailableAction<MainRoomConfStateCallback>, public IConfMainAction
{
public:
    CConfMainAction() : UnavailableAction("CConfMainAction", nullptr) {}
};
