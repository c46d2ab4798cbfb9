/*
 * Runs shell command lines through a pipe and returns their output and exit status. The
 * time-limited run and the program check both go through Run, with ShellQuote keeping their
 * arguments whole.
 */
#include "Command.h"

#include <array>
#include <cstdio>
#include <sys/wait.h>

#include <string>

namespace kes_test {

CommandResult Run(const std::string& command)
{
    CommandResult result;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return result;
    std::array<char, 4096> chunk;
    size_t n = 0;
    // Reads to the end before pclose, so a command with more output than the pipe holds can
    // finish.
    while ((n = fread(chunk.data(), 1, chunk.size(), pipe)) > 0)
        result.output.append(chunk.data(), n);
    const int status = pclose(pipe);
    if (status != -1 && WIFEXITED(status))
        result.exitCode = WEXITSTATUS(status);
    return result;
}

CommandResult RunWithin(const std::string& command, int seconds)
{
    // Quoting hands the whole line, pipes and redirections included, to the inner shell, so the
    // limit covers all of it.
    CommandResult result =
        Run("timeout -k 5 " + std::to_string(seconds) + " /bin/sh -c " + ShellQuote(command));
    // timeout's own status for a command it had to end.
    if (result.exitCode == 124 || result.exitCode == 137)
    {
        result.output += "\n[ended after " + std::to_string(seconds) + " s without finishing: " + command + "]\n";
        result.exitCode = -1;
    }
    return result;
}

// Inside single quotes the shell expands nothing, so only the quote itself needs care: it's
// becomes 'it'\''s'.
std::string ShellQuote(std::string_view text)
{
    std::string quoted = "'";
    for (char c : text)
    {
        if (c == '\'')
            quoted += "'\\''"; // close the quote, an escaped quote, reopen
        else
            quoted += c;
    }
    return quoted + "'";
}

::testing::AssertionResult HaveProgram(const std::string& name)
{
    if (Run("command -v " + ShellQuote(name) + " >/dev/null 2>&1").exitCode == 0)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "test peer '" << name << "' is not installed (scripts/install-deps installs it)";
}

} // namespace kes_test
