/*
 * Hands one event to its target, by a direct call on the caller's thread or as a System V message,
 * and reports whether it was accepted.
 */
#include "wbase/WNotify.h"

#include <cstring>
#include <sys/ipc.h>
#include <sys/msg.h>

namespace WBASELIB {

namespace {
void PutLittleEndian64(unsigned char* out, uint64_t v)
{
    for (int i = 0; i < 8; ++i)
        out[i] = static_cast<unsigned char>(v >> (8 * i));
}
} // namespace

bool DeliverNotify(const WBASE_NOTIFY& notify, void* p1, uint64_t p2)
{
    switch (notify.nNotifyMode)
    {
    case WBASE_NOTIFYMODE_CALLBACK:
        return notify.pfnNotify && notify.pfnNotify(notify.nMsgID, p1, p2, 0, notify.pUserData);
    case WBASE_NOTIFYMODE_SYSVQUEUE:
    {
        if (notify.nThreadID == -1)
            return false;
        // Zeroed so that bytes 16 to 19 go out as zeros, after P1 in 0 to 7 and P2 in 8 to 15. The
        // size given to msgsnd leaves out mtype.
        struct
        {
            long mtype;
            unsigned char text[20];
        } msg{};
        msg.mtype = notify.nThreadMsg;
        PutLittleEndian64(msg.text, reinterpret_cast<uintptr_t>(p1));
        PutLittleEndian64(msg.text + 8, p2);
        return msgsnd(notify.nThreadID, &msg, sizeof(msg.text), IPC_NOWAIT) == 0;
    }
    default:
        return false;
    }
}

} // namespace WBASELIB
