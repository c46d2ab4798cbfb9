// Removal of expired day folders: which folders, where, and when.
#include "LogTestUtil.h"

#include "log/LogMgr.h"
#include "log/LogPlatform.h"

#include <gtest/gtest.h>

#include <memory>

using namespace Kestrune;
using namespace logtest;

namespace {

// "YYYY-MM-DD" of the day that lies `back` days before 2024-06-15 (negative: after it).
std::string DayName(int back)
{
    struct tm t{};
    t.tm_year = 2024 - 1900;
    t.tm_mon = 5;
    t.tm_mday = 15 - back;
    t.tm_hour = 12;
    t.tm_isdst = -1;
    mktime(&t);
    char name[32];
    std::snprintf(name, sizeof(name), "%04d-%02d-%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
    return name;
}

class HousekeepingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InstallLogPlatform();
        mgr = std::make_unique<LogMgr>();
    }
    void TearDown() override { mgr.reset(); }

    // The manager's thread makes its first pass at the frozen time whenever it gets to run, so
    // every direct pass below uses that same time and both agree.

    // Registers a file logger writing under the temporary folder and answers its log root.
    fs::path AddFileLogger(const std::string& name)
    {
        const LoggerConfig config = MakeConfig(name, dir.Folder(), LOG_WRITER_FILE);
        EXPECT_NE(mgr->AddLogger(&config, LOGLEVEL_TRACE), 0);
        return dir.Path() / "log";
    }
    // The folder is filled beside its place and moved in whole: the manager's thread may make a
    // pass at any moment, and one that removed an old day while it was being filled would pull
    // the folder from under the test.
    static void MakeDayFolder(const fs::path& path)
    {
        const fs::path staging = path.parent_path().parent_path() / (".staging-" + path.filename().string());
        fs::create_directories(staging / "sub");
        std::ofstream(staging / "FrameCore-host-10-00-00.log") << "line\r\n";
        std::ofstream(staging / "sub" / "x") << "x";
        fs::create_directories(path.parent_path());
        fs::rename(staging, path);
    }

    const double now = LocalSeconds(2024, 6, 15, 12, 0, 0);
    FrozenTime clock{now};
    TempDir dir;
    std::unique_ptr<LogMgr> mgr;
};

TEST_F(HousekeepingTest, RemovesOnlyDayFoldersOlderThanTheRetention)
{
    const fs::path root = AddFileLogger("FrameCore");
    mgr->SetLogSaveDays(7);
    struct Case
    {
        std::string name;
        bool removed;
    };
    const Case cases[] = {
        {DayName(7), true},            {DayName(8) + "-backup", true}, {DayName(40), true},
        {DayName(6), false},           {DayName(0), false},            {DayName(-3), false},
        {"notadate", false},           {"1-2-3", false},               {"2024-6-1", false},
        {"x" + DayName(30), false},    {"2024-00-01", false},          {"2024-13-01", false},
    };
    for (const Case& c : cases)
        MakeDayFolder(root / c.name);
    // Neither a plain file nor a link named like an old day is touched, nor the link's target.
    std::ofstream(root / DayName(20)) << "file";
    TempDir outside;
    std::ofstream(outside.Path() / "keep") << "keep";
    fs::create_directory_symlink(outside.Path(), root / DayName(21));

    mgr->RemoveExpiredLogFolders(now);
    for (const Case& c : cases)
        EXPECT_EQ(fs::exists(root / c.name), !c.removed) << c.name;
    EXPECT_TRUE(fs::is_regular_file(root / DayName(20)));
    EXPECT_TRUE(fs::is_symlink(root / DayName(21)));
    EXPECT_TRUE(fs::exists(outside.Path() / "keep"));
}

TEST_F(HousekeepingTest, RetentionFollowsTheSaveDays)
{
    const fs::path root = AddFileLogger("FrameCore");
    for (int back : {1, 14, 29, 30})
        MakeDayFolder(root / DayName(back));

    mgr->RemoveExpiredLogFolders(now); // 30 days until told otherwise
    EXPECT_FALSE(fs::exists(root / DayName(30)));
    EXPECT_TRUE(fs::exists(root / DayName(29)));

    mgr->SetLogSaveDays(14);
    mgr->RemoveExpiredLogFolders(now);
    EXPECT_FALSE(fs::exists(root / DayName(29)));
    EXPECT_FALSE(fs::exists(root / DayName(14)));
    EXPECT_TRUE(fs::exists(root / DayName(1)));

    // Today is never expired, whatever the setting.
    MakeDayFolder(root / DayName(0));
    mgr->SetLogSaveDays(0);
    mgr->RemoveExpiredLogFolders(now);
    EXPECT_FALSE(fs::exists(root / DayName(1)));
    EXPECT_TRUE(fs::exists(root / DayName(0)));
}

TEST_F(HousekeepingTest, LeavesFoldersNoLoggerWritesTo)
{
    mgr->SetLogSaveDays(7);
    const fs::path elsewhere = dir.Path() / "elsewhere" / "log";
    MakeDayFolder(elsewhere / DayName(40));
    // A logger without the file writer writes no folder, so its folder is not cleaned either.
    const LoggerConfig console = MakeConfig("Console", dir.Folder(), LOG_WRITER_CONSOLE);
    ASSERT_NE(mgr->AddLogger(&console, LOGLEVEL_TRACE), 0);
    MakeDayFolder(dir.Path() / "log" / DayName(40));

    mgr->RemoveExpiredLogFolders(now);
    EXPECT_TRUE(fs::exists(elsewhere / DayName(40)));
    EXPECT_TRUE(fs::exists(dir.Path() / "log" / DayName(40)));

    // Two loggers in two folders: both folders are cleaned.
    const LoggerConfig second = MakeConfig("Second", (dir.Path() / "elsewhere").string() + "/",
                                           LOG_WRITER_FILE);
    ASSERT_NE(mgr->AddLogger(&second, LOGLEVEL_TRACE), 0);
    AddFileLogger("First");
    mgr->RemoveExpiredLogFolders(now);
    EXPECT_FALSE(fs::exists(elsewhere / DayName(40)));
    EXPECT_FALSE(fs::exists(dir.Path() / "log" / DayName(40)));
}

const char* NoExeDir() { return ""; }

TEST_F(HousekeepingTest, UnknownExecutableFolderRemovesNothing)
{
    LogPlatformOps ops = LogOps();
    ops.GetExeDir = &NoExeDir;
    SetLogPlatformOps(&ops);
    // With the executable's folder unknown, a logger without a folder would write to a relative
    // "log/"; that folder must not be cleaned.
    const fs::path cwd = fs::current_path();
    fs::current_path(dir.Path());
    MakeDayFolder(dir.Path() / "log" / DayName(40));
    const LoggerConfig config = MakeConfig("NoFolder", "", LOG_WRITER_FILE);
    ASSERT_NE(mgr->AddLogger(&config, LOGLEVEL_TRACE), 0);
    mgr->SetLogSaveDays(7);
    mgr->RemoveExpiredLogFolders(now);
    fs::current_path(cwd);
    InstallLogPlatform();
    EXPECT_TRUE(fs::exists(dir.Path() / "log" / DayName(40)));
}

// Sets TZ for a scope and puts the old value back.
class ZoneScope
{
public:
    explicit ZoneScope(const char* zone)
    {
        if (const char* old = std::getenv("TZ"))
            m_old = old;
        m_hadOld = std::getenv("TZ") != nullptr;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~ZoneScope()
    {
        if (m_hadOld)
            setenv("TZ", m_old.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    std::string m_old;
    bool m_hadOld = false;
};

TEST_F(HousekeepingTest, AgeAcrossDaylightSavingChangesMatchesMktime)
{
    const fs::path root = AddFileLogger("FrameCore");
    mgr->SetLogSaveDays(7);
    struct Moment
    {
        int month, day, hour, minute;
    };
    // Just after midnight, shortly after the 2024 changes of each zone.
    const std::pair<const char*, std::vector<Moment>> zones[] = {
        {"America/New_York", {{3, 11, 0, 30}, {3, 17, 0, 30}, {11, 4, 0, 30}, {11, 10, 0, 30}}},
        {"Australia/Lord_Howe", {{4, 7, 0, 10}, {4, 13, 0, 20}, {10, 6, 0, 15}, {10, 12, 0, 25}}},
        {"Europe/Berlin", {{3, 31, 0, 30}, {10, 27, 0, 30}, {11, 2, 0, 30}}},
    };
    for (const auto& [zone, moments] : zones)
    {
        ASSERT_TRUE(fs::exists(fs::path("/usr/share/zoneinfo") / zone))
            << "tzdata is needed for " << zone;
        ZoneScope scope(zone);
        for (const Moment& m : moments)
        {
            const double at = LocalSeconds(2024, m.month, m.day, m.hour, m.minute, 0);
            clock.Set(at); // a first pass of the thread that starts late agrees with this one
            for (int back = 5; back <= 9; ++back)
            {
                struct tm folder{};
                folder.tm_year = 2024 - 1900;
                folder.tm_mon = m.month - 1;
                folder.tm_mday = m.day - back;
                folder.tm_isdst = -1;
                const double midnight = static_cast<double>(mktime(&folder));
                char name[32];
                std::snprintf(name, sizeof(name), "%04d-%02d-%02d", folder.tm_year + 1900,
                              folder.tm_mon + 1, folder.tm_mday);
                const int days = static_cast<int>((at - midnight) / 86400);
                MakeDayFolder(root / name);
                mgr->RemoveExpiredLogFolders(at);
                EXPECT_EQ(fs::exists(root / name), !(days > 0 && days >= 7))
                    << zone << " " << name << " at " << m.month << "-" << m.day << " " << m.hour
                    << ":" << m.minute;
                std::error_code ignored;
                fs::remove_all(root / name, ignored);
            }
        }
    }
}

// Waits until the folder is gone, or gives up after the time-out.
bool GoneWithin(const fs::path& path, std::chrono::milliseconds timeout)
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (fs::exists(path))
    {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

TEST_F(HousekeepingTest, ThreadRunsAPassEveryHour)
{
    const fs::path root = AddFileLogger("FrameCore");
    mgr->SetLogSaveDays(7);
    // The first pass ran when the thread started, before the logger existed. An hour later
    // the next one finds the logger's folder; once it has run, the next is due an hour on.
    MakeDayFolder(root / DayName(50));
    clock.Set(now + 3600);
    ASSERT_TRUE(GoneWithin(root / DayName(50), std::chrono::seconds(10)));
    std::this_thread::sleep_for(std::chrono::milliseconds(300)); // any pass due has run

    MakeDayFolder(root / DayName(60));
    clock.Set(now + 3600 + 3599);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(fs::exists(root / DayName(60)));
    clock.Set(now + 7200);
    EXPECT_TRUE(GoneWithin(root / DayName(60), std::chrono::seconds(10)));
}

} // namespace
