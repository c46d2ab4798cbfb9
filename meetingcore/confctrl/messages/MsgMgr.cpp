/*
 * Carries records from any thread to the receivers on the main thread. PostMsg counts a record,
 * takes it from the pool and gives it to the bridge, which queues it and later calls handleMsg.
 * That runs a task or offers the record to the registered receivers, then recycles it. The counter
 * spans the whole trip, so each counted post must end in exactly one decrement.
 */
#include "meetingcore/confctrl/messages/MsgMgr.h"

#include "meetingcore/ConfLog.h"
#include "wbase/WNotify.h"

#include <algorithm>
#include <cstddef>

static_assert(offsetof(WBASELIB::WElementAllocator<HandlerMsg>::it, data) == 0,
              "a HandlerMsg must be its pool element's address");

MsgMgr* MsgMgr::GetInstance()
{
    // Never destroyed: threads that outlive main may still post, and receivers of static
    // objects remove themselves during exit.
    static MsgMgr* instance = new MsgMgr;
    return instance;
}

MsgMgr::MsgMgr()
{
    CreateUIThreadMsgHandler(&m_bridge, this);
}

MsgMgr::~MsgMgr()
{
    // Detaches the bridge before the pool member is destroyed, so a delivery still queued finds no
    // receiver and leaves its record untouched.
    ReleaseUIThreadMsgHandler(&m_bridge);
}

bool MsgMgr::PostMsg(int32_t id, uint64_t wparam, uint64_t lparam, uintptr_t extra)
{
    // fetch_add returns the count before this post. With 65535 waiting the post passes as number
    // 65536; the next one reads 65536, takes its increment back and is dropped.
    if (m_outstanding.fetch_add(1) >= kMaxOutstanding)
    {
        m_outstanding.fetch_sub(1);
        ConfLog("MsgMgr::PostMsg dropped %d, too many waiting.\n", id);
        return false;
    }
    Pool::it* element = m_pool.Alloc();
    if (!element)
    {
        m_outstanding.fetch_sub(1);
        ConfLog("MsgMgr::PostMsg dropped %d, no record.\n", id);
        return false;
    }
    HandlerMsg* msg = &element->data;
    msg->id = id;
    msg->wparam = wparam;
    msg->lparam = lparam;
    msg->extra = extra;
    // A record comes back only when there is no bridge. Otherwise it belongs to the delivery and
    // may already have been recycled on the main thread, so it must not be touched after this
    // call.
    if (HandlerMsg* unsent = PostMsgToMainThread(m_bridge, msg))
    {
        Recycle(unsent);
        return false;
    }
    return true;
}

void MsgMgr::AddHandler(MsgHandler* handler)
{
    if (!handler)
        return;
    WBASELIB::WAutoLock guard(&m_lock);
    m_handlers.push_back(handler);
}

void MsgMgr::RemoveHandler(MsgHandler* handler)
{
    WBASELIB::WAutoLock guard(&m_lock);
    std::erase(m_handlers, handler);
}

bool MsgMgr::handleMsg(HandlerMsg* msg)
{
    if (!msg)
        return true;
    // Tasks are run here and not offered to the receivers. The wparam holds a full pointer, so
    // such a message must go through PostMsg and not through ConfPostNotify, which cuts it to 32
    // bits. The task is not deleted here; its lifetime is left to others.
    if (msg->id == CONF_MSG_RUN_TASK)
    {
        if (auto* task = reinterpret_cast<IMsgTask*>(static_cast<uintptr_t>(msg->wparam)))
            task->Run(msg);
        Recycle(msg);
        return true;
    }
    std::vector<MsgHandler*> snapshot;
    {
        WBASELIB::WAutoLock guard(&m_lock);
        // A receiver added while this message is being delivered is not in the copy and first
        // hears the next message.
        snapshot = m_handlers;
    }
    // The snapshot fixes who is offered this message; a receiver removed meanwhile (by an
    // earlier receiver, or itself) is skipped. The lock is not held while a receiver runs:
    // receivers call on into the application, which must not run under our lock.
    for (MsgHandler* handler : snapshot)
    {
        if (IsRegistered(handler))
            handler->handleMsg(msg);
    }
    Recycle(msg);
    return true;
}

bool MsgMgr::IsRegistered(MsgHandler* handler)
{
    WBASELIB::WAutoLock guard(&m_lock);
    return std::find(m_handlers.begin(), m_handlers.end(), handler) != m_handlers.end();
}

void MsgMgr::Recycle(HandlerMsg* msg)
{
    // The cast relies on the record lying at offset 0 of its pool element, which the static_assert
    // above checks. The count drops after the record is back, so it does not understate the
    // records in use.
    m_pool.Free(reinterpret_cast<Pool::it*>(msg));
    m_outstanding.fetch_sub(1);
}

bool ConfPostNotify(uint32_t msgID, void* first, uint64_t second, uint32_t extra, void* /*user*/)
{
    // Both values keep their low 32 bits: a second value of 0x100000002 arrives as lparam 2.
    MsgMgr::GetInstance()->PostMsg(static_cast<int32_t>(msgID),
                                   static_cast<uint32_t>(reinterpret_cast<uintptr_t>(first)),
                                   static_cast<uint32_t>(second), extra);
    return true;
}

void MakeConfNotify(WBASE_NOTIFY* out, uint32_t msgID, void* user)
{
    if (!out)
        return;
    *out = WBASE_NOTIFY{};
    out->nNotifyMode = WBASE_NOTIFYMODE_CALLBACK;
    out->pfnNotify = &ConfPostNotify;
    out->nMsgID = msgID;
    out->pUserData = user;
}
