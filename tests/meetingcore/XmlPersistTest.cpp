// The file store under the user file: damaged files kept aside, whole-file replacement, and
// bounded texts.
#include "ConfigTestDir.h"

#include "meetingcore/config/ConfConfig.h"
#include "meetingcore/config/XmlPersist.h"
#include "ReadOnlyFolder.h"

#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

class XmlPersistFile : public conftest::ConfigDir
{
protected:
    std::vector<fs::path> SetAside() const
    {
        std::vector<fs::path> found;
        for (const auto& entry : fs::directory_iterator(Data()))
        {
            if (entry.path().filename().string().find(".broken-") != std::string::npos)
                found.push_back(entry.path());
        }
        return found;
    }
};

} // namespace

TEST_F(XmlPersistFile, DamagedUserFileIsKeptAsideAndDefaultsApply)
{
    const std::string damaged = "<?xml version=\"1.0\"?><Root><Login><LastUserName>bob</Last";
    const std::string empty;
    size_t kept = 0;
    // Twice within a second: the second set-aside file must not replace the first.
    for (const std::string& content : {damaged, empty})
    {
        conftest::WriteFile(UserFile(), content);
        CConfConfig config;
        config.SetConfigPath(Product().c_str(), Data().c_str());
        ASSERT_TRUE(config.LoadClientConfig());
        ASSERT_TRUE(config.LoadConfigData());
        ASSERT_EQ(SetAside().size(), ++kept);
        const fs::path aside = config.GetSetAsideConfigData();
        EXPECT_EQ(conftest::ReadFile(aside), content); // the user's bytes survive
        EXPECT_TRUE(conftest::XmlLintAccepts(UserFile()));
        LoginParam login;
        config.ReadLoginParam(login);
        EXPECT_EQ(login.strLastUserName, "");
        EXPECT_EQ(login.nUserLoginType, 1);
    }
}

TEST_F(XmlPersistFile, MissingFileIsCreatedNotSetAside)
{
    CXmlPersist persist;
    ASSERT_TRUE(persist.Open(UserFile().string()));
    EXPECT_TRUE(persist.GetSetAsidePath().empty());
    EXPECT_TRUE(SetAside().empty());
    EXPECT_EQ(conftest::XPath(UserFile(), "count(/Root)"), "1");
}

TEST_F(XmlPersistFile, FileOfAnotherRootIsKeptAsideNotJoined)
{
    // A second top element would make the file ill-formed: start afresh, keep the old one.
    const std::string foreign = "<?xml version=\"1.0\"?><Other><Keep>1</Keep></Other>";
    conftest::WriteFile(UserFile(), foreign);
    CXmlPersist persist;
    ASSERT_TRUE(persist.Open(UserFile().string()));
    EXPECT_TRUE(conftest::XmlLintAccepts(UserFile()));
    EXPECT_EQ(conftest::XPath(UserFile(), "count(/Root)"), "1");
    ASSERT_EQ(SetAside().size(), 1u);
    EXPECT_EQ(conftest::ReadFile(SetAside()[0]), foreign);

    // A document with only a declaration or a comment simply gains its root.
    conftest::WriteFile(UserFile(), "<?xml version=\"1.0\"?><!-- settings -->");
    ASSERT_TRUE(persist.Open(UserFile().string()));
    EXPECT_TRUE(persist.GetSetAsidePath().empty());
    EXPECT_TRUE(conftest::XmlLintAccepts(UserFile()));
    EXPECT_EQ(conftest::XPath(UserFile(), "count(/Root)"), "1");
}

TEST_F(XmlPersistFile, AFailedSaveLeavesTheOldFileWhole)
{
    CXmlPersist persist;
    ASSERT_TRUE(persist.Open(UserFile().string()));
    ASSERT_TRUE(persist.OpenSection("System"));
    persist.SetInt("Language", 1);
    persist.CloseSection();
    const std::string before = conftest::ReadFile(UserFile());
    // The temporary file cannot be made: the save fails, the old file stays as it was.
    fs::create_directory(UserFile().string() + ".tmp");
    ASSERT_TRUE(persist.OpenSection("System"));
    persist.SetInt("Language", 2);
    EXPECT_FALSE(persist.Save());
    persist.CloseSection();
    EXPECT_EQ(conftest::ReadFile(UserFile()), before);
    fs::remove(UserFile().string() + ".tmp");
    ASSERT_TRUE(persist.Save());
    EXPECT_EQ(conftest::XPath(UserFile(), "string(/Root/System/Language)"), "2");
    struct stat info = {};
    ASSERT_EQ(stat(UserFile().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 077, 0u); // settings are the user's alone
}

// Many sections as one update: the file on disk stays as it was until the deferred save,
// which writes every section at once; closing the store ends a deferral with its save too.
TEST_F(XmlPersistFile, DeferredSavesWriteEverySectionAtOnce)
{
    CXmlPersist persist;
    ASSERT_TRUE(persist.Open(UserFile().string()));
    const std::string before = conftest::ReadFile(UserFile());
    persist.DeferSaves();
    for (const char* section : {"System", "Login", "Audio"})
    {
        ASSERT_TRUE(persist.OpenSection(section));
        persist.SetInt("Value", 7);
        EXPECT_TRUE(persist.CloseSection());
        EXPECT_EQ(conftest::ReadFile(UserFile()), before) << section;
    }
    ASSERT_TRUE(persist.OpenSection("Video")); // left open: the deferred save closes it
    persist.SetInt("Value", 8);
    ASSERT_TRUE(persist.SaveDeferred());
    EXPECT_EQ(conftest::XPath(UserFile(), "count(/Root/*/Value)"), "4");
    EXPECT_EQ(conftest::XPath(UserFile(), "string(/Root/Video/Value)"), "8");

    // After the deferral, a section close saves at once again.
    ASSERT_TRUE(persist.OpenSection("System"));
    persist.SetInt("Value", 9);
    persist.CloseSection();
    EXPECT_EQ(conftest::XPath(UserFile(), "string(/Root/System/Value)"), "9");

    persist.DeferSaves();
    ASSERT_TRUE(persist.OpenSection("Login"));
    persist.SetInt("Value", 10);
    persist.CloseSection();
    persist.Close();
    EXPECT_EQ(conftest::XPath(UserFile(), "string(/Root/Login/Value)"), "10");
}

TEST_F(XmlPersistFile, TypedValuesAndBoundedTexts)
{
    const std::string longAscii(300, 'a');
    std::string longWide;
    for (int i = 0; i < 100; ++i)
        longWide += "\xE6\x97\xA5"; // three bytes each: 255 falls on a boundary, 254 does not
    conftest::WriteFile(UserFile(), "<Root><S><Long>" + longAscii + "</Long><Wide>x" + longWide +
                                        "</Wide><Big>70000</Big><Neg>-1</Neg><Junk>12abc</Junk>"
                                        "<Empty></Empty></S></Root>");
    CXmlPersist persist;
    ASSERT_TRUE(persist.Open(UserFile().string()));
    EXPECT_FALSE(persist.FindSection("Absent"));
    EXPECT_FALSE(persist.FindSection(nullptr));
    std::string text = "unchanged";
    EXPECT_FALSE(persist.GetString("Long", text)); // no section open
    ASSERT_TRUE(persist.FindSection("S"));
    ASSERT_TRUE(persist.GetString("Long", text));
    EXPECT_EQ(text, std::string(255, 'a'));
    ASSERT_TRUE(persist.GetString("Wide", text));
    EXPECT_EQ(text.size(), 253u); // "x" and 84 whole characters
    EXPECT_EQ(text.substr(1, 3), "\xE6\x97\xA5");
    char small[8];
    ASSERT_TRUE(persist.GetText("Long", small, sizeof(small)));
    EXPECT_STREQ(small, "aaaaaaa");
    uint16_t shortValue = 0;
    ASSERT_TRUE(persist.GetShort("Big", shortValue));
    EXPECT_EQ(shortValue, 4464);
    uint8_t flag = 0;
    ASSERT_TRUE(persist.GetBool("Neg", flag));
    EXPECT_EQ(flag, 255);
    int32_t number = 5;
    ASSERT_TRUE(persist.GetInt("Junk", number));
    EXPECT_EQ(number, 12);
    number = 5;
    EXPECT_FALSE(persist.GetInt("Empty", number));
    EXPECT_FALSE(persist.GetInt("Missing", number));
    EXPECT_EQ(number, 5);
    persist.SetBool("Flag", 255);
    persist.CloseSection();
    EXPECT_EQ(conftest::XPath(UserFile(), "string(/Root/S/Flag)"), "-1");
    EXPECT_TRUE(conftest::XmlLintAccepts(UserFile()));
}

TEST_F(XmlPersistFile, SystemParametersAnswerWhetherTheFileTookThem)
{
    CConfConfig config;
    config.SetConfigPath(Product().c_str(), Data().c_str());
    ASSERT_TRUE(config.LoadClientConfig());
    ASSERT_TRUE(config.LoadConfigData());
    SysParam param;
    ASSERT_TRUE(config.ReadSysParam(param));
    param.wLanguage = 2;
    EXPECT_TRUE(config.WriteSysParam(param));
    {
        kes_test::ReadOnlyFolder readOnly(Data());
        param.wLanguage = 3;
        EXPECT_FALSE(config.WriteSysParam(param));
    }
    EXPECT_EQ(conftest::XPath(UserFile(), "string(/Root/System/Language)"), "2");
    // The value is kept for the run, and the next write that can be saved saves it.
    SysParam held;
    config.ReadSysParam(held);
    EXPECT_EQ(held.wLanguage, 3);
    EXPECT_TRUE(config.WriteSysParam(held));
    EXPECT_EQ(conftest::XPath(UserFile(), "string(/Root/System/Language)"), "3");
}
