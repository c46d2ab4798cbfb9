/*
 * Gathers one run's crash material in the logDoc folder and zips it. PackCrashReports returns an
 * empty result when there are no crash files, or when the agent's log is empty or matches the one
 * already stored. Otherwise it writes the XML report and the log folder, adds the crash files and
 * zips last, because the archive holds only what is in logDoc by then.
 */
#include "shell/crash/CrashPacking.h"

#include "shell/UsageStatistics.h"
#include "shell/crash/CrashFiles.h"
#include "shell/crash/KvXmlCreate.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

std::optional<QStringList> CrashFilesIn(const QString& documents)
{
    if (documents.isEmpty())
        return std::nullopt;
    return RegularFilesIn(QDir(documents).filePath(QStringLiteral("CrashReporter")));
}

CrashPackingResult PackCrashReports(const CrashPackingInput& input)
{
    CrashPackingResult result;
    const std::optional<QStringList> files = CrashFilesIn(input.documents);
    if (!files || files->isEmpty())
        return result;
    UsageStatistics& agent = UsageStatistics::instance();
    agent.customCrash(QStringLiteral("Get Exception With CrashReporter"), QStringLiteral("EXC_BAD_ACCESS"),
                      QStringLiteral("EXC_BAD_ACCESS"));
    const QString lastCrash = agent.lastCrashLog();
    if (lastCrash.isEmpty() || lastCrash == input.savedLastCrash)
        return result;
    agent.setCrashDownloadLink(QString());
    const QDir d(input.documents);
    CrashArchive archive;
    archive.day = input.now.toString(QStringLiteral("yyyy-MM-dd"));
    KvXmlCreate::createXml(input.documents, input.facts, std::nullopt, std::nullopt, false);
    KvXmlCreate::createLogDoc(input.documents);
    archive.archiveName = CrashArchiveName(input.now, input.randomDigits);
    archive.archivePath = d.filePath(archive.archiveName);
    archive.logDocPath = d.filePath(QStringLiteral("logDoc"));
    // QFile::copy does not replace an existing file and its result is ignored here, so one file
    // that cannot be copied does not stop the archive.
    for (const QString& file : *files)
        QFile::copy(file, QDir(archive.logDocPath).filePath(QFileInfo(file).fileName()));
    // The paths are handed back even when zipping fails; archiveMade alone tells whether there is
    // a zip to send.
    result.archive = archive;
    result.archiveMade = ZipFolderContents(archive.logDocPath, archive.archivePath);
    result.lastCrashLog = lastCrash;
    return result;
}
