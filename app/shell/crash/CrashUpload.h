// The crash server and the upload of one crash archive: the day folder under "mac/crash/",
// then the archive in it. A sent archive is removed with its "logDoc" folder and the usage
// agent is told where it lies; one that was not sent moves to "CrashReporter/unsent/" to be
// offered again at the next launch. Main thread only.
#pragma once

#include "shell/crash/CrashPacking.h"

#include <QString>

#include <functional>

struct CrashServer
{
    QString host;
    QString userName;
    QString password;
    QString caFile;
    bool requireTls = true;

    // From the deployment's settings.
    static CrashServer FromDeployment();
    // The host and "mac/crash/".
    QString BaseAddress() const;
};

// Starts the chain on the shared uploader; `done` gets whether the archive arrived. An uploader
// that is already sending starts nothing and answers false at once.
void StartCrashUploadChain(const CrashServer& server, const CrashArchive& archive, const QString& unsentFolder,
                           std::function<void(bool sent)> done);
