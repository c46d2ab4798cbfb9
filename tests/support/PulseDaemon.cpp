/*
 * Wraps a private sound server for gtest: Start turns its problem text into an assertion result,
 * and AddSecondDevices works through Pactl, so it needs a started daemon.
 */
#include "PulseDaemon.h"

namespace kes_test {

::testing::AssertionResult PulseDaemon::Start()
{
    // Both programs are checked before the server starts, so a missing one leaves no daemon
    // behind.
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

::testing::AssertionResult PulseDaemon::AddSecondDevices() const
{
    // The defaults are set after both loads, so the daemon's own pair ends as default whatever
    // loading changed.
    for (const std::string& command :
         {std::string("load-module module-null-sink sink_name=") + kSecondSinkName,
          std::string("load-module module-null-source source_name=") + kSecondSourceName,
          std::string("set-default-sink ") + kSinkName, std::string("set-default-source ") + kSourceName})
    {
        const CommandResult result = Pactl(command);
        // The first failure ends the loop; modules loaded before it stay loaded.
        if (result.exitCode != 0)
            return ::testing::AssertionFailure() << "pactl " << command << ": " << result.output;
    }
    return ::testing::AssertionSuccess();
}

} // namespace kes_test
