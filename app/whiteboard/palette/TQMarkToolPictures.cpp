// The palette's picture insertion and its text size and colour choices.
#include "whiteboard/palette/TQMarkToolWhiteBoardCtrl.h"

#include "log/Log.h"
#include "meeting/hosts/BoardHost.h"
#include "platform/ui/Alert.h"
#include "shell/TQCommonString.h"
#include "whiteboard/palette/SharedPanels.h"
#include "whiteboard/palette/TextSizePanel.h"
#include "whiteboard/shapes/PictureDecoding.h"
#include "whiteboard/shapes/WhiteBoardFolder.h"

#include <QColorDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

namespace whiteboard {

namespace {

// The names of the formats the board's pictures are decoded in (PictureDecoding), which is
// what decides: a file is judged by its first bytes.
const QStringList kPictureFileTypes{QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg"),
                                    QStringLiteral("gif"), QStringLiteral("bmp")};

} // namespace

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
    m_panelSelectPic->setAllowedFileTypes(kPictureFileTypes, CommonText("whiteBoardMarkTool_PictureFiles"));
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
    // The panel lists the names of the board's formats, but a name can be typed and need not
    // tell the truth: a file every client would refuse to draw is not sent at all.
    QFile chosen(source);
    if (chosen.open(QIODevice::ReadOnly) && AcceptedPictureFormat(chosen.peek(16)).isEmpty())
    {
        RefusePicture(QFileInfo(source).fileName());
        return;
    }
    chosen.close();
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

void TQMarkToolWhiteBoardCtrl::RefusePicture(const QString& name)
{
    platform::ui::Alert alert;
    alert.informativeText = CommonText("whiteBoardMarkTool_PictureFormat").arg(name);
    alert.style = platform::ui::AlertStyle::Warning;
    alert.buttons = {CommonText("Common_String_Ok")};
    // On the meeting window, where the board is; the palette when there is none.
    QWidget* over = meeting::MeetingBoardHost()->window();
    if (!over)
        over = m_palette;
    if (over)
        platform::ui::BeginSheet(alert, *over, {});
}

void TQMarkToolWhiteBoardCtrl::openFont()
{
    TextSizePanel& panel = SharedFontPanel();
    // The panel shows the palette's size; only a size the user picks changes the font (and
    // resets the page view).
    panel.setCurrentSize(m_font.pointSizeF());
    panel.setSizeChosen([self = QPointer(this)](int points) {
        if (!self)
            return;
        QFont font = self->m_font;
        font.setPointSizeF(points);
        self->changeFont(font);
    });
    panel.languageChanged();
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
