// What the settings window looks like, with and without the camera controls, compared with
// stored pictures (the live preview painted over, since it animates while it loads): every text
// leaves ink where it belongs, and no text shown is a key of the string table.
#include "SystemSetFixture.h"

#include "UiTestImages.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>

namespace systemsettest {
namespace {

// The window's texts: its title, every label, button and list item.
QStringList ShownTexts(QWidget& window)
{
    QStringList texts{window.windowTitle()};
    for (QLabel* label : window.findChildren<QLabel*>())
        if (label->isVisibleTo(&window))
            texts << label->text();
    for (QAbstractButton* button : window.findChildren<QAbstractButton*>())
        if (button->isVisibleTo(&window))
            texts << button->text();
    for (QComboBox* list : window.findChildren<QComboBox*>())
        for (int i = 0; i < list->count(); ++i)
            texts << list->itemText(i);
    texts.removeAll(QString());
    return texts;
}

TEST_F(SystemSetTest, TheWindowWithAndWithoutCameraControls)
{
    struct Row
    {
        const char* image;
        bool video;
    };
    const QRegularExpression keyShape(QStringLiteral("^[A-Za-z][A-Za-z0-9]*_[A-Za-z0-9_]+$"));
    for (const Row& row : {Row{"systemset-camera", true}, Row{"systemset-no-video", false}})
    {
        SCOPED_TRACE(row.image);
        Configure(row.video, 1, 0);
        SetVideoLimits(1280);
        TQWndSystemSetCtrl& settings = Open();
        QWidget& window = *settings.window();
        QImage shot = uitest::Grab(window);
        const QColor background = shot.pixelColor(2, 2);
        if (row.video)
        {
            ASSERT_NE(settings.view_Video(), nullptr);
            const QRect preview(settings.view_Video()->mapTo(&window, QPoint(0, 0)), settings.view_Video()->size());
            QPainter(&shot).fillRect(preview, Qt::magenta);
        }
        EXPECT_TRUE(uitest::MatchesStoredImage(shot, qEnvironmentVariable("KES_UI_IMAGE_DIR"),
                                               QString::fromLatin1(row.image)));

        QList<QWidget*> inked{settings.lab_Normal(), settings.lab_Lan(), settings.lab_Audio(), settings.lab_Micro(),
                              settings.lab_Volume(), settings.btn_RunWithSystem(), settings.btn_Sound(),
                              settings.btn_Cancel(), settings.btn_Sure(), settings.btn_Save()};
        if (row.video)
            inked << settings.lab_Video() << settings.lab_Camera() << settings.lab_Resolution();
        for (QWidget* control : inked)
        {
            const QRect area(control->mapTo(&window, QPoint(0, 0)), control->size());
            EXPECT_FALSE(uitest::InkBounds(shot.copy(area), background).isEmpty())
                << control->objectName().toStdString();
        }
        // Each part of the window has a heading of its own.
        EXPECT_NE(settings.lab_Audio()->text(), settings.lab_Normal()->text());
        for (const QString& text : ShownTexts(window))
            EXPECT_FALSE(keyShape.match(text).hasMatch()) << text.toStdString();

        Click(settings.btn_Cancel());
        TQWndMainFrameCtrl::destroyMainFrame();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(SystemSetTest, TheMessagesAreTextsNotKeys)
{
    for (const char* key : {"systempSetWnd_msg_LaunchHelperNotFound", "systempSetWnd_msg_RegLaunchHelperFail",
                            "systempSetWnd_msg_SetLaunchHelperFail", "systempSetWnd_msg_LaunchHelperInfoNotFound",
                            "systempSetWnd_msg_SaveFailed"})
    {
        EXPECT_NE(Text(key), QLatin1String(key));
        EXPECT_FALSE(Text(key).isEmpty()) << key;
    }
}

} // namespace
} // namespace systemsettest
