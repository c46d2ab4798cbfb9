#include "sessionmanager/kcpflushthread.h"

namespace {

constexpr uint32_t kWaitMs = 10;

} // namespace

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
        const int got = GetMessage(kWaitMs, &msg);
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
