/*
 * Opens a PulseAudio context on the caller's loop, asks for change events, and then lets the
 * caller run requests one wait at a time. All blocking goes through one bounded loop: the
 * constructor uses it directly, while Wait goes through RunUntil, which also stops when the
 * context fails. Events that arrive during any of these runs set a flag that stays up until
 * TakeChange collects it.
 */
#include "platform/audio/PulseConnection.h"

#include <algorithm>

namespace platform {

namespace {

// One poll waits at most this long, so that a deadline far off never overflows the loop's
// microsecond count; a wake or an event ends it sooner.
constexpr std::chrono::microseconds kLongestPoll = std::chrono::seconds(1);

} // namespace

bool RunPulseLoop(pa_mainloop* loop, PulseClock::time_point deadline, const std::function<bool()>& finished,
                  const std::atomic<bool>& aborted)
{
    while (!finished())
    {
        if (aborted.load())
            return false;
        const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - PulseClock::now());
        // A negative timeout would make the poll wait without end, so a passed deadline has to
        // stop here.
        if (left.count() <= 0)
            return false;
        const auto poll = std::min(left, kLongestPoll);
        if (pa_mainloop_prepare(loop, static_cast<int>(poll.count())) < 0 || pa_mainloop_poll(loop) < 0 ||
            pa_mainloop_dispatch(loop) < 0)
            return false;
    }
    return true;
}

PulseConnection::PulseConnection(pa_mainloop* loop, const std::atomic<bool>& aborted, std::chrono::milliseconds timeout)
    : m_loop(loop), m_aborted(aborted)
{
    // Leaving early keeps m_context null, which the destructor takes as nothing to release.
    if (!m_loop || m_aborted.load())
        return;
    m_context = pa_context_new(pa_mainloop_get_api(m_loop), "kestrune-volume");
    if (!m_context || pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        return;
    const auto deadline = PulseClock::now() + timeout;
    bool failed = false;
    // The loop also ends with true when the context fails, so `failed` is needed to tell that from
    // a ready one.
    const bool connected = RunPulseLoop(
        m_loop, deadline,
        [&] {
            const pa_context_state_t state = pa_context_get_state(m_context);
            failed = !PA_CONTEXT_IS_GOOD(state);
            return state == PA_CONTEXT_READY || failed;
        },
        m_aborted);
    if (!connected || failed)
        return;
    // The subscription is asked for before any reading on this connection, and the server takes
    // requests in order: no change after a reading's answer goes unreported.
    pa_context_set_subscribe_callback(m_context, &PulseConnection::OnEvent, this);
    const auto mask = static_cast<pa_subscription_mask_t>(PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SOURCE |
                                                          PA_SUBSCRIPTION_MASK_SERVER);
    pa_operation* subscribed = pa_context_subscribe(m_context, mask, nullptr, nullptr);
    if (!subscribed)
        return;
    // Dropping the reference does not cancel the request. Its answer is not awaited, so m_ready
    // means subscribed for, not confirmed.
    pa_operation_unref(subscribed);
    m_ready = true;
}

PulseConnection::~PulseConnection()
{
    if (!m_context)
        return;
    // Cleared before disconnecting, so that no late event reaches an object being destroyed.
    pa_context_set_subscribe_callback(m_context, nullptr, nullptr);
    pa_context_disconnect(m_context);
    pa_context_unref(m_context);
}

bool PulseConnection::Good()
{
    if (!m_ready)
        return false;
    // Never blocks, and stops at 64 rounds so that a steady stream of events cannot hold the
    // caller.
    for (int round = 0; round < 64 && pa_mainloop_iterate(m_loop, 0, nullptr) > 0; ++round)
    {
    }
    return PA_CONTEXT_IS_GOOD(pa_context_get_state(m_context));
}

bool PulseConnection::RunUntil(PulseClock::time_point deadline, const std::function<bool()>& finished)
{
    bool bad = false;
    const bool done = RunPulseLoop(
        m_loop, deadline,
        [&] {
            // Asked before the state, so an answer that came in just ahead of a disconnect still
            // counts.
            if (finished())
                return true;
            bad = !PA_CONTEXT_IS_GOOD(pa_context_get_state(m_context));
            return bad;
        },
        m_aborted);
    return done && !bad;
}

// `done` is a reference because the operation's callback sets it while the loop runs. The caller's
// reference to a non-null operation is released here.
bool PulseConnection::Wait(pa_operation* operation, const bool& done, std::chrono::milliseconds timeout)
{
    if (!operation)
        return false;
    const bool finished = RunUntil(PulseClock::now() + timeout, [&] {
        // A refused request ends with `done` still false; watching the operation's state returns
        // false at once instead of at the timeout.
        return done || pa_operation_get_state(operation) != PA_OPERATION_RUNNING;
    });
    if (pa_operation_get_state(operation) == PA_OPERATION_RUNNING)
        pa_operation_cancel(operation);
    pa_operation_unref(operation);
    return finished && done;
}

bool PulseConnection::TakeChange()
{
    // Several events between two calls count as one change.
    const bool changed = m_changed;
    m_changed = false;
    return changed;
}

void PulseConnection::OnEvent(pa_context*, pa_subscription_event_type_t, uint32_t, void* user)
{
    // The subscription's mask already limits the reports to sinks, sources and the server.
    static_cast<PulseConnection*>(user)->m_changed = true;
}

} // namespace platform
