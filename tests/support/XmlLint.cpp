/*
 * Runs xmllint through the shell and judges it by exit code, with its error text merged into the
 * output for the failure messages.
 */
#include "XmlLint.h"

#include "Command.h"

namespace kes_test {

::testing::AssertionResult XmlLintAccepts(const std::filesystem::path& file)
{
    const CommandResult lint = Run("xmllint --noout " + ShellQuote(file.string()) + " 2>&1");
    if (lint.exitCode == 0)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "xmllint rejects " << file << ": " << lint.output;
}

std::string XPath(const std::filesystem::path& file, const std::string& expression)
{
    CommandResult lint = Run("xmllint --xpath " + ShellQuote(expression) + " " +
                             ShellQuote(file.string()) + " 2>&1");
    // EXPECT does not return, so after a failure the caller gets xmllint's error text as the
    // value.
    EXPECT_EQ(lint.exitCode, 0) << "xmllint --xpath " << expression << " " << file << ": "
                                << lint.output;
    // Drops one newline only: "a\n\n" becomes "a\n".
    if (!lint.output.empty() && lint.output.back() == '\n')
        lint.output.pop_back();
    return lint.output;
}

} // namespace kes_test
