// Line layout, cutting and line ends of log messages, and the call-site holder.
#include "LogTestUtil.h"

#include "log/Log.h"
#include "log/LogMessage.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <iomanip>

using namespace Kestrune;
using logtest::LocalSeconds;

namespace {

// A manager that builds real messages and keeps what they emit, with no threads involved.
class CaptureMgr final : public ILogMgr
{
public:
    // One WriteLog call; the text is copied by its length, so it can be read after the message is
    // gone.
    struct Emitted
    {
        int64_t id;
        std::string text;
        LogLevel level;
    };

    std::string module;
    // A single level for all ids; SetLogLevel and GetLogLevel ignore the id they are given.
    LogLevel level = LOGLEVEL_TRACE;
    std::vector<Emitted> emitted;

    // This manager holds no loggers, so the ids used in the tests are free choices such as 7 or
    // 99.
    int64_t AddLogger(const LoggerConfig*, LogLevel) override { return 0; }
    void RemoveLogger(int64_t) override {}
    bool AddLogWriter(int64_t, ILogWriter*) override { return false; }
    bool RemoveLogWriter(int64_t, ILogWriter*) override { return false; }
    bool AddLogWriterByName(const char*, ILogWriter*) override { return false; }
    bool RemoveLogWriterByName(const char*, ILogWriter*) override { return false; }
    void WriteLog(int64_t id, const char* text, unsigned length, LogLevel lv) override
    {
        emitted.push_back({id, std::string(text, length), lv});
    }
    void SetLogLevel(int64_t, LogLevel lv) override { level = lv; }
    LogLevel GetLogLevel(int64_t) override { return level; }
    void SetLogSaveDays(int) override {}
    // The message gets this manager as its target, so the finished line comes back through
    // WriteLog and lands in emitted.
    ILogMessage* CreateLogMessage(int64_t id, LogLevel lv, const char* file, int line) override
    {
        return new LogMessage(this, module.c_str(), id, lv, file, line);
    }
    void SetModuleName(const char* name) override { module = name; }
};

// The platform table takes a plain function pointer, which cannot carry state, so the number it
// answers lives in a global that tests may change.
uint32_t g_fakeThreadId = 42;
uint32_t FakeThreadId() { return g_fakeThreadId; }

// Real platform operations except for a chosen thread number and a frozen clock.
class LogMessageTest : public ::testing::Test
{
protected:
    // Copies the installed operations, swaps only the thread number and installs the copy. The
    // copy is a member, so the pointer handed over stays valid for the whole test. The clock
    // stands at 9:05:03 and one microsecond, local time.
    void SetUp() override
    {
        InstallLogPlatform();
        m_ops = *GetLogPlatformOps();
        m_ops.GetThreadId = &FakeThreadId;
        SetLogPlatformOps(&m_ops);
        g_fakeThreadId = 42;
        SetLogTimeForTesting(LocalSeconds(2024, 1, 15, 9, 5, 3, 1));
    }
    // Both overrides are process-wide and would otherwise reach the tests that run next.
    void TearDown() override
    {
        SetLogTimeForTesting(0);
        InstallLogPlatform();
    }

    // Emits one message filled by fill and answers its line.
    template <typename Fill>
    std::string Line(LogLevel level, const char* file, int line, Fill fill)
    {
        // Drops lines of earlier calls, so that the count below is about this message alone.
        mgr.emitted.clear();
        {
            // The line is emitted when the holder goes out of scope, hence the inner block;
            // reading emitted inside it would find nothing yet.
            LogMessageHolder holder(&mgr, 7, level, file, line);
            fill(holder);
        }
        EXPECT_EQ(mgr.emitted.size(), 1u);
        // ASSERT macros need a function returning void, so the size is only expected above and an
        // empty list is handled here instead of calling back() on it.
        return mgr.emitted.empty() ? std::string() : mgr.emitted.back().text;
    }
    // The text goes through "%s", so a percent sign in it is not taken as a format. With the
    // fixture's time, thread and an empty module name, the header in front of it is 38 characters
    // long.
    std::string Printed(const char* text, LogLevel level = LOGLEVEL_TRACE)
    {
        return Line(level, "/src/meeting/Conf.cpp", 120,
                    [&](LogMessageHolder& h) { h.Printf("%s", text); });
    }

    CaptureMgr mgr;
    LogPlatformOps m_ops{};
};

TEST_F(LogMessageTest, HeaderHasTheFixedLayout)
{
    // An empty module name leaves the line starting with the space that separates it from the
    // time. The hour is not padded, while the thread number is right-aligned to five places, so 42
    // gets three more spaces.
    EXPECT_EQ(Printed("CConf::Join room=5"),
              " 9:05:03.000001 T    42 Conf.cpp 120] CConf::Join room=5\r\n");
    EXPECT_EQ(mgr.emitted.back().id, 7);
    EXPECT_EQ(mgr.emitted.back().level, LOGLEVEL_TRACE);
}

struct HeaderCase
{
    double time;
    LogLevel level;
    // Unsigned, because one case uses 4000000000, which does not fit a signed 32-bit number.
    uint32_t thread;
    const char* file;
    int line;
    const char* expected;
};

TEST_F(LogMessageTest, HeaderFieldsAcrossValues)
{
    // The edges covered here: a two-digit hour, a thread number wider than its five places, which
    // is printed whole, a file without a folder, a negative line number, and an unknown level,
    // shown as '?'. The file is cut after its last slash, so "d/" leaves an empty name and two
    // spaces in a row.
    const HeaderCase cases[] = {
        {LocalSeconds(2024, 7, 1, 0, 0, 0, 0), LOGLEVEL_INFO, 7, "a.cpp", 1,
         " 0:00:00.000000 I     7 a.cpp 1] x\r\n"},
        {LocalSeconds(2024, 7, 1, 23, 59, 59, 999999), LOGLEVEL_WARNING, 12345, "dir/b.mm", 88,
         " 23:59:59.999999 W 12345 b.mm 88] x\r\n"},
        {LocalSeconds(2024, 7, 1, 10, 7, 9, 120000), LOGLEVEL_ERROR, 4000000000u, "/x/y/c.h", 0,
         " 10:07:09.120000 E 4000000000 c.h 0] x\r\n"},
        {LocalSeconds(2024, 7, 1, 12, 30, 0, 5), LOGLEVEL_FATAL, 0, "noslash", -3,
         " 12:30:00.000005 F     0 noslash -3] x\r\n"},
        {LocalSeconds(2024, 7, 1, 12, 30, 0, 5), static_cast<LogLevel>(9), 1, "d/", 2,
         " 12:30:00.000005 ?     1  2] x\r\n"},
    };
    for (const HeaderCase& c : cases)
    {
        SetLogTimeForTesting(c.time);
        g_fakeThreadId = c.thread;
        EXPECT_EQ(Line(c.level, c.file, c.line, [](LogMessageHolder& h) { h.Printf("x"); }),
                  c.expected);
    }
}

TEST_F(LogMessageTest, ModuleNameStartsTheLine)
{
    mgr.SetModuleName("Kestrune");
    EXPECT_EQ(Printed("hi"), "Kestrune 9:05:03.000001 T    42 Conf.cpp 120] hi\r\n");
}

TEST_F(LogMessageTest, EveryLineEndsInExactlyOneCrLf)
{
    const std::string header = " 9:05:03.000001 T    42 Conf.cpp 120] ";
    EXPECT_EQ(Printed("done\n"), header + "done\r\n");
    EXPECT_EQ(Printed("done"), header + "done\r\n");
    // Only one trailing newline gives way to the line end; the one before it is part of the text
    // and stays.
    EXPECT_EQ(Printed("two\n\n"), header + "two\n\r\n");
    // No text at all: the header alone, still ended.
    EXPECT_EQ(Line(LOGLEVEL_TRACE, "/src/meeting/Conf.cpp", 120, [](LogMessageHolder&) {}),
              header + "\r\n");
}

TEST_F(LogMessageTest, LongTextIsCutAt4093CharactersBeforeTheLineEnd)
{
    const std::string text(5000, 'a');
    const std::string header = " 9:05:03.000001 T    42 Conf.cpp 120] ";
    // The limit covers the header too: 4093 - 38 leaves 4055 letters, and the line end brings the
    // whole to 4095.
    const std::string expected = header + std::string(4093 - header.size(), 'a') + "\r\n";
    EXPECT_EQ(Printed(text.c_str()), expected);
    // Streamed text must meet the same limit as printf text.
    EXPECT_EQ(Line(LOGLEVEL_TRACE, "/src/meeting/Conf.cpp", 120,
                   [&](LogMessageHolder& h) { h.Get()->GetStream() << text; }),
              expected);
    // Streamed text after a cut-off printf adds nothing, and the stream stays usable.
    EXPECT_EQ(Line(LOGLEVEL_TRACE, "/src/meeting/Conf.cpp", 120,
                   [&](LogMessageHolder& h) {
                       h.Printf("%s", text.c_str());
                       std::ostream& s = h.Get()->GetStream() << "more";
                       EXPECT_TRUE(s.good());
                   }),
              expected);
}

TEST_F(LogMessageTest, HugeModuleNameStillGivesABoundedLine)
{
    // The module name alone exceeds the 4093 characters, so neither the rest of the header nor the
    // text fits, yet the line end is still there.
    mgr.SetModuleName(std::string(5000, 'm').c_str());
    const std::string line = Printed("text");
    ASSERT_EQ(line.size(), 4095u);
    EXPECT_EQ(line.substr(4093), "\r\n");
    EXPECT_EQ(line.find("text"), std::string::npos);
}

TEST_F(LogMessageTest, StreamKeepsZeroFillAfterTheHeader)
{
    const std::string line = Line(LOGLEVEL_TRACE, "f.cpp", 3, [](LogMessageHolder& h) {
        // The zero fill set for the header stays in force for the caller's text: width 4 turns 7
        // into 0007. The width holds for one value only, so ff is not padded.
        h.Get()->GetStream() << "id=" << std::setw(4) << 7 << " hex=" << std::hex << 255;
    });
    EXPECT_EQ(line, " 9:05:03.000001 T    42 f.cpp 3] id=0007 hex=ff\r\n");
}

TEST_F(LogMessageTest, WideFormatIsWrittenAsUtf8)
{
    const std::string line = Line(LOGLEVEL_TRACE, "f.cpp", 3, [](LogMessageHolder& h) {
        // FormatW takes a va_list, which only a variadic function can build, hence this small
        // wrapper.
        auto wide = [&](const wchar_t* format, ...) {
            va_list args;
            va_start(args, format);
            h.Get()->FormatW(format, args);
            va_end(args);
        };
        // The characters outside ASCII take two or three bytes: U+00E9 becomes C3 A9 and U+4E2D
        // becomes E4 B8 AD.
        wide(L"user %ls #%d", L"J\u00e9r\u00f4me \u4e2d", 3);
    });
    EXPECT_EQ(line, " 9:05:03.000001 T    42 f.cpp 3] user J\xc3\xa9r\xc3\xb4me \xe4\xb8\xad #3\r\n");
}

class Stats final : public IPrintableObject
{
public:
    const char* ToString() override { return "rtt=12 loss=0.5%"; }
};

TEST_F(LogMessageTest, PrintableObjectsPrintTheirText)
{
    Stats stats;
    const std::string line = Line(LOGLEVEL_TRACE, "f.cpp", 3, [&](LogMessageHolder& h) {
        // Print answers the stream, so more text can be chained to it.
        h.Get()->Print(&stats) << " after";
        // A null object adds nothing to the line and must not be dereferenced.
        h.Get()->Print(nullptr);
    });
    EXPECT_EQ(line, " 9:05:03.000001 T    42 f.cpp 3] rtt=12 loss=0.5% after\r\n");
}

TEST_F(LogMessageTest, PrintfTextStopsAtAnEmbeddedNul)
{
    const std::string line = Line(LOGLEVEL_TRACE, "f.cpp", 3, [](LogMessageHolder& h) {
        // The %c writes a zero byte after "ab", so the "de" behind it never reaches the line,
        // while the line end still does.
        h.Printf("ab%cde", 0);
    });
    EXPECT_EQ(line, " 9:05:03.000001 T    42 f.cpp 3] ab\r\n");
}

TEST_F(LogMessageTest, HolderWithoutManagerDoesNothing)
{
    // Without a manager no message is created, so Get answers null and Printf has to cope with
    // that.
    LogMessageHolder holder(nullptr, 7, LOGLEVEL_FATAL, "f.cpp", 1);
    EXPECT_EQ(holder.Get(), nullptr);
    holder.Printf("nothing %d", 1);
}

// A counter that shows whether a statement's arguments were evaluated.
int Evaluated(int* counter) { return ++*counter; }

TEST_F(LogMessageTest, CallSiteTestsTheLevelBeforeBuildingAnything)
{
    int evaluated = 0;
    mgr.level = LOGLEVEL_TRACE;
    // The level is allowed, so the argument is evaluated once and evaluated becomes 1.
    KES_LOG_TO(&mgr, 7, LOGLEVEL_TRACE, "n=%d", Evaluated(&evaluated));
    ASSERT_EQ(mgr.emitted.size(), 1u);
    EXPECT_NE(mgr.emitted[0].text.find("] n=1\r\n"), std::string::npos);
    // The macro itself supplies the file name, so the header names this test's source.
    EXPECT_NE(mgr.emitted[0].text.find("LogMessageTest.cpp"), std::string::npos);

    mgr.level = LOGLEVEL_WARNING; // TRACE now suppressed, WARNING still written
    KES_LOG_TO(&mgr, 7, LOGLEVEL_TRACE, "n=%d", Evaluated(&evaluated));
    KES_LOG_TO(&mgr, 7, LOGLEVEL_WARNING, "w");
    // No logger id, or no manager: nothing either.
    KES_LOG_TO(&mgr, 0, LOGLEVEL_FATAL, "n=%d", Evaluated(&evaluated));
    KES_LOG_TO(static_cast<ILogMgr*>(nullptr), 7, LOGLEVEL_FATAL, "n=%d", Evaluated(&evaluated));
    // Still 1: none of the three suppressed statements called Evaluated, so a suppressed log line
    // costs no argument work and has no side effects.
    EXPECT_EQ(evaluated, 1);
    ASSERT_EQ(mgr.emitted.size(), 2u);
    EXPECT_EQ(mgr.emitted[1].level, LOGLEVEL_WARNING);
}

TEST_F(LogMessageTest, ProgramWidePairDrivesTheShortMacros)
{
    g_pLogMgr = &mgr;
    g_hLogger = 0;
    // Even the highest level is dropped while the logger id is 0.
    KES_LOGF("dropped without a logger");
    EXPECT_TRUE(mgr.emitted.empty());

    g_hLogger = 99;
    mgr.level = LOGLEVEL_TRACE;
    // INFO ranks below TRACE here, so a TRACE threshold suppresses it and four of the five calls
    // get through.
    KES_LOGI("info suppressed");
    KES_LOGT("t");
    KES_LOGW("w");
    KES_LOGE("e");
    KES_LOGF("f");
    // The pair is cleared before the first ASSERT that follows, since a failing one leaves the
    // test early and the global would then point to a destroyed manager.
    g_pLogMgr = nullptr;
    g_hLogger = 0;
    KES_LOGF("dropped without a manager");

    ASSERT_EQ(mgr.emitted.size(), 4u);
    const char letters[] = {'T', 'W', 'E', 'F'};
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(mgr.emitted[i].id, 99);
        // Position 16 holds the level letter: " 9:05:03.000001" fills 0 to 14 and a space is at
        // 15. This depends on the empty module name and the one-digit hour.
        EXPECT_EQ(mgr.emitted[i].text.substr(16, 1), std::string(1, letters[i]));
    }
}

TEST(LogLevelTest, NamesAndLetters)
{
    const std::pair<LogLevel, const char*> levels[] = {{LOGLEVEL_INFO, "INFO"},
                                                       {LOGLEVEL_TRACE, "TRACE"},
                                                       {LOGLEVEL_WARNING, "WARNING"},
                                                       {LOGLEVEL_ERROR, "ERROR"},
                                                       {LOGLEVEL_FATAL, "FATAL"}};
    for (const auto& [level, name] : levels)
    {
        EXPECT_STREQ(GetLogLevelName(level), name);
        // The letter in the header is the first letter of the level's name.
        EXPECT_EQ(GetLogLevelLetter(level), name[0]);
    }
    // Values outside the named levels give an empty name, not null, and the letter '?'.
    EXPECT_STREQ(GetLogLevelName(static_cast<LogLevel>(0)), "");
    EXPECT_EQ(GetLogLevelLetter(static_cast<LogLevel>(6)), '?');
}

} // namespace
