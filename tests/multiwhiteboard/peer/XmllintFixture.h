// Runs libxml2's xmllint, an independent parser, on texts we write.
#pragma once

#include "Command.h"
#include "TempDir.h"
#include "XmlLint.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <utility>

namespace wbtest {

// The element texts are written to a file first: xmllint reads files.
class Xmllint : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(kes_test::HaveProgram("xmllint")); }

    // Runs xmllint on the element's text; the exit status and its output.
    std::pair<int, std::string> Run(const std::string& xml, const std::string& args)
    {
        Write(xml);
        kes_test::CommandResult lint =
            kes_test::Run("xmllint " + args + " " + kes_test::ShellQuote(m_file) + " 2>&1");
        return {lint.exitCode, std::move(lint.output)};
    }

    std::string XPath(const std::string& xml, const std::string& expression)
    {
        Write(xml);
        return kes_test::XPath(m_file, expression);
    }

    void Write(const std::string& xml)
    {
        std::ofstream(m_file, std::ios::binary | std::ios::trunc) << xml;
    }

    kes_test::TempDir m_dir{"wbxml"};
    std::string m_file = m_dir.File("element.xml");
};

} // namespace wbtest
