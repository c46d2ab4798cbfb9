#include "shell/settings/AutostartEntry.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSaveFile>

#include <cerrno>
#include <sys/stat.h>

namespace shell {

namespace {

// An Exec argument as the desktop entry format wants it: quoted when it holds a character that
// is reserved there, with '"', '`', '$' and '\' escaped inside the quotes; '%' is doubled so
// that no part of a path reads as a field code.
QString ExecArgument(const QString& path)
{
    QString quoted;
    bool needsQuotes = false;
    for (const QChar c : path)
    {
        if (c == QLatin1Char('%'))
        {
            quoted += QLatin1String("%%");
            continue;
        }
        if (QStringLiteral(" \t\n\"'\\><~|&;$*?#()`=").contains(c))
            needsQuotes = true;
        if (QStringLiteral("\"`$\\").contains(c))
            quoted += QLatin1Char('\\');
        quoted += c;
    }
    if (needsQuotes)
        quoted = QLatin1Char('"') + quoted + QLatin1Char('"');
    // The value is a string of the format too, whose own escapes are read first: every
    // backslash is written twice.
    return quoted.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
}

// A value of a desktop entry keeps to one line.
QString OneLine(QString text)
{
    return text.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
}

// Makes the folder and any missing parents; errno of the first failure, 0 on success.
int MakeFolder(const QString& folder)
{
    const QByteArray path = QFile::encodeName(folder);
    for (qsizetype at = 1; at <= path.size(); ++at)
    {
        if (at < path.size() && path[at] != '/')
            continue;
        const QByteArray part = path.left(at);
        if (::mkdir(part.constData(), 0700) != 0 && errno != EEXIST)
            return errno;
    }
    struct stat info = {};
    if (::stat(path.constData(), &info) != 0)
        return errno;
    return S_ISDIR(info.st_mode) ? 0 : ENOTDIR;
}

} // namespace

AutostartPlace CurrentAutostartPlace()
{
    AutostartPlace place;
    if (QCoreApplication::instance())
        place.binaryPath = QCoreApplication::applicationFilePath();
    const QString configHome = qEnvironmentVariable("XDG_CONFIG_HOME");
    // XDG's base directory rules ignore a relative path.
    place.configHome = QDir::isAbsolutePath(configHome) ? configHome : QDir::homePath() + QLatin1String("/.config");
    place.appId = QGuiApplication::desktopFileName();
    place.name = QCoreApplication::applicationName();
    return place;
}

QString AutostartEntryPath(const AutostartPlace& place)
{
    return place.configHome + QLatin1String("/autostart/") + place.appId + QLatin1String(".desktop");
}

QByteArray AutostartEntryText(const AutostartPlace& place)
{
    const QString name = OneLine(place.name.isEmpty() ? place.appId : place.name);
    const QString text = QLatin1String("[Desktop Entry]\nType=Application\nName=") + name +
                         QLatin1String("\nExec=") + ExecArgument(place.binaryPath) +
                         QLatin1String("\nTerminal=false\nX-GNOME-Autostart-enabled=true\n");
    return text.toUtf8();
}

AutostartResult SetAutostart(bool enable, const AutostartPlace& place)
{
    if (place.binaryPath.isEmpty() || !QFileInfo(place.binaryPath).isFile())
        return {AutostartError::BinaryNotFound, 0};
    if (const int error = MakeFolder(place.configHome + QLatin1String("/autostart")); error != 0)
        return {AutostartError::FolderNotCreatable, error};
    // The id names the file: one that could leave the folder is no id.
    if (place.appId.isEmpty() || place.appId.contains(QLatin1Char('/')) || place.appId.startsWith(QLatin1Char('.')))
        return {AutostartError::NoAppId, 0};
    const QString path = AutostartEntryPath(place);
    if (!enable)
    {
        const QFileInfo entry(path);
        if (!entry.exists() && !entry.isSymLink())
            return {};
        return QFile::remove(path) ? AutostartResult{} : AutostartResult{AutostartError::EntryNotChanged, 0};
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(AutostartEntryText(place)) < 0 || !file.commit())
        return {AutostartError::EntryNotChanged, 0};
    return {};
}

} // namespace shell
