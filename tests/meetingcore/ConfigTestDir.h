// A throw-away home and data folder for configuration tests, and xmllint as the independent
// reader of what the store writes.
#pragma once

#include "TempDir.h"
#include "XmlLint.h"

#include <gtest/gtest.h>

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

// The configuration tests call the shared xmllint readers by these names.
using kes_test::XmlLintAccepts;
using kes_test::XPath;

class ConfigDir : public ::testing::Test
{
protected:
    void SetUp() override
    {
        fs::create_directories(m_root / "home");
        fs::create_directories(m_root / "data");
        const char* home = std::getenv("HOME");
        m_oldHome = home ? home : "";
        // Default paths are built on the documents folder: keep them in the throw-away home.
        setenv("HOME", (m_root / "home").c_str(), 1);
        WriteProduct("<root><DefaultServerList><Server>srv.example:1089</Server>"
                     "</DefaultServerList></root>");
    }

    void TearDown() override { setenv("HOME", m_oldHome.c_str(), 1); }

    void WriteProduct(const std::string& rootXml)
    {
        WriteFile(Product(), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + rootXml);
    }

    fs::path Product() const { return m_root / "config.xml"; }
    fs::path Data() const { return m_root / "data"; }
    fs::path UserFile() const { return Data() / "configData.xml"; }
    std::string Docs() const { return (m_root / "home" / "Documents").string() + "/"; }

    kes_test::TempDir m_dir{"kes-conf"};
    fs::path m_root = m_dir.Path();
    std::string m_oldHome;
};

} // namespace conftest
