/*
 * Drives a LogCenter through its public calls and checks which level a logger ends up with, what
 * is reported to writers and how long the manager stays alive. The fixture supplies a fresh
 * temporary folder and a config path; a test usually writes the XML, calls Init and then registers
 * loggers. AttachFrameCore publishes the manager and a logger id in the globals g_pLogMgr and
 * g_hLogger, so that the centre's own reports reach the CaptureWriter. Level callbacks append to
 * the global g_changes, which SetUp empties. The last test leaves the centre aside and checks that
 * a file monitor does not call its sink.
 */
#include "framework/FileUpdateMonitor.h"
#include "framework/LogCenter.h"
#include "log/Log.h"
#include "wbase/WSysUtil.h"
#include "CountingOuter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <dirent.h>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// Collects the lines a logger hands to its writers (on the logger's own thread).
class CaptureWriter : public Kestrune::ILogWriter
{
public:
    void Write(const char* text, unsigned length, Kestrune::LogLevel) override
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        // The length is passed along, so nothing here relies on a terminator. Lines pile up in one
        // string and are not removed.
        m_text.append(text, length);
        m_changed.notify_all();
    }

    // Blocks until the needle appears anywhere in the text gathered so far, or ten seconds pass,
    // and returns which it was. The condition is tested before the first wait, so a line that came
    // in earlier counts too.
    bool WaitFor(const std::string& needle)
    {
        std::unique_lock<std::mutex> guard(m_mutex);
        return m_changed.wait_for(guard, std::chrono::seconds(10),
                                  [&] { return m_text.find(needle) != std::string::npos; });
    }

    // Copies the text under the lock and does not wait, so a line the logger has not yet written
    // is missing from the result.
    std::string Text()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_text;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::string m_text;
};

// Level callbacks are plain functions: they record into this table.
struct LevelChange
{
    int64_t id;
    int32_t level;
    // 1 for CallbackOne, 2 for CallbackTwo; tells which function was registered when the level
    // changed.
    int callback;
};
// Has no lock: tests read it straight after Register or OnFileUpdate returns, which works only
// while callbacks run on the calling thread inside those calls.
std::vector<LevelChange> g_changes;
void CallbackOne(int64_t id, int32_t level) { g_changes.push_back({id, level, 1}); }
void CallbackTwo(int64_t id, int32_t level) { g_changes.push_back({id, level, 2}); }

class LogCenterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp writes the final name over the X characters, so this has to be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/logcentertest-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        configPath = folder + "/LogConfig.xml";
        g_pLogMgr.store(nullptr);
        g_hLogger.store(0);
        g_changes.clear();
    }

    void TearDown() override
    {
        // Several tests have already called Uninit themselves, so a second call must do no harm.
        centre.Uninit();
        g_pLogMgr.store(nullptr);
        g_hLogger.store(0);
        FrameDeleteDirectory(folder.c_str());
    }

    void WriteConfig(const std::string& entries)
    {
        // The temporary stream closes at the end of the statement, so the complete file is on disk
        // before the next call reads it. An existing file is replaced, and the entries go in
        // verbatim, without escaping.
        std::ofstream(configPath) << "<?xml version=\"1.0\"?>\n<LogList>\n" << entries << "</LogList>\n";
    }

    // Registers a logger that writes nowhere but to the test's writers.
    int64_t Register(const char* name, int32_t level = 2, LoggerLevelCallback callback = nullptr)
    {
        return centre.RegisterLogger(name, 0, level, callback);
    }

    // Works only between Init and Uninit, since GetLogMgr returns null outside that span. An id
    // the manager does not know yields 5, which the unregister tests use as their sign of removal.
    int Level(int64_t id) { return centre.GetLogMgr()->GetLogLevel(id); }

    // What the framework does right after Init: its own logger becomes the program-wide pair.
    int64_t AttachFrameCore()
    {
        // The writer is attached by name before the logger is registered, so reports that were
        // held back for this logger find it in place.
        EXPECT_EQ(centre.AddLogWriter("FrameCore", &writer), S_OK);
        const int64_t id = Register("FrameCore");
        g_pLogMgr.store(centre.GetLogMgr());
        g_hLogger.store(id);
        return id;
    }

    std::string folder;
    std::string configPath;
    CaptureWriter writer; // outlives the centre, whose loggers hold it
    // Members are destroyed in reverse order, so the centre goes before the outer object whose
    // address it was given.
    CountingOuter outer;
    LogCenter centre{&outer};
};

} // namespace

// Register passes level 2 by default, so any other result here must come from the file. The
// TQRecord entry asks for 5 but sits in an Other element, hence 2.
TEST_F(LogCenterTest, LevelsPerModuleComeFromTheFile)
{
    WriteConfig("<Log Name=\"FrameCore\" Level=\"4\"/>\n"
                "<Log Name=\"Network\" Level=\"1\"/>\n"
                "<Log Name=\"tqnet\" Level=\"3\"/>\n"
                "<Other Name=\"TQRecord\" Level=\"5\"/>\n"
                "<Log Name=\"TQAVDEV\" Level=\"5\"/>\n");
    centre.Init(configPath.c_str(), nullptr, false);
    EXPECT_EQ(Level(Register("FrameCore")), 4);
    EXPECT_EQ(Level(Register("Network")), 1);
    EXPECT_EQ(Level(Register("TQNet")), 3) << "names match without regard to case";
    EXPECT_EQ(Level(Register("TQAVDev")), 5);
    EXPECT_EQ(Level(Register("TQRecord")), 2) << "only Log elements count";
    EXPECT_EQ(Level(Register("TQAVNet", 3)), 3) << "without an entry the registered level stays";
}

TEST_F(LogCenterTest, OutOfRangeLevelsFallBackToTwoAndSaySo)
{
    struct Case
    {
        const char* name;
        const char* level;
        int expected;
        const char* read; // the value reported, "" when nothing is reported
    };
    // Text that is no number is read as 0 and then rejected like a real 0, while leading blanks
    // are skipped, so " 3" is a valid 3.
    const Case cases[] = {
        {"zero", "0", 2, "0"}, {"six", "6", 2, "6"},   {"minus", "-1", 2, "-1"},
        {"word", "x", 2, "0"}, {"empty", "", 2, "0"},  {"three", "3", 3, ""},
        {"spaced", " 3", 3, ""},
    };
    std::string entries;
    for (const Case& c : cases)
        entries += std::string("<Log Name=\"") + c.name + "\" Level=\"" + c.level + "\"/>\n";
    WriteConfig(entries);
    centre.Init(configPath.c_str(), nullptr, false);
    AttachFrameCore();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Registering with 5 separates the two outcomes: a bad entry forces 2 and does not leave
        // the registered 5 in place.
        EXPECT_EQ(Level(Register(c.name, 5)), c.expected);
        const std::string message = std::string("Invalid logger level :") + c.read +
                                    " for logger :" + c.name + " use default level.";
        // The check for silence looks at the text at once. The two silent cases stand last, so the
        // reports of the five cases before them have already arrived by then.
        if (*c.read)
            EXPECT_TRUE(writer.WaitFor(message));
        else
            EXPECT_EQ(writer.Text().find(std::string(":") + c.name + " use"), std::string::npos);
    }
}

// Names are compared without case, so both entries mean the same logger; the earlier 3 wins over
// the later 5.
TEST_F(LogCenterTest, FirstEntryOfANameCounts)
{
    WriteConfig("<Log Name=\"TQNet\" Level=\"3\"/>\n<Log Name=\"tqNET\" Level=\"5\"/>\n");
    centre.Init(configPath.c_str(), nullptr, false);
    EXPECT_EQ(Level(Register("TQNet")), 3);
}

// Reading stops at the entry that lacks a Level. Before has its 4 by then, while Broken and After
// keep the 2 they are registered with.
TEST_F(LogCenterTest, EntryWithoutLevelEndsTheListButKeepsEarlierEntries)
{
    WriteConfig("<Log Name=\"Before\" Level=\"4\"/>\n"
                "<Log Name=\"Broken\"/>\n"
                "<Log Name=\"After\" Level=\"4\"/>\n");
    centre.Init(configPath.c_str(), nullptr, false);
    AttachFrameCore();
    EXPECT_EQ(Level(Register("Before")), 4);
    EXPECT_EQ(Level(Register("Broken")), 2);
    EXPECT_EQ(Level(Register("After")), 2);
    EXPECT_TRUE(writer.WaitFor("has a Log without Name or Level"));
}

// The closing tag is cut short after a complete entry. Unlike a list with one bad entry, a
// document that does not parse yields nothing, so the 5 is not taken over.
TEST_F(LogCenterTest, MalformedFileKeepsDefaultsAndIsReported)
{
    std::ofstream(configPath) << "<LogList><Log Name=\"FrameCore\" Level=\"5\"/></LogLi";
    centre.Init(configPath.c_str(), nullptr, false);
    // Nobody can write while the centre starts; the report waits for the framework's logger.
    const int64_t id = AttachFrameCore();
    EXPECT_EQ(Level(id), 2);
    EXPECT_TRUE(writer.WaitFor("Load log config file " + configPath + " failed."));
}

// The config path is set but no file is written there; the report is the same as for a file that
// cannot be parsed.
TEST_F(LogCenterTest, MissingFileKeepsDefaultsAndIsReported)
{
    centre.Init(configPath.c_str(), nullptr, false);
    const int64_t id = AttachFrameCore();
    EXPECT_EQ(Level(id), 2);
    EXPECT_TRUE(writer.WaitFor("Load log config file " + configPath + " failed."));
}

// The XML is well formed but its root is Loggers, so loading succeeds and a different report is
// expected.
TEST_F(LogCenterTest, DocumentWithoutLogListConfiguresNothing)
{
    std::ofstream(configPath) << "<Loggers><Log Name=\"FrameCore\" Level=\"5\"/></Loggers>";
    centre.Init(configPath.c_str(), nullptr, false);
    const int64_t id = AttachFrameCore();
    EXPECT_EQ(Level(id), 2);
    EXPECT_TRUE(writer.WaitFor("has no LogList"));
}

TEST_F(LogCenterTest, ReRegisteringAnswersTheSameIdAndReplacesLevelAndCallback)
{
    WriteConfig("<Log Name=\"TQNet\" Level=\"3\"/>\n");
    centre.Init(configPath.c_str(), nullptr, false);
    const int64_t id = Register("TQNet", 2, CallbackOne);
    ASSERT_NE(id, 0);
    ASSERT_EQ(g_changes.size(), 1u);
    EXPECT_EQ(g_changes[0].id, id);
    EXPECT_EQ(g_changes[0].level, 3);
    EXPECT_EQ(g_changes[0].callback, 1);

    EXPECT_EQ(Register("TQNet", 4, CallbackTwo), id);
    ASSERT_EQ(g_changes.size(), 2u);
    // The second registration asks for 4 and the file brings it back to 3, so the new callback
    // hears of a change although the logger was at 3 before.
    EXPECT_EQ(g_changes[1].level, 3);
    EXPECT_EQ(g_changes[1].callback, 2) << "the new callback replaced the old one";
    EXPECT_EQ(Level(id), 3);
}

TEST_F(LogCenterTest, ChangedFileIsAppliedOnUpdate)
{
    WriteConfig("<Log Name=\"TQNet\" Level=\"2\"/>\n");
    centre.Init(configPath.c_str(), nullptr, false);
    AttachFrameCore();
    const int64_t id = Register("TQNet", 2, CallbackOne);
    EXPECT_TRUE(g_changes.empty()) << "an unchanged level calls nobody";

    WriteConfig("<Log Name=\"TQNet\" Level=\"4\"/>\n");
    // Called by hand in place of a monitor. No path is passed, so the centre has to reread the one
    // it got from Init.
    centre.OnFileUpdate(nullptr);
    EXPECT_EQ(Level(id), 4);
    ASSERT_EQ(g_changes.size(), 1u);
    // The logger was registered as TQNet, but the message carries the name in lower case.
    EXPECT_TRUE(writer.WaitFor("LogLevel changed 2 to 4 for tqnet"));

    // A file that no longer loads is reported and leaves the levels alone.
    std::ofstream(configPath) << "<LogList><Log";
    centre.OnFileUpdate(nullptr);
    EXPECT_EQ(Level(id), 4);
    EXPECT_EQ(g_changes.size(), 1u);
}

TEST_F(LogCenterTest, UnregisterRemovesExactlyTheLoggerGiven)
{
    WriteConfig("");
    centre.Init(configPath.c_str(), nullptr, false);
    const int64_t a = Register("A", 2, CallbackOne);
    const int64_t b = Register("B", 2, CallbackTwo);
    EXPECT_EQ(centre.UnregisterLogger(0), S_OK);
    // The expression differs from both ids unless one of them is 1, so it serves as an id nobody
    // was given. Unregistering an unknown id, or 0, still answers S_OK.
    EXPECT_EQ(centre.UnregisterLogger(a ^ b ^ 1), S_OK);
    EXPECT_EQ(centre.UnregisterLogger(a), S_OK);
    EXPECT_EQ(Level(a), 5) << "the manager no longer knows it";

    // Both entries now ask for 3. Only B is still registered, so a single change is recorded and
    // it carries b.
    WriteConfig("<Log Name=\"A\" Level=\"3\"/><Log Name=\"B\" Level=\"3\"/>\n");
    centre.OnFileUpdate(nullptr);
    ASSERT_EQ(g_changes.size(), 1u);
    EXPECT_EQ(g_changes[0].id, b);
}

// A callback may call the centre again; here it drops its own logger mid-walk.
TEST_F(LogCenterTest, CallbackMayUnregisterDuringApply)
{
    // The callback type is a plain function pointer, which a capturing lambda cannot convert to,
    // so the centre is reached through a static.
    static LogCenter* s_centre;
    s_centre = &centre;
    WriteConfig("<Log Name=\"A\" Level=\"3\"/><Log Name=\"B\" Level=\"3\"/>\n");
    centre.Init(configPath.c_str(), nullptr, false);
    // The file raises the level from 2 to 3 during this very call, so the callback runs before a
    // has been assigned. It therefore has to use the id it is handed.
    const int64_t a = Register("A", 2, [](int64_t id, int32_t) { s_centre->UnregisterLogger(id); });
    const int64_t b = Register("B", 2, CallbackOne);
    EXPECT_EQ(Level(a), 5);
    EXPECT_EQ(Level(b), 3);
}

TEST_F(LogCenterTest, LogFolderGetsOneTrailingSeparator)
{
    struct Case
    {
        std::string given;
        std::string kept;
    };
    // Contains multi-byte UTF-8 characters; they must come back byte for byte, with only the
    // separator added.
    const std::string unicode = "/home/Zo\xC3\xAB/\xE6\x96\x87\xE6\xA1\xA3";
    // A backslash at the end counts as a separator too. The longest folder kept is 254 bytes, 255
    // with its separator; one of 255 bytes would need 256 and is dropped as a whole.
    const Case cases[] = {
        {"/var/log/kes", "/var/log/kes/"},
        {"/var/log/kes/", "/var/log/kes/"},
        {"C:\\logs\\", "C:\\logs\\"},
        {unicode, unicode + "/"},
        {std::string(254, 'd'), std::string(254, 'd') + "/"},
        // A cut folder would be some other folder: too long means the default place.
        {std::string(300, 'd'), ""},
        {std::string(255, 'd'), ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.given.size());
        centre.Init(configPath.c_str(), c.given.c_str(), false);
        EXPECT_EQ(centre.GetLogFolder(), c.kept);
        centre.Uninit();
    }
}

// The folder holds a readable config with level 5, so a result of 2 shows that it was not picked
// up. The folder passed to Init is ignored as well when the config path is empty.
TEST_F(LogCenterTest, WithoutConfigurationPathNothingIsReadOrStored)
{
    std::ofstream(folder + "/LogConfig.xml") << "<LogList><Log Name=\"A\" Level=\"5\"/></LogList>";
    centre.Init("", folder.c_str(), false);
    ASSERT_NE(centre.GetLogMgr(), nullptr);
    EXPECT_EQ(centre.GetLogFolder(), "");
    EXPECT_EQ(Level(Register("A")), 2);
}

TEST_F(LogCenterTest, NothingWorksBeforeInitOrAfterUninit)
{
    // The first round checks the state before any Init, the second the state after Uninit; both
    // must look the same. Registering then answers 0 and the writer calls fail, while
    // unregistering still succeeds.
    for (int round = 0; round < 2; ++round)
    {
        EXPECT_EQ(centre.GetLogMgr(), nullptr);
        EXPECT_EQ(Register("A"), 0);
        EXPECT_EQ(centre.AddLogWriter("A", &writer), E_FAIL);
        EXPECT_EQ(centre.RemoveLogWriter("A", &writer), E_FAIL);
        EXPECT_EQ(centre.UnregisterLogger(12345), S_OK);
        centre.Init(configPath.c_str(), nullptr, false);
        EXPECT_NE(Register("A"), 0);
        centre.Uninit();
    }
}

TEST_F(LogCenterTest, UninitClearsAProgramWidePairThatPointsAtTheManager)
{
    centre.Init(configPath.c_str(), nullptr, false);
    AttachFrameCore();
    centre.Uninit();
    EXPECT_EQ(g_pLogMgr.load(), nullptr);
    EXPECT_EQ(g_hLogger.load(), 0);
    KES_LOGT("nobody hears this\n"); // must not reach the destroyed manager
}

// A statement that read the program-wide pair just before Uninit cleared it still has the
// manager: its arguments are evaluated after the message is made, and one of them holds the
// statement there while another thread uninitialises the centre.
TEST_F(LogCenterTest, UninitWaitsForAStatementUsingTheManager)
{
    centre.Init(configPath.c_str(), nullptr, false);
    AttachFrameCore();
    std::atomic<bool> inside{false};
    std::atomic<bool> release{false};
    // Signals that the argument is being evaluated, then holds the logging statement open until
    // released. The ten-second limit lets the test end even if release is never set.
    auto holdStatement = [&] {
        inside.store(true);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!release.load() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return 7;
    };
    std::thread statement([&] { KES_LOGT("held statement %d\n", holdStatement()); });
    // Once inside is set, the statement already holds the manager, so the closer started below is
    // sure to meet a statement in progress.
    while (!inside.load())
        std::this_thread::yield();
    std::atomic<bool> uninitialised{false};
    std::thread closer([&] {
        centre.Uninit();
        uninitialised.store(true);
    });
    // The closer clears the pair at once, then waits.
    while (g_pLogMgr.load() != nullptr)
        std::this_thread::yield();
    // Gives an Uninit that does not wait enough time to return and set the flag.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(uninitialised.load()) << "the manager went while a statement used it";
    // Must come before the joins: the closer can finish only after the statement has, and the
    // statement is waiting for this flag.
    release.store(true);
    statement.join();
    closer.join();
    EXPECT_TRUE(uninitialised.load());
}

TEST_F(LogCenterTest, WritersFollowTheLoggerName)
{
    centre.Init(configPath.c_str(), nullptr, false);
    // A local writer dies before TearDown runs, so it is removed and the centre shut down within
    // the test body.
    CaptureWriter named;
    EXPECT_EQ(centre.AddLogWriter("Named", &named), S_OK);
    EXPECT_EQ(centre.AddLogWriter(nullptr, &named), E_FAIL);
    EXPECT_EQ(centre.AddLogWriter("Named", nullptr), E_FAIL);
    const int64_t id = Register("Named");
    // Names manager and id explicitly, so the program-wide pair does not need to be set here.
    KES_LOG_TO(centre.GetLogMgr(), id, Kestrune::LOGLEVEL_ERROR, "to the named writer %d\n", 7);
    EXPECT_TRUE(named.WaitFor("to the named writer 7"));
    EXPECT_EQ(centre.RemoveLogWriter("Named", &named), S_OK);
    EXPECT_EQ(centre.RemoveLogWriter(nullptr, &named), E_FAIL);
    centre.Uninit();
}

// The file of a registered logger lies under the centre's folder; a client scrambles it.
TEST_F(LogCenterTest, ClientFilesAreScrambledServerFilesAreNot)
{
    for (bool server : {false, true})
    {
        SCOPED_TRACE(server);
        const std::string logFolder = folder + (server ? "/server" : "/client");
        ASSERT_TRUE(FrameCreateDirectory(logFolder.c_str()));
        centre.Init(configPath.c_str(), logFolder.c_str(), server);
        const int64_t id = centre.RegisterLogger("FileCheck", Kestrune::LOG_WRITER_FILE, 2, nullptr);
        KES_LOG_TO(centre.GetLogMgr(), id, Kestrune::LOGLEVEL_ERROR, "secret-free marker line\n");
        // The centre is shut down before the files are read, so the line logged above has to be on
        // disk by then.
        centre.Uninit();

        std::string content;
        const std::string logRoot = logFolder + "/log";
        DIR* days = opendir(logRoot.c_str());
        ASSERT_NE(days, nullptr);
        while (dirent* day = readdir(days))
        {
            if (day->d_name[0] == '.')
                continue;
            DIR* files = opendir((logRoot + "/" + day->d_name).c_str());
            // If opendir fails, files is null and the loop ends at once. The expected layout is
            // the log folder, then log, then one directory level, then the files.
            while (dirent* file = files ? readdir(files) : nullptr)
            {
                if (file->d_name[0] == '.')
                    continue;
                std::ifstream in(logRoot + "/" + day->d_name + "/" + file->d_name, std::ios::binary);
                std::stringstream data;
                data << in.rdbuf();
                content += data.str();
            }
            if (files)
                closedir(files);
        }
        closedir(days);
        ASSERT_FALSE(content.empty());
        // XOR with the same mask undoes itself, so this turns a scrambled file back into plain
        // text and a plain file into a scrambled one. The marker should therefore be found in just
        // one of the two strings.
        std::string unscrambled = content;
        for (char& c : unscrambled)
            c = static_cast<char>(c ^ Kestrune::kDefaultLogScrambleMask);
        const bool plain = content.find("secret-free marker line") != std::string::npos;
        const bool scrambled = unscrambled.find("secret-free marker line") != std::string::npos;
        EXPECT_EQ(plain, server);
        EXPECT_EQ(scrambled, !server);
    }
}

TEST(FileUpdateMonitor, StaysInertOnThisPlatform)
{
    struct Sink : IFileUpdateNotify
    {
        void OnFileUpdate(const char*) override { ++calls; }
        // Atomic because a running monitor could call from a thread of its own.
        std::atomic<int> calls{0};
    } sink;
    char pattern[] = "/tmp/monitortest-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string file = std::string(pattern) + "/LogConfig.xml";
    std::ofstream(file) << "<LogList/>";
    {
        CFileUpdateMonitor monitor;
        monitor.SetMonitorPath(pattern);
        monitor.AddNotify(file.c_str(), &sink);
        std::ofstream(file) << "<LogList><Log Name=\"A\" Level=\"3\"/></LogList>";
        // Leaves time for a monitor that did watch the rewritten file to report it.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_FALSE(monitor.IsRunning());
        monitor.StopMonitor();
    }
    EXPECT_EQ(sink.calls.load(), 0);
    FrameDeleteDirectory(pattern);
}
