// The crash handler in a real process that crashes: the pending report it leaves and the signal
// that still ends the process.
#include "shell/crash/CrashReporter.h"
#include "shell/crash/CrashSignalHandler.h"

#include "CrashTestSupport.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <csignal>
#include <cstdlib>
#include <string>

namespace {

// Runs the crash child once for each way of crashing and reads back what its handler wrote before
// the process died. The case's word is the child's argument, and its signal is expected twice: in
// the shell's exit status and in the report's second line. Every test makes its own temporary
// folder and creates the pending folder in it first, because the child is given only a file path.
// Two further tests look at the fault address and at a pending file that is too large to load.
struct CrashCase
{
    const char* how;
    int signal;
};

class CrashHandlerTest : public ::testing::TestWithParam<CrashCase>
{
};

TEST_P(CrashHandlerTest, LeavesPendingReportAndDiesOfTheSignal)
{
    kes_test::TempDir dir("crash-handler");
    CrashReporter reporter(CrashReporter::PendingFolderIn(QString::fromStdString(dir.Path().string())));
    ASSERT_TRUE(QDir().mkpath(reporter.folder()));
    // Nothing may be pending beforehand, or the report found below could not be put down to this
    // crash.
    ASSERT_FALSE(reporter.hasPendingCrashReport());

    // For "abort" this is 128 + 6 = 134. The child's own exit codes are 2 to 4, so a bad argument,
    // a failed installation or a crash that did not happen cannot look like the expected signal.
    EXPECT_EQ(shelltest::RunCrashChild(reporter.pendingReportPath(), GetParam().how), 128 + GetParam().signal);

    ASSERT_TRUE(reporter.hasPendingCrashReport());
    // No temporary file may be left beside the report once the process has died.
    EXPECT_FALSE(QFile::exists(reporter.pendingReportPath() + ".tmp"));
    QString error;
    const auto data = reporter.loadPendingCrashReportDataAndReturnError(&error);
    ASSERT_TRUE(data) << error.toStdString();
    const QList<QByteArray> lines = data->split('\n');
    // Stops the test before the fixed positions below are read from a list that is too short.
    ASSERT_GT(lines.size(), 8);
    EXPECT_EQ(lines[0], QByteArray(shell::crash::kPendingReportMagic));
    EXPECT_EQ(lines[1], "signal " + QByteArray::number(GetParam().signal));
    // The list is searched for a whole line, so a frame that merely contains the word would not
    // match.
    const qsizetype backtrace = lines.indexOf("backtrace");
    ASSERT_GT(backtrace, 0);
    // The frames name the crashing program.
    EXPECT_TRUE(data->mid(data->indexOf("backtrace")).contains("shell_crash_child"));

    // Purging has to report success and also make the report disappear for the next check.
    EXPECT_TRUE(reporter.purgePendingCrashReport());
    EXPECT_FALSE(reporter.hasPendingCrashReport());
}

// "segv" and "overflow" end in the same signal but test different things: after an overflow the
// thread's stack is used up, so the handler can run only on a stack of its own. The word also
// names the test, so each must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Signals, CrashHandlerTest,
                         ::testing::Values(CrashCase{"segv", SIGSEGV}, CrashCase{"overflow", SIGSEGV},
                                           CrashCase{"bus", SIGBUS}, CrashCase{"ill", SIGILL},
                                           CrashCase{"fpe", SIGFPE}, CrashCase{"abort", SIGABRT}),
                         [](const auto& info) { return std::string(info.param.how); });

TEST(CrashHandlerAddressTest, FaultReportsItsAddress)
{
    kes_test::TempDir dir("crash-handler");
    CrashReporter reporter(CrashReporter::PendingFolderIn(QString::fromStdString(dir.Path().string())));
    ASSERT_TRUE(QDir().mkpath(reporter.folder()));
    ASSERT_EQ(shelltest::RunCrashChild(reporter.pendingReportPath(), "segv"), 128 + SIGSEGV);
    const auto data = reporter.loadPendingCrashReportDataAndReturnError(nullptr);
    ASSERT_TRUE(data);
    EXPECT_TRUE(data->contains("\ncode 1\n")) << data->toStdString(); // SEGV_MAPERR
    // The child writes to 0x10, and the report pads that to 16 hex digits. The newlines on both
    // sides make the check cover a whole line.
    EXPECT_TRUE(data->contains("\naddress 0x0000000000000010\n")) << data->toStdString();
}

TEST(CrashReporterTest, RefusesAnOversizedPendingReport)
{
    kes_test::TempDir dir("crash-handler");
    CrashReporter reporter(CrashReporter::PendingFolderIn(QString::fromStdString(dir.Path().string())));
    ASSERT_TRUE(QDir().mkpath(reporter.folder()));
    QFile file(reporter.pendingReportPath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Growing the file with resize() gives it 2 MiB without writing any content, so the length is
    // what sets it apart.
    ASSERT_TRUE(file.resize(2 * 1024 * 1024));
    file.close();
    QString error;
    EXPECT_FALSE(reporter.loadPendingCrashReportDataAndReturnError(&error));
    EXPECT_FALSE(error.isEmpty());
}

} // namespace
