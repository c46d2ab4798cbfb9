// Running the command-line peers that tests check the code against (ffmpeg, sox, xmllint ...).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace kes_test {

struct CommandResult
{
    // The exit status; -1 when the shell could not be started or the command was killed.
    int exitCode = -1;
    std::string output;
};

// Runs a command line with /bin/sh and collects its standard output. Standard error is left
// alone: a caller that wants it in the output (to show in a failure) ends the command with 2>&1.
CommandResult Run(const std::string& command);

// As Run, with the command ended after `seconds` (timeout(1); SIGKILL five seconds later): a peer
// that hangs fails the step that ran it at once, the output saying which command it was, rather
// than holding the test until the test runner kills the whole program without a word.
CommandResult RunWithin(const std::string& command, int seconds);

// The text as one shell word, whatever it holds (paths and XPath expressions carry quotes).
std::string ShellQuote(std::string_view text);

// Whether a program is on the PATH. A missing peer must fail a test with a clear message, never
// skip it: ASSERT_TRUE(HaveProgram("sox")) says which program and where it comes from.
::testing::AssertionResult HaveProgram(const std::string& name);

} // namespace kes_test
