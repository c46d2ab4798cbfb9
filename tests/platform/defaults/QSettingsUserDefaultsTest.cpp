// The QSettings store on real files: every value kind survives a synchronisation and a new
// store on the same file, removals too, values set to what they are already leave the file
// alone, and an edited file that went wrong reads as empty instead of stopping the program.
#include "platform/defaults/qt/QSettingsUserDefaults.h"

#include "platform/defaults/PlistJson.h"

#include "CaptureLogMgr.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

using platform::PlistValue;

namespace
{

// Every test gets a folder of its own. To show that a value is really in the file, a test reads it
// through a second store on the same path, since the first could answer from memory.
class QSettingsStore : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "kes-defaults-XXXXXX").string();
        // mkdtemp writes the chosen name over the X characters, so it needs the string's own
        // buffer, and the pattern is the folder's path only after the call.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_folder = pattern;
        // Only the path is set here; the file does not exist until a test or a store writes it.
        m_path = (std::filesystem::path(m_folder) / "viewer.json").string();
    }
    void TearDown() override { std::filesystem::remove_all(m_folder); }

    std::string FileText() const
    {
        std::ifstream file(m_path);
        std::ostringstream text;
        text << file.rdbuf();
        return text.str();
    }

    // The file is replaced whole on every write: a new inode is a write.
    ino_t FileInode() const
    {
        struct stat info{};
        // 0 stands for a file that is not there, so a test comparing inodes must first rule it
        // out.
        return stat(m_path.c_str(), &info) == 0 ? info.st_ino : 0;
    }

    std::string m_folder;
    std::string m_path;
};

// Besides the plain kinds this has an integer beyond 32 bits, a double without a fraction, text
// with a comma that must stay one string, a key with a space, and a dictionary nested through
// another dictionary and an array.
const std::pair<const char*, PlistValue> kEveryKind[] = {
    {"Bool", PlistValue(false)},
    {"Integer", PlistValue(int64_t{1} << 40)},
    {"Double", PlistValue(2.0)},
    {"Fraction", PlistValue(0.9)},
    {"String", PlistValue("Grüße, 5")},
    {"NumberText", PlistValue("5")},
    {"Rendezvous Setting", PlistValue(true)},
    {"Array", PlistValue(PlistValue::Array{PlistValue(1), PlistValue("two"), PlistValue(3.5)})},
    {"ConnectProfiles",
     PlistValue(PlistValue::Dictionary{
         {"Default",
          PlistValue(PlistValue::Dictionary{
              {"IsDefault", PlistValue(true)},
              {"Encodings", PlistValue(PlistValue::Array{PlistValue(PlistValue::Dictionary{
                                {"ID", PlistValue(16)}, {"Enabled", PlistValue(false)}})})},
              {"TapAndClickTimeoutForButton2", PlistValue(5.0)},
          })},
     })},
};

} // namespace

TEST_F(QSettingsStore, EveryValueKindRoundTripsThroughTheFile)
{
    {
        platform::QSettingsUserDefaults defaults(m_path);
        for (const auto& [key, value] : kEveryKind)
            defaults.SetObject(key, value);
        ASSERT_TRUE(defaults.Synchronize());
    }
    // The file is JSON a person can read, with the kinds visible.
    auto onDisk = platform::ParsePlistJson(FileText());
    ASSERT_TRUE(onDisk);
    // 2.0 must be written so that it does not read back as the integer 2.
    EXPECT_TRUE(onDisk->Find("Double")->IsDouble());

    platform::QSettingsUserDefaults reread(m_path);
    for (const auto& [key, value] : kEveryKind)
    {
        auto back = reread.UserObject(key);
        // This asks whether the key was found, not what it holds: "Bool" is stored as false and
        // must still be there.
        ASSERT_TRUE(back) << key;
        EXPECT_EQ(*back, value) << key << ": " << platform::WritePlistJson(*back);
    }
}

TEST_F(QSettingsStore, RemovalsReachTheFile)
{
    {
        platform::QSettingsUserDefaults defaults(m_path);
        defaults.SetObject("Keep", PlistValue(1));
        defaults.SetObject("Drop", PlistValue(2));
        // This first write puts "Drop" into the file, so the removal has to take it out of the
        // file and not merely out of memory.
        ASSERT_TRUE(defaults.Synchronize());
        defaults.RemoveObject("Drop");
        ASSERT_TRUE(defaults.Synchronize());
    }
    platform::QSettingsUserDefaults reread(m_path);
    EXPECT_TRUE(reread.UserObject("Keep"));
    EXPECT_FALSE(reread.UserObject("Drop"));
}

TEST_F(QSettingsStore, SettingWhatTheFileHoldsAlreadyLeavesTheFileAlone)
{
    {
        platform::QSettingsUserDefaults defaults(m_path);
        for (const auto& [key, value] : kEveryKind)
            defaults.SetObject(key, value);
        ASSERT_TRUE(defaults.Synchronize());
    }
    const ino_t written = FileInode();
    // Without this, a file that was never written would give 0 both times and pass the comparison
    // below.
    ASSERT_NE(written, 0u);
    {
        platform::QSettingsUserDefaults defaults(m_path);
        for (const auto& [key, value] : kEveryKind)
            defaults.SetObject(key, value);
        // Removing a key that is not there must not count as a change either.
        defaults.RemoveObject("Absent");
        ASSERT_TRUE(defaults.Synchronize());
    }
    EXPECT_EQ(FileInode(), written);

    // A change, however small, still reaches the file.
    {
        platform::QSettingsUserDefaults defaults(m_path);
        defaults.SetObject("Bool", PlistValue(true));
        ASSERT_TRUE(defaults.Synchronize());
    }
    EXPECT_NE(FileInode(), written);
    platform::QSettingsUserDefaults reread(m_path);
    EXPECT_TRUE(reread.Bool("Bool"));
}

TEST_F(QSettingsStore, RegisteredValuesStayOutOfTheFile)
{
    platform::QSettingsUserDefaults defaults(m_path);
    defaults.RegisterDefaults({{"AutoReconnect", PlistValue(true)}});
    // A user value gives the store something to write; with no file at all, the search for
    // "AutoReconnect" would find nothing and prove nothing.
    defaults.SetObject("RFBLastHost", PlistValue("host"));
    ASSERT_TRUE(defaults.Synchronize());
    EXPECT_TRUE(defaults.Bool("AutoReconnect"));
    EXPECT_EQ(FileText().find("AutoReconnect"), std::string::npos);
}

TEST_F(QSettingsStore, ABrokenFileReadsAsEmptyWithALogLineAndIsReplacedOnTheNextChange)
{
    {
        std::ofstream file(m_path);
        // The text breaks off after a complete "Version": 2, so a reader that kept what it had
        // parsed so far would be caught by the checks below.
        file << "{\"Version\": 2, \"ConnectProfiles\": {";
    }
    // In place before the store is made, so that it also hears what is logged while the file is
    // loaded.
    frametest::CaptureLogMgr log;
    platform::QSettingsUserDefaults defaults(m_path);
    defaults.RegisterDefaults({{"Version", PlistValue(0)}});
    EXPECT_FALSE(defaults.UserObject("Version"));
    // With no user value left, the registered 0 shows through.
    EXPECT_EQ(defaults.Integer("Version"), 0);
    // One line for the bad file, not one for each lookup.
    EXPECT_EQ(log.Count("settings file unreadable"), 1u);

    defaults.SetObject("Version", PlistValue(2));
    ASSERT_TRUE(defaults.Synchronize());
    platform::QSettingsUserDefaults reread(m_path);
    EXPECT_EQ(reread.Integer("Version"), 2);
}
