// Platform operations, the writer factory and the console writer.
#include "LogTestUtil.h"

#include "log/ConsoleLogWriter.h"
#include "log/LogPlatform.h"
#include "log/LogWriterFactory.h"

#include <gtest/gtest.h>

#include <memory>

using namespace Kestrune;
using namespace logtest;

namespace {

TEST(LogPlatformTest, ListSubDirsNamesOnlyRealFolders)
{
    TempDir dir;
    fs::create_directory(dir.Path() / "2024-01-01");
    fs::create_directory(dir.Path() / "other");
    // A plain file and a link to a folder both carry date-like names, so they can be told apart
    // from real folders by their type alone.
    std::ofstream(dir.Path() / "2024-01-02") << "a file";
    TempDir outside;
    fs::create_directory_symlink(outside.Path(), dir.Path() / "2024-01-03");

    // The old entry shows that the list is replaced, not appended to. A folder that does not exist
    // empties it too, so callers never see names from an earlier call.
    std::vector<std::string> names{"stale"};
    LogOps().ListSubDirs(dir.Folder().c_str(), &names);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"2024-01-01", "other"}));

    LogOps().ListSubDirs((dir.Folder() + "missing/").c_str(), &names);
    EXPECT_TRUE(names.empty());
}

TEST(LogPlatformTest, RemoveDirTreeRemovesLinksButNotTheirTargets)
{
    TempDir dir;
    TempDir outside;
    std::ofstream(outside.Path() / "keep.txt") << "keep";
    const fs::path tree = dir.Path() / "2024-01-01";
    fs::create_directories(tree / "nested" / "deeper");
    std::ofstream(tree / "a.log") << "a";
    std::ofstream(tree / "nested" / "deeper" / "b.log") << "b";
    // One link points to a folder and one, deeper down, to a file. If the removal followed either
    // instead of unlinking it, keep.txt outside the tree would be lost.
    fs::create_directory_symlink(outside.Path(), tree / "link");
    fs::create_symlink(outside.Path() / "keep.txt", tree / "nested" / "file-link");

    LogOps().RemoveDirTree(tree.c_str()); // no trailing '/': it is added
    EXPECT_FALSE(fs::exists(tree));
    EXPECT_TRUE(fs::exists(outside.Path() / "keep.txt"));
    EXPECT_TRUE(fs::exists(dir.Path()));

    LogOps().RemoveDirTree(nullptr);
    // An empty path must be turned away before the '/' is added, because "" plus '/' would name
    // the root folder.
    LogOps().RemoveDirTree("");
}

TEST(LogPlatformTest, FileNameAndExecutableFolder)
{
    const LogPlatformOps& ops = LogOps();
    EXPECT_STREQ(ops.GetFileName("/a/b/c.cpp"), "c.cpp");
    EXPECT_STREQ(ops.GetFileName("c.cpp"), "c.cpp");
    EXPECT_STREQ(ops.GetFileName("dir/"), "");

    const std::string exeDir = ops.GetExeDir();
    ASSERT_FALSE(exeDir.empty());
    EXPECT_EQ(exeDir.back(), '/');
    // The returned folder ends in '/', so a file name can be appended directly. The check depends
    // on the test program being called log_tests.
    EXPECT_TRUE(fs::exists(exeDir + "log_tests"));
}

TEST(LogPlatformTest, ColourTerminalByTerm)
{
    const char* saved = std::getenv("TERM");
    // Copied before the loop, because setenv may invalidate the pointer that getenv returned.
    const std::string restore = saved ? saved : "";
    // Terminal names are matched whole, not by prefix: "xterm-256color" counts as coloured, while
    // "screen-256color" does not although "screen" does.
    const std::pair<const char*, bool> cases[] = {
        {"xterm", true},  {"xterm-256color", true}, {"screen", true}, {"linux", true},
        {"cygwin", true}, {"xterm-color", true},    {"dumb", false},  {"", false},
        {"vt100", false}, {"screen-256color", false}};
    for (const auto& [term, colour] : cases)
    {
        setenv("TERM", term, 1);
        EXPECT_EQ(LogOps().IsColorTerminal(), colour) << term;
    }
    unsetenv("TERM");
    EXPECT_FALSE(LogOps().IsColorTerminal());
    if (saved)
        setenv("TERM", restore.c_str(), 1);
}

TEST(LogPlatformTest, ClockFollowsTheTestSeam)
{
    SetLogTimeForTesting(1700000000.25);
    EXPECT_DOUBLE_EQ(LogOps().GetTime(), 1700000000.25);
    // Zero switches back to the real clock. The tolerance of 2 seconds covers time() returning
    // whole seconds and the moment between the two calls.
    SetLogTimeForTesting(0);
    EXPECT_NEAR(LogOps().GetTime(), static_cast<double>(time(nullptr)), 2.0);
}

TEST(LogWriterFactoryTest, MakesTheBuiltInWritersByType)
{
    InstallLogPlatform();
    LogWriterFactory* factory = LogWriterFactory::GetInstance();
    ASSERT_NE(factory, nullptr);
    const LoggerConfig config = MakeConfig("x", "/tmp/", LOG_WRITER_FILE);
    // Each built-in writer has a single-bit type. A combination such as 3, which is 1 | 2, gives
    // null below, so a caller with several bits set must ask for each writer separately.
    for (int type : {1, 2, 4})
    {
        std::unique_ptr<ILogWriter> writer(factory->CreateWriter(type, &config));
        EXPECT_NE(writer, nullptr) << type;
    }
    for (int type : {0, 3, 5, 8, -1})
        EXPECT_EQ(factory->CreateWriter(type, &config), nullptr) << type;

    // A later factory does not replace the first; removing the platform clears it.
    LinuxLogWriterFactory second;
    EXPECT_EQ(LogWriterFactory::GetInstance(), factory);
    RemoveLogPlatform();
    // The second factory is still alive here, yet it does not move up to become the instance. Only
    // a new InstallLogPlatform provides one again.
    EXPECT_EQ(LogWriterFactory::GetInstance(), nullptr);
    EXPECT_EQ(GetLogPlatformOps(), nullptr);
    InstallLogPlatform();
    EXPECT_NE(LogWriterFactory::GetInstance(), nullptr);
    RemoveLogPlatform();
}

TEST(ConsoleLogWriterTest, ColoursByLevel)
{
    LinuxConsoleLogWriter writer;
    const std::string line = "x] hello\r\n";
    // INFO and TRACE pass through unchanged, WARNING is yellow, and ERROR and FATAL share red. The
    // reset code follows the whole line, after its "\r\n", so the colour does not run on into
    // later output.
    const std::pair<LogLevel, std::string> cases[] = {
        {LOGLEVEL_INFO, line},
        {LOGLEVEL_TRACE, line},
        {LOGLEVEL_WARNING, "\033[0;33m" + line + "\033[m"},
        {LOGLEVEL_ERROR, "\033[0;31m" + line + "\033[m"},
        {LOGLEVEL_FATAL, "\033[0;31m" + line + "\033[m"},
    };
    for (const auto& [level, expected] : cases)
    {
        ::testing::internal::CaptureStderr();
        writer.Write(line.data(), static_cast<unsigned>(line.size()), level);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), expected) << level;
    }
}

} // namespace
