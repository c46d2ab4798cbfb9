/*
 * Moves work from other threads onto one worker thread, in the order it was posted. Post queues a
 * message under m_lock and wakes the worker; ThreadProc takes one message at a time, and HandleMsg
 * passes it to the handler set on the channel for its id. A channel without a handler swallows its
 * messages. StopAndTakeQueued ends the worker and gives back what was left, so that the owner can
 * free the payloads.
 */
#include "multiwhiteboard/MsgDispatcher.h"

#include <chrono>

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
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_stopping)
            return true;
        // One waiting announcement per session id: two posts for session 7 before the worker takes
        // the first leave a single entry in the queue.
        if (id == WBMSG_DISPATCH_SESSION && !m_announced.insert(lparam).second)
            return true; // merged with the one waiting
        m_queue.push_back(HandlerMsg{static_cast<int32_t>(id), wparam, lparam, payload});
    }
    m_wake.notify_one();
    return true;
}

bool MsgDispatcher::NotifyProc(uint32_t id, void* p1, uint64_t p2, uint32_t, void* user)
{
    auto* self = static_cast<MsgDispatcher*>(user);
    if (!self)
        return false;
    // p1 is a number carried in a pointer and is not read through; it becomes wparam, and the low
    // 32 bits of p2 become lparam.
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

bool MsgDispatcher::Take(HandlerMsg* out)
{
    std::unique_lock<std::mutex> guard(m_lock);
    // The wait ends after kWaitMs even with nothing queued, so that ThreadProc gets to test
    // IsQuitting again.
    if (!m_wake.wait_for(guard, std::chrono::milliseconds(kWaitMs), [this] { return m_stopping || !m_queue.empty(); }))
        return false;
    if (m_stopping)
        return false;
    *out = m_queue.front();
    m_queue.pop_front();
    // Cleared before the handler drains, so a later event is announced again.
    if (static_cast<uint32_t>(out->id) == WBMSG_DISPATCH_SESSION)
        m_announced.erase(out->lparam);
    return true;
}

uint32_t MsgDispatcher::ThreadProc()
{
    while (!IsQuitting())
    {
        HandlerMsg msg;
        if (Take(&msg))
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
    std::deque<HandlerMsg> queued;
    // The first call takes the queue; later ones, such as the destructor's Stop after the
    // container's teardown, get an empty one.
    if (m_stopped.exchange(true))
        return queued;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_stopping = true;
        queued.swap(m_queue);
        m_announced.clear();
    }
    m_wake.notify_all();
    WThread::Stop();
    return queued;
}

size_t MsgDispatcher::Waiting()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_queue.size();
}

} // namespace multiwhiteboard
