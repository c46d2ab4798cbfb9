#include "shell/start/SaveFolders.h"

#include <QDir>
#include <QStandardPaths>
#include <QTemporaryFile>

namespace shell {

QStringList SaveFolders(const QString& dataFolder)
{
    return {dataFolder, QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)};
}

QStringList UnwritableFolders(const QStringList& folders)
{
    QStringList unwritable;
    for (const QString& folder : folders)
    {
        // A file made and removed again: a folder's permissions alone do not tell (a read-only
        // mount, or a user whose capabilities override them).
        QTemporaryFile probe(QDir(folder).filePath(QStringLiteral(".write-probe-XXXXXX")));
        if (folder.isEmpty() || !QDir().mkpath(folder) || !probe.open())
            unwritable.append(folder);
    }
    unwritable.removeDuplicates();
    return unwritable;
}

} // namespace shell
