/*
 * Finds the whiteboard folder in the user's documents location and returns its path, or an empty
 * string when either is absent; it does not create the folder.
 */
#include "whiteboard/WhiteBoardFolder.h"

#include <QFileInfo>
#include <QStandardPaths>

namespace whiteboard {

QString WhiteBoardFolder()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (documents.isEmpty())
        return QString();
    const QString folder = documents + QStringLiteral("/whiteboard");
    return QFileInfo(folder).isDir() ? folder : QString();
}

} // namespace whiteboard
