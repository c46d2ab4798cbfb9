// The thread that runs the QoS manager's periodic step. It sleeps until the step is next due,
// and without a time-out while nothing is; WorkDue brings the next step forward when work comes
// due sooner than the thread planned. Times are the process's millisecond tick, so a shift of
// the test clock's offset wakes the thread to look at the time again.
#pragma once

#include "wbase/WThread.h"

#include <atomic>
#include <cstdint>
#include <functional>

namespace avqos_transfer {

class CQosStepThread final : private WBASELIB::WThread
{
public:
    static constexpr uint32_t kNothingDue = UINT32_MAX;

    // The step runs on the thread and answers the milliseconds until it is due again, or
    // kNothingDue. The first step runs once WorkDue asks for one.
    explicit CQosStepThread(std::function<uint32_t()> step);
    ~CQosStepThread() override;
    CQosStepThread(const CQosStepThread&) = delete;
    CQosStepThread& operator=(const CQosStepThread&) = delete;

    // The thread's own start and stop, public: the step thread has no other options.
    using WThread::Start;
    // Joins the thread: the caller holds no lock that the step takes.
    using WThread::Stop;

    // Any thread: a step is due within `ms`. Wakes the thread only when that is sooner than the
    // step it sleeps until, so a stream's every datagram does not cost a wake-up.
    void WorkDue(uint32_t ms);

private:
    static constexpr uint32_t kWakeMessage = 1;
    // What m_sleepsUntil holds while the thread is awake or sleeps with nothing due: every
    // WorkDue must then reach it.
    static constexpr int64_t kTellEveryDue = -1;

    uint32_t ThreadProc() override;

    const std::function<uint32_t()> m_step;
    // The tick of the step the thread sleeps until, or kTellEveryDue.
    std::atomic<int64_t> m_sleepsUntil{kTellEveryDue};
};

} // namespace avqos_transfer
