// Reading a pending crash report back and turning it into a ".crash" file: the parser's checks,
// the shift of the crash time to local time, and the whole conversion of a real crash.
#include "shell/crash/CrashConversion.h"
#include "shell/crash/CrashReport.h"
#include "shell/crash/CrashReporter.h"

#include "CrashTestSupport.h"
#include "ShellTestEnv.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <csignal>
#include <ctime>

namespace {

// Takes a crash report from raw bytes to a finished ".crash" file in three steps: parsing, the
// shift of its time and the conversion on disk. The parser tests share one good report, kReport,
// and damage a copy of it one piece at a time, so a refusal can be traced to that piece. The shift
// tests fix the zone to one with a half-hour offset, so a missing or whole-hour shift shows. The
// conversion tests work in a temporary documents folder, where a CrashReporter finds the pending
// report left by a crashed child process or written by hand.
const QByteArray kReport = "KesCrashReport 1\nsignal 11\ncode 1\naddress 0x0000000000000010\ntime 1765753200.042\n"
                           "pid 77\nprocess kestrune\nbacktrace\nkestrune(+0x1234) [0x5555]\nlibc.so.6(+0x99) [0x7f00]\n";

// The zone is fixed for a test and put back after it.
class ScopedZone
{
public:
    // The member sets TZ before the constructor's body runs, so tzset() reads the new value; the C
    // library's local time functions rely on what it reads.
    explicit ScopedZone(const char* zone) : m_env("TZ", zone) { tzset(); }
    ~ScopedZone() { tzset(); }

private:
    shelltest::ScopedEnv m_env;
};

TEST(CrashReportParseTest, ReadsEveryField)
{
    QString error;
    const auto report = CrashReport::Parse(kReport, &error);
    ASSERT_TRUE(report) << error.toStdString();
    EXPECT_EQ(report->signalName(), "SIGSEGV");
    // The code number means something only together with its signal: 1 stands for SEGV_MAPERR
    // because the signal is 11.
    EXPECT_EQ(report->signalCode(), "SEGV_MAPERR");
    EXPECT_EQ(report->address, 0x10u);
    // The seconds and the three digits after the point join into milliseconds: 1765753200 * 1000 +
    // 42.
    EXPECT_EQ(report->timestamp.toMSecsSinceEpoch(), 1765753200042LL);
    EXPECT_EQ(report->pid, 77);
    EXPECT_EQ(report->processName, "kestrune");
    // Every line after "backtrace" is a frame, and the newline that ends the report adds no empty
    // one.
    EXPECT_EQ(report->frames, QStringList({"kestrune(+0x1234) [0x5555]", "libc.so.6(+0x99) [0x7f00]"}));
}

TEST(CrashReportParseTest, RefusesWhatIsNoWholeReport)
{
    // Each case edits its own QByteArray copy, since replace() works in place and kReport is
    // const. Some cases differ from a good report in form alone: "16" is the same address as 0x10
    // but lacks the prefix, and ".42" lacks the third digit. The long address has 17 hex digits,
    // one more than 64 bits can hold.
    const struct
    {
        const char* name;
        QByteArray data;
    } cases[] = {
        {"empty", ""},
        {"other magic", QByteArray(kReport).replace("KesCrashReport 1", "KesCrashReport 9")},
        {"signal out of range", QByteArray(kReport).replace("signal 11", "signal 99")},
        {"signal not a number", QByteArray(kReport).replace("signal 11", "signal x")},
        {"no signal", QByteArray(kReport).replace("signal 11\n", "")},
        {"no time", QByteArray(kReport).replace("time 1765753200.042\n", "")},
        {"time with a short fraction", QByteArray(kReport).replace(".042", ".42")},
        {"time past the year 9999", QByteArray(kReport).replace("1765753200", "99999999999999")},
        {"address too long", QByteArray(kReport).replace("0x0000000000000010", "0x10000000000000000")},
        {"address without 0x", QByteArray(kReport).replace("0x0000000000000010", "16")},
        {"line without a value", QByteArray(kReport).replace("pid 77", "pid")},
        {"line too long", QByteArray(kReport).replace("process kestrune", "process " + QByteArray(2000, 'a'))},
        {"cut before the frames", kReport.left(kReport.indexOf("backtrace"))},
    };
    for (const auto& c : cases)
    {
        // Made anew for each case, so a message left by an earlier case cannot pass for this
        // one's.
        QString error;
        EXPECT_FALSE(CrashReport::Parse(c.data, &error)) << c.name;
        EXPECT_FALSE(error.isEmpty()) << c.name;
    }
}

TEST(CrashReportParseTest, BoundsFramesAndTheirLength)
{
    // kReport ends inside its backtrace, so whatever is appended here counts as further frames.
    QByteArray data = kReport;
    for (int i = 0; i < 1000; ++i)
        data += QByteArray(3000, 'f') + '\n';
    const auto report = CrashReport::Parse(data, nullptr);
    ASSERT_TRUE(report);
    // Of the 2 + 1000 frames offered 256 are kept, so the last one kept is a 3000-byte line, cut
    // to 1024. Too long a frame is shortened, while too long a field line, as in the refusals
    // above, costs the whole report.
    EXPECT_EQ(report->frames.size(), 256);
    EXPECT_EQ(report->frames.last().size(), 1024);
}

TEST(CrashTimeShiftTest, PutsLocalDigitsInThe25Characters)
{
    ScopedZone zone("Asia/Kolkata");
    const auto report = CrashReport::Parse(kReport, nullptr);
    ASSERT_TRUE(report);
    const QString text = CrashReportText(*report);
    // The report text gives the time in GMT; this is checked first, so that the next check shows
    // the shift alone.
    ASSERT_TRUE(text.contains("Date/Time:       2025-12-14 23:00:00 +0000\n")) << text.toStdString();
    const QString shifted = ShiftCrashTimeToLocal(text);
    // 23:00 GMT is 04:30 the next day in India; the description keeps its "+0000".
    EXPECT_TRUE(shifted.contains("Date/Time:       2025-12-15 04:30:00 +0000\n")) << shifted.toStdString();
    // The 25 characters are the 19 of date and time, a space and the 5 of the offset. They are
    // replaced in place, so the text around them must not move.
    EXPECT_EQ(shifted.size(), text.size());
}

TEST(CrashTimeShiftTest, LeavesTextWithoutAWholeTimeAlone)
{
    ScopedZone zone("Asia/Kolkata");
    // The texts fail at different points: no label, a time cut before its seconds, a month 99, a
    // letter in the offset, and a label with nothing after it. The last has a valid time, but
    // adding 5:30 would need a year of five digits, which the fixed width cannot hold.
    for (const QString& text : {QString("no label here"), QString("Date/Time:       2025-12-14 23:00"),
                                QString("Date/Time:       2025-99-14 23:00:00 +0000"),
                                QString("Date/Time:       2025-12-14 23:00:00 +00x0"), QString("Date/Time"),
                                // India is ahead of GMT: past the year 9999.
                                QString("Date/Time:       9999-12-31 23:59:59 +0000\nOS Version:      Linux\n")})
        EXPECT_EQ(ShiftCrashTimeToLocal(text), text) << text.toStdString();
}

struct ConversionFixture : ::testing::Test
{
    // Members are set up in the order they stand: the reporter and both paths derive from this
    // folder, so it has to come first.
    kes_test::TempDir dir{"crash-conversion"};
    QString documents = QString::fromStdString(dir.Path().string());
    CrashReporter reporter{CrashReporter::PendingFolderIn(documents)};
    QString crashFolder = QDir(documents).filePath("CrashReporter");

    // Opening a file for writing does not make its folder, so the pending folder must exist before
    // a report is written.
    void SetUp() override { ASSERT_TRUE(QDir().mkpath(reporter.folder())); }
    void WritePending(const QByteArray& data)
    {
        // The file closes on return, which flushes the bytes before the converter reads them.
        QFile file(reporter.pendingReportPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(data);
    }
};

TEST_F(ConversionFixture, RealCrashBecomesOneCrashFileInLocalTime)
{
    ScopedZone zone("Asia/Kolkata");
    // A shell reports a process ended by a signal as 128 plus its number, here 128 + 11 = 139.
    ASSERT_EQ(shelltest::RunCrashChild(reporter.pendingReportPath(), "segv"), 128 + SIGSEGV);
    const QDateTime now = QDateTime::currentDateTime();
    const QString path = ConvertPendingCrashReport(reporter, crashFolder, now);
    ASSERT_FALSE(path.isEmpty());
    EXPECT_FALSE(reporter.hasPendingCrashReport());
    // Exactly one file may appear, and it has to be the one whose path was returned.
    EXPECT_EQ(QDir(crashFolder).entryList(QDir::Files), QStringList{QFileInfo(path).fileName()});
    // The file name carries the local offset, +0530 for India, unlike the time in the text, which
    // keeps its "+0000".
    EXPECT_TRUE(path.endsWith("+0530.crash")) << path.toStdString();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(text.contains("Exception Type:  SIGSEGV")) << text.toStdString();
    EXPECT_TRUE(text.contains("shell_crash_child"));
    // The crash happened a moment ago: its local digits are those of the local clock now.
    const qsizetype at = text.indexOf("Date/Time") + 17;
    // The label "Date/Time:" and its seven spaces take 17 characters; the 19 after them are the
    // date and time without the offset.
    const QDateTime shown = QDateTime::fromString(text.mid(at, 19), "yyyy-MM-dd HH:mm:ss");
    // The clock's time goes through the same text form, so both sides lose their milliseconds and
    // zone and can be compared. Without the shift they would lie 19800 seconds apart, far over the
    // 60 allowed.
    EXPECT_LE(std::abs(shown.secsTo(QDateTime::fromString(now.toString("yyyy-MM-dd HH:mm:ss"), "yyyy-MM-dd HH:mm:ss"))), 60)
        << text.mid(at, 25).toStdString();

    // Nothing pending: nothing more.
    EXPECT_TRUE(ConvertPendingCrashReport(reporter, crashFolder, now).isEmpty());
}

TEST_F(ConversionFixture, UnparsableReportIsPurgedWithoutAFile)
{
    WritePending("garbage");
    EXPECT_TRUE(ConvertPendingCrashReport(reporter, crashFolder, QDateTime::currentDateTime()).isEmpty());
    // A report that cannot be read is removed as well; left in place, it would count as pending
    // again at the next look.
    EXPECT_FALSE(reporter.hasPendingCrashReport());
    EXPECT_TRUE(QDir(crashFolder).entryList(QDir::Files).isEmpty());
}

} // namespace
