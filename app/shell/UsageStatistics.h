// The usage-statistics agent's calls, kept local: it writes what it is told to the log and sends
// nothing anywhere. Its device identifier is a random UUID made on first use and kept in the
// user defaults, so it stays the same from launch to launch. Main thread only, except the crash
// calls, which the crash packing makes on its worker.
#pragma once

#include <QString>
#include <QStringList>

#include <mutex>

class UsageStatistics
{
public:
    static UsageStatistics& instance();

    void startWithAppkey(const QString& appKey, int reportPolicy, const QString& serverUrl,
                         const QString& version, bool captureExceptions);
    QString deviceID();
    void event(const QString& name);

    // The folder of the ".crash" files whose newest one a custom crash records.
    void setCrashLogFolder(const QString& folder);
    // Records a crash: its last crash log becomes the newest ".crash" file's text (empty when
    // there is none).
    void customCrash(const QString& title, const QString& reason, const QString& stack);
    QString lastCrashLog() const;
    void setCrashDownloadLink(const QString& link);
    QString crashDownloadLink() const;
    // Logs what would be sent; nothing leaves the machine.
    void sendCrashInformation();

    bool started() const { return m_started; }
    // The events recorded in this process, oldest first.
    const QStringList& events() const { return m_events; }
    // Tests: back to a fresh agent.
    void ResetForTesting();

private:
    UsageStatistics() = default;

    bool m_started = false;
    QStringList m_events;
    mutable std::mutex m_crashMutex;
    QString m_crashLogFolder;
    QString m_lastCrashLog;
    QString m_crashDownloadLink;
};
