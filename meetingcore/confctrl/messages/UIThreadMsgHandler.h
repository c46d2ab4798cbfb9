// The bridge between a receiver of the conference core and the main thread: records posted to
// it from any thread reach the receiver's handleMsg on the main thread, in posting order,
// through the installed main-thread dispatcher.
#pragma once

#include "meetingcore/confctrl/messages/HandlerMsg.h"

#include <atomic>
#include <memory>

// The main-thread object bound to one receiver. Queued deliveries keep it alive; once the
// receiver is detached they drop their records.
class UIThreadMsgHandler : public std::enable_shared_from_this<UIThreadMsgHandler>
{
public:
    explicit UIThreadMsgHandler(MsgHandler* receiver) : m_receiver(receiver) {}

    MsgHandler* pMsgHandler() const { return m_receiver.load(); }
    void setPMsgHandler(MsgHandler* receiver) { m_receiver.store(receiver); }

    // Any thread: queues handleMsg(msg) for the main thread and returns at once.
    void sendMsgToMainThread(HandlerMsg* msg);
    // Main thread: hands the record to the receiver unless detached or the id is 0. True when
    // delivered.
    bool handleMsg(HandlerMsg* msg);

private:
    std::atomic<MsgHandler*> m_receiver;
};

struct UIThreadMsgHandle;

void CreateUIThreadMsgHandler(UIThreadMsgHandle** out, MsgHandler* receiver);
// Detaches the receiver (queued records are then dropped), frees the handle, clears it.
void ReleaseUIThreadMsgHandler(UIThreadMsgHandle** handle);
// Hands the record to the main thread. With an empty handle nothing is sent and the record is
// returned; otherwise the result is null and the record belongs to the delivery.
HandlerMsg* PostMsgToMainThread(UIThreadMsgHandle* handle, HandlerMsg* msg);
