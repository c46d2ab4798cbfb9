// The packing of crash reports into one archive: Report.xml, the core's "log/" folder and the
// ".crash" files, copied into "logDoc/" and zipped. Runs on a worker: it touches only files and
// the usage agent's crash calls; what it needs of the user defaults and the core is read on the
// main thread beforehand and what it decides is stored there afterwards.
#pragma once

#include "shell/crash/XMLDataSource.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

struct CrashArchive
{
    // The upload folder, "yyyy-MM-dd".
    QString day;
    QString archivePath;
    // The run's "logDoc" folder; empty for an archive left unsent by an earlier run.
    QString logDocPath;
    QString archiveName;
};

struct CrashPackingInput
{
    // The data folder D.
    QString documents;
    CrashReportFacts facts;
    // The "saveLastCrash" value.
    QString savedLastCrash;
    QDateTime now;
    QString randomDigits;
};

struct CrashPackingResult
{
    // The agent's crash log to store under "saveLastCrash"; empty when nothing was packed.
    QString lastCrashLog;
    // Set once the archive's paths are fixed (the delegate's `zipPath` and `crashPath`).
    std::optional<CrashArchive> archive;
    bool archiveMade = false;
};

// The regular files of D/CrashReporter/; none without a data folder.
std::optional<QStringList> CrashFilesIn(const QString& documents);

CrashPackingResult PackCrashReports(const CrashPackingInput& input);
