/*
 * Lists, copies, names, packs and removes files for crash archives. CopyTreeIfAbsent and
 * ZipFolderContents go down through whole trees, while RegularFilesIn stays in one folder;
 * symbolic links found in a listing are skipped by all three. An archive name starts with its
 * date, which CrashArchiveDay reads back.
 */
#include "shell/crash/CrashFiles.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <minizip/zip.h>

#include <memory>

QStringList RegularFilesIn(const QString& folder)
{
    QStringList paths;
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDir::Name);
    for (const QFileInfo& entry : entries)
        paths.append(entry.absoluteFilePath());
    return paths;
}

// An existing target is left as it is, so a folder already there gets no missing files added.
// Below a new folder the method calls itself for each entry, and a file that fails to copy does
// not stop the others.
void CopyTreeIfAbsent(const QString& source, const QString& target)
{
    const QFileInfo from(source);
    if (!from.exists() || QFileInfo::exists(target))
        return;
    if (!from.isDir())
    {
        QFile::copy(source, target);
        return;
    }
    if (!QDir().mkpath(target))
        return;
    const QFileInfoList entries =
        QDir(source).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    for (const QFileInfo& entry : entries)
        CopyTreeIfAbsent(entry.absoluteFilePath(), QDir(target).filePath(entry.fileName()));
}

// For 5 March 2024, 14:07:09 and "12345678" the name is "2024-03-05-14-07-09-{12345678}.zip". The
// length of the digits is not checked here.
QString CrashArchiveName(const QDateTime& now, const QString& eightDigits)
{
    return QStringLiteral("%1%2%3%4").arg(now.toString(QStringLiteral("yyyy-MM-dd-HH-mm-ss")), QStringLiteral("-{"),
                                          eightDigits, QStringLiteral("}.zip"));
}

// The first ten characters must form a real date: "2024-03-05-14-07-09…" gives "2024-03-05", while
// "2024-13-05…" gives an empty string.
QString CrashArchiveDay(const QString& archiveName)
{
    const QString day = archiveName.left(10);
    return QDate::fromString(day, QStringLiteral("yyyy-MM-dd")).isValid() ? day : QString();
}

namespace {

struct ZipCloser
{
    void operator()(void* zip) const { zipClose(static_cast<zipFile>(zip), nullptr); }
};

bool AddFile(zipFile zip, const QString& path, const QByteArray& name)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    zip_fileinfo info{};
    const QDateTime modified = QFileInfo(path).lastModified();
    info.tmz_date.tm_year = static_cast<uInt>(modified.date().year());
    // minizip counts months from 0 and QDate from 1, so March goes in as 2.
    info.tmz_date.tm_mon = static_cast<uInt>(modified.date().month() - 1);
    info.tmz_date.tm_mday = static_cast<uInt>(modified.date().day());
    info.tmz_date.tm_hour = static_cast<uInt>(modified.time().hour());
    info.tmz_date.tm_min = static_cast<uInt>(modified.time().minute());
    info.tmz_date.tm_sec = static_cast<uInt>(modified.time().second());
    // Logs may pass 4 GiB: let minizip use its 64-bit records when it must.
    if (zipOpenNewFileInZip64(zip, name.constData(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                              Z_DEFAULT_COMPRESSION, 1) != ZIP_OK)
        return false;
    bool ok = true;
    // Reading in pieces of 64 KiB keeps memory use the same however large the log is.
    char buffer[64 * 1024];
    for (;;)
    {
        const qint64 n = file.read(buffer, sizeof(buffer));
        if (n < 0)
        {
            ok = false;
            break;
        }
        if (n == 0)
            break;
        if (zipWriteInFileInZip(zip, buffer, static_cast<unsigned>(n)) != ZIP_OK)
        {
            ok = false;
            break;
        }
    }
    // The close stands before "&& ok" so that the entry is closed even after a failed read or
    // write.
    return zipCloseFileInZip(zip) == ZIP_OK && ok;
}

} // namespace

bool ZipFolderContents(const QString& folder, const QString& zipPath)
{
    const QDir base(folder);
    if (!base.exists())
        return false;
    bool ok = true;
    {
        std::unique_ptr<void, ZipCloser> zip(zipOpen64(QFile::encodeName(zipPath).constData(), APPEND_STATUS_CREATE));
        if (!zip)
            return false;
        QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks,
                        QDirIterator::Subdirectories);
        while (ok && it.hasNext())
        {
            const QFileInfo entry(it.next());
            // Names are relative to the packed folder, so its own name and the path above it stay
            // out of the archive.
            const QByteArray name = base.relativeFilePath(entry.absoluteFilePath()).toUtf8();
            if (entry.isDir())
            {
                zip_fileinfo info{};
                // The trailing slash marks the entry as a folder, which keeps empty folders in the
                // archive; with no data to compress, the method is 0 (stored).
                ok = zipOpenNewFileInZip(zip.get(), (name + '/').constData(), &info, nullptr, 0, nullptr, 0, nullptr, 0,
                                         0) == ZIP_OK &&
                     zipCloseFileInZip(zip.get()) == ZIP_OK;
            }
            else
            {
                ok = AddFile(static_cast<zipFile>(zip.get()), entry.absoluteFilePath(), name);
            }
        }
        // zipClose writes the archive's central directory, so its result counts towards success.
        // release() takes the handle from the unique_ptr first, or ZipCloser would close it a
        // second time.
        if (zipClose(static_cast<zipFile>(zip.release()), nullptr) != ZIP_OK)
            ok = false;
    }
    // Runs after the handle is closed and deletes the partial archive.
    if (!ok)
        QFile::remove(zipPath);
    return ok;
}

void RemoveItem(const QString& path)
{
    if (path.isEmpty())
        return;
    const QFileInfo item(path);
    // isDir() follows links, so the second test makes a link to a folder go to QFile::remove,
    // which deletes the link and leaves the folder's contents alone.
    if (item.isDir() && !item.isSymLink())
        QDir(path).removeRecursively();
    else
        QFile::remove(path);
}
