/*
 * Uploads one crash archive over the shared FTP uploader in two chained steps, first the day
 * folder and then the file. Each step is started after its finish block is set, and the block of
 * the folder step starts the file step. On success the local files go and the usage agent gets the
 * link; on failure KeepUnsent moves the archive to the unsent folder, where the next launch finds
 * it.
 */
#include "shell/crash/CrashUpload.h"

#include "shell/DeploymentSettings.h"
#include "shell/TQLogAdaptor.h"
#include "shell/UsageStatistics.h"
#include "shell/crash/CrashFiles.h"
#include "shell/crash/DqnFtpUpload.h"

#include <QDir>
#include <QFile>

CrashServer CrashServer::FromDeployment()
{
    const shell::DeploymentSettings settings = shell::DeploymentSettings::Read();
    // The values are matched by position, so their order must follow the fields of CrashServer.
    return CrashServer{settings.crashHost, settings.crashUserName, settings.crashPassword, settings.caFile,
                       settings.crashRequireTls};
}

// Adds the slash only when it is missing: "host" and "host/" both give "host/mac/crash/".
QString CrashServer::BaseAddress() const
{
    QString address = host.trimmed();
    if (!address.endsWith(u'/'))
        address += u'/';
    return address + QStringLiteral("mac/crash/");
}

namespace {

void KeepUnsent(const CrashArchive& archive, const QString& unsentFolder)
{
    QDir().mkpath(unsentFolder);
    const QString target = QDir(unsentFolder).filePath(archive.archiveName);
    // An archive from an earlier run already lies at the target; without this test the remove
    // below would delete it.
    if (archive.archivePath != target)
    {
        // QFile::rename does not overwrite, so an old file of the same name has to go first.
        QFile::remove(target);
        if (!QFile::rename(archive.archivePath, target))
            TQLogAdaptor::Log(QStringLiteral("crash archive %1 could not be kept for a later launch").arg(archive.archiveName));
    }
}

} // namespace

void StartCrashUploadChain(const CrashServer& server, const CrashArchive& archive, const QString& unsentFolder,
                           std::function<void(bool sent)> done)
{
    DqnFtpUpload& uploader = DqnFtpUpload::sharedInstance();
    // The uploader is shared and holds one finish block, so a second chain must not replace the
    // block of a running one.
    if (uploader.isSending())
    {
        done(false);
        return;
    }
    uploader.setUserName(server.userName);
    uploader.setUserPwd(server.password);
    uploader.setTls(server.caFile, server.requireTls);
    const QString base = server.BaseAddress();
    // Captures copies, because the step can run after this function and its reference parameters
    // are gone.
    auto fileStep = [archive, unsentFolder, done](bool success) {
        TQLogAdaptor::Log(QStringLiteral("finishCrash"));
        // Cleared before `done`, which may start the next archive's chain and set a new block.
        DqnFtpUpload::sharedInstance().setFinishBlock(nullptr);
        if (success)
        {
            RemoveItem(archive.logDocPath);
            RemoveItem(archive.archivePath);
            UsageStatistics::instance().setCrashDownloadLink(
                QStringLiteral("mac/crash/%1/%2").arg(archive.day, archive.archiveName));
            UsageStatistics::instance().sendCrashInformation();
        }
        else
        {
            // Neither hidden nor lost: no link names a file the server never got, and the
            // archive waits for the next launch.
            KeepUnsent(archive, unsentFolder);
        }
        done(success);
    };
    // Whatever the folder step gives: an existing day folder must not stop the file.
    uploader.setFinishBlock([base, archive, fileStep](bool) {
        DqnFtpUpload& next = DqnFtpUpload::sharedInstance();
        // Replaces the folder step's block before the file starts, so that the end of the file
        // upload reaches fileStep.
        next.setFinishBlock(fileStep);
        next.startSendFile(QStringLiteral("%1%2%3").arg(base, archive.day, QStringLiteral("/")), archive.archivePath);
        // Not sending right after the start counts as a failure, so the archive is kept and `done`
        // is told.
        if (!next.isSending())
            fileStep(false);
    });
    uploader.startCreateDir(base, archive.day);
    // The same test for the folder step; the block is cleared so it cannot run for a chain that
    // has been given up.
    if (!uploader.isSending())
    {
        uploader.setFinishBlock(nullptr);
        KeepUnsent(archive, unsentFolder);
        done(false);
    }
}
