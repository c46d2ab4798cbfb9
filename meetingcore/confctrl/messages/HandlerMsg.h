// The message record that carries events of other threads to the conference core on the main
// thread, the receiver interface, and the message ids in use.
#pragma once

#include <cstdint>

struct HandlerMsg
{
    int32_t id = 0; // 0 is never delivered
    uint64_t wparam = 0;
    uint64_t lparam = 0;
    uintptr_t extra = 0;
};

// A receiver of HandlerMsg records. A receiver must not keep the record, or a pointer into it,
// after handleMsg returns: the record goes back to its pool.
class MsgHandler
{
public:
    // Whether the message was meant for this receiver; informative only.
    virtual bool handleMsg(HandlerMsg* msg) = 0;
    virtual ~MsgHandler() = default;
};

enum : int32_t
{
    CONF_MSG_SESSION_EVENT = 200, // wparam event code, lparam session id
    CONF_MSG_AVMP_LOGIN = 203,    // wparam non-zero when logged in
    CONF_MSG_MODULE_204 = 204,
    CONF_MSG_MODULE_205 = 205,
    CONF_MSG_VNCHOST_EVENT = 206,
    CONF_MSG_VNCVIEW_EVENT = 207,
    CONF_MSG_FILESERVER_LOGIN = 208, // wparam result
    CONF_MSG_UPDATE_RESULT = 209,    // wparam result
    CONF_MSG_MODULE_DATA = 210,
    CONF_MSG_MODULE_EVENT1 = 217,
    CONF_MSG_MODULE_EVENT2 = 218,
    CONF_MSG_MODULE_EVENT3 = 219,
    CONF_MSG_STATE_STEP = 1125, // wparam sub-code
    CONF_MSG_RUN_TASK = 1126,   // wparam an IMsgTask*
    CONF_MSG_MODULE_NOTIFY = 1128,
    CONF_MSG_ROOM_PROBE_SESSION = 1129, // the room-address probe's session: wparam event code, lparam session id
    CONF_MSG_ROOM_PROBE_TIMER = 1130,   // the room-address probe's timer: wparam the arming it ends
};

// The task that message 1126 carries; run on the main thread with the message.
class IMsgTask
{
public:
    virtual void Run(HandlerMsg* msg) = 0;
    virtual ~IMsgTask() = default;
};
