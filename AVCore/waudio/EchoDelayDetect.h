// Measures how long the loudspeaker's sound takes to come back through the microphone: collects
// a window of captured and reference samples, cross-correlates them on its own thread and
// reports the lag once, in milliseconds.
#pragma once

#include "wbase/WLock.h"
#include "wbase/WThread.h"

#include <atomic>
#include <cstdint>
#include <vector>

namespace waudio {

// (user value, state, delay): state 1 with the delay in ms, 0 with -1 on failure.
using DelayResultFunction = int (*)(void* user, int state, int delay);

class EchoDelayDetect : public WBASELIB::WThread
{
public:
    static constexpr uint32_t kWindow = 10000;
    static constexpr uint32_t kMinimumForResult = 8000;
    static constexpr uint32_t kLagsComputed = 8000;
    static constexpr uint32_t kFirstLagSearched = 500;
    static constexpr uint32_t kLastLagSearched = 7499;
    static constexpr uint32_t kCoefficientWindow = 1000;
    static constexpr uint32_t kWindowFullMessage = 200;

    // Starts the detector's thread.
    EchoDelayDetect();
    ~EchoDelayDetect() override;

    // Stops a detection still running (which may report now) and starts collecting anew.
    bool StartDetect(void* user, uint32_t sampleRate, DelayResultFunction function);
    // Called on the capture thread; never waits for the lock, so a frame that arrives while a
    // computation runs is dropped.
    void FeedDetect(const int16_t* nearSamples, const int16_t* farSamples, uint32_t count);
    // Reports what was collected when there is enough of it, then stops collecting.
    bool StopDetect();

    uint32_t ThreadProc() override;
    // Turns of the thread's loop so far (tests): one per message it woke for and one when it
    // is stopped; none while no window fills.
    uint64_t Turns() const { return m_turns.load(std::memory_order_relaxed); }

private:
    struct Report
    {
        DelayResultFunction function = nullptr;
        void* user = nullptr;
        int delay = -1;
    };

    // Under the lock: the delay of what was collected, -1 with too little.
    int ComputeDelay();
    // Under the lock: the report of a finished detection, then the buffers are let go.
    Report Finish(bool computeDelay);
    static void Deliver(const Report& report);

    WBASELIB::WLock m_lock;
    std::vector<double> m_correlation;
    std::vector<int16_t> m_near;
    std::vector<int16_t> m_far;
    uint32_t m_sampleRate = 16000;
    uint32_t m_collected = 0;
    void* m_user = nullptr;
    DelayResultFunction m_function = nullptr;
    std::atomic<uint64_t> m_turns{0};
};

} // namespace waudio
