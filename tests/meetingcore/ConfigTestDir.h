// A throw-away home and data folder for configuration tests, and xmllint as the independent
// reader of what the store writes.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace conftest {

namespace fs = std::filesystem;

inline std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void WriteFile(const fs::path& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// The output of a command, and whether it exited 0.
inline std::pair<bool, std::string> Run(const std::string& command)
{
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe)
        return {false, {}};
    std::string out;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
        out.append(buffer, n);
    return {pclose(pipe) == 0, out};
}

// xmllint must find the file well-formed.
inline ::testing::AssertionResult XmlLintAccepts(const fs::path& file)
{
    auto [ok, out] = Run("xmllint --noout '" + file.string() + "'");
    if (ok)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "xmllint rejects " << file << ": " << out;
}

// The string value of an XPath expression, as xmllint reads the file.
inline std::string XPath(const fs::path& file, const std::string& expression)
{
    auto [ok, out] = Run("xmllint --xpath \"" + expression + "\" '" + file.string() + "'");
    EXPECT_TRUE(ok) << expression << ": " << out;
    if (!out.empty() && out.back() == '\n') // xmllint ends its answer with a newline
        out.pop_back();
    return out;
}

class ConfigDir : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/kes-conf-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_root = pattern;
        fs::create_directories(m_root / "home");
        fs::create_directories(m_root / "data");
        const char* home = std::getenv("HOME");
        m_oldHome = home ? home : "";
        // Default paths are built on the documents folder: keep them in the throw-away home.
        setenv("HOME", (m_root / "home").c_str(), 1);
        WriteProduct("<root><DefaultServerList><Server>srv.example:1089</Server>"
                     "</DefaultServerList></root>");
    }

    void TearDown() override
    {
        setenv("HOME", m_oldHome.c_str(), 1);
        std::error_code ignored;
        fs::remove_all(m_root, ignored);
    }

    void WriteProduct(const std::string& rootXml)
    {
        WriteFile(Product(), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + rootXml);
    }

    fs::path Product() const { return m_root / "config.xml"; }
    fs::path Data() const { return m_root / "data"; }
    fs::path UserFile() const { return Data() / "configData.xml"; }
    std::string Docs() const { return (m_root / "home" / "Documents").string() + "/"; }

    fs::path m_root;
    std::string m_oldHome;
};

} // namespace conftest
