// One connection to the PulseAudio server on a plain main loop that the calling thread runs (the
// loop belongs to the caller and outlives the connection), subscribed to the server's reports of
// changed sinks, sources and defaults. Every run of the loop ends at its deadline, or as soon as
// the caller's abort flag is set and the loop woken (pa_mainloop_wakeup), so that neither a slow
// nor a silent server can hold the thread longer than the caller allows.
#pragma once

#include <pulse/pulseaudio.h>

#include <atomic>
#include <chrono>
#include <functional>

namespace platform {

using PulseClock = std::chrono::steady_clock;

// Runs the loop until `finished` answers true (true), the deadline passes or `aborted` is set
// (false). `finished` is asked before every round.
bool RunPulseLoop(pa_mainloop* loop, PulseClock::time_point deadline, const std::function<bool()>& finished,
                  const std::atomic<bool>& aborted);

class PulseConnection
{
public:
    // Connects and subscribes, waiting at most `timeout`; Ready tells whether that worked.
    PulseConnection(pa_mainloop* loop, const std::atomic<bool>& aborted, std::chrono::milliseconds timeout);
    ~PulseConnection();
    PulseConnection(const PulseConnection&) = delete;
    PulseConnection& operator=(const PulseConnection&) = delete;

    bool Ready() const { return m_ready; }
    // Still connected: false once the server closed the connection or failed it. What the server
    // sent since the last run of the loop (its close, say) is taken in first, without waiting.
    bool Good();
    pa_context* Context() const { return m_context; }

    // Runs the loop until the operation is done; false when it failed, took longer than
    // `timeout` or was aborted. The operation is cancelled, so its callback cannot run later.
    bool Wait(pa_operation* operation, const bool& done, std::chrono::milliseconds timeout);
    // Runs the loop until `finished` answers true; false at the deadline, at abort, or once the
    // connection went bad.
    bool RunUntil(PulseClock::time_point deadline, const std::function<bool()>& finished);
    // Whether the server reported a change since the last call.
    bool TakeChange();

private:
    static void OnEvent(pa_context* context, pa_subscription_event_type_t type, uint32_t index, void* user);

    pa_mainloop* m_loop;
    const std::atomic<bool>& m_aborted;
    pa_context* m_context = nullptr;
    bool m_ready = false;
    bool m_changed = false; // written by the loop's callbacks, which run on the caller's thread
};

} // namespace platform
