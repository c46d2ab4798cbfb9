/*
 * Writes usage and crash calls to the application's log and keeps a few of their values in memory;
 * only the device identifier goes to the user defaults. The three crash strings are shared between
 * threads under m_crashMutex, while the start flag and the event list have no lock.
 * setCrashLogFolder has to come before customCrash, which looks for the newest ".crash" file in
 * that folder.
 */
#include "shell/UsageStatistics.h"

#include "shell/ShellDefaults.h"
#include "shell/TQLogAdaptor.h"

#include <QDir>
#include <QFile>
#include <QUuid>

namespace {

// Not a key of the application's table: the agent's own record.
constexpr char kDeviceIdKey[] = "UsageStatisticsDeviceID";

} // namespace

UsageStatistics& UsageStatistics::instance()
{
    static UsageStatistics agent;
    return agent;
}

void UsageStatistics::startWithAppkey(const QString& appKey, int reportPolicy, const QString& serverUrl,
                                      const QString& version, bool captureExceptions)
{
    m_started = true;
    TQLogAdaptor::Log(QStringLiteral("usage statistics (local only): key %1 policy %2 server %3 version %4 "
                                     "exceptions %5")
                          .arg(appKey)
                          .arg(reportPolicy)
                          .arg(serverUrl, version)
                          .arg(captureExceptions ? 1 : 0));
}

QString UsageStatistics::deviceID()
{
    platform::UserDefaults& defaults = shell::AppUserDefaults();
    std::string id = defaults.String(kDeviceIdKey);
    // An empty string counts as no identifier, so the UUID is made here and stored before it is
    // returned.
    if (id.empty())
    {
        id = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
        defaults.SetObject(kDeviceIdKey, id);
        defaults.Synchronize();
    }
    return QString::fromStdString(id);
}

void UsageStatistics::event(const QString& name)
{
    m_events.append(name);
    TQLogAdaptor::Log(QStringLiteral("usage statistics event: %1").arg(name));
}

void UsageStatistics::setCrashLogFolder(const QString& folder)
{
    std::lock_guard lock(m_crashMutex);
    m_crashLogFolder = folder;
}

void UsageStatistics::customCrash(const QString& title, const QString& reason, const QString& stack)
{
    std::lock_guard lock(m_crashMutex);
    TQLogAdaptor::Log(QStringLiteral("usage statistics crash: %1 reason %2 stack %3").arg(title, reason, stack));
    // QDir::Time sorts by modification time, newest first, so first() below is the latest file.
    const QFileInfoList files = QDir(m_crashLogFolder)
                                    .entryInfoList({QStringLiteral("*.crash")}, QDir::Files | QDir::NoSymLinks, QDir::Time);
    // Cleared before the early return, so a crash without a readable file does not keep the text
    // of the one before it.
    m_lastCrashLog.clear();
    if (files.isEmpty())
        return;
    QFile newest(files.first().absoluteFilePath());
    if (newest.open(QIODevice::ReadOnly))
        m_lastCrashLog = QString::fromUtf8(newest.readAll());
}

QString UsageStatistics::lastCrashLog() const
{
    std::lock_guard lock(m_crashMutex);
    return m_lastCrashLog;
}

void UsageStatistics::setCrashDownloadLink(const QString& link)
{
    std::lock_guard lock(m_crashMutex);
    m_crashDownloadLink = link;
}

QString UsageStatistics::crashDownloadLink() const
{
    std::lock_guard lock(m_crashMutex);
    return m_crashDownloadLink;
}

void UsageStatistics::sendCrashInformation()
{
    // crashDownloadLink() takes m_crashMutex itself; holding the mutex here as well would
    // deadlock, as std::mutex is not recursive.
    TQLogAdaptor::Log(QStringLiteral("usage statistics crash information (local only): link %1").arg(crashDownloadLink()));
}

void UsageStatistics::ResetForTesting()
{
    m_started = false;
    m_events.clear();
    std::lock_guard lock(m_crashMutex);
    m_crashLogFolder.clear();
    m_lastCrashLog.clear();
    m_crashDownloadLink.clear();
}
