// The QoS manager's step thread.
#include "avqostransfer/QosStepThread.h"

#include "wbase/WClock.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace avqos_transfer {

namespace {

// Ticks wrap: a is before b when the signed distance from b to a is negative.
bool Before(uint32_t a, uint32_t b)
{
    return static_cast<int32_t>(a - b) < 0;
}

} // namespace

CQosStepThread::CQosStepThread(std::function<uint32_t()> step) : m_step(std::move(step)) {}

CQosStepThread::~CQosStepThread()
{
    Stop();
}

void CQosStepThread::WorkDue(uint32_t ms)
{
    const uint32_t due = WBASELIB::GetTickCount() + ms;
    const int64_t planned = m_sleepsUntil.load(std::memory_order_acquire);
    if (planned != kTellEveryDue && !Before(due, static_cast<uint32_t>(planned)))
        return;
    PostMessage(kWakeMessage, nullptr, due);
}

uint32_t CQosStepThread::ThreadProc()
{
    std::optional<uint32_t> planned;
    for (;;)
    {
        if (planned && !Before(WBASELIB::GetTickCount(), *planned))
        {
            // Awake: whatever comes due during the step must reach the thread, as the plan
            // the step answers may already be made.
            m_sleepsUntil.store(kTellEveryDue, std::memory_order_release);
            const uint32_t next = m_step();
            planned.reset();
            // At least a millisecond on: work that a step leaves due at once is retried on the
            // next tick, not in a loop that starves the clients' own threads.
            if (next != kNothingDue)
                planned = WBASELIB::GetTickCount() + std::max<uint32_t>(next, 1);
        }
        m_sleepsUntil.store(planned ? int64_t{*planned} : kTellEveryDue, std::memory_order_release);
        uint32_t wait = kInfinite;
        if (planned)
        {
            const auto left = static_cast<int32_t>(*planned - WBASELIB::GetTickCount());
            wait = left > 0 ? static_cast<uint32_t>(left) : 0;
        }
        WBASE_MSG msg{};
        const int got = GetMessage(wait, &msg);
        if (got == MSG_QUIT)
            return 0;
        if (got == MSG_OK && msg.nMsgID == kWakeMessage)
        {
            const auto due = static_cast<uint32_t>(msg.nParam);
            if (!planned || Before(due, *planned))
                planned = due;
        }
    }
}

} // namespace avqos_transfer
