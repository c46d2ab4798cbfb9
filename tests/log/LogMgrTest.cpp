// The log manager's registry, levels and writer registry, and the loggers' queues and threads.
#include "LogTestUtil.h"

#include "log/Log.h"
#include "log/LogMgr.h"
#include "log/LogWriterFactory.h"
#include "log/Logger.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <set>

using namespace Kestrune;
using namespace logtest;

namespace {

// Slows every line down, so that a caller that does not wait would visibly run ahead.
class SlowWriter final : public CaptureWriter
{
public:
    void Write(const char* text, unsigned length, LogLevel level) override
    {
        // The delay comes before the base class records the line, so Count() rises only after at
        // least 20 ms per line. A caller that returned too early would read a lower count.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        CaptureWriter::Write(text, length, level);
    }
};

// Each test gets its own folder and manager. Writers declared in a test body are destroyed before
// TearDown runs, while the manager still exists, so a test that attaches one must see its lines
// delivered before it returns.
class LogMgrTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InstallLogPlatform();
        mgr = std::make_unique<LogMgr>();
    }
    void TearDown() override
    {
        // The globals go first: the KES_LOG macros log through them, so they must not point to a
        // manager that is being destroyed.
        g_pLogMgr = nullptr;
        g_hLogger = 0;
        mgr.reset();
    }
    // With writers left at 0 the logger has no built-in writer, so its lines reach just the
    // writers a test attaches.
    int64_t Add(const std::string& name, LogLevel level = LOGLEVEL_TRACE, uint32_t writers = 0)
    {
        const LoggerConfig config = MakeConfig(name, dir.Folder(), writers);
        return mgr->AddLogger(&config, level);
    }
    // Passes the text straight to WriteLog without the macros, so no time, thread or source prefix
    // is added and a test can compare or parse the line from its first character.
    void Write(int64_t id, const std::string& text, LogLevel level = LOGLEVEL_TRACE)
    {
        mgr->WriteLog(id, text.data(), static_cast<unsigned>(text.size()), level);
    }
    // An ERROR line waits for everything queued before it.
    void Sync(int64_t id) { Write(id, "sync\r\n", LOGLEVEL_ERROR); }

    TempDir dir;
    std::unique_ptr<LogMgr> mgr;
};

TEST_F(LogMgrTest, IdsAreNonZeroAndDistinct)
{
    std::set<int64_t> ids;
    for (int i = 0; i < 64; ++i)
    {
        // The level cycles through 1 to 5: i = 0 gives 1, i = 4 gives 5, i = 5 gives 1 again.
        // Reading it back in the loop shows that each id leads to its own logger.
        const int64_t id = Add("L" + std::to_string(i), static_cast<LogLevel>(1 + i % 5));
        EXPECT_NE(id, 0);
        ids.insert(id);
        EXPECT_EQ(mgr->GetLogLevel(id), 1 + i % 5);
    }
    EXPECT_EQ(ids.size(), 64u);
}

TEST_F(LogMgrTest, SameNameGivesTheSameIdAndKeepsTheFirstLevel)
{
    const int64_t id = Add("TQNet", LOGLEVEL_WARNING);
    EXPECT_EQ(Add("TQNet", LOGLEVEL_INFO), id);
    EXPECT_EQ(mgr->GetLogLevel(id), LOGLEVEL_WARNING);
    EXPECT_NE(Add("tqnet"), id); // names are case-sensitive here
}

TEST_F(LogMgrTest, FullRegistryRefusesEvenARegisteredName)
{
    int64_t first = 0;
    for (size_t i = 0; i < LogMgr::kMaxLoggers; ++i)
    {
        const int64_t id = Add("L" + std::to_string(i));
        ASSERT_NE(id, 0) << i;
        if (i == 0)
            first = id;
    }
    EXPECT_EQ(Add("one-more"), 0);
    // Capacity is checked before the name is looked up, so "L0" gets 0 although it is registered.
    // Callers cannot rely on a repeated AddLogger to fetch an id once the registry is full.
    EXPECT_EQ(Add("L0"), 0);
    mgr->RemoveLogger(first);
    EXPECT_NE(Add("one-more"), 0);
}

TEST_F(LogMgrTest, UnknownAndZeroIdsCountAsFatalAndDropLines)
{
    auto writer = std::make_unique<CaptureWriter>();
    const int64_t id = Add("Gone", LOGLEVEL_INFO);
    EXPECT_EQ(mgr->GetLogLevel(0), LOGLEVEL_FATAL);
    // Reading the level here puts it in this thread's cache. The FATAL expected after RemoveLogger
    // therefore also shows that removal invalidates cached levels.
    EXPECT_EQ(mgr->GetLogLevel(id), LOGLEVEL_INFO);
    mgr->RemoveLogger(id);
    EXPECT_EQ(mgr->GetLogLevel(id), LOGLEVEL_FATAL);
    // Setting a level on a removed id must not bring its entry back.
    mgr->SetLogLevel(id, LOGLEVEL_INFO);
    EXPECT_EQ(mgr->GetLogLevel(id), LOGLEVEL_FATAL);
    EXPECT_FALSE(mgr->AddLogWriter(id, writer.get()));
    EXPECT_FALSE(mgr->RemoveLogWriter(id, writer.get()));
    EXPECT_FALSE(mgr->AddLogWriter(0, writer.get()));
    Write(id, "dropped\r\n", LOGLEVEL_FATAL); // returns at once, nothing to wait for
    Write(0, "dropped\r\n", LOGLEVEL_FATAL);
    mgr->RemoveLogger(id);
    mgr->RemoveLogger(0);
}

TEST_F(LogMgrTest, CallSitesFilterByTheLoggersLevel)
{
    CaptureWriter writer;
    const int64_t id = Add("FrameCore");
    ASSERT_TRUE(mgr->AddLogWriter(id, &writer));
    g_pLogMgr = mgr.get();
    g_hLogger = id;

    KES_LOGI("info %d", 1);
    KES_LOGT("trace %d", 2);
    mgr->SetLogLevel(id, LOGLEVEL_WARNING);
    KES_LOGT("trace %d", 3);
    KES_LOGW("warning %d", 4);
    KES_LOGE("error %d", 5);

    // No wait is needed before reading: the last line was an ERROR, and that call returns after
    // everything queued before it has been written.
    const auto lines = writer.Lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[0].find("] trace 2\r\n"), std::string::npos);
    EXPECT_NE(lines[1].find("] warning 4\r\n"), std::string::npos);
    EXPECT_NE(lines[2].find("] error 5\r\n"), std::string::npos);
    EXPECT_EQ(writer.Levels(), (std::vector<LogLevel>{LOGLEVEL_TRACE, LOGLEVEL_WARNING,
                                                      LOGLEVEL_ERROR}));
}

TEST_F(LogMgrTest, LevelChangeReachesOtherThreadsAtTheirNextCall)
{
    const int64_t id = Add("Shared", LOGLEVEL_TRACE);
    // The two promises fix the order: the other thread caches TRACE, this thread sets ERROR, then
    // the other thread reads again. Without them the level could change before anything was
    // cached, and a stale cache would go unnoticed.
    std::promise<void> cached, changed;
    auto other = std::async(std::launch::async, [&] {
        std::vector<LogLevel> seen;
        seen.push_back(mgr->GetLogLevel(id));
        seen.push_back(mgr->GetLogLevel(id)); // answered from the thread's cache
        cached.set_value();
        changed.get_future().wait();
        seen.push_back(mgr->GetLogLevel(id));
        return seen;
    });
    cached.get_future().wait();
    mgr->SetLogLevel(id, LOGLEVEL_ERROR);
    changed.set_value();
    EXPECT_EQ(other.get(),
              (std::vector<LogLevel>{LOGLEVEL_TRACE, LOGLEVEL_TRACE, LOGLEVEL_ERROR}));
}

TEST_F(LogMgrTest, ErrorAndFatalLinesAreWrittenBeforeTheCallReturns)
{
    SlowWriter writer;
    const int64_t id = Add("Slow");
    ASSERT_TRUE(mgr->AddLogWriter(id, &writer));
    // These five calls just queue their lines. The ERROR call then has to wait for all six, so the
    // count is exactly 6 when it returns.
    for (int i = 0; i < 5; ++i)
        Write(id, "trace\r\n");
    Write(id, "error\r\n", LOGLEVEL_ERROR);
    EXPECT_EQ(writer.Count(), 6u);
    Write(id, "fatal\r\n", LOGLEVEL_FATAL);
    EXPECT_EQ(writer.Count(), 7u);
    Write(id, "warning\r\n", LOGLEVEL_WARNING); // does not wait
    EXPECT_EQ(writer.Count(), 7u);
    // Besides checking delivery, this keeps the local writer alive until the logger thread has
    // handed it the last line.
    EXPECT_TRUE(writer.WaitFor(8));
}

TEST_F(LogMgrTest, WriterNamedBeforeItsLoggerExistsIsAttachedOnEveryRegistration)
{
    CaptureWriter writer;
    ASSERT_TRUE(mgr->AddLogWriterByName("Late", &writer));
    EXPECT_FALSE(mgr->AddLogWriterByName(nullptr, &writer));
    EXPECT_FALSE(mgr->AddLogWriterByName("Late", nullptr));

    // The name registration outlives the logger: the first Add and the one after RemoveLogger each
    // attach the writer, and one sync line through each gives a count of 2.
    int64_t id = Add("Late");
    Sync(id);
    mgr->RemoveLogger(id);
    id = Add("Late");
    Sync(id);
    EXPECT_EQ(writer.Count(), 2u);

    ASSERT_TRUE(mgr->RemoveLogWriterByName("Late", &writer));
    // Removal by name has to work in two places: the live logger stops calling the writer at once,
    // and the next registration of "Late" no longer attaches it. The count stays at 2 through both
    // syncs.
    Sync(id);
    mgr->RemoveLogger(id);
    Sync(Add("Late"));
    EXPECT_EQ(writer.Count(), 2u);
}

TEST_F(LogMgrTest, WriterAddedByIdIsCalledOnceAndCanBeRemoved)
{
    CaptureWriter writer;
    const int64_t id = Add("Once");
    EXPECT_FALSE(mgr->AddLogWriter(id, nullptr));
    ASSERT_TRUE(mgr->AddLogWriter(id, &writer));
    // Adding the same writer again succeeds but does not attach it twice, so one line gives one
    // call. Logger::AddWriter, by contrast, returns false for a duplicate.
    ASSERT_TRUE(mgr->AddLogWriter(id, &writer));
    Sync(id);
    EXPECT_EQ(writer.Count(), 1u);
    ASSERT_TRUE(mgr->RemoveLogWriter(id, &writer));
    Sync(id);
    EXPECT_EQ(writer.Count(), 1u);
}

TEST_F(LogMgrTest, ReusedLoggerDoesNotKeepAnotherNamesWriters)
{
    CaptureWriter writer;
    const int64_t first = Add("First");
    ASSERT_TRUE(mgr->AddLogWriter(first, &writer));
    mgr->RemoveLogger(first);
    const int64_t second = Add("Second"); // takes the pooled logger again
    Sync(second);
    EXPECT_EQ(writer.Count(), 0u);
}

TEST_F(LogMgrTest, WriterLoggingAnErrorToItsOwnLoggerDoesNotHang)
{
    class Echo final : public ILogWriter
    {
    public:
        LogMgr* mgr = nullptr;
        int64_t id = 0;
        std::atomic<int> calls{0};
        void Write(const char*, unsigned, LogLevel) override
        {
            // fetch_add returns the old value, so just the first call echoes; otherwise each echo
            // would cause another. An ERROR line normally waits for the logger to write it, which
            // here would mean waiting on the very call that is still running.
            if (calls.fetch_add(1) == 0)
                mgr->WriteLog(id, "echo\r\n", 6, LOGLEVEL_ERROR);
        }
    } echo;
    echo.mgr = mgr.get();
    echo.id = Add("Echo");
    ASSERT_TRUE(mgr->AddLogWriter(echo.id, &echo));
    Sync(echo.id);
    // The echo is queued before this second sync, so it has been written when the call returns:
    // first sync, echo and second sync make 3 calls.
    Sync(echo.id);
    EXPECT_EQ(echo.calls.load(), 3);
}

TEST_F(LogMgrTest, ManyThreadsKeepTheirOwnOrder)
{
    CaptureWriter writer;
    const int64_t id = Add("Busy");
    ASSERT_TRUE(mgr->AddLogWriter(id, &writer));
    constexpr int kThreads = 4, kLines = 500;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kLines; ++i)
                Write(id, std::to_string(t) + " " + std::to_string(i) + "\r\n");
        });
    for (auto& thread : threads)
        thread.join();
    ASSERT_TRUE(writer.WaitFor(kThreads * kLines));
    std::vector<int> next(kThreads, 0);
    for (const std::string& line : writer.Lines())
    {
        // Lines of different threads may interleave freely; next[t] checks the order within each
        // thread. For "2 17\r\n", stoi stops at the space and gives 2, and the part after the
        // space gives 17.
        const int t = std::stoi(line);
        EXPECT_EQ(std::stoi(line.substr(line.find(' ') + 1)), next[t]++);
    }
}

TEST_F(LogMgrTest, ModuleNameIsKeptTo511Characters)
{
    CaptureWriter writer;
    const int64_t id = Add("Mod");
    ASSERT_TRUE(mgr->AddLogWriter(id, &writer));
    mgr->SetModuleName("Meeting");
    mgr->SetModuleName(nullptr); // ignored
    // Deleting the message is what submits its line. At ERROR level the delete also waits for the
    // write, so Lines() is complete below.
    delete mgr->CreateLogMessage(id, LOGLEVEL_ERROR, "a.cpp", 1);
    mgr->SetModuleName(std::string(600, 'm').c_str());
    delete mgr->CreateLogMessage(id, LOGLEVEL_ERROR, "a.cpp", 1);
    const auto lines = writer.Lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].rfind("Meeting ", 0), 0u);
    // Of the 600 letters 511 are kept, at indexes 0 to 510, so the first other character is at
    // index 511.
    EXPECT_EQ(lines[1].find_first_not_of('m'), 511u);
}

TEST_F(LogMgrTest, FileLoggerWritesScrambledLinesUnderItsFolder)
{
    FrozenTime clock(LocalSeconds(2024, 5, 6, 8, 0, 0));
    LoggerConfig config = MakeConfig("FrameCore", dir.Folder(), LOG_WRITER_FILE);
    config.bScramble = true;
    const int64_t id = mgr->AddLogger(&config, LOGLEVEL_TRACE);
    g_pLogMgr = mgr.get();
    g_hLogger = id;
    // Holds the line number of the macro call directly below, which the log prefix will contain.
    // Nothing may be inserted between the two lines, and the same goes for errorLine.
    const int traceLine = __LINE__ + 1;
    KES_LOGT("CFrameWorkObject::InitFrameWork\n");
    const int errorLine = __LINE__ + 1;
    KES_LOGE("done");

    const auto files = FilesIn(dir.Folder() + "log/2024-05-06");
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].filename(), "FrameCore-" + HostName() + "-08-00-00.log");
    std::string bytes = ReadFile(files[0]);
    // Scrambling is its own inverse: a second pass with the same mask, done in place, gives back
    // the plain text.
    ScrambleLogBytes(bytes.data(), bytes.data(), bytes.size(), kDefaultLogScrambleMask);
    char thread[16];
    // The prefix carries the id of the thread that logged, not of the logger's own thread, so the
    // test's own id is expected, padded to five characters.
    std::snprintf(thread, sizeof(thread), "%5u", LogOps().GetThreadId());
    const std::string head = " 8:00:00.000000 ";
    EXPECT_EQ(bytes, head + "T " + thread + " LogMgrTest.cpp " + std::to_string(traceLine) +
                         "] CFrameWorkObject::InitFrameWork\r\n" + head + "E " + thread +
                         " LogMgrTest.cpp " + std::to_string(errorLine) + "] done\r\n");
}

TEST(LoggerTest, StopWritesOutWhatIsQueuedThenDropsLines)
{
    InstallLogPlatform();
    SlowWriter writer;
    Logger logger;
    const LoggerConfig config = MakeConfig("Direct", "/nonexistent/", 0);
    ASSERT_TRUE(logger.Init(nullptr, 5, &config));
    EXPECT_EQ(logger.GetId(), 5);
    EXPECT_EQ(logger.GetName(), "Direct");
    ASSERT_TRUE(logger.AddWriter(&writer));
    EXPECT_FALSE(logger.AddWriter(&writer));
    for (int i = 0; i < 10; ++i)
        logger.Write("queued\r\n", 8, LOGLEVEL_TRACE);
    // The ten TRACE lines were queued without waiting, so most are still pending here. Stop has to
    // write them out before it clears the id and name.
    logger.Stop();
    EXPECT_EQ(writer.Count(), 10u);
    EXPECT_EQ(logger.GetId(), 0);
    EXPECT_EQ(logger.GetName(), "");

    logger.Write("late\r\n", 6, LOGLEVEL_TRACE);
    logger.Write("late\r\n", 6, LOGLEVEL_FATAL); // returns although nobody writes it
    EXPECT_EQ(writer.Count(), 10u);
    // Stop leaves the writer list alone, so the writer can still be removed once; the second
    // attempt finds nothing.
    EXPECT_TRUE(logger.RemoveWriter(&writer));
    EXPECT_FALSE(logger.RemoveWriter(&writer));
    EXPECT_FALSE(logger.RemoveWriter(nullptr));
}

TEST(LoggerTest, OverlongTextIsCutTo4095Bytes)
{
    InstallLogPlatform();
    CaptureWriter writer;
    Logger logger;
    const LoggerConfig config = MakeConfig("Long", "/nonexistent/", 0);
    ASSERT_TRUE(logger.Init(nullptr, 5, &config));
    logger.AddWriter(&writer);
    const std::string text(6000, 'q');
    logger.Write(text.data(), static_cast<unsigned>(text.size()), LOGLEVEL_ERROR);
    // The text is cut, not split: 6000 bytes give one line of 4095, and the remaining 1905 are
    // dropped.
    ASSERT_EQ(writer.Count(), 1u);
    EXPECT_EQ(writer.Lines()[0], text.substr(0, 4095));
    logger.Stop();
}

TEST(LoggerTest, ConfigurationChoosesTheBuiltInWriters)
{
    InstallLogPlatform();
    TempDir dir;
    FrozenTime clock(LocalSeconds(2024, 5, 6, 8, 0, 0));
    Logger logger;
    LoggerConfig config = MakeConfig("Switch", dir.Folder(), 0);
    ASSERT_TRUE(logger.Init(nullptr, 5, &config));
    // ERROR is used so that each line is finished before the next SetConfig. A line still queued
    // could otherwise be handled under the following configuration.
    logger.Write("none\r\n", 6, LOGLEVEL_ERROR);
    EXPECT_FALSE(fs::exists(dir.Folder() + "log"));
    config.dwWriterTypes = LOG_WRITER_FILE;
    logger.SetConfig(&config);
    logger.Write("file\r\n", 6, LOGLEVEL_ERROR);
    config.dwWriterTypes = 0;
    logger.SetConfig(&config); // deletes the file writer, closing its file
    logger.Write("none\r\n", 6, LOGLEVEL_ERROR);
    logger.Stop();
    const auto files = FilesIn(dir.Folder() + "log/2024-05-06");
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(ReadFile(files[0]), "file\r\n");
}

TEST(LogMgrSingletonTest, GetAndReleaseManageOneInstance)
{
    ILogMgr* first = GetLogMgr();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(GetLogMgr(), first);
    EXPECT_NE(GetLogPlatformOps(), nullptr);
    EXPECT_NE(LogWriterFactory::GetInstance(), nullptr);
    // Releasing the manager also takes down the platform operations and the writer factory. The
    // next GetLogMgr has to set up a working manager again, which the AddLogger call below checks.
    ReleaseLogMgr();
    EXPECT_EQ(GetLogPlatformOps(), nullptr);
    EXPECT_EQ(LogWriterFactory::GetInstance(), nullptr);
    ILogMgr* second = GetLogMgr();
    ASSERT_NE(second, nullptr);
    const LoggerConfig config = MakeConfig("After", "/nonexistent/", 0);
    EXPECT_NE(second->AddLogger(&config, LOGLEVEL_TRACE), 0);
    ReleaseLogMgr();
}

} // namespace
