// The participant rows: what each shows for a participant record (icon, name, which buttons in
// which state) as a table of records, and the more button and highlight that follow the pointer
// over a shown row.
#include "meeting/participants/TQUserTableViewItem.h"

#include "meetingcore/records/VideoChannelManager.h"
#include "uikit/buttons/TQImageStateButton.h"

#include <QEnterEvent>
#include <QFontMetricsF>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace {

constexpr QRectF kFrame(0, 0, 240, 30);

// An attender with audio and one video channel, all closed; `change` makes the case.
std::shared_ptr<RoomUserInfoObj> Record(const std::function<void(RoomUserInfoObj&)>& change)
{
    auto user = std::make_shared<RoomUserInfoObj>();
    user->dwUserID = 601;
    user->strNickName = QStringLiteral("Bob");
    user->bUserRight = 2;
    user->audioChannel->bHasAudio = 1;
    user->vclMgr->setVideoChannelManager(std::make_unique<CVideoChannelManager>());
    auto channel = std::make_shared<VideoChannelObj>();
    channel->bID = 0;
    channel->bHasVideo = 1;
    user->vclMgr->addChannel(channel);
    change(*user);
    return user;
}

void Broadcasting(RoomUserInfoObj& user)
{
    user.vclMgr->setChannelState(0, 2);
}

QString Icon(const TQUserTableViewItem& row)
{
    return row.imgView_User()->property("pictureName").toString();
}

// What a button shows: hidden, or its state (0 the disabled picture).
QString Shown(const TQImageStateButton* button)
{
    return button->isHidden() ? QStringLiteral("hidden") : QString::number(button->buttonState());
}

struct SpeakerRow
{
    const char* what;
    std::function<void(RoomUserInfoObj&)> change;
    const char* icon;
    const char* audio;
    const char* video;
};

TEST(UserRowViewTest, ASpeakerRowShowsTheIconAndButtonsOfItsRecord)
{
    const SpeakerRow rows[] = {
        {"attender, all closed", [](RoomUserInfoObj&) {}, "img-userlist-userico-attender", "1", "1"},
        {"attender speaking and broadcasting",
         [](RoomUserInfoObj& u) {
             u.audioChannel->bState = 2;
             Broadcasting(u);
         },
         "img-userlist-userico-attender", "3", "2"},
        {"asks to speak", [](RoomUserInfoObj& u) { u.audioChannel->bState = 1; }, "img-userlist-userico-attender", "2",
         "1"},
        {"audio state 5 shows the disabled picture", [](RoomUserInfoObj& u) { u.audioChannel->bState = 5; },
         "img-userlist-userico-attender", "0", "1"},
        {"listener: no buttons whatever the channels say",
         [](RoomUserInfoObj& u) {
             u.bUserRight = 1;
             u.audioChannel->bState = 2;
             Broadcasting(u);
         },
         "img-userlist-userico-listener", "hidden", "hidden"},
        {"no audio, no video channel",
         [](RoomUserInfoObj& u) {
             u.audioChannel->bHasAudio = 0;
             u.vclMgr->rmvChannel(0);
         },
         "img-userlist-userico-attender", "hidden", "hidden"},
        {"telephone: its icon and never a video button",
         [](RoomUserInfoObj& u) {
             u.TerminalType = 4;
             Broadcasting(u);
         },
         "img-userlist-userico-phone", "1", "hidden"},
        {"main speaker on a telephone shows the main speaker", [](RoomUserInfoObj& u) {
             u.TerminalType = 4;
             u.bDataState = 2;
         },
         "img-userlist-userico-main", "1", "hidden"},
        {"mobile device", [](RoomUserInfoObj& u) { u.TerminalType = 3; }, "img-userlist-usericon-mobile_device", "1",
         "1"},
        {"chair in a group room", [](RoomUserInfoObj& u) {
             u.bUserRight = 3;
             u.bGroupState = 2;
         },
         "img-userlist-userico-chair-group", "1", "1"},
    };
    for (const SpeakerRow& row : rows)
    {
        SCOPED_TRACE(row.what);
        TQViewUserItem view(kFrame);
        view.updateViewByUserInfo(Record(row.change));
        EXPECT_EQ(Icon(view), QLatin1String(row.icon));
        EXPECT_EQ(Shown(view.imgBtn_AudioState()), QLatin1String(row.audio));
        EXPECT_EQ(Shown(view.imgBtn_VideoState()), QLatin1String(row.video));
        EXPECT_EQ(view.lab_UserName()->text(), QStringLiteral("Bob"));
        EXPECT_TRUE(view.imgBtn_More()->isHidden());
    }
}

TEST(UserRowViewTest, ARequestRowShowsWhatIsAsked)
{
    const struct
    {
        const char* what;
        std::function<void(RoomUserInfoObj&)> change;
        const char* icon;
        qint64 state;
    } rows[] = {
        {"speaking asked", [](RoomUserInfoObj& u) { u.audioChannel->bState = 1; }, "img-userlist-userico-attender", 1},
        {"main speaker asked", [](RoomUserInfoObj& u) { u.bDataState = 1; }, "img-userlist-userico-attender", 2},
        {"both asked: the main speaker picture",
         [](RoomUserInfoObj& u) {
             u.bDataState = 1;
             u.audioChannel->bState = 1;
         },
         "img-userlist-userico-attender", 2},
        {"a telephone shows no telephone here",
         [](RoomUserInfoObj& u) {
             u.TerminalType = 4;
             u.bUserRight = 3;
             u.audioChannel->bState = 1;
         },
         "img-userlist-userico-chair", 1},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.what);
        TQViewReqUserItem view(kFrame);
        view.updateViewByUserInfo(Record(row.change));
        EXPECT_EQ(Icon(view), QLatin1String(row.icon));
        EXPECT_EQ(view.imgBtn_ReqOpera()->buttonState(), row.state);
    }
    // Nothing asked any more: the button keeps what it showed.
    TQViewReqUserItem view(kFrame);
    view.updateViewByUserInfo(Record([](RoomUserInfoObj& u) { u.bDataState = 1; }));
    view.updateViewByUserInfo(Record([](RoomUserInfoObj&) {}));
    EXPECT_EQ(view.imgBtn_ReqOpera()->buttonState(), 2);
}

TEST(UserRowViewTest, TheMoreButtonAndTheHighlightShowOnlyUnderThePointer)
{
    QWidget window;
    window.resize(300, 90);
    auto* row = new TQViewUserItem(kFrame, &window);
    row->move(0, 30);
    row->updateViewByUserInfo(Record([](RoomUserInfoObj&) {}));
    EXPECT_TRUE(row->imgBtn_More()->isHidden());
    EXPECT_TRUE(row->imgView_Float()->isHidden());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // The pointer's entering and leaving as the window system reports them to the row (the
    // pointer itself is shared with every other test of the program).
    QEnterEvent enter(QPointF(50, 15), QPointF(50, 45), QPointF(row->mapToGlobal(QPoint(50, 15))));
    QCoreApplication::sendEvent(row, &enter);
    EXPECT_TRUE(row->imgBtn_More()->isVisible());
    EXPECT_TRUE(row->imgView_Float()->isVisible());
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(row, &leave);
    EXPECT_TRUE(row->imgBtn_More()->isHidden());
    EXPECT_TRUE(row->imgView_Float()->isHidden());
}

} // namespace

namespace {

// A name is cut only when the row's name label cannot hold it (with the row's margin), and a
// cut name keeps as much of the name as fits the label.
TEST(UserRowViewTest, ANameIsCutOnlyWhenItsLabelCannotHoldIt)
{
    TQViewUserItem row(kFrame);
    row.show();
    QLabel* label = row.lab_UserName();
    const QFontMetricsF metrics(label->font());
    for (const QString& name : {QStringLiteral("Loopback"), QStringLiteral("Bob")})
    {
        SCOPED_TRACE(name.toStdString());
        ASSERT_LE(metrics.horizontalAdvance(name), label->width() - 20) << "the label holds the name";
        row.updateViewByUserInfo(Record([&name](RoomUserInfoObj& user) { user.strNickName = name; }));
        EXPECT_EQ(label->text(), name);
    }
    for (const QString& name : {QStringLiteral("Loopback camera"), QStringLiteral("A participant with a long name")})
    {
        SCOPED_TRACE(name.toStdString());
        row.updateViewByUserInfo(Record([&name](RoomUserInfoObj& user) { user.strNickName = name; }));
        const QString shown = label->text();
        ASSERT_TRUE(shown.endsWith(QLatin1String("..."))) << shown.toStdString();
        EXPECT_TRUE(name.startsWith(shown.chopped(3))) << shown.toStdString();
        EXPECT_LE(metrics.horizontalAdvance(shown), label->width()) << shown.toStdString();
        // Cut where the label ends, not a third of the way before it.
        EXPECT_GE(metrics.horizontalAdvance(shown), label->width() - 20 - metrics.maxWidth()) << shown.toStdString();
    }
}

// The name takes the row up to the first button the row shows: a participant without a sound
// device (no audio button) or without a camera either leaves that room to the name.
TEST(UserRowViewTest, ANameUsesTheRoomOfTheButtonsTheRowDoesNotShow)
{
    TQViewUserItem row(kFrame);
    row.show();
    QLabel* label = row.lab_UserName();
    const QString name = QStringLiteral("Loopback camera");
    const struct
    {
        const char* what;
        std::function<void(RoomUserInfoObj&)> change;
        const QWidget* firstButton;
        bool whole;
    } rows[] = {
        {"audio and video", [](RoomUserInfoObj&) {}, row.imgBtn_AudioState(), false},
        {"video only", [](RoomUserInfoObj& user) { user.audioChannel->bHasAudio = 0; }, row.imgBtn_VideoState(), true},
        {"neither (a telephone without audio)",
         [](RoomUserInfoObj& user) {
             user.audioChannel->bHasAudio = 0;
             user.TerminalType = 4;
         },
         row.imgBtn_More(), true},
        {"a listener", [](RoomUserInfoObj& user) { user.bUserRight = 1; }, row.imgBtn_More(), true},
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE(r.what);
        row.updateViewByUserInfo(Record([&](RoomUserInfoObj& user) {
            user.strNickName = name;
            r.change(user);
        }));
        EXPECT_EQ(label->text() == name, r.whole) << label->text().toStdString();
        EXPECT_LT(label->geometry().right(), r.firstButton->x());
        EXPECT_GE(label->geometry().right(), r.firstButton->x() - 10);
    }
}

} // namespace
