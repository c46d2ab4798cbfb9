#include "PulseDaemon.h"

namespace kes_test {

::testing::AssertionResult PulseDaemon::Start()
{
    if (::testing::AssertionResult have = HaveProgram("pulseaudio"); !have)
        return have;
    if (::testing::AssertionResult have = HaveProgram("pactl"); !have)
        return have;
    const std::string problem = m_server.Start();
    if (!problem.empty())
        return ::testing::AssertionFailure() << problem;
    return ::testing::AssertionSuccess();
}

CommandResult PulseDaemon::Pactl(const std::string& arguments) const
{
    testbed::sound::PactlResult result = m_server.Pactl(arguments);
    return CommandResult{result.exitCode, std::move(result.output)};
}

} // namespace kes_test
