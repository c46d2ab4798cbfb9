/*
 * Exercises the log allocator and its loggers against real files and compares their contents byte
 * for byte. The fixture gives the allocator a temporary folder and a hand-moved clock before any
 * log is created, because a log opens its file, named after the current time, at creation. Tests
 * then take a logger from Create, write through it, move the clock or change the mask, and read
 * the files back. The housekeeping tests instead plant dated folders with chosen modification
 * times and check which ones a pass removes.
 */
#include "framework/WLogAllocator.h"
#include "framework/WLogger.h"
#include "wbase/WSysUtil.h"
#include "CountingOuter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/time.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Takes the calendar year and a month from 1; tm counts years from 1900 and months from 0. timegm
// reads the fields as UTC, whatever the time zone setting.
time_t Utc(int year, int month, int day, int hour, int minute, int second)
{
    tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    return timegm(&t);
}

// ctime_r produces 24 characters and a line feed; the line feed is replaced by CR LF, giving 26
// bytes. It formats local time, which matches the Utc values because the fixture sets TZ to UTC.
std::string Stamp(time_t t)
{
    char text[32];
    ctime_r(&t, text);
    return std::string(text, 24) + "\r\n";
}

// Binary mode keeps CR LF as written. A file that cannot be opened reads as an empty string, just
// like an empty one, so use Exists to tell them apart.
std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

// lstat looks at the entry itself, so a symbolic link counts as existing whatever has become of
// its target.
bool Exists(const std::string& path)
{
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
}

// A UTF-8 sequence never yields more wide characters than it has bytes, so the byte count plus one
// for the terminator is enough room.
std::wstring Wide(const std::string& utf8)
{
    std::vector<wchar_t> out(utf8.size() + 1);
    WBASELIB::UTF8ToWChar(utf8.c_str(), out.data(), static_cast<unsigned>(out.size()));
    return out.data();
}

// Adding an entry to a folder updates its modification time, so call this after the folder has
// been filled.
void SetModified(const std::string& path, time_t when)
{
    timeval times[2] = {{when, 0}, {when, 0}};
    ASSERT_EQ(utimes(path.c_str(), times), 0) << path;
}

// Every test runs in UTC with a private folder as its home and its log folder, and a clock
// it moves by hand.
class WLogTest : public ::testing::Test
{
protected:
    // tzset is needed after setenv because ctime_r need not read TZ again on its own. HOME points
    // below the temporary root, so default paths stay inside the folder that TearDown deletes.
    void SetUp() override
    {
        setenv("TZ", "UTC", 1);
        tzset();
        // mkdtemp writes the chosen name into this buffer, so it must be a writable array and not
        // a string literal.
        char pattern[] = "/tmp/wlogtest-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        if (const char* home = getenv("HOME"))
            savedHome = home;
        home = root + "/home";
        ASSERT_TRUE(FrameCreateDirectory(home.c_str()));
        setenv("HOME", home.c_str(), 1);
        allocator.SetClockForTesting([this] { return now.load(); });
        allocator.SetLogFolder(Wide(root).c_str());
    }

    // The allocator is still alive here and its loggers may hold files open; POSIX allows open
    // files to be unlinked.
    void TearDown() override
    {
        setenv("HOME", savedHome.c_str(), 1);
        FrameDeleteDirectory(root.c_str());
    }

    // The cast relies on the allocator's logs being WLogger objects. The tests don't release the
    // reference they get here, apart from the one that checks the counting. A failed creation is
    // recorded but does not stop the test.
    WLogger* Create(const wchar_t* name, int level = 3, uint32_t mask = WLOG_OUTPUT_FILE)
    {
        IWLog* log = nullptr;
        EXPECT_EQ(allocator.CreateLog(name, level, mask, &log), S_OK);
        return static_cast<WLogger*>(log);
    }

    std::string DayFolder(const char* day) { return root + "/log/" + day + "/"; }

    std::string root;
    std::string home;
    std::string savedHome;
    // Atomic because the allocator's own thread can read the clock while a test runs. Declared,
    // like outer, before the allocator, which uses it through the clock callback and so has to be
    // destroyed first.
    std::atomic<time_t> now{Utc(2026, 12, 12, 9, 5, 7)};
    CountingOuter outer;
    WLogAllocator allocator{&outer};
};

} // namespace

// A stamp is written when the second differs from that of the previous stamp, so two calls at
// 09:05:07 share one. The prefix belongs to the call and not to the line, which is why it appears
// in the middle of the text when a call did not end in a line feed.
TEST_F(WLogTest, LineFormatWithStampPrefixAndCrLf)
{
    WLogger* log = Create(L"FileMP");
    const std::string path = DayFolder("2026-12-12") + "FileMP-09-05-07.log";
    EXPECT_EQ(log->GetFilePath(), path);
    EXPECT_EQ(log->PrintA("hello %d\n", 5), S_OK);
    EXPECT_EQ(log->PrintA("same second\n"), S_OK);
    EXPECT_EQ(ReadAll(path), "Sat Dec 12 09:05:07 2026\r\n"
                             "FileMP  :  hello 5\r\n"
                             "FileMP  :  same second\r\n");
    now += 1;
    log->PrintA("next second");
    log->PrintA(" continues\n");
    EXPECT_EQ(ReadAll(path), "Sat Dec 12 09:05:07 2026\r\n"
                             "FileMP  :  hello 5\r\n"
                             "FileMP  :  same second\r\n"
                             "Sat Dec 12 09:05:08 2026\r\n"
                             "FileMP  :  next secondFileMP  :   continues\r\n");
}

// Log files are the user's alone, whatever the process's umask lets through.
TEST_F(WLogTest, FilesAndFoldersAreTheUsersAlone)
{
    // With an empty umask the permission bits on disk are just those the log code asked for. The
    // old value is restored before the ASSERT lines, which could leave the test early.
    const mode_t previous = umask(0);
    WLogger* log = Create(L"FileMP");
    EXPECT_EQ(log->PrintA("hello\n"), S_OK);
    umask(previous);
    struct stat info{};
    ASSERT_EQ(stat(log->GetFilePath().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(stat(DayFolder("2026-12-12").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

// A larger number means more detail: at level 3 the calls with 3 and 1 pass and 4 is refused with
// E_FAIL. Print has no level and goes through regardless. A null format gives E_POINTER and adds
// nothing to the file.
TEST_F(WLogTest, LevelsFilterLogButNotPrint)
{
    WLogger* log = Create(L"TQWB", 3);
    EXPECT_EQ(log->LogA(4, "too detailed\n"), E_FAIL);
    EXPECT_EQ(log->LogW(4, L"too detailed\n"), E_FAIL);
    EXPECT_EQ(ReadAll(log->GetFilePath()), "") << "a refused line writes no stamp either";
    EXPECT_EQ(log->LogA(3, "level %d\n", 3), S_OK);
    EXPECT_EQ(log->LogA(1, "level 1\n"), S_OK);
    EXPECT_EQ(log->PrintA("always\n"), S_OK);
    EXPECT_EQ(log->LogA(3, nullptr), E_POINTER);
    EXPECT_EQ(log->PrintA(nullptr), E_POINTER);
    EXPECT_EQ(log->LogW(3, nullptr), E_POINTER);
    EXPECT_EQ(log->PrintW(nullptr), E_POINTER);
    EXPECT_EQ(ReadAll(log->GetFilePath()), Stamp(now) +
                                               "TQWB  :  level 3\r\n"
                                               "TQWB  :  level 1\r\n"
                                               "TQWB  :  always\r\n");
    log->SetLogLevel(5);
    EXPECT_EQ(log->GetLogLevel(), 5);
    EXPECT_EQ(log->LogA(4, "now allowed\n"), S_OK);
}

// The conversion ends at the accented letter, so the rest of that text is lost together with its
// line feed, and the file ends in "caf" without CR LF.
TEST_F(WLogTest, WideTextStopsAtTheFirstNonAsciiCharacter)
{
    WLogger* log = Create(L"filemanager");
    log->PrintW(L"%ls=%d\n", L"n", 3);
    log->LogW(1, L"caf\u00e9 au lait\n");
    EXPECT_EQ(ReadAll(log->GetFilePath()), Stamp(now) +
                                               "filemanager  :  n=3\r\n"
                                               "filemanager  :  caf");
}

// The limit applies to the formatted text without the prefix and before line feeds are expanded:
// 4092 characters plus a line feed are exactly 4093 and fit, and the file then receives 4094 bytes
// after the prefix.
TEST_F(WLogTest, LongTextIsCutAt4093Characters)
{
    WLogger* log = Create(L"FileMP");
    const std::string prefix = Stamp(now) + "FileMP  :  ";
    log->PrintA("%s", std::string(5000, 'x').c_str());
    EXPECT_EQ(ReadAll(log->GetFilePath()), prefix + std::string(4093, 'x'));

    WLogger* wide = Create(L"Wide");
    wide->PrintW(L"%ls", std::wstring(5000, L'w').c_str());
    EXPECT_EQ(ReadAll(wide->GetFilePath()), Stamp(now) + "Wide  :  " + std::string(4093, 'w'));

    WLogger* exact = Create(L"Exact");
    exact->PrintA("%s\n", std::string(4092, 'y').c_str());
    EXPECT_EQ(ReadAll(exact->GetFilePath()), Stamp(now) + "Exact  :  " + std::string(4092, 'y') + "\r\n");
}

// Masks 0 and 1 select neither output, yet printing is harmless and GetOutputMode still reports
// the 1. The console gets the same stamp, prefix and CR LF as a file.
TEST_F(WLogTest, OutputMaskSelectsFileAndConsole)
{
    WLogger* none = Create(L"None", 3, 0);
    WLogger* ignored = Create(L"Bit1", 3, 1);
    WLogger* console = Create(L"Console", 3, WLOG_OUTPUT_CONSOLE);
    testing::internal::CaptureStdout();
    none->PrintA("to nowhere\n");
    ignored->PrintA("to nowhere\n");
    console->PrintA("to the console\n");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), Stamp(now) + "Console  :  to the console\r\n");
    EXPECT_FALSE(Exists(root + "/log")) << "no file was opened";
    EXPECT_EQ(console->GetOutputMode(), static_cast<uint32_t>(WLOG_OUTPUT_CONSOLE));
    EXPECT_EQ(ignored->GetOutputMode(), 1u);
}

// The file name carries the time of opening, not of creating the log: 65 seconds after 09:05:07
// gives 09-06-12. While file output is off the path is empty and printed text is dropped, not kept
// for the next file.
TEST_F(WLogTest, SwitchingFileOutputOffAndOnOpensANewFile)
{
    WLogger* log = Create(L"FileMP");
    const std::string first = log->GetFilePath();
    log->PrintA("one\n");
    EXPECT_EQ(log->SetOutputMode(0), S_OK);
    EXPECT_EQ(log->GetFilePath(), "");
    log->PrintA("lost\n");
    now += 65;
    EXPECT_EQ(log->SetOutputMode(WLOG_OUTPUT_FILE), S_OK);
    EXPECT_EQ(log->GetFilePath(), DayFolder("2026-12-12") + "FileMP-09-06-12.log");
    log->PrintA("two\n");
    EXPECT_EQ(ReadAll(first), Stamp(now - 65) + "FileMP  :  one\r\n");
    EXPECT_EQ(ReadAll(log->GetFilePath()), Stamp(now) + "FileMP  :  two\r\n");
    EXPECT_EQ(log->GetOutputMode(), static_cast<uint32_t>(WLOG_OUTPUT_FILE)) << "the creation mask";
}

TEST_F(WLogTest, SizeLimitMovesToANewFile)
{
    WLogger* log = Create(L"FileMP");
    const std::string first = log->GetFilePath();
    const std::string text(4093, 'z');
    // Follows the expected file size: one stamp, as the clock stands still, then 11 bytes of
    // prefix ("FileMP" and five more) and 4093 of text for each call.
    size_t written = Stamp(now).size();
    while (written < WLogger::kSizeLimit)
    {
        log->PrintA("%s", text.c_str());
        written += 11 + text.size();
    }
    // The write that reaches the limit still goes to the old file whole; the change happens with
    // the next call.
    EXPECT_EQ(log->GetFilePath(), first);
    // File names are exact to the second, so the clock has to move for the new file to get a name
    // of its own.
    now += 1;
    log->PrintA("after the limit\n");
    EXPECT_EQ(log->GetFilePath(), DayFolder("2026-12-12") + "FileMP-09-05-08.log");
    EXPECT_EQ(ReadAll(first).size(), written);
    EXPECT_EQ(ReadAll(log->GetFilePath()), Stamp(now) + "FileMP  :  after the limit\r\n");
}

// The change of file happens at the first write after midnight, not at midnight itself: the logger
// compares days when it is called. The old file keeps its content and the new one begins with its
// own stamp.
TEST_F(WLogTest, NewDayOfMonthOpensANewDayFolder)
{
    now = Utc(2026, 12, 12, 23, 59, 59);
    WLogger* log = Create(L"FileMP");
    log->PrintA("before midnight\n");
    now = Utc(2026, 12, 13, 0, 0, 1);
    log->PrintA("after midnight\n");
    EXPECT_EQ(log->GetFilePath(), DayFolder("2026-12-13") + "FileMP-00-00-01.log");
    EXPECT_EQ(ReadAll(log->GetFilePath()), Stamp(now) + "FileMP  :  after midnight\r\n");
    EXPECT_EQ(ReadAll(DayFolder("2026-12-12") + "FileMP-23-59-59.log"),
              Stamp(Utc(2026, 12, 12, 23, 59, 59)) + "FileMP  :  before midnight\r\n");

    // Only the day of the month is compared: the same day a month later keeps the file.
    now = Utc(2027, 1, 13, 8, 0, 0);
    log->PrintA("a month later\n");
    EXPECT_EQ(log->GetFilePath(), DayFolder("2026-12-13") + "FileMP-00-00-01.log");
}

// Names are compared exactly, so "FileMP" and "filemp" are two logs. Asking for an existing one
// ignores the level and mask passed in and adds a reference, which is why the two Release calls
// return 1 and then 0.
TEST_F(WLogTest, OneLogPerExactName)
{
    WLogger* a = Create(L"FileMP");
    EXPECT_EQ(outer.refs, 0u) << "logs count their own references";
    IWLog* again = nullptr;
    ASSERT_EQ(allocator.CreateLogEx(L"FileMP", 1, 0, true, &again), S_OK);
    EXPECT_EQ(again, a);
    EXPECT_EQ(again->GetLogLevel(), 3) << "a second creation changes nothing";
    WLogger* other = Create(L"filemp");
    EXPECT_NE(other, a);
    EXPECT_STREQ(other->GetLogName(), L"filemp");

    // Releasing every reference keeps the log; the next creation hands it out again.
    EXPECT_EQ(a->Release(), 1u);
    EXPECT_EQ(a->Release(), 0u);
    EXPECT_EQ(Create(L"FileMP"), a);
    a->PrintA("still alive\n");
    EXPECT_NE(ReadAll(a->GetFilePath()).find("still alive"), std::string::npos);

    IWLog* none = nullptr;
    EXPECT_EQ(allocator.CreateLog(nullptr, 3, 2, &none), E_POINTER);
    EXPECT_EQ(allocator.CreateLogEx(nullptr, 3, 2, true, &none), E_POINTER);
}

// Init also starts the housekeeping thread, which this test does not need and stops again. The
// flag is checked on a log created after the call; the earlier one is not looked at again.
TEST_F(WLogTest, ClientFlagFollowsTheServerMode)
{
    EXPECT_TRUE(Create(L"Client")->IsClientLog());
    allocator.Init(true);
    allocator.StopThread();
    EXPECT_FALSE(Create(L"Server")->IsClientLog());
}

// A null folder leaves the current one in force, so the second log still goes to the other folder.
// rfind with position 0 is a test for a prefix.
TEST_F(WLogTest, LogsCreatedBeforeANewFolderKeepTheirs)
{
    WLogger* before = Create(L"Before");
    const std::string other = root + "/other";
    ASSERT_TRUE(FrameCreateDirectory(other.c_str()));
    allocator.SetLogFolder(Wide(other).c_str());
    allocator.SetLogFolder(nullptr);
    WLogger* after = Create(L"After");
    EXPECT_EQ(before->GetFilePath().rfind(root + "/log/", 0), 0u);
    EXPECT_EQ(after->GetFilePath().rfind(other + "/log/", 0), 0u);
}

// An allocator without a folder of its own logs below Documents in the home directory. HOME must
// therefore be changed before this second allocator is created and used.
TEST_F(WLogTest, NonAsciiHomeAndFolderSurviveWhole)
{
    const std::string unicodeHome = root + "/Zo\xC3\xAB-\xE6\x96\x87\xE6\xA1\xA3";
    ASSERT_TRUE(FrameCreateDirectory(unicodeHome.c_str()));
    setenv("HOME", unicodeHome.c_str(), 1);
    WLogAllocator documents(&outer);
    documents.SetClockForTesting([this] { return now.load(); });
    IWLog* log = nullptr;
    ASSERT_EQ(documents.CreateLog(L"TQDeskTop", 3, WLOG_OUTPUT_FILE, &log), S_OK);
    const std::string expected = unicodeHome + "/Documents/log/2026-12-12/TQDeskTop-09-05-07.log";
    EXPECT_EQ(static_cast<WLogger*>(log)->GetFilePath(), expected);
    log->PrintA("x\n");
    EXPECT_EQ(ReadAll(expected), Stamp(now) + "TQDeskTop  :  x\r\n");

    // The literal is split because a hex escape takes in as many hex digits as follow: without the
    // breaks the letters c and d would become part of the escapes before them.
    const std::string unicodeFolder = root + "/\xC3\x9Cn\xC3\xAF" "c\xC3\xB8" "d\xC3\xA9";
    ASSERT_TRUE(FrameCreateDirectory(unicodeFolder.c_str()));
    allocator.SetLogFolder(Wide(unicodeFolder).c_str());
    EXPECT_EQ(Create(L"FileMP")->GetFilePath(),
              unicodeFolder + "/log/2026-12-12/FileMP-09-05-07.log");
}

// Three nested names of 100 characters keep each component below the usual limit of 255 for one
// name, while the path as a whole passes 300 bytes.
TEST_F(WLogTest, PathsLongerThan255BytesAreNotCut)
{
    std::string folder = root;
    for (int i = 0; i < 3; ++i)
        folder += "/" + std::string(100, static_cast<char>('a' + i));
    ASSERT_TRUE(FrameCreateDirectory(folder.c_str()));
    allocator.SetLogFolder(Wide(folder).c_str());
    WLogger* log = Create(L"FileMP");
    const std::string expected = folder + "/log/2026-12-12/FileMP-09-05-07.log";
    ASSERT_GT(expected.size(), 300u);
    EXPECT_EQ(log->GetFilePath(), expected);
    log->PrintA("deep\n");
    EXPECT_EQ(ReadAll(expected), Stamp(now) + "FileMP  :  deep\r\n");
}

// A plain file named log stands in the way of the folder, so opening fails. Creation still returns
// S_OK and the console part of the mask keeps working; the empty path is how a caller can notice.
TEST_F(WLogTest, FileThatCannotBeOpenedSwitchesFileOutputOff)
{
    std::ofstream(root + "/log") << "a file where the log folder should be";
    WLogger* log = Create(L"FileMP", 3, WLOG_OUTPUT_FILE | WLOG_OUTPUT_CONSOLE);
    EXPECT_EQ(log->GetFilePath(), "");
    testing::internal::CaptureStdout();
    EXPECT_EQ(log->PrintA("console only\n"), S_OK);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), Stamp(now) + "FileMP  :  console only\r\n");
    // Once the obstacle is gone, switching file output on again works.
    ASSERT_EQ(unlink((root + "/log").c_str()), 0);
    log->SetOutputMode(WLOG_OUTPUT_FILE);
    EXPECT_EQ(log->GetFilePath(), DayFolder("2026-12-12") + "FileMP-09-05-07.log");
}

// The clock stands still, so there is one stamp and then 4 * 200 = 800 lines. getline removes the
// line feed and leaves the carriage return, which %c picks up; a line broken by another thread
// would not match the pattern.
TEST_F(WLogTest, ConcurrentCallsNeverInterleave)
{
    WLogger* log = Create(L"FileMP");
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([log, t] {
            for (int n = 0; n < 200; ++n)
                log->PrintA("thread %d line %d\n", t, n);
        });
    for (auto& thread : threads)
        thread.join();
    std::istringstream lines(ReadAll(log->GetFilePath()));
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ(line + "\n", Stamp(now));
    int count = 0;
    while (std::getline(lines, line))
    {
        int t = -1, n = -1;
        char end = 0;
        ASSERT_EQ(std::sscanf(line.c_str(), "FileMP  :  thread %d line %d%c", &t, &n, &end), 3) << line;
        EXPECT_EQ(end, '\r');
        ++count;
    }
    EXPECT_EQ(count, 800);
}

// A value outside 1 to 90 is ignored but still answered with S_OK, so a caller has to read the
// setting back to know whether it was taken.
TEST_F(WLogTest, SaveDaysAcceptOneToNinety)
{
    EXPECT_EQ(allocator.GetLogSaveDays(), 30);
    for (int refused : {0, 91, -3})
    {
        EXPECT_EQ(allocator.SetLogSaveDays(refused), S_OK);
        EXPECT_EQ(allocator.GetLogSaveDays(), 30) << refused;
    }
    EXPECT_EQ(allocator.SetLogSaveDays(1), S_OK);
    EXPECT_EQ(allocator.GetLogSaveDays(), 1);
    EXPECT_EQ(allocator.SetLogSaveDays(90), S_OK);
    EXPECT_EQ(allocator.GetLogSaveDays(), 90);
}

// The name decides whether a folder is a candidate, its modification time whether it goes.
// "2026-1-5-old" qualifies despite the short numbers and the tail, "logs" does not. Age counts in
// whole days: 7 * 86400 - 1 seconds are six days and stay, one second more makes seven and goes.
TEST_F(WLogTest, HousekeepingRemovesOldDayFoldersByModificationTime)
{
    const std::string logRoot = root + "/log/";
    const time_t day = 86400;
    struct Entry
    {
        const char* name;
        time_t age;
        bool removed;
    };
    const Entry folders[] = {
        {"2026-12-01", 11 * day, true},
        {"2026-1-5-old", 20 * day, true},
        {"2026-12-05", 7 * day, true},      // exactly the retention
        {"2026-12-06", 7 * day - 1, false}, // six whole days
        {"2026-12-30", -5 * day, false},    // modified in the future
        {"logs", 40 * day, false},
    };
    for (const Entry& e : folders)
    {
        const std::string path = logRoot + e.name;
        // The nested folder and the file below make sure that removal copes with folders that are
        // not empty.
        ASSERT_TRUE(FrameCreateDirectory((path + "/inner").c_str()));
        std::ofstream(path + "/FileMP-01-02-03.log") << "old";
        // Comes last, because creating the entries above would set the modification time to the
        // present again.
        SetModified(path, now - e.age);
    }
    // A link and a file named like day folders are never followed or removed.
    const std::string outside = root + "/outside";
    ASSERT_TRUE(FrameCreateDirectory(outside.c_str()));
    // Old enough to be removed, so the folder would be at risk if the pass judged the link by its
    // target.
    SetModified(outside, now - 50 * day);
    ASSERT_EQ(symlink(outside.c_str(), (logRoot + "2026-11-01").c_str()), 0);
    std::ofstream(logRoot + "2026-11-02") << "a file";
    SetModified(logRoot + "2026-11-02", now - 50 * day);

    allocator.SetLogSaveDays(7);
    allocator.CheckLogSaveDays();
    for (const Entry& e : folders)
        EXPECT_EQ(Exists(logRoot + e.name), !e.removed) << e.name;
    EXPECT_TRUE(Exists(logRoot + "2026-11-01"));
    EXPECT_TRUE(Exists(outside));
    EXPECT_TRUE(Exists(logRoot + "2026-11-02"));
}

// The same folder, 50 days old, survives a retention of 90 and goes at 50, where its age equals
// the limit. Each change takes effect at the next pass.
TEST_F(WLogTest, RetentionDecidesWhichFoldersGo)
{
    const std::string folder = root + "/log/2026-10-23";
    ASSERT_TRUE(FrameCreateDirectory(folder.c_str()));
    SetModified(folder, now - 50 * 86400);
    allocator.SetLogSaveDays(90);
    allocator.CheckLogSaveDays();
    EXPECT_TRUE(Exists(folder));
    allocator.SetLogSaveDays(91);
    allocator.CheckLogSaveDays();
    EXPECT_TRUE(Exists(folder)) << "91 is refused, 90 stays in force";
    allocator.SetLogSaveDays(50);
    allocator.CheckLogSaveDays();
    EXPECT_FALSE(Exists(folder));
}

// A pass over a root that does not exist must not create it either.
TEST_F(WLogTest, MissingRootEndsThePassQuietly)
{
    allocator.SetLogFolder(Wide(root + "/nowhere").c_str());
    allocator.CheckLogSaveDays();
    EXPECT_FALSE(Exists(root + "/nowhere"));
}

// The folder is 8 days old, so it goes under the 7 days that Init(false) sets and would stay under
// the 30 of Init(true).
TEST_F(WLogTest, InitSetsRetentionAndRunsAFirstPassAtOnce)
{
    const std::string folder = root + "/log/2026-12-01";
    ASSERT_TRUE(FrameCreateDirectory(folder.c_str()));
    SetModified(folder, now - 8 * 86400);
    allocator.Init(false);
    EXPECT_EQ(allocator.GetLogSaveDays(), 7);
    // The pass runs on the allocator's thread, so the test polls for its effect. The deadline uses
    // the steady clock because the fixture's clock does not move by itself.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (Exists(folder) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(Exists(folder));

    const auto start = std::chrono::steady_clock::now();
    allocator.StopThread();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2))
        << "the hourly wait ends at once on stop";
    EXPECT_FALSE(allocator.IsRunning());

    allocator.Init(true);
    EXPECT_EQ(allocator.GetLogSaveDays(), 30);
}

// The pointer is the allocator's own interface, but its references are counted on the owner: the
// query raises the owner's count to 1 and Release through the interface brings it back to 0.
TEST_F(WLogTest, AllocatorAnswersItsInterfaceThroughTheOwner)
{
    void* out = nullptr;
    ASSERT_EQ(allocator.NonDelegatingQueryInterface(IID_IWLogAllocator, &out), S_OK);
    EXPECT_EQ(out, static_cast<IWLogAllocator*>(&allocator));
    EXPECT_EQ(outer.refs, 1u);
    static_cast<IWLogAllocator*>(out)->Release();
    EXPECT_EQ(outer.refs, 0u);
    EXPECT_EQ(allocator.NonDelegatingQueryInterface(IID_IWLogAllocator, nullptr), E_POINTER);
}
