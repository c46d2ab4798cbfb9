// The process-wide message manager: any thread posts a HandlerMsg; on the main thread every
// registered receiver sees it, in registration order. The conference states step themselves
// through it too, so a state change always runs after the current main-thread work.
#pragma once

#include "meetingcore/confctrl/messages/HandlerMsg.h"
#include "meetingcore/confctrl/messages/UIThreadMsgHandler.h"
#include "wbase/WElementAllocator.h"
#include "wbase/WLock.h"

#include <atomic>
#include <cstdint>
#include <vector>

class MsgMgr : public MsgHandler
{
public:
    // Records waiting for the main thread at most; a post beyond it is dropped with a log line,
    // so that a flood from a peer cannot grow the pool without end.
    static constexpr uint32_t kMaxOutstanding = 1u << 16;

    static MsgMgr* GetInstance();

    MsgMgr();
    ~MsgMgr() override;
    MsgMgr(const MsgMgr&) = delete;
    MsgMgr& operator=(const MsgMgr&) = delete;

    // Any thread; never waits for the main thread. False when the record was dropped.
    bool PostMsg(int32_t id, uint64_t wparam, uint64_t lparam, uintptr_t extra);
    // No duplicate check: a receiver added twice sees each message twice.
    void AddHandler(MsgHandler* handler);
    // Removes every registration of the receiver.
    void RemoveHandler(MsgHandler* handler);

    // Main thread: delivers one record and returns it to the pool. Always true.
    bool handleMsg(HandlerMsg* msg) override;

    uint32_t Outstanding() const { return m_outstanding.load(); }

private:
    using Pool = WBASELIB::WElementAllocator<HandlerMsg>;

    void Recycle(HandlerMsg* msg);
    bool IsRegistered(MsgHandler* handler);

    Pool m_pool{100};
    WBASELIB::WLock m_lock;
    std::vector<MsgHandler*> m_handlers;
    UIThreadMsgHandle* m_bridge = nullptr;
    std::atomic<uint32_t> m_outstanding{0};
};

// The function of a mode-5 notification target that posts (message id, first value, second
// value) to the message manager. The values are cut to 32 bits on this path.
bool ConfPostNotify(uint32_t msgID, void* first, uint64_t second, uint32_t extra, void* user);
// Fills a mode-5 target that posts `msgID` with ConfPostNotify.
struct WBASE_NOTIFY;
void MakeConfNotify(WBASE_NOTIFY* out, uint32_t msgID, void* user);
