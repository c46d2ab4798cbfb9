// The crash reporter as the launch uses it: enabling the signal handler, and the pending report
// that a crash of an earlier run left (test, load, purge). The pending report lives in a hidden
// folder of the data folder, away from the ".crash" files that the launch makes of it.
// Main thread only.
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

class CrashReporter
{
public:
    // `folder`: the hidden folder of the pending report (made when the reporter is enabled).
    explicit CrashReporter(QString folder);

    // The hidden folder inside a data folder.
    static QString PendingFolderIn(const QString& dataFolder);

    bool hasPendingCrashReport() const;
    // Bounded: a pending report larger than the handler can write is refused, not read.
    std::optional<QByteArray> loadPendingCrashReportDataAndReturnError(QString* error) const;
    bool purgePendingCrashReport() const;
    bool enableCrashReporterAndReturnError(QString* error) const;

    const QString& folder() const { return m_folder; }
    QString pendingReportPath() const;

private:
    QString m_folder;
};
