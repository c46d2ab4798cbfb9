#include "E2eSupport.h"

#include "LineProcess.h"

#include "PollUntil.h"
#include "TempDir.h"
#include "log/LogPlatform.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QPixmap>
#include <QScreen>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>
#include <utility>
#include <vector>

namespace e2etest {

namespace {

// A failure's report shows this much of the end of a program's standard error, and of a file.
constexpr qint64 kReportedBytes = 64 * 1024;

// The reports of the programs whose watches ended during the running test, and the watches
// that still run.
std::vector<QString>& EndedReports()
{
    static std::vector<QString> reports;
    return reports;
}
std::vector<const ProcessWatch*>& LiveWatches()
{
    static std::vector<const ProcessWatch*> watches;
    return watches;
}
// The running test's grabs of the display by file, the last of each name: written only when the
// test fails, as a passing test's pictures are never looked at and a PNG of the display is dear.
std::map<QString, QImage>& HeldGrabs()
{
    static std::map<QString, QImage> grabs;
    return grabs;
}

// Prints what the programs of a failed test left, once the test (and its fixture) has ended.
class FailureReport final : public ::testing::EmptyTestEventListener
{
    void OnTestStart(const ::testing::TestInfo&) override
    {
        EndedReports().clear();
        HeldGrabs().clear();
    }
    void OnTestEnd(const ::testing::TestInfo& test) override
    {
        std::vector<QString> reports = std::exchange(EndedReports(), {});
        const std::map<QString, QImage> grabs = std::exchange(HeldGrabs(), {});
        if (!test.result()->Failed())
            return;
        for (const auto& [file, grab] : grabs)
            grab.save(file);
        for (const ProcessWatch* watch : LiveWatches())
            reports.push_back(watch->Report());
        std::cerr << "\n=== The programs of the failed test " << test.test_suite_name() << "."
                  << test.name() << " (" << reports.size() << ") ===\n";
        for (const QString& report : reports)
            std::cerr << report.toStdString() << "\n";
        std::cerr << "=== end of the programs' reports ===\n" << std::flush;
    }
};

const bool g_failureReportInstalled = []
{
    ::testing::UnitTest::GetInstance()->listeners().Append(new FailureReport);
    return true;
}();

// The last `bytes` of the file as text, with a note of what was left out; none when it does not
// exist. A scrambled file is read back through its mask.
std::optional<QString> Tail(const QString& path, qint64 bytes, std::optional<uint8_t> scrambleMask = std::nullopt)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const qint64 size = file.size();
    QString text;
    if (size > bytes)
    {
        file.seek(size - bytes);
        text = QStringLiteral("[the first %1 bytes left out]\n").arg(size - bytes);
    }
    QByteArray content = file.readAll();
    if (scrambleMask)
        Kestrune::ScrambleLogBytes(content.constData(), content.data(), static_cast<size_t>(content.size()),
                                   *scrambleMask);
    return text + QString::fromLocal8Bit(content);
}

// The sanitizer reports in a program's standard error: from each report's first line to its
// summary.
QString SanitizerReports(const QString& errors)
{
    static const QRegularExpression start(QStringLiteral(
        R"(^(==\d+==ERROR: \w+Sanitizer|WARNING: ThreadSanitizer|.*: runtime error: ))"));
    QString found;
    bool inside = false;
    for (const QString& line : errors.split('\n'))
    {
        if (!inside && start.match(line).hasMatch())
            inside = true;
        if (!inside)
            continue;
        found += line + '\n';
        if (line.startsWith(QLatin1String("SUMMARY: ")))
            inside = false;
    }
    return found;
}

// The standard output of a helper program that ended well; none otherwise.
std::optional<QString> Output(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program, arguments);
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    return QString::fromLocal8Bit(process.readAllStandardOutput());
}

} // namespace

QString Env(const char* name)
{
    return QString::fromLocal8Bit(std::getenv(name));
}

std::optional<QProcessEnvironment> ClientEnvironment(const kes_test::TempDir& home)
{
    const std::string runtime = home.File("run");
    if (mkdir(runtime.c_str(), 0700) != 0 && errno != EEXIST)
        return std::nullopt;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", QString::fromStdString(home.Path().string()));
    env.insert("XDG_CONFIG_HOME", QString::fromStdString(home.File("config")));
    env.insert("XDG_DATA_HOME", QString::fromStdString(home.File("data")));
    env.insert("XDG_CACHE_HOME", QString::fromStdString(home.File("cache")));
    env.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtime));
    // The client is a program, not a test: what it keeps until its end is no leak here.
    env.insert("ASAN_OPTIONS", "detect_leaks=0");
    return env;
}

QString UiOutputFile(const QString& name)
{
    const QDir output(Env("KES_UI_OUTPUT_DIR"));
    output.mkpath(QStringLiteral("."));
    return output.filePath(name + ".png");
}

QImage GrabDisplay(const QString& file)
{
    // The root window's picture straight from the X server: no pointer, every window on it.
    const QImage grab = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    HeldGrabs()[file] = grab;
    return grab;
}

QImage SettledPicture(const QRect& area, const QString& name)
{
    const QString file = UiOutputFile(name + "-display");
    QImage before;
    QImage settled;
    kes_test::PollUntil(
        [&] {
            const QImage shot = GrabDisplay(file).copy(area).convertToFormat(QImage::Format_ARGB32);
            if (!shot.isNull() && shot == before)
                settled = shot;
            before = shot;
            return !settled.isNull();
        },
        std::chrono::minutes(1), std::chrono::milliseconds(200));
    return settled;
}

std::optional<QRect> LargestClientWindow()
{
    const std::optional<QString> tree = Output(QStringLiteral("xwininfo"), {"-root", "-tree"});
    if (!tree)
        return std::nullopt;
    // Without a window manager the top-level windows are the root's children: their places are
    // places on the display.
    static const QRegularExpression line(
        QStringLiteral(R"((0x[0-9a-f]+) "[^"]*": \("kestrune" "[^"]*"\)\s+(\d+)x(\d+)\+(-?\d+)\+(-?\d+))"));
    std::optional<QRect> largest;
    for (QRegularExpressionMatchIterator it = line.globalMatch(*tree); it.hasNext();)
    {
        const QRegularExpressionMatch match = it.next();
        const QRect place(match.captured(4).toInt(), match.captured(5).toInt(), match.captured(2).toInt(),
                          match.captured(3).toInt());
        if (largest && place.width() * place.height() <= largest->width() * largest->height())
            continue;
        const std::optional<QString> info = Output(QStringLiteral("xwininfo"), {"-id", match.captured(1)});
        if (info && info->contains(QLatin1String("Map State: IsViewable")))
            largest = place;
    }
    return largest;
}

int Heard(LineProcess& server, int command)
{
    server.Send(QStringLiteral("heard %1").arg(command));
    const std::optional<QString> answer =
        server.NextLine([](const QString& line) { return line.startsWith("puppet: heard "); });
    return answer ? answer->section(' ', 3, 3).toInt() : -1;
}

ProcessWatch::ProcessWatch(QProcess& process, const QString& name)
    : m_process(process), m_name(name), m_errorFile(QString::fromStdString(m_dir.File("stderr")))
{
    LiveWatches().push_back(this);
}

ProcessWatch::~ProcessWatch()
{
    std::erase(LiveWatches(), this);
    if (m_pid != 0)
        EndedReports().push_back(Report());
}

void ProcessWatch::Prepare()
{
    m_process.setStandardErrorFile(m_errorFile);
}

void ProcessWatch::Started()
{
    m_pid = m_process.processId();
}

bool ProcessWatch::Ended() const
{
    return m_process.state() == QProcess::NotRunning || m_process.waitForFinished(0);
}

void ProcessWatch::EndingByTest()
{
    m_endedByTest = !Ended();
}

void ProcessWatch::AlsoShow(const QString& label, const QString& file)
{
    const QFileInfo info(file);
    m_shown.append({label, info.absolutePath(), info.fileName(), std::nullopt});
}

void ProcessWatch::AlsoShowFiles(const QString& label, const QString& folder, const QString& nameFilter,
                                 std::optional<uint8_t> scrambleMask)
{
    m_shown.append({label, folder, nameFilter, scrambleMask});
}

QString ProcessWatch::ErrorOutput() const
{
    QFile file(m_errorFile);
    return file.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(file.readAll()) : QString();
}

QString ProcessWatch::Report() const
{
    QString ending;
    if (!Ended())
        ending = QStringLiteral("still running");
    else if (m_process.exitStatus() == QProcess::CrashExit)
    {
        // A process that a signal ended has the signal as its code.
        const int signal = m_process.exitCode();
        ending = QStringLiteral("ended by signal %1 (%2)")
                     .arg(signal)
                     .arg(QString::fromLocal8Bit(strsignal(signal)));
    }
    else
        ending = QStringLiteral("exited with status %1").arg(m_process.exitCode());
    if (m_endedByTest)
        ending = QStringLiteral("still ran when the test ended it; then ") + ending;
    QString report = QStringLiteral("--- %1 (pid %2): %3\n").arg(m_name).arg(m_pid).arg(ending);
    const QString errors = ErrorOutput();
    const QString sanitizer = SanitizerReports(errors);
    report += sanitizer.isEmpty() ? QStringLiteral("no sanitizer report\n")
                                  : QStringLiteral("sanitizer report:\n") + sanitizer;
    report += QStringLiteral("standard error:\n") +
              Tail(m_errorFile, kReportedBytes).value_or(QStringLiteral("[none kept]\n"));
    for (const Shown& shown : m_shown)
    {
        QStringList files;
        for (QDirIterator it(shown.folder, {shown.nameFilter}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
             it.hasNext();)
            files.append(it.next());
        files.sort();
        for (const QString& file : files)
            if (const std::optional<QString> text = Tail(file, kReportedBytes, shown.scrambleMask))
                report += QStringLiteral("\n%1 (%2):\n%3").arg(shown.label, file, *text);
    }
    return report;
}

} // namespace e2etest
