// File operations of the crash packing: listing the ".crash" folder, copying into "logDoc",
// naming and writing the zip archive, and removing what a run leaves. Files only: safe on the
// packing's worker thread.
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

// The paths of the regular files directly in `folder` (sub-folders such as "unsent/" are not
// listed); empty when the folder is missing.
QStringList RegularFilesIn(const QString& folder);

// Copies a file, or a folder with everything in it, to `target`. Nothing happens when `target`
// exists or `source` is missing; a failure part way leaves what was copied.
void CopyTreeIfAbsent(const QString& source, const QString& target);

// "yyyy-MM-dd-HH-mm-ss-{dddddddd}.zip" for the packing time and eight random digits.
QString CrashArchiveName(const QDateTime& now, const QString& eightDigits);
// The upload day "yyyy-MM-dd" that an archive's name starts with; empty when it starts with none.
QString CrashArchiveDay(const QString& archiveName);

// Writes a zip archive at `zipPath` of everything inside `folder`, under paths relative to it
// (sub-folders as "name/" entries). False, with no archive left, on any failure.
bool ZipFolderContents(const QString& folder, const QString& zipPath);

// Removes a file or a folder with its contents; errors are ignored.
void RemoveItem(const QString& path);
