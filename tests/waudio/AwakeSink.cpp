/*
 * Opens a capture of the sink's monitor and drops its data, then suspends and resumes the sink
 * with pactl. The first step that fails ends the work and leaves its reason for Awake to report.
 */
#include "AwakeSink.h"

namespace waudiotest {

namespace {

// 10 ms of 48 kHz mono: the step the sink is held to.
constexpr uint32_t kAwakeStepBytes = 960;

} // namespace

AwakeSink::AwakeSink(const kes_test::PulseDaemon& daemon, const std::string& sink)
{
    m_monitor = platform::StartPulseCapture(sink + ".monitor", {48000, 1}, kAwakeStepBytes,
                                            [](const uint8_t*, uint32_t) {}, &m_problem);
    if (!m_monitor)
        return;
    // The capture is already open here, so the resumed sink starts under its short step.
    for (const char* state : {" 1", " 0"})
    {
        const kes_test::CommandResult r = daemon.Pactl("suspend-sink " + sink + state);
        if (r.exitCode != 0)
        {
            m_problem = "pactl suspend-sink " + sink + state + ": " + r.output;
            return;
        }
    }
}

::testing::AssertionResult AwakeSink::Awake() const
{
    if (m_problem.empty())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the sink stays asleep: " << m_problem;
}

} // namespace waudiotest
