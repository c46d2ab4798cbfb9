/*
 * Builds the whiteboard folder's path from Qt's Documents location. Nothing is cached: each call
 * asks again, so a folder made or removed meanwhile is noticed.
 */
#include "whiteboard/shapes/WhiteBoardFolder.h"

#include <QFileInfo>
#include <QStandardPaths>

namespace whiteboard {

QString WhiteBoardFolderPath()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (documents.isEmpty())
        return QString();
    return documents + QStringLiteral("/whiteboard");
}

QString WhiteBoardFolder()
{
    const QString folder = WhiteBoardFolderPath();
    return !folder.isNull() && QFileInfo(folder).isDir() ? folder : QString();
}

} // namespace whiteboard
