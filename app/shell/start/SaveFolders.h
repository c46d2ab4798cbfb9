// Whether what the program saves outlasts it: the data folder (configuration, logs, crash
// reports) and the folder of the settings file. A home that cannot be written costs nothing while
// the program runs, but nothing it saves is kept; the person is told so once, at the start.
#pragma once

#include <QString>
#include <QStringList>

namespace shell {

// The folders of the settings file and the data folder (`dataFolder`; none given counts as one
// that cannot be written).
QStringList SaveFolders(const QString& dataFolder);
// The folders of `folders` in which no file can be made, each made first when it is missing;
// an empty name counts as such a folder.
QStringList UnwritableFolders(const QStringList& folders);

} // namespace shell
