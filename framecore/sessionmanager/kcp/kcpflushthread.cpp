#include "sessionmanager/kcp/kcpflushthread.h"

WBASE_NOTIFY CKcpFlushThread::MakeFlushNotify()
{
    WBASE_NOTIFY notify{};
    GetTimerNotify(&notify, kFlushMsgID);
    return notify;
}

uint32_t CKcpFlushThread::ThreadProc()
{
    while (!IsQuitting())
    {
        WBASE_MSG msg{};
        // Nothing here is timed: with no request the thread sleeps until one comes.
        const int got = GetMessage(kInfinite, &msg);
        if (got == MSG_QUIT)
            break;
        if (got != MSG_OK)
            continue;
        // Drain every queued request per wake-up; each names one session by its id.
        do
            m_target.FlushKcpSession(static_cast<uint16_t>(msg.nParam));
        while (PeekMessage(&msg));
    }
    return 0;
}
