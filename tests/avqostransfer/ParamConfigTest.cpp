// "QosCfg.xml": loading without range checks, saving with defaults for out-of-range values, and
// the written file read back by xmllint as an independent XML reader.
#include "avqostransfer/ParamConfig.h"

#include "FileSizeLimit.h"
#include "XmlLint.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace avqos_transfer {
namespace {

class ParamConfigTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        path = std::filesystem::temp_directory_path() /
               ("QosCfg-" + std::to_string(::getpid()) + ".xml");
        std::filesystem::remove(path);
    }
    void TearDown() override { std::filesystem::remove(path); }
    void WriteFile(const std::string& text) { std::ofstream(path) << text; }
    std::string ReadFile()
    {
        std::ifstream in(path);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // One value through xmllint's XPath evaluation.
    std::string XmlLint(const std::string& xpath)
    {
        return kes_test::XPath(path, "string(" + xpath + ")");
    }

    std::filesystem::path path;
};

TEST_F(ParamConfigTest, MissingOrRootlessFileLeavesDefaults)
{
    for (const char* text : {"", "<other><ARScale>0.3</ARScale></other>", "<root><ARScale>0.3"})
    {
        if (*text)
            WriteFile(text);
        CParamConfig config(path.string());
        config.LoadParam();
        QosParam p;
        config.GetParam(&p);
        EXPECT_EQ(p.ALostDuration, 80u) << text;
        EXPECT_DOUBLE_EQ(p.ARScale, 0.5) << text;
        EXPECT_EQ(p.VLostDuration, 80u) << text;
        EXPECT_DOUBLE_EQ(p.VRScale, 0.125) << text;
    }
}

TEST_F(ParamConfigTest, LoadsUncheckedAndSavesRepaired)
{
    WriteFile("<root><ALostDuration>700</ALostDuration><VLostDuration>120</VLostDuration>"
              "<ARScale>0.9</ARScale><VRScale>0.3</VRScale></root>");
    CParamConfig config(path.string());
    config.LoadParam();
    QosParam p;
    config.GetParam(&p);
    EXPECT_EQ(p.ALostDuration, 700u);
    EXPECT_DOUBLE_EQ(p.ARScale, 0.9);
    config.SaveParam();
    EXPECT_EQ(ReadFile(), "<root>\n    <ALostDuration>80</ALostDuration>\n"
                          "    <VLostDuration>120</VLostDuration>\n    <ARScale>0.500</ARScale>\n"
                          "    <VRScale>0.300</VRScale>\n</root>\n");
}

TEST_F(ParamConfigTest, SetParamWritesAFileXmllintReads)
{
    CParamConfig config(path.string());
    QosParam p;
    p.ALostDuration = 200;
    p.ARScale = 0.625;
    p.VLostDuration = 19; // out of range: back to 80
    p.VRScale = 0.25;
    config.SetParam(p);
    ASSERT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(XmlLint("/root/ALostDuration"), "200");
    EXPECT_EQ(XmlLint("/root/VLostDuration"), "80");
    EXPECT_EQ(XmlLint("/root/ARScale"), "0.625");
    EXPECT_EQ(XmlLint("/root/VRScale"), "0.250");
    EXPECT_EQ(XmlLint("count(/root/*)"), "4");
    // No XML declaration.
    EXPECT_EQ(ReadFile().rfind("<root>", 0), 0u);
}

// A disk that fills while the file is written (here a file-size limit the write runs into)
// leaves the file as it was, never empty or cut short, and no copy beside it.
TEST_F(ParamConfigTest, ASaveThatCannotBeWrittenWholeLeavesTheOldFile)
{
    CParamConfig config(path.string());
    config.SaveParam();
    const std::string before = ReadFile();
    ASSERT_FALSE(before.empty());

    {
        kes_test::FileSizeLimit full(8);
        ASSERT_TRUE(full.Ok());
        QosParam changed;
        changed.ALostDuration = 160;
        config.SetParam(changed);
    }

    EXPECT_EQ(ReadFile(), before);
    EXPECT_FALSE(std::filesystem::exists(path.string() + ".tmp"));
}

} // namespace
} // namespace avqos_transfer
