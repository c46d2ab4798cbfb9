// A null sink of the private sound server that plays in steps of a few milliseconds from the
// moment this is made. Left to itself the null sink renders two seconds ahead whenever no
// stream asks for less, and it looks again only once that span has played: a stream that comes
// in meanwhile (a capture of the monitor above all) waits up to two seconds for its first
// block, for nothing that the stream layer does. While this lives, a capture of the monitor
// asks for short steps, and the sink, suspended and resumed once, starts its next span at once.
#pragma once

#include "PulseDaemon.h"

#include "platform/audio/SoundStreams.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace waudiotest {

class AwakeSink
{
public:
    AwakeSink(const kes_test::PulseDaemon& daemon, const std::string& sink);

    // Whether the sink is awake, or why not.
    ::testing::AssertionResult Awake() const;

private:
    std::string m_problem;
    std::unique_ptr<platform::ISoundCapture> m_monitor;
};

} // namespace waudiotest
