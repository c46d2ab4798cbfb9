// Picture insertion through the open panel's seam: the panel lists the board's picture types;
// the chosen file is copied into a fresh "{id}" folder of the whiteboard folder under its own
// name and handed to the page view with its id; two files of one name land in two folders; a
// file of another format, whatever its name, is refused with a sentence and adds nothing; a
// failed copy is logged and adds nothing; a second request while the panel is up is ignored; a
// cancel does nothing.
#include "PaletteFixture.h"
#include "WhiteboardTestHome.h"

#include "CaptureLogMgr.h"
#include "PanelAnswerer.h"
#include "platform/ui/OpenPanel.h"
#include "whiteboard/palette/MarkToolTable.h"

#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QRegularExpression>

namespace {

using palettetest::PaletteTest;
using platform::ui::kModalResponseCancel;
using platform::ui::kModalResponseOK;

using Answerer = wbtestpanels::Answerer;

class PictureTest : public PaletteTest
{
protected:
    void SetUp() override
    {
        PaletteTest::SetUp();
        palette->setAddPictureObjectBlock([this](const QString& path, const QString& id) {
            added.append({path, id});
        });
    }
    // A file of the user's with that name and content, in a folder of its own.
    QString UserFile(const QString& folder, const QString& name, const QByteArray& content)
    {
        QDir(home.Documents()).mkpath(QStringLiteral("../picked/") + folder);
        const QString path = home.Documents() + QStringLiteral("/../picked/") + folder + QLatin1Char('/') + name;
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return QFileInfo(path).absoluteFilePath();
    }
    // The user presses the picture button and picks the file.
    void Insert(const QString& path)
    {
        Press(whiteboard::marktool::kPictureTag);
        ASSERT_NE(answerer.last, nullptr);
        answerer.last->Finish(kModalResponseOK, {path});
    }
    // What a file of the format starts with, then the text; the board judges by the start.
    static QByteArray Png(const char* text) { return QByteArray("\x89PNG\r\n\x1a\n", 8) + text; }
    static QByteArray Icon(const char* text) { return QByteArray("\0\0\1\0\1\0", 6) + text; }
    static QByteArray Read(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    WhiteboardTestHome home;
    Answerer answerer;
    platform::ui::ScopedOpenPanelPresenter scope{answerer};
    QList<std::pair<QString, QString>> added;
};

TEST_F(PictureTest, TheFileIsCopiedIntoAFolderOfItsOwnAndHandedToThePageView)
{
    ShowPalette();
    const QString source = UserFile(QStringLiteral("a"), QStringLiteral("photo one.png"), Png("first picture"));
    Insert(source);
    ASSERT_EQ(added.size(), 1);
    const auto& [path, id] = added.first();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"))
                    .match(id)
                    .hasMatch())
        << id.toStdString();
    EXPECT_EQ(path, home.Whiteboard() + QStringLiteral("/{") + id + QStringLiteral("}/photo one.png"));
    EXPECT_EQ(Read(path), Png("first picture"));
    EXPECT_EQ(palette->pictureName(), QStringLiteral("photo one.png"));
    EXPECT_EQ(resets, 1);
    EXPECT_EQ(palette->objectType(), 3) << "the tool stays";
    EXPECT_FALSE(answerer.last->allowsMultipleSelection());
    EXPECT_EQ(answerer.last->allowedFileTypes(), (QStringList{"png", "jpg", "jpeg", "gif", "bmp"}));
    EXPECT_EQ(answerer.last->fileTypesDescription(), Text("whiteBoardMarkTool_PictureFiles"));
}

TEST_F(PictureTest, TwoFilesOfOneNameLandInTwoFolders)
{
    ShowPalette();
    Insert(UserFile(QStringLiteral("a"), QStringLiteral("page.png"), Png("from a")));
    Insert(UserFile(QStringLiteral("b"), QStringLiteral("page.png"), Png("from b")));
    ASSERT_EQ(added.size(), 2);
    EXPECT_NE(added[0].second, added[1].second);
    EXPECT_NE(added[0].first, added[1].first);
    EXPECT_EQ(Read(added[0].first), Png("from a"));
    EXPECT_EQ(Read(added[1].first), Png("from b"));
}

TEST_F(PictureTest, AFileOfAnotherFormatIsRefusedWithASentenceWhateverItsName)
{
    ShowPalette();
    for (const char* name : {"favicon.ico", "disguised.png"})
    {
        SCOPED_TRACE(name);
        Insert(UserFile(QStringLiteral("d"), QLatin1String(name), Icon("an icon")));
        EXPECT_TRUE(added.isEmpty());
        EXPECT_EQ(resets, 0);
        EXPECT_TRUE(palette->pictureName().isNull());
        EXPECT_TRUE(!QFileInfo::exists(home.Whiteboard()) || QDir(home.Whiteboard()).isEmpty()) << "nothing copied to send";
        QStringList sentences;
        for (QMessageBox* box : palette->window()->findChildren<QMessageBox*>())
        {
            if (!box->isVisible())
                continue;
            sentences << box->informativeText();
            box->done(0);
        }
        EXPECT_EQ(sentences, QStringList{Text("whiteBoardMarkTool_PictureFormat").arg(QLatin1String(name))});
    }
    // A picture of the board's formats under any name goes on.
    Insert(UserFile(QStringLiteral("d"), QStringLiteral("photo.ico"), Png("a picture")));
    EXPECT_EQ(added.size(), 1);
}

TEST_F(PictureTest, AFailedCopyIsLoggedAndAddsNothing)
{
    frametest::CaptureLogMgr log;
    ShowPalette();
    const QString missing = home.Documents() + QStringLiteral("/../picked/gone.png");
    Insert(missing);
    EXPECT_TRUE(added.isEmpty());
    EXPECT_EQ(resets, 0);
    EXPECT_EQ(log.Count("save local photo failed! "), 1u);
    EXPECT_EQ(palette->pictureName(), QStringLiteral("gone.png")) << "the name of the choice is kept";
}

TEST_F(PictureTest, ASecondRequestWhileThePanelIsUpIsIgnoredAndACancelDoesNothing)
{
    ShowPalette();
    Press(whiteboard::marktool::kPictureTag);
    platform::ui::OpenPanel* first = answerer.last;
    Press(whiteboard::marktool::kPictureTag);
    palette->openDocument();
    EXPECT_EQ(answerer.presented, 1);
    EXPECT_EQ(palette->Panel_SelectPic(), first);
    first->Finish(kModalResponseCancel, {});
    EXPECT_TRUE(added.isEmpty());
    EXPECT_EQ(resets, 0);
    EXPECT_TRUE(palette->pictureName().isNull());

    Insert(UserFile(QStringLiteral("c"), QStringLiteral("later.png"), Png("later")));
    EXPECT_EQ(answerer.presented, 2) << "a new panel once the first one was answered";
    EXPECT_EQ(added.size(), 1);
}

} // namespace
