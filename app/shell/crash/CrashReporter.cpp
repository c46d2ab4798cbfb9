/*
 * Manages the pending report file around the signal handler: it makes the folder and installs the
 * handler, and lets a later launch test for, load and delete what a crash left. Both sides agree
 * on the file through pendingReportPath.
 */
#include "shell/crash/CrashReporter.h"

#include "shell/crash/CrashSignalHandler.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// The handler writes a few hundred bytes per frame for at most 128 frames.
constexpr qint64 kMaxPendingReportSize = 1024 * 1024;

} // namespace

CrashReporter::CrashReporter(QString folder) : m_folder(std::move(folder)) {}

QString CrashReporter::PendingFolderIn(const QString& dataFolder)
{
    return QDir(dataFolder).filePath(QStringLiteral(".CrashReporterPending"));
}

QString CrashReporter::pendingReportPath() const
{
    return QDir(m_folder).filePath(QStringLiteral("pending.report"));
}

bool CrashReporter::hasPendingCrashReport() const
{
    return QFileInfo(pendingReportPath()).isFile();
}

std::optional<QByteArray> CrashReporter::loadPendingCrashReportDataAndReturnError(QString* error) const
{
    QFile file(pendingReportPath());
    if (!file.open(QIODevice::ReadOnly))
    {
        if (error)
            *error = file.errorString();
        return std::nullopt;
    }
    // Checked before reading, so an oversized file costs no memory; a file of exactly the limit is
    // still accepted.
    if (file.size() > kMaxPendingReportSize)
    {
        if (error)
            *error = QStringLiteral("pending report of %1 bytes is larger than %2").arg(file.size()).arg(kMaxPendingReportSize);
        return std::nullopt;
    }
    // The limit is given again because the file could have grown since its size was taken.
    QByteArray data = file.read(kMaxPendingReportSize);
    if (file.error() != QFileDevice::NoError)
    {
        if (error)
            *error = file.errorString();
        return std::nullopt;
    }
    return data;
}

bool CrashReporter::purgePendingCrashReport() const
{
    // The handler writes to this temporary name first, so it remains if the process ended before
    // the rename.
    QFile::remove(pendingReportPath() + QStringLiteral(".tmp"));
    // QFile::remove also fails for a missing file; the second test turns "nothing there" into
    // success.
    return QFile::remove(pendingReportPath()) || !hasPendingCrashReport();
}

bool CrashReporter::enableCrashReporterAndReturnError(QString* error) const
{
    // The folder must exist before a crash, because the handler only opens its file and makes no
    // folders.
    if (!QDir().mkpath(m_folder))
    {
        if (error)
            *error = QStringLiteral("cannot make %1").arg(m_folder);
        return false;
    }
    std::string failure;
    if (!shell::crash::InstallCrashSignalHandler(QFile::encodeName(pendingReportPath()).toStdString(), &failure))
    {
        if (error)
            *error = QString::fromStdString(failure);
        return false;
    }
    return true;
}
