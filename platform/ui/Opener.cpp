/*
 * Each entry point checks its argument first and only then starts a detached xdg-open with it, so
 * a refused path or address starts no process. True tells only that the opener was started, not
 * that anything opened.
 */
#include "platform/ui/Opener.h"


#include <QDir>
#include <QProcess>
#include <QStringList>
#include <QUrl>

namespace platform::ui {

namespace {

bool StartOpener(const QString& argument, const QString& workingDirectory = QString())
{
    // startDetached: the opener may outlive the call (it waits for the application it starts).
    return QProcess::startDetached(QStringLiteral("xdg-open"), QStringList{argument}, workingDirectory);
}

bool IsAbsolute(const QString& path)
{
    return !path.isEmpty() && !QDir::isRelativePath(path);
}

} // namespace

bool OpenPath(const QString& path)
{
    if (!IsAbsolute(path))
        return false;
    return StartOpener(path);
}

bool OpenPath(const QString& path, const QString& workingDirectory)
{
    if (!IsAbsolute(path) || !IsAbsolute(workingDirectory))
        return false;
    return StartOpener(path, workingDirectory);
}

bool IsOpenableUrl(const QString& url)
{
    const QUrl parsed(url, QUrl::StrictMode);
    // The host test refuses text such as "https:page", which parses with a scheme but names no
    // host.
    if (!parsed.isValid() || parsed.host().isEmpty())
        return false;
    const QString scheme = parsed.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

bool OpenUrl(const QString& url)
{
    if (!IsOpenableUrl(url))
        return false;
    // The caller's own text is passed on, not the parsed form.
    return StartOpener(url);
}

} // namespace platform::ui
