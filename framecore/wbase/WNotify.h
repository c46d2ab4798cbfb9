// Thread messages and the notification target through which services report to their owners.
#pragma once

#include <cstdint>

// One thread message, copied by value into and out of a thread's queue.
struct WBASE_MSG
{
    uint32_t nMsgID; // 199 is every thread's quit message
    void* pParam;
    uint64_t nParam;
};

// Mode 5 callback: (nMsgID, P1, P2, reserved, pUserData) -> accepted.
using WBASE_NOTIFY_PROC = bool (*)(uint32_t nMsgID, void* p1, uint64_t p2, uint32_t reserved,
                                   void* pUserData);

enum : uint32_t
{
    WBASE_NOTIFYMODE_TIMERCALLBACK = 4, // timer allocator only: the slot holds an IWTimer*
    WBASE_NOTIFYMODE_CALLBACK = 5,      // call pfnNotify
    WBASE_NOTIFYMODE_SYSVQUEUE = 6,     // post to a System V message queue
};

struct WBASE_NOTIFY
{
    uint32_t nNotifyMode;
    union
    {
        WBASE_NOTIFY_PROC pfnNotify; // mode 5
        struct
        {
            int32_t nThreadID;   // mode 6: System V queue id, -1 for none
            uint32_t nThreadMsg; // mode 6: message type
        };
        void* pTimerCallback; // mode 4: IWTimer*
    };
    uint32_t nMsgID;
    void* pUserData;
};

namespace WBASELIB {

constexpr uint32_t WM_THREAD_QUIT = 199;

// Delivers one event (P1, P2) through a mode-5 or mode-6 target. Mode 6 sends a
// 20-byte text (P1 and P2 little-endian, then four zero bytes) without blocking.
// False when the event was not delivered (null function, queue id -1, failed send,
// any other mode).
bool DeliverNotify(const WBASE_NOTIFY& notify, void* p1, uint64_t p2);

} // namespace WBASELIB
