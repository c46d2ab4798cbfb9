/*
 * Turns messages that the message manager delivers on the main thread into calls on the owner. The
 * object registers itself with the manager when built and removes itself when destroyed, so the
 * owner has to stay valid for that whole time. The notify makers close the circle: each fills a
 * target whose callback posts a message id to the same manager, which later offers it to
 * handleMsg.
 */
#include "meetingcore/confctrl/messages/CommonMsgHandler.h"

#include "meetingcore/confctrl/messages/MsgMgr.h"

CommonMsgHandler::CommonMsgHandler(IConfEventCallback* owner) : m_owner(owner)
{
    MsgMgr::GetInstance()->AddHandler(this);
}

CommonMsgHandler::~CommonMsgHandler()
{
    MsgMgr::GetInstance()->RemoveHandler(this);
}

void CommonMsgHandler::MakeAVMPNotify(WBASE_NOTIFY* out)
{
    MakeConfNotify(out, CONF_MSG_AVMP_LOGIN, this);
}

void CommonMsgHandler::MakeVncHostNotify(WBASE_NOTIFY* out)
{
    MakeConfNotify(out, CONF_MSG_VNCHOST_EVENT, this);
}

void CommonMsgHandler::MakeVncViewNotify(WBASE_NOTIFY* out)
{
    MakeConfNotify(out, CONF_MSG_VNCVIEW_EVENT, this);
}

void CommonMsgHandler::MakeUpdateNotify(WBASE_NOTIFY* out)
{
    MakeConfNotify(out, CONF_MSG_UPDATE_RESULT, this);
}

bool CommonMsgHandler::handleMsg(HandlerMsg* msg)
{
    if (!msg)
        return false;
    IConfEventCallback* o = m_owner;
    // Most operations take 32-bit values, so the upper halves are cut off here; message 210 passes
    // both fields at full width. Results are then read as signed: a wparam of 0xFFFFFFFF reaches
    // OnUpdateResult as -1.
    const auto w32 = static_cast<uint32_t>(msg->wparam);
    const auto l32 = static_cast<uint32_t>(msg->lparam);
    switch (msg->id)
    {
    case CONF_MSG_AVMP_LOGIN:
        // The flag is turned round into a result code: any non-zero wparam is reported as 0, and
        // zero becomes 0x1001.
        if (o)
            o->OnAVMPLoginResult(msg->wparam != 0 ? 0 : 0x1001);
        return true;
    case CONF_MSG_MODULE_204:
    case CONF_MSG_MODULE_205:
        return true;
    case CONF_MSG_FILESERVER_LOGIN:
        if (o)
            o->OnFileServerLoginResult(static_cast<int32_t>(w32));
        return true;
    case CONF_MSG_UPDATE_RESULT:
        if (o)
            o->OnUpdateResult(static_cast<int32_t>(w32));
        return true;
    case CONF_MSG_MODULE_DATA:
        if (o)
            o->OnModuleData(msg->wparam, msg->lparam);
        return true;
    case CONF_MSG_MODULE_EVENT1:
        if (o)
            o->OnModuleEvent1(w32, l32);
        // The owner has been called even though the answer is false. The manager ignores the
        // answer, so other receivers still get the message.
        return false;
    case CONF_MSG_MODULE_EVENT2:
        if (o)
            o->OnModuleEvent2(w32, l32);
        return false;
    case CONF_MSG_MODULE_EVENT3:
        if (o)
            o->OnModuleEvent3(w32);
        return false;
    case CONF_MSG_MODULE_NOTIFY:
        if (o)
            o->OnModuleNotify(w32);
        return true;
    default:
        return false;
    }
}
