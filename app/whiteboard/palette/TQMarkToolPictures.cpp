// The palette's picture insertion and its font and text colour choices.
#include "whiteboard/palette/TQMarkToolWhiteBoardCtrl.h"

#include "log/Log.h"
#include "whiteboard/palette/SharedPanels.h"
#include "whiteboard/shapes/WhiteBoardFolder.h"

#include <QColorDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDialog>
#include <QUuid>

namespace whiteboard {

QString TQMarkToolWhiteBoardCtrl::wbFolderName()
{
    const QString folder = WhiteBoardFolderPath();
    if (!folder.isNull() && !QFileInfo(folder).isDir())
        QDir().mkpath(folder);
    return folder;
}

void TQMarkToolWhiteBoardCtrl::openDocument()
{
    if (m_panelSelectPic && m_panelSelectPic->isVisible())
        return;
    m_panelSelectPic = std::make_unique<platform::ui::OpenPanel>();
    m_panelSelectPic->setAllowsMultipleSelection(false);
    m_panelSelectPic->beginWithCompletionHandler(
        [self = QPointer(this)](int response) {
            if (self)
                self->FinishPictureChoice(response);
        });
}

void TQMarkToolWhiteBoardCtrl::FinishPictureChoice(int response)
{
    if (response != platform::ui::kModalResponseOK || !m_panelSelectPic || m_panelSelectPic->URLs().isEmpty())
        return;
    const QString source = m_panelSelectPic->URLs().last().toLocalFile();
    m_pictureName = QFileInfo(source).fileName();
    // A fresh folder per picture: two pictures of one name never meet, and the only outside
    // text in the path is the name the local user chose.
    const QString pictureID = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
    const QString folder = wbFolderName() + QStringLiteral("/{%1}").arg(pictureID);
    QDir().mkpath(folder);
    const QString destination = folder + QLatin1Char('/') + m_pictureName;
    QFile picture(source);
    if (!picture.copy(destination))
    {
        KES_LOGE("save local photo failed! %s", picture.errorString().toUtf8().constData());
        return;
    }
    const PictureClosure add = m_addPictureObjectBlock;
    if (add)
        add(destination, pictureID);
    Reset();
}

void TQMarkToolWhiteBoardCtrl::openFont()
{
    QFontDialog& panel = SharedFontPanel();
    if (!m_fontPanelConnected)
    {
        QObject::connect(&panel, &QFontDialog::currentFontChanged, this, [this](const QFont& font) { changeFont(font); });
        m_fontPanelConnected = true;
    }
    // Setting the current font reports it as a change: that would reset the page view for
    // nothing, so the link waits until the panel shows the palette's font.
    {
        const QSignalBlocker quiet(&panel);
        panel.setCurrentFont(m_font);
    }
    panel.show();
    panel.raise();
    panel.activateWindow();
}

void TQMarkToolWhiteBoardCtrl::changeFont(const QFont& current)
{
    m_font = current;
    Reset();
}

void TQMarkToolWhiteBoardCtrl::changeColor()
{
    if (!FontPanelVisible())
        return;
    m_textColor = SharedColorPanel().currentColor();
}

} // namespace whiteboard
