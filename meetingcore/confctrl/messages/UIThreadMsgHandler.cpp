#include "meetingcore/confctrl/messages/UIThreadMsgHandler.h"

#include "frameclient/MainThreadDispatcher.h"

#include <memory>

struct UIThreadMsgHandle
{
    std::shared_ptr<UIThreadMsgHandler> handler;
};

void UIThreadMsgHandler::sendMsgToMainThread(HandlerMsg* msg)
{
    // The queued call holds this object, so a detach before it runs is safe.
    GetMainThreadDispatcher()->Post([msg, self = shared_from_this()] { self->handleMsg(msg); });
}

bool UIThreadMsgHandler::handleMsg(HandlerMsg* msg)
{
    // The receiver is checked before the record: after a detach the record's pool may be gone.
    MsgHandler* receiver = m_receiver.load();
    if (!receiver || !msg || msg->id == 0)
        return false;
    receiver->handleMsg(msg);
    return true;
}

void CreateUIThreadMsgHandler(UIThreadMsgHandle** out, MsgHandler* receiver)
{
    if (!out)
        return;
    auto* handle = new UIThreadMsgHandle;
    handle->handler = std::make_shared<UIThreadMsgHandler>(receiver);
    *out = handle;
}

void ReleaseUIThreadMsgHandler(UIThreadMsgHandle** handle)
{
    if (!handle || !*handle)
        return;
    (*handle)->handler->setPMsgHandler(nullptr);
    delete *handle;
    *handle = nullptr;
}

HandlerMsg* PostMsgToMainThread(UIThreadMsgHandle* handle, HandlerMsg* msg)
{
    if (!handle)
        return msg;
    handle->handler->sendMsgToMainThread(msg);
    return nullptr;
}
