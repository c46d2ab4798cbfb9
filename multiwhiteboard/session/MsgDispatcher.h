// The whiteboard's single worker thread. Session events, file-transfer events and the queued
// operations of the public component arrive here as messages and are handled one at a time,
// in the order posted, so all board state changes on this thread.
//
// Nothing posted is lost: a burst beyond the usual 1,000 waiting messages waits behind them in
// order. A session announcement for a session that already has one waiting
// is merged with it (the session layer coalesces its own announcements, so the handler must
// see at least one after every event; it drains them all). The mark is cleared before the
// drain starts, so an event that arrives during a drain gets a fresh announcement.
//
// With nothing queued the thread sleeps until a post or the stop wakes it.
#pragma once

#include "frameclient/Inbox.h"
#include "multiwhiteboard/IMsgDispatcher.h"
#include "wbase/WThread.h"

#include <atomic>
#include <cstdint>
#include <deque>

namespace multiwhiteboard {

class MsgDispatcher : public WBASELIB::WThread, public MsgHandler
{
public:
    // Starts the thread at once.
    MsgDispatcher();
    ~MsgDispatcher() override;

    ISessionMsgDispatcher* SessionChannel() { return &m_session; }
    IFileManagerMsgDispatcher* FileManagerChannel() { return &m_file; }
    ILocalConvertMsgDispatcher* LocalConvertChannel() { return &m_convert; }
    IOperateMsgDispatcher* OperateChannel() { return &m_operate; }

    // Queues one message; ids outside the four channels are ignored. Any thread. Always true:
    // producers have nothing to do about a refusal.
    bool Post(uint32_t id, uint32_t wparam, uint32_t lparam, void* payload);
    // The function of the notify records (user pointer: the dispatcher).
    static bool NotifyProc(uint32_t id, void* p1, uint64_t p2, uint32_t reserved, void* user);

    // Worker thread: hands the message to its channel's handler.
    bool HandleMsg(HandlerMsg* msg) override;
    // Stops the thread; queued messages are discarded. Idempotent.
    void Stop() override;
    // Stops the thread and hands back what was still queued, so producers that gave payloads
    // can free them. Empty on a second call.
    std::deque<HandlerMsg> StopAndTakeQueued();

    // Messages waiting (tests).
    size_t Waiting();
    // Turns of the thread's loop so far (tests): one per message taken and one when it is
    // stopped; none while nothing is queued.
    uint64_t Turns() const { return m_turns.load(std::memory_order_relaxed); }

protected:
    uint32_t ThreadProc() override;

private:
    template <typename Handler, uint32_t Id>
    class Channel : public IMsgDispatcherChannel<Handler>
    {
    public:
        explicit Channel(MsgDispatcher* owner) : m_owner(owner) {}
        void GetNotify(WBASE_NOTIFY* notify) override
        {
            *notify = WBASE_NOTIFY{};
            notify->nNotifyMode = WBASE_NOTIFYMODE_CALLBACK;
            notify->pfnNotify = &MsgDispatcher::NotifyProc;
            notify->nMsgID = Id;
            notify->pUserData = m_owner;
        }
        void SetHandler(Handler* handler) override
        {
            if (handler)
                m_handler.store(handler, std::memory_order_release);
        }
        void Clear() { m_handler.store(nullptr, std::memory_order_release); }
        Handler* Get() const { return m_handler.load(std::memory_order_acquire); }

    private:
        MsgDispatcher* m_owner;
        std::atomic<Handler*> m_handler{nullptr};
    };

    Channel<ISessionMsgHandler, WBMSG_DISPATCH_SESSION> m_session{this};
    Channel<IFileMangerMsgHandler, WBMSG_DISPATCH_FILEMANAGER> m_file{this};
    Channel<ILocalConvertMsgHander, WBMSG_DISPATCH_LOCALCONVERT> m_convert{this};
    Channel<IOperateMsgHandler, WBMSG_DISPATCH_OPERATE> m_operate{this};

    frameclient::Inbox<HandlerMsg> m_inbox; // session announcements keyed by the session
    std::atomic<bool> m_stopped{false};
    std::atomic<uint64_t> m_turns{0};
};

} // namespace multiwhiteboard
