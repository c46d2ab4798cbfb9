#include "E2eSupport.h"

#include "LineProcess.h"

#include "PollUntil.h"
#include "TempDir.h"

#include <QDir>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>

namespace e2etest {

namespace {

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
    const QSize size = QGuiApplication::primaryScreen()->size();
    const std::optional<QString> done =
        Output(QStringLiteral("ffmpeg"), {"-loglevel", "error", "-y", "-f", "x11grab", "-draw_mouse", "0", "-video_size",
                                          QStringLiteral("%1x%2").arg(size.width()).arg(size.height()), "-i",
                                          Env("DISPLAY"), "-frames:v", "1", file});
    return done ? QImage(file) : QImage();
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

} // namespace e2etest
