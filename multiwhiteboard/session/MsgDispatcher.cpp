#include "multiwhiteboard/session/MsgDispatcher.h"

namespace multiwhiteboard {

MsgDispatcher::MsgDispatcher()
{
    Start();
}

MsgDispatcher::~MsgDispatcher()
{
    Stop();
    m_session.Clear();
    m_file.Clear();
    m_convert.Clear();
    m_operate.Clear();
}

bool MsgDispatcher::Post(uint32_t id, uint32_t wparam, uint32_t lparam, void* payload)
{
    if (id < WBMSG_DISPATCH_SESSION || id > WBMSG_DISPATCH_OPERATE)
        return true;
    const HandlerMsg msg{static_cast<int32_t>(id), wparam, lparam, payload};
    // A session's announcement is merged with the one waiting; after a stop nothing queues.
    if (id == WBMSG_DISPATCH_SESSION)
        m_inbox.PostOnce(lparam, msg);
    else
        m_inbox.Post(msg);
    return true;
}

bool MsgDispatcher::NotifyProc(uint32_t id, void* p1, uint64_t p2, uint32_t, void* user)
{
    auto* self = static_cast<MsgDispatcher*>(user);
    if (!self)
        return false;
    return self->Post(id, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p1)), static_cast<uint32_t>(p2), nullptr);
}

bool MsgDispatcher::HandleMsg(HandlerMsg* msg)
{
    if (!msg)
        return false;
    switch (static_cast<uint32_t>(msg->id))
    {
    case WBMSG_DISPATCH_SESSION:
        if (auto* handler = m_session.Get())
            handler->OnSessionMsg(msg->lparam);
        return true;
    case WBMSG_DISPATCH_FILEMANAGER:
        if (auto* handler = m_file.Get())
            handler->OnMsg(msg);
        return true;
    case WBMSG_DISPATCH_LOCALCONVERT:
        if (auto* handler = m_convert.Get())
            handler->OnMsg(msg);
        return true;
    case WBMSG_DISPATCH_OPERATE:
        if (auto* handler = m_operate.Get())
            handler->OnMsg(msg);
        return true;
    default: return false;
    }
}

uint32_t MsgDispatcher::ThreadProc()
{
    while (!IsQuitting())
    {
        // The announcement's mark is cleared as it is taken, before the handler drains, so a
        // later event is announced again. No time-out: only a post ends the wait, or the stop,
        // which closes the inbox first (nothing else wakes it empty).
        HandlerMsg msg;
        const bool taken = m_inbox.Take(&msg);
        m_turns.fetch_add(1, std::memory_order_relaxed);
        if (!taken)
            break;
        HandleMsg(&msg);
    }
    return 0;
}

void MsgDispatcher::Stop()
{
    StopAndTakeQueued();
}

std::deque<HandlerMsg> MsgDispatcher::StopAndTakeQueued()
{
    if (m_stopped.exchange(true))
        return {};
    std::deque<HandlerMsg> queued = m_inbox.Close();
    WThread::Stop();
    return queued;
}

size_t MsgDispatcher::Waiting()
{
    return m_inbox.Waiting();
}

} // namespace multiwhiteboard
