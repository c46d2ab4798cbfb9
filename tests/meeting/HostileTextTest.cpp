// Text that a participant or a server chose, shaped as markup, in every place the meeting shows
// such text: each shows the characters as they stand, asks its layout for the size plain text
// needs, and draws what plain text draws. A name that points a picture at /dev/zero would
// otherwise have the text layout read it on the GUI thread without end; one that asks for a
// 900 x 500 picture would blow its label up.
#include "FrameFixture.h"
#include "PanelHost.h"
#include "StatusBarTestHost.h"

#include "bridge/objects/ChatObjects.h"
#include "meeting/chat/TQViewChatCtrl.h"
#include "meeting/hosts/MeetingAdaptors.h"
#include "meeting/participants/TQUserTableViewItem.h"
#include "meeting/participants/TQViewMeetingUserCtrl.h"
#include "meeting/statusbar/TQViewStatusBarCtrl.h"
#include "platform/audio/ManualSystemAudioControls.h"
#include "platform/ui/Geometry.h"
#include "shell/update/ClientUpdatePrompt.h"
#include "shell/update/UpdateVersionModel.h"
#include "uikit/buttons/TQ4StateButton.h"

#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace hostiletext {

using frametest::FrameTest;
using tiletest::kRemote;

const QString kHostile[] = {
    QStringLiteral("<img src=\"/dev/zero\">"),
    QStringLiteral("<img width=900 height=500 src=\"x\">"),
    QStringLiteral("<b>A</b>&amp;<i>B</i><br>C"),
};

// The start of each hostile text: a short row elides the rest.
QString Start(const QString& hostile)
{
    return hostile.left(6);
}

// What the label shows is what plain text shows: the same size asked of its layout, the same
// pixels, and the literal characters in its text.
void ExpectPlainLabel(QLabel& label, const QString& hostile)
{
    SCOPED_TRACE(label.objectName().toStdString());
    EXPECT_TRUE(label.text().contains(Start(hostile))) << label.text().toStdString();
    const QSize asked = label.sizeHint();
    const QImage drawn = label.grab().toImage();
    const Qt::TextFormat format = label.textFormat();
    label.setTextFormat(Qt::PlainText);
    EXPECT_EQ(label.sizeHint(), asked);
    EXPECT_TRUE(label.grab().toImage() == drawn) << "drawn other than as plain text";
    label.setTextFormat(format);
}

// A tool tip's text as the tip shows it: markup when it looks like markup.
QString ShownToolTip(const QString& tip)
{
    QTextDocument document;
    if (Qt::mightBeRichText(tip))
        document.setHtml(tip);
    else
        document.setPlainText(tip);
    return document.toPlainText();
}

class HostileTextTest : public FrameTest
{
public:
    using FrameTest::AnswerAlertWhenShown;
    using FrameTest::Enter;
    using tiletest::TileTest::clock;

    void SetNickName(uint32_t id, const QString& name)
    {
        RoomUserInfo user;
        ASSERT_TRUE(container.m_userManager.GetUser(id, user));
        user.strNickName = name.toStdString();
        ASSERT_TRUE(container.m_userManager.ModifyUser(id, user));
    }

    std::shared_ptr<paneltest::HostState> host = std::make_shared<paneltest::HostState>();
};

struct Place
{
    const char* name;
    std::function<void(HostileTextTest&, const QString&)> showAndCheck;
};

const Place kPlaces[] = {
    {"video tile name",
     [](HostileTextTest& t, const QString& hostile) {
         // The tile and its name's background keep the size a plain name gives them.
         const auto shown = [&t](const QString& name) {
             auto tile = std::make_unique<TQViewVideoItem>(QRectF(0, 0, 320, 240), nullptr, &t.clock);
             EXPECT_TRUE(tile->setUserVideo(kRemote, 0));
             tile->setUserName(name, 1);
             tile->setHiddenUserNameAndVideoInfo(false, false);
             return tile;
         };
         const std::unique_ptr<TQViewVideoItem> plain = shown(QStringLiteral("Ann"));
         const std::unique_ptr<TQViewVideoItem> tile = shown(hostile);
         EXPECT_EQ(platform::ui::Frame(*tile), platform::ui::Frame(*plain));
         EXPECT_EQ(tile->lab_UserName()->height(), plain->lab_UserName()->height());
         EXPECT_EQ(platform::ui::Frame(*tile->imgView_InfoBg()).height(),
                   platform::ui::Frame(*plain->imgView_InfoBg()).height());
         ExpectPlainLabel(*tile->lab_UserName(), hostile);
     }},
    {"participant row",
     [](HostileTextTest& t, const QString& hostile) {
         t.SetNickName(kRemote, hostile);
         TQViewUserItem row(QRectF(0, 0, 240, 30));
         row.updateViewByUserInfo(meeting::MeetingUser(kRemote));
         EXPECT_LE(row.lab_UserName()->height(), 30);
         ExpectPlainLabel(*row.lab_UserName(), hostile);
     }},
    {"removal alert",
     [](HostileTextTest& t, const QString& hostile) {
         t.SetNickName(kRemote, hostile);
         TQWndMainFrameCtrl& frame = t.Enter();
         t.AnswerAlertWhenShown(frame);
         frame.OnUserKicked(kRemote);
         ExpectPlainLabel(*frame.lab_AlertMsg(), hostile);
     }},
    {"room name in the status bar",
     [](HostileTextTest& t, const QString& hostile) {
         statusbartest::StatusBarHostState state;
         state.roomName = hostile;
         TQViewStatusBarCtrl bar(std::make_unique<statusbartest::StatusBarTestHost>(state),
                                 std::make_shared<platform::ManualSystemAudioControls>(), &t.clock);
         bar.view()->resize(900, 24);
         bar.languageChanged();
         bar.initStatusBar();
         ExpectPlainLabel(*bar.lab_RoomNameData(), hostile);
         EXPECT_TRUE(ShownToolTip(bar.btn_RoomInfo()->toolTip()).contains(hostile));
     }},
    {"chat line",
     [](HostileTextTest& t, const QString& hostile) {
         t.SetNickName(kRemote, hostile);
         TQViewChatCtrl chat(std::make_unique<paneltest::TestHost>(t.host));
         chat.languageChanged();
         auto msg = std::make_shared<ChatMsgInfoObj>();
         msg->src_user_id = kRemote;
         msg->dst_user_id = 0;
         msg->msg = hostile;
         chat.OnChatMsg(msg);
         const QTextDocument& transcript = *chat.textView_Chat()->document();
         EXPECT_TRUE(transcript.toPlainText().contains(hostile)) << transcript.toPlainText().toStdString();
         for (QTextBlock block = transcript.begin(); block.isValid(); block = block.next())
             for (auto it = block.begin(); !it.atEnd(); ++it)
                 EXPECT_FALSE(it.fragment().charFormat().isImageFormat());
     }},
    {"user-info window",
     [](HostileTextTest& t, const QString& hostile) {
         t.SetNickName(kRemote, hostile);
         TQViewMeetingUserCtrl panel(std::make_unique<paneltest::TestHost>(t.host));
         panel.showWndForUserInfo(meeting::MeetingUser(kRemote));
         ASSERT_TRUE(panel.wndCtrl_UserInfo());
         // The field keeps its own character rule; what it shows is the text, not its markup.
         EXPECT_TRUE(panel.edit_NickName()->text().startsWith(Start(hostile)));
         panel.wndCtrl_UserInfo()->close();
     }},
    {"update prompt",
     [](HostileTextTest&, const QString& hostile) {
         UpdateVersionModel model;
         model.hasNewVersion = true;
         model.version = QStringLiteral("9.9");
         model.title = hostile;
         model.desc = hostile;
         model.updateUrl = QStringLiteral("https://update.example/client");
         ClientUpdatePrompt prompt(ClientUpdatePrompt::Store{});
         ASSERT_TRUE(prompt.OnUpdateVersion(model, true));
         QWidget window;
         window.resize(400, 300);
         window.show();
         QDialog* dialog = prompt.Show(window, [](const QString&) {});
         ASSERT_TRUE(dialog);
         int labels = 0;
         for (QLabel* label : dialog->findChildren<QLabel*>())
         {
             if (!label->text().contains(Start(hostile)))
                 continue;
             ++labels;
             ExpectPlainLabel(*label, hostile);
         }
         EXPECT_EQ(labels, 2) << "the title and the description";
         delete dialog;
     }},
};

TEST_F(HostileTextTest, MarkupFromOutsideIsShownAsItsCharacters)
{
    for (const QString& hostile : kHostile)
    {
        for (const Place& place : kPlaces)
        {
            SCOPED_TRACE(std::string(place.name) + " showing " + hostile.toStdString());
            place.showAndCheck(*this, hostile);
        }
    }
}

} // namespace hostiletext
