// The participant list over the started container: which participants each tab lists and in
// which order, the counts in the tab texts, the participant menu's items over the local user's
// role, the target and the switches (a table), the channel lists, what the choices ask of the
// meeting window, and the user-info window's checks.
#include "AreaFixture.h"
#include "PanelFixture.h"
#include "UiTestImages.h"

#include "meeting/chat/TQViewChatCtrl.h"
#include "meeting/participants/TQUserTableViewItem.h"
#include "meeting/participants/TQViewMeetingUserCtrl.h"
#include "platform/ui/ContextMenu.h"
#include "uikit/buttons/TQImageStateButton.h"
#include "uikit/buttons/TQSwitchButtonItem.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

#include <gtest/gtest.h>

namespace paneltest {
namespace {

// Runs the participant list panel against a real container, one fresh panel per test. A test first
// edits user records in the container, then tells the panel by an event such as OnUserEnter or
// updateUserState, since an edit alone leaves the lists as they were. It then reads back the table
// data, tab texts and menu items, or the calls the host recorded. Menu tests go through
// RightClick, which lists the target before opening its menu. The constant is the id of the list
// entry that stands for no participant and is left out of the count.
constexpr uint32_t kNoUser = 0x7FFFFFFF;

// Holds the panel and the helpers the tests share. The panel is built on the host of the base
// fixture, so it has to live strictly inside the base SetUp and TearDown.
class UserListTest : public PanelTest
{
protected:
    void SetUp() override
    {
        PanelTest::SetUp();
        // The host exists only after the base SetUp, so the panel cannot be built earlier.
        // languageChanged follows at once because the tests read the panel's texts.
        panel = std::make_unique<TQViewMeetingUserCtrl>(Host());
        panel->languageChanged();
    }
    void TearDown() override
    {
        // The panel goes first, while the host and container it was built on still stand.
        panel.reset();
        PanelTest::TearDown();
    }
    // Gives the tab texts in the order all, active, requests, so "(6)", "(2)", "(3)" means six
    // listed, two active and three asking.
    QStringList Texts()
    {
        return {panel->switch_item_AllUser()->text(), panel->switch_item_ActiveUser()->text(),
                panel->switch_item_RequestUser()->text()};
    }
    // The menu's items in tag order: enabled (1/0), marked (1/0) and shown (1/0).
    struct MenuLook
    {
        std::string enabled, marked, shown;
    };
    // Builds three strings whose character position is the item's tag, 0 to 7 from the left. A
    // shown value of "10101111" therefore says that tags 1 and 3 are hidden.
    MenuLook Look()
    {
        MenuLook look;
        for (int tag = 0; tag <= 7; ++tag)
        {
            QAction* item = panel->menuItem(tag);
            look.enabled += item->isEnabled() ? '1' : '0';
            look.marked += item->isChecked() ? '1' : '0';
            look.shown += item->isVisible() ? '1' : '0';
        }
        return look;
    }
    // Opens the menu of the participant's row by a right click: in the all-participants table,
    // or in the active one for a participant in a group room, whom the first does not list.
    void RightClick(uint32_t id)
    {
        // Both users are announced so that the target has a row to click. Announcing one that is
        // already listed adds no second row, so a test may call this repeatedly, also with kLocal
        // as the target.
        panel->OnUserEnter(User(kLocal));
        panel->OnUserEnter(User(id));
        const bool listed = panel->tableData_AllUser().contains(id);
        const qsizetype row = (listed ? panel->tableData_AllUser() : panel->tableData_ActiveUser()).indexOf(id);
        // indexOf gives -1 for a participant in neither table. A fatal assertion in a helper only
        // returns from the helper, so callers wrap the call in ASSERT_NO_FATAL_FAILURE to stop the
        // test as well.
        ASSERT_GE(row, 0);
        panel->menuWhenRClickedInRow(listed ? panel->table_AllUser() : panel->table_ActiveUser(), row);
    }
    // Renames the channels in place through the map, giving "Cam & 0" and "Cam & 1" for ids 0 and
    // 1. The ampersand is there on purpose, as Qt menus treat a single one as a mnemonic.
    void NameChannels()
    {
        Change(kRemote, [](RoomUserInfo& u) {
            for (auto& [id, channel] : *u.vclMgr.GetChannelMap())
                channel.strName = "Cam & " + std::to_string(id);
        });
    }

    // The presenter refers to the recorder, so the recorder must be declared before it. Members
    // are destroyed in reverse order, which also lets the presenter go before what it points to.
    areatest::MenuRecorder menus;
    platform::ui::ScopedMenuPresenter presenter{menus};
    std::unique_ptr<TQViewMeetingUserCtrl> panel;
};

// The users are added out of display order, so the expected list can only come from the panel's
// sorting. 704, with bUserState 1, and 705, in a group, are missing from it, and of the two with
// TerminalType 16 only 703 appears, behind the marker.
TEST_F(UserListTest, TheAllTabListsTheLocalUserAndTheMainSpeakerFirstAndLeavesOthersOut)
{
    AddUser(700, "Ann", [](RoomUserInfo& u) { u.bUserRight = 3; });
    AddUser(701, "Zed", [](RoomUserInfo& u) { u.bDataState = 2; });
    AddUser(702, "Term1", [](RoomUserInfo& u) { u.TerminalType = 16; });
    AddUser(703, "Term2", [](RoomUserInfo& u) { u.TerminalType = 16; });
    AddUser(704, "Off", [](RoomUserInfo& u) { u.bUserState = 1; });
    AddUser(705, "Grp", [](RoomUserInfo& u) { u.bGroupState = 2; });
    AddUser(kNoUser, "Marker");
    EXPECT_EQ(Texts(), (QStringList{"(0)", "(0)", "(0)"}));
    // The local user's arrival alone fills the all tab with everyone known. The active tab stays
    // at "(0)", because kRemote enters it only on an event of its own.
    panel->OnUserEnter(User(kLocal));
    EXPECT_EQ(panel->tableData_AllUser(), (QList<quint64>{kLocal, 701, 700, kRemote, kNoUser, 703}));
    // The list has six entries, and the marker is not counted, which gives 5.
    EXPECT_EQ(panel->participantsCount(), 5);
    EXPECT_EQ(Texts(), (QStringList{"(5)", "(0)", "(0)"}));
    // A row per listed participant, none for the marker.
    EXPECT_NE(panel->rowViewOfUser(panel->table_AllUser(), 701), nullptr);
    EXPECT_EQ(panel->rowViewOfUser(panel->table_AllUser(), kNoUser), nullptr);
}

TEST_F(UserListTest, TheTabsDrawTheirPicturesUnstretchedAndTheCountBesideTheSymbol)
{
    panel->view()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel->view()));
    for (TQSwitchButtonItem* item :
         {panel->switch_item_AllUser(), panel->switch_item_ActiveUser(), panel->switch_item_RequestUser()})
        for (int state : {0, 1, 2})
        {
            SCOPED_TRACE(testing::Message() << item->toolTip().toStdString() << " in state " << state);
            // Drawn over the whole item: a picture of another size would be stretched.
            for (const QPixmap* picture : {&item->img_normal(), &item->img_hot(), &item->img_active()})
                EXPECT_EQ(picture->size(), item->size());
            // Each state is grabbed twice, with and without the count. The pixels that differ are
            // the count's area, and what the second grab shows is the symbol alone.
            item->setState(state);
            const QString count = item->text();
            const QImage withCount = uitest::Grab(*item);
            item->setText(QString());
            const QImage symbol = uitest::Grab(*item);
            // The count is put back because the next state reads it again from the item.
            item->setText(count);
            const QRect text = uitest::DifferenceBounds(withCount, symbol);
            // The background colour is taken from the top right pixel, so the symbol must not
            // reach that corner.
            const QRect ink = uitest::InkBounds(symbol, symbol.pixelColor(symbol.width() - 1, 0), 24);
            // An empty rectangle has no meaningful edges, so the comparison below would prove
            // nothing without these two checks.
            ASSERT_FALSE(text.isEmpty());
            ASSERT_FALSE(ink.isEmpty());
            EXPECT_LT(ink.right(), text.left()) << "the count runs into the symbol";
        }
}

TEST_F(UserListTest, TheActiveAndRequestTabsKeepArrivalOrder)
{
    AddUser(706, "Sue", [](RoomUserInfo& u) { u.audioChannel.bState = 2; });
    AddUser(707, "Tom", [](RoomUserInfo& u) { u.audioChannel.bState = 1; });
    AddUser(708, "Abe", [](RoomUserInfo& u) { u.bDataState = 1; });
    AddUser(709, "Bea", [](RoomUserInfo& u) { u.audioChannel.bState = 1; });
    // The arrival order differs from the order by id and by name: 709 comes before 707, and Abe,
    // 708, comes last of the three. The second event for 706 must not list it twice.
    for (uint32_t id : {uint32_t{kRemote}, 706u, 709u, 707u, 708u, 706u})
        panel->OnUserEnter(User(id));
    EXPECT_EQ(panel->tableData_ActiveUser(), (QList<quint64>{kRemote, 706}));
    EXPECT_EQ(panel->tableData_ReqUser(), (QList<quint64>{709, 707, 708}));
    // The six are the five announced here and the local user, who is listed without an event of
    // its own.
    EXPECT_EQ(Texts(), (QStringList{"(6)", "(2)", "(3)"}));
    ASSERT_NE(panel->rowViewOfUser(panel->table_ReqUser(), 708), nullptr);

    // Granted speaking: out of the requests, into the active speakers.
    Change(707, [](RoomUserInfo& u) { u.audioChannel.bState = 2; });
    panel->updateUserState(User(707));
    EXPECT_EQ(panel->tableData_ActiveUser(), (QList<quint64>{kRemote, 706, 707}));
    EXPECT_EQ(panel->tableData_ReqUser(), (QList<quint64>{709, 708}));
    // A leaver, offline in the list while the room tells of it, leaves every tab.
    container.m_userManager.ModifyUserOffline(708);
    panel->OnUserLeave(708);
    EXPECT_EQ(panel->tableData_ReqUser(), (QList<quint64>{709}));
    EXPECT_FALSE(panel->tableData_AllUser().contains(708));
    EXPECT_EQ(Texts(), (QStringList{"(5)", "(3)", "(1)"}));

    // The tabs switch their tables.
    panel->switch_User()->setActive(2);
    // isVisibleTo asks whether the table would show if the view did. The view is never shown in
    // this test, so isVisible would be false for both tables.
    EXPECT_TRUE(panel->table_ReqUser()->isVisibleTo(panel->view()));
    EXPECT_FALSE(panel->table_AllUser()->isVisibleTo(panel->view()));

    panel->destroy();
    EXPECT_TRUE(panel->tableData_AllUser().isEmpty());
    EXPECT_TRUE(panel->tableData_ReqUser().isEmpty());
    EXPECT_EQ(panel->menuUserID(), 0);
}

// One case of the menu table. setUp changes the records or switches from a common start, target is
// whose row is clicked, and the three strings are compared with the fields of MenuLook, one
// character per tag.
struct MenuRow
{
    const char* what;
    std::function<void(UserListTest&)> setUp;
    uint32_t target;
    const char* enabled;
    const char* marked;
    const char* shown;
};

TEST_F(UserListTest, TheMenuFollowsTheRolesTheTargetAndTheSwitches)
{
    // Makes a setup step for the local user: right 1 is a listener, 2 an attender, 3 the chair,
    // and data 2 the main speaker. The values are captured by copy because the returned function
    // runs long after this call has ended.
    auto local = [](uint8_t right, uint8_t data = 0) {
        return [right, data](UserListTest& t) {
            t.Change(kLocal, [&](RoomUserInfo& u) {
                u.bUserRight = right;
                u.bDataState = data;
            });
        };
    };
    // Makes the local user the chair before the extra step runs, so a step that edits the local
    // record, such as bEnableChat, is not overwritten.
    auto chairAnd = [local](std::function<void(UserListTest&)> more) {
        return [local, more](UserListTest& t) {
            local(3)(t);
            more(t);
        };
    };
    // Tag 1 shows when a mark disappears. Where it is enabled and kRemote has two channels, it
    // opens a list and carries no mark itself, giving "00110000". Disabled, or with one channel
    // left, it is a plain item and marked, giving "01110000". Likewise tag 5 is the one character
    // that changes when chat is off, from "11111111" to "11111011".
    const MenuRow rows[] = {
        {"listener", local(1), kRemote, "00000100", "01110000", "11111111"},
        {"attender", local(2), kRemote, "10000100", "01110000", "11111111"},
        {"chair: two channels give lists, audio and video marked", local(3), kRemote, "11111111", "00110000",
         "11111111"},
        {"main speaker", local(2, 2), kRemote, "11111100", "00110000", "11111111"},
        {"chair, target on a telephone", chairAnd([](UserListTest& t) {
             t.Change(kRemote, [](RoomUserInfo& u) { u.TerminalType = 4; });
         }),
         kRemote, "00010011", "01110000", "11111111"},
        {"chair, target in a group", chairAnd([](UserListTest& t) {
             t.Change(kRemote, [](RoomUserInfo& u) { u.bGroupState = 2; });
         }),
         kRemote, "00000011", "01110000", "11111111"},
        {"chair, target a listener", chairAnd([](UserListTest& t) {
             t.Change(kRemote, [](RoomUserInfo& u) { u.bUserRight = 1; });
         }),
         kRemote, "00000111", "01110000", "11111111"},
        {"chair, audio switched off", chairAnd([](UserListTest& t) { t.Switches(false, true, true); }), kRemote,
         "01001111", "00110000", "11111111"},
        {"chair, video switched off", chairAnd([](UserListTest& t) { t.Switches(true, false, true); }), kRemote,
         "00011111", "01110000", "11111111"},
        {"chair, chat switched off", chairAnd([](UserListTest& t) { t.Switches(true, true, false); }), kRemote,
         "11111011", "00110000", "11111111"},
        {"chair, the room's private chat off", chairAnd([](UserListTest& t) { t.host->room->bEnableP2PChat = 0; }),
         kRemote, "11111011", "00110000", "11111111"},
        {"chair, the local user's chat off", chairAnd([](UserListTest& t) {
             t.Change(kLocal, [](RoomUserInfo& u) { u.bEnableChat = 0; });
         }),
         kRemote, "11111011", "00110000", "11111111"},
        {"chair, one channel: plain items with a state", chairAnd([](UserListTest& t) {
             t.Change(kRemote, [](RoomUserInfo& u) { u.vclMgr.RemoveChannel(1); });
         }),
         kRemote, "11111111", "01110000", "11111111"},
        {"listener about itself", local(1), static_cast<uint32_t>(kLocal), "10000010", "01000000", "11111110"},
        {"another has the main speaker: an attender may not watch", [local](UserListTest& t) {
             local(2)(t);
             t.AddUser(790, "Main", [](RoomUserInfo& u) { u.bDataState = 2; });
         },
         kRemote, "00000100", "01110000", "11111111"},
    };
    // The untouched records are kept so that every row can start from them.
    const RoomUserInfo local0 = Local();
    RoomUserInfo remote0;
    ASSERT_TRUE(container.m_userManager.GetUser(kRemote, remote0));
    for (const MenuRow& row : rows)
    {
        SCOPED_TRACE(row.what);
        // Everything a row may have changed is put back first: both records, the extra user 790,
        // the switches and the room's private chat. Without this a row would inherit the state of
        // the one before. Removing 790 is attempted in every round, though only the last row adds
        // it, so its result is not checked.
        ASSERT_TRUE(container.m_userManager.ModifyUser(kLocal, local0));
        ASSERT_TRUE(container.m_userManager.ModifyUser(kRemote, remote0));
        container.m_userManager.RemoveUser(790);
        Switches(true, true, true);
        host->room->bEnableP2PChat = 1;
        row.setUp(*this);
        ASSERT_NO_FATAL_FAILURE(RightClick(row.target));
        EXPECT_EQ(menus.opened, panel->menu_More());
        EXPECT_EQ(panel->menuUserID(), static_cast<qint64>(row.target));
        const MenuLook look = Look();
        EXPECT_EQ(look.enabled, row.enabled);
        EXPECT_EQ(look.marked, row.marked);
        EXPECT_EQ(look.shown, row.shown);
    }
}

TEST_F(UserListTest, TwoChannelsGiveChannelListsTaggedWithTheirIdsAndOneGivesAState)
{
    Change(kLocal, [](RoomUserInfo& u) { u.bUserRight = 3; });
    NameChannels();
    // Only channel 1 is being received, so the list under tag 0 must read "01", while the list
    // under tag 1 marks both channels.
    Change(kRemote, [](RoomUserInfo& u) { (*u.vclMgr.GetChannelMap())[1].bRecvVideo = 1; });
    ASSERT_NO_FATAL_FAILURE(RightClick(kRemote));
    for (auto [tag, marks] : {std::pair{0, "01"}, std::pair{1, "11"}})
    {
        QMenu* list = panel->menuItem(tag)->menu();
        ASSERT_NE(list, nullptr) << tag;
        ASSERT_EQ(list->actions().size(), 2);
        std::string marked;
        for (int i = 0; i < 2; ++i)
        {
            // The item's data is the channel id, which the choice passes on to the video area.
            EXPECT_EQ(list->actions()[i]->data().toInt(), i);
            // The name as it stands: "&" is no mnemonic.
            EXPECT_EQ(list->actions()[i]->text(), QStringLiteral("Cam && %1").arg(i));
            marked += list->actions()[i]->isChecked() ? '1' : '0';
        }
        EXPECT_EQ(marked, marks) << tag;
    }
    // Watching channel 0 from the list asks the video area for it.
    panel->menuItem(0)->menu()->actions()[0]->trigger();
    // A choice reverses the item's mark: channel 0 was unmarked and is added, channel 1 was marked
    // and is removed.
    panel->menuItem(0)->menu()->actions()[1]->trigger();
    EXPECT_EQ(host->calls, (QStringList{"addUserVideo(601,0)", "removeUserVideo(601,1)"}));

    // One channel: no list, the item itself watches or stops.
    host->calls.clear();
    // Channel 1 remains, the one being received. The plain item is therefore marked, and
    // triggering it stops channel 1, not channel 0.
    Change(kRemote, [](RoomUserInfo& u) { u.vclMgr.RemoveChannel(0); });
    ASSERT_NO_FATAL_FAILURE(RightClick(kRemote));
    EXPECT_EQ(panel->menuItem(0)->menu(), nullptr);
    EXPECT_TRUE(panel->menuItem(0)->isChecked());
    panel->menuItem(0)->trigger();
    EXPECT_EQ(host->calls, (QStringList{"removeUserVideo(601,1)"}));
}

TEST_F(UserListTest, TheMoreButtonHidesBroadcastVideoAndGrantSpeaking)
{
    Change(kLocal, [](RoomUserInfo& u) { u.bUserRight = 3; });
    panel->OnUserEnter(User(kLocal));
    // The table hands out the general row type, and only the speaker row has the more button. The
    // remote user has a row here because the local user's arrival listed everyone.
    auto* row = dynamic_cast<TQViewUserItem*>(panel->rowViewOfUser(panel->table_AllUser(), kRemote));
    ASSERT_NE(row, nullptr);
    row->imgBtn_More()->click();
    EXPECT_EQ(menus.opened, panel->menu_More());
    // Tags 1 and 3 are the hidden ones. The menu object is shared by both ways of opening it, so
    // the right click has to show them again.
    EXPECT_EQ(Look().shown, "10101111");
    // The right click shows them again.
    ASSERT_NO_FATAL_FAILURE(RightClick(kRemote));
    EXPECT_EQ(Look().shown, "11111111");
    // A room event about the participant closes the open menu.
    panel->menu_More()->popup(QPoint(0, 0));
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel->menu_More()->isVisible(); }));
    panel->OnUserUpdateByUserID(kRemote);
    EXPECT_FALSE(panel->menu_More()->isVisible());
}

TEST_F(UserListTest, APrivateChatFromTheMenuSelectsTheParticipantInTheChat)
{
    TQViewChatCtrl chat(Host());
    chat.languageChanged();
    host->chat = &chat;
    // The name is set before the participant is announced, so that the chat can be checked for it.
    Change(kRemote, [](RoomUserInfo& u) { u.strNickName = "Bob"; });
    ASSERT_NO_FATAL_FAILURE(RightClick(kRemote));
    panel->menuItem(TQViewMeetingUserCtrl::kSendChatMsg)->trigger();
    EXPECT_EQ(chat.popBtn_ChatUser()->currentText(), QStringLiteral("Bob"));
    // The entry's data is the user id, which tells the participant apart from another of the same
    // name.
    EXPECT_EQ(chat.popBtn_ChatUser()->currentData().toULongLong(), static_cast<quint64>(kRemote));
    // The chat lives on this test's stack, so the host must let go of it before the test ends.
    host->chat = nullptr;
}

TEST_F(UserListTest, TheUserInfoWindowChecksWhatItSaves)
{
    // As the chair, the local user has every item enabled for this target. A listener or attender
    // would find the user info item disabled.
    Change(kLocal, [](RoomUserInfo& u) { u.bUserRight = 3; });
    ASSERT_NO_FATAL_FAILURE(RightClick(kRemote));
    panel->menuItem(TQViewMeetingUserCtrl::kShowUserInfo)->trigger();
    QDialog* window = panel->wndCtrl_UserInfo();
    ASSERT_TRUE(window && window->isVisible());
    // Each failing row breaks one field only, so the message can be traced to it. The limits lie
    // between neighbours: a name of 64 characters is saved, 65 or none is refused. The last row
    // also shows that an empty email is accepted.
    const struct
    {
        QString nick, mobile, email;
        const char* message; // none: saved
    } rows[] = {
        {QString(65, QLatin1Char('n')), "", "", "meetingUserView_Msg_NickNameLength"},
        {"", "", "", "meetingUserView_Msg_NickNameLength"},
        {"Bob", "0123a", "", "meetingUserView_Msg_MobileFormatError"},
        {"Bob", QString(33, QLatin1Char('1')), "", "meetingUserView_Msg_MobileLength"},
        {"Bob", "", "bob@example.com!", "meetingUserView_Msg_EmailFormatError"},
        {"Bob", "", QString(65, QLatin1Char('b')), "meetingUserView_Msg_EmailLength"},
        {QString(64, QLatin1Char('n')), "0123", "", nullptr},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.message ? row.message : "saved");
        // The window is opened anew for every row, because a successful save closes it and a
        // refused one leaves the typed texts behind.
        panel->showWndForUserInfo(User(kRemote));
        panel->edit_NickName()->setText(row.nick);
        panel->edit_Mobile()->setText(row.mobile);
        panel->edit_Email()->setText(row.email);
        QTest::mouseClick(panel->btn_Save(), Qt::LeftButton);
        QList<QMessageBox*> messages = window->findChildren<QMessageBox*>();
        if (!row.message)
        {
            EXPECT_TRUE(messages.isEmpty());
            EXPECT_FALSE(window->isVisible());
            continue;
        }
        ASSERT_EQ(messages.size(), 1);
        EXPECT_EQ(messages[0]->informativeText(), CommonText(row.message));
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(panel->edit_NickName()->text(), row.nick) << "what was typed stays";
        // The message box is a child of the window and would be found again in the next row, where
        // exactly one is expected.
        delete messages[0];
    }
}

TEST_F(UserListTest, NoTextOfTheTwoPanelsIsAKeyOfTheStringTable)
{
    // Matches a whole text made of a letter, more letters or digits, an underscore and a rest
    // without spaces, such as meetingUserView_Msg_EmailLength. "Bob", "(5)" and ordinary sentences
    // do not match.
    const QRegularExpression keyShape(QStringLiteral("^[A-Za-z][A-Za-z0-9]*_[A-Za-z0-9_]+$"));
    TQViewChatCtrl chat(Host());
    chat.languageChanged();
    // The window title and the chat's first entry belong to no label or button, so the searches
    // below would miss them.
    QStringList texts{panel->wndCtrl_UserInfo()->windowTitle(), chat.popBtn_ChatUser()->itemText(0)};
    for (QWidget* top : {panel->view(), static_cast<QWidget*>(panel->wndCtrl_UserInfo()), chat.view()})
    {
        for (QLabel* label : top->findChildren<QLabel*>())
            texts << label->text();
        for (QAbstractButton* button : top->findChildren<QAbstractButton*>())
            texts << button->text();
    }
    for (QAction* item : panel->menu_More()->actions())
        if (!item->isSeparator())
            texts << item->text();
    // The tabs' own texts are just counts, so their tooltips are what needs checking.
    for (TQSwitchButtonItem* tab : panel->switch_User()->items())
        texts << tab->toolTip();
    for (const QString& text : texts)
        EXPECT_FALSE(keyShape.match(text).hasMatch()) << text.toStdString();
    // Guards against an empty pass: if the searches found next to nothing, the loop above would
    // succeed without having checked anything.
    EXPECT_GE(texts.size(), 20);
}

} // namespace
} // namespace paneltest
