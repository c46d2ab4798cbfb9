// The usage-statistics agent's calls, kept local: it writes what it is told to the log and sends
// nothing anywhere. Its device identifier is a random UUID made on first use and kept in the
// user defaults, so it stays the same from launch to launch. Main thread only.
#pragma once

#include <QString>
#include <QStringList>

class UsageStatistics
{
public:
    static UsageStatistics& instance();

    void startWithAppkey(const QString& appKey, int reportPolicy, const QString& serverUrl,
                         const QString& version, bool captureExceptions);
    QString deviceID();
    void event(const QString& name);

    bool started() const { return m_started; }
    // The events recorded in this process, oldest first.
    const QStringList& events() const { return m_events; }
    // Tests: back to a fresh agent.
    void ResetForTesting();

private:
    UsageStatistics() = default;

    bool m_started = false;
    QStringList m_events;
};
