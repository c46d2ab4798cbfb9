// What the settings window stands on, without the window: the camera resolution rows, the
// desktop's autostart entry (checked by the desktop's own validator) and the command that opens
// the desktop's sound settings.
#include "ShellTestEnv.h"
#include "shell/ShellDefaults.h"
#include "shell/settings/AutostartEntry.h"
#include "shell/settings/CameraResolutionTable.h"
#include "shell/settings/SoundSettingsCommand.h"

#include "Command.h"
#include "TempDir.h"
#include "platform/defaults/MemoryUserDefaults.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <gtest/gtest.h>

#include <climits>
#include <optional>

namespace {

// Checks the camera table with plain calls at its boundary values, the autostart entry through
// real files, and the sound command by running it. The autostart tests build their place inside a
// temporary folder, so SetAutostart writes and removes entries there and not in the user's own
// configuration; the entry is then read back and given to an external validator. The sound tests
// install an in-memory store as the app's defaults, put the command into it, and withdraw it
// before it is destroyed.
TEST(CameraResolutionTable, RowsOfferedSizesChosenAndBitRates)
{
    // Each pair is a width and the number of rows offered for it. The count steps up at 352, 640
    // and 1280, and the width just below each step is tried as well.
    const std::pair<unsigned long long, int> offered[] = {
        {0, 0}, {351, 0}, {352, 1}, {639, 1}, {640, 2}, {700, 2}, {1279, 2}, {1280, 3}, {ULLONG_MAX, 3}};
    for (const auto& [width, rows] : offered)
        EXPECT_EQ(CameraResolutionRowsFor(width), rows) << width;

    struct Size
    {
        int width;
        int height;
        std::optional<int> row;
    };
    // Both dimensions must reach a row. 1280x719 has the width for row 2 but is one line short, so
    // it drops to row 1; 640x287 misses even the 288 lines of row 0 and gets no row.
    const Size sizes[] = {{800, 600, 1}, {320, 240, std::nullopt}, {352, 288, 0}, {1280, 720, 2},
                          {1280, 719, 1}, {640, 287, std::nullopt}, {-1, -1, std::nullopt}};
    for (const Size& size : sizes)
        EXPECT_EQ(CameraResolutionRowFor(size.width, size.height), size.row) << size.width << "x" << size.height;

    // Row 2 comes to 102,400 for each unit of the second argument: 15 x 102,400 = 1,536,000.
    EXPECT_EQ(CameraResolutionBitrate(2, 15), 1'536'000);
    // Row 0 comes to 30,720 a unit: 25 x 30,720 = 768,000. Row 7 below falls back to it, with 10 x
    // 30,720 = 307,200.
    EXPECT_EQ(CameraResolutionBitrate(0, 25), 768'000);
    EXPECT_EQ(CameraResolutionBitrate(7, 10), 307'200) << "outside the table: the first row";
    EXPECT_EQ(CameraResolutionBitrate(2, INT_MAX), INT_MAX) << "held within int, never wrapped";
}

class AutostartTest : public ::testing::Test
{
protected:
    // Only the binary differs between callers. The config folder is not created beforehand, so
    // SetAutostart has to make it.
    shell::AutostartPlace Place(const QString& binary)
    {
        return {binary, QString::fromStdString(home.File("config")), QStringLiteral("org.kestrune.AutostartTest"),
                QStringLiteral("Kestrune")};
    }
    // The desktop's validator on the entry; empty when it accepts it.
    static std::string Validate(const QString& entry)
    {
        // The validator's error output is joined to its standard output, so that a failed
        // comparison shows the reason along with the exit code.
        const kes_test::CommandResult result =
            kes_test::Run("desktop-file-validate " + kes_test::ShellQuote(entry.toStdString()) + " 2>&1");
        return result.exitCode == 0 ? std::string() : "exit " + std::to_string(result.exitCode) + ": " + result.output;
    }

    kes_test::TempDir home{"autostart"};
};

TEST_F(AutostartTest, TheEntryRunsTheBinaryWhateverItsPathHolds)
{
    ASSERT_TRUE(kes_test::HaveProgram("desktop-file-validate"));
    struct Row
    {
        const char* file;
        // The expected Exec value, with %1 standing for the temporary folder; null means the path
        // appears unchanged and without quotes.
        const char* exec;
    };
    // Reserved characters put the path in quotes with '"', '`', '$' and '\' escaped, and every
    // backslash is then written twice for the string's own escapes; '%' is doubled so that it is
    // no field code.
    const Row rows[] = {
        {"kestrune", nullptr},
        {"my app", "\"%1/my app\""},
        {"a\"b$c`d\\e", "\"%1/a\\\\\"b\\\\$c\\\\`d\\\\\\\\e\""},
        {"100%", "%1/100%%"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.file);
        const QString folder = QString::fromStdString(home.Path().string());
        const QString binary = folder + QLatin1Char('/') + QString::fromUtf8(row.file);
        // An empty file is enough, as the entry is written and read here but never run.
        QFile program(binary);
        ASSERT_TRUE(program.open(QIODevice::WriteOnly));
        program.close();
        // The application id is the same for each row, so every later row also replaces the entry
        // of the row before.
        const shell::AutostartPlace place = Place(binary);
        const shell::AutostartResult result = shell::SetAutostart(true, place);
        ASSERT_EQ(result.error, shell::AutostartError::None);
        const QString entry = shell::AutostartEntryPath(place);
        EXPECT_EQ(entry, folder + QLatin1String("/config/autostart/org.kestrune.AutostartTest.desktop"));
        EXPECT_EQ(Validate(entry), "");
        QFile text(entry);
        ASSERT_TRUE(text.open(QIODevice::ReadOnly));
        // arg() fills in %1 only and leaves "%%" as it is, so the last row expects the folder
        // followed by "/100%%".
        const QString exec = row.exec ? QString::fromUtf8(row.exec).arg(folder) : binary;
        // Whole lines are compared, so anything extra after the command would fail too.
        EXPECT_TRUE(QString::fromUtf8(text.readAll()).split(QLatin1Char('\n')).contains(QLatin1String("Exec=") + exec));
        EXPECT_EQ(QFileInfo(entry).permissions() & (QFileDevice::WriteGroup | QFileDevice::WriteOther), 0);
    }
}

TEST_F(AutostartTest, RemovingTheEntryAndWhatFails)
{
    const shell::AutostartPlace place = Place(QCoreApplication::applicationFilePath());
    const QString entry = shell::AutostartEntryPath(place);
    ASSERT_EQ(shell::SetAutostart(true, place).error, shell::AutostartError::None);
    ASSERT_EQ(shell::SetAutostart(true, place).error, shell::AutostartError::None) << "written again over itself";
    EXPECT_EQ(shell::SetAutostart(false, place).error, shell::AutostartError::None);
    EXPECT_FALSE(QFile::exists(entry));
    EXPECT_EQ(shell::SetAutostart(false, place).error, shell::AutostartError::None) << "an absent entry is removed";

    shell::AutostartPlace unsafe = place;
    // Joined to the autostart folder, this id would name config/escape.desktop, one level above
    // it. It must be refused with nothing written there.
    unsafe.appId = QStringLiteral("../escape");
    EXPECT_EQ(shell::SetAutostart(true, unsafe).error, shell::AutostartError::NoAppId);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(home.File("config/escape.desktop"))));

    // A folder where the entry goes can be neither written nor removed.
    ASSERT_TRUE(QDir().mkpath(entry + QLatin1String("/inside")));
    // The inner folder keeps the one at the entry's path from being empty, so a plain directory
    // removal fails on it as well.
    EXPECT_EQ(shell::SetAutostart(true, place).error, shell::AutostartError::EntryNotChanged);
    EXPECT_EQ(shell::SetAutostart(false, place).error, shell::AutostartError::EntryNotChanged);
}

TEST(AutostartPlace, FollowsTheEnvironmentsConfigurationHome)
{
    {
        shelltest::ScopedEnv env("XDG_CONFIG_HOME", "/tmp/elsewhere");
        EXPECT_EQ(shell::CurrentAutostartPlace().configHome, QStringLiteral("/tmp/elsewhere"));
    }
    // The XDG rules accept only absolute paths here, so a relative one counts as unset and the
    // default under the home folder applies.
    shelltest::ScopedEnv relative("XDG_CONFIG_HOME", "relative/path");
    EXPECT_EQ(shell::CurrentAutostartPlace().configHome, QDir::homePath() + QLatin1String("/.config"));
    EXPECT_EQ(shell::CurrentAutostartPlace().binaryPath, QCoreApplication::applicationFilePath());
}

class SoundSettingsTest : public ::testing::Test
{
protected:
    void SetUp() override { shell::SetAppUserDefaults(&defaults); }
    void TearDown() override { shell::SetAppUserDefaults(nullptr); }

    platform::MemoryUserDefaults defaults;
    kes_test::TempDir folder{"sound-settings"};
};

TEST_F(SoundSettingsTest, TheCommandRunsDetachedWithoutAShell)
{
    // Nothing is stored yet, so this is the built-in command.
    EXPECT_EQ(shell::SoundSettingsCommand(), QStringLiteral("pavucontrol"));
    // Words are split as a shell splits them, but nothing is expanded: a shell would have put
    // the home folder in place of "$HOME".
    const std::string literal = folder.File("a;b $HOME");
    // The quotes keep the path one word despite its space, so touch gets a single argument and
    // creates a file whose name really contains ";" and "$HOME".
    defaults.SetObject(shell::kSoundSettingsCommand, "touch \"" + literal + "\"");
    ASSERT_TRUE(shell::StartSoundSettings());
    // The command runs detached, so a successful start does not mean that touch has finished. The
    // file is looked for every 10 ms, for at most 10 seconds.
    const QDeadlineTimer deadline(10000);
    while (!QFile::exists(QString::fromStdString(literal)) && !deadline.hasExpired())
        QThread::msleep(10);
    EXPECT_TRUE(QFile::exists(QString::fromStdString(literal)));

    // A program that does not exist must be reported by the start itself, since nothing waits for
    // a detached process afterwards.
    defaults.SetObject(shell::kSoundSettingsCommand, "/nonexistent/sound-settings");
    EXPECT_FALSE(shell::StartSoundSettings());
}

} // namespace
