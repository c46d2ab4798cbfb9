// Where the picture decoder program lies. Alone in its file, which alone gets the build tree's
// path to the program: every source that saw that path would be compiled anew in each clone of
// the tree instead of coming from the compiler cache.
#include "whiteboard/shapes/PictureDecoderProcess.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace whiteboard {

QString PictureDecoderProgram()
{
    const QString name = QStringLiteral(KES_PICTURE_DECODER_NAME);
    if (QCoreApplication::instance())
    {
        const QFileInfo beside(QDir(QCoreApplication::applicationDirPath()).filePath(name));
        if (beside.isFile() && beside.isExecutable())
            return beside.absoluteFilePath();
    }
#ifdef KES_PICTURE_DECODER_BUILD_PATH
    const QFileInfo built(QStringLiteral(KES_PICTURE_DECODER_BUILD_PATH));
    if (built.isFile() && built.isExecutable())
        return built.absoluteFilePath();
#endif
    return QString();
}

} // namespace whiteboard
