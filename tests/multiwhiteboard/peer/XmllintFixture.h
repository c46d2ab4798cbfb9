// Runs libxml2's xmllint, an independent parser, on texts we write.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace wbtest {

class Xmllint : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(std::system("command -v xmllint >/dev/null 2>&1"), 0)
            << "xmllint is missing: install libxml2-utils (scripts/install-deps)";
        char pattern[] = "/tmp/wbxml-XXXXXX";
        const int fd = mkstemp(pattern);
        ASSERT_GE(fd, 0);
        close(fd);
        m_file = pattern;
    }
    void TearDown() override { unlink(m_file.c_str()); }

    // Runs xmllint on the element's text; the exit status and its standard output.
    std::pair<int, std::string> Run(const std::string& xml, const std::string& args)
    {
        std::ofstream(m_file, std::ios::binary | std::ios::trunc) << xml;
        const std::string command = "xmllint " + args + " '" + m_file + "' 2>&1";
        FILE* pipe = popen(command.c_str(), "r");
        if (!pipe)
            return {-1, ""};
        std::string output;
        std::array<char, 4096> buffer;
        size_t n = 0;
        while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
            output.append(buffer.data(), n);
        const int status = pclose(pipe);
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
    }

    std::string XPath(const std::string& xml, const std::string& expression)
    {
        auto [status, output] = Run(xml, "--xpath '" + expression + "'");
        EXPECT_EQ(status, 0) << output;
        // xmllint ends its answer with a newline of its own.
        if (!output.empty() && output.back() == '\n')
            output.pop_back();
        return output;
    }

    std::string m_file;
};

} // namespace wbtest
