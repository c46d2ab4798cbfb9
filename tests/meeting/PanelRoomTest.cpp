// The participant list and the chat in a meeting on loopback: the client enters the testbed's
// room as chair through the bridge, a window of the test's hands the room's events to the two
// panels as the meeting window does, and the room server's record shows what the panels' menus,
// buttons and messages sent; its scripted participants make the events.
#include "ChatProbe.h"
#include "PanelHost.h"
#include "bridge/MeetingRoomLoopbackFixture.h"

#include "bridge/ConfConfigAdaptor.h"
#include "meeting/chat/TQViewChatCtrl.h"
#include "meeting/hosts/MeetingAdaptors.h"
#include "meeting/participants/TQUserTableViewItem.h"
#include "meeting/participants/TQViewMeetingUserCtrl.h"
#include "platform/ui/ContextMenu.h"
#include "shell/TQCommonString.h"
#include "testbed/conf/ConfWire.h"
#include "uikit/buttons/TQImageStateButton.h"

#include <QAction>
#include <QMenu>
#include <QTest>

#include <optional>

namespace {

using namespace meetingloop;
using bridgeloop::kRoomUserID;
using testbed::conf::Command;
using testbed::room::RoomPuppet;

// The meeting window's routing of the events the two panels take.
class PanelWindow final : public QObject, public MeetingRoomStateDelegate
{
public:
    PanelWindow(TQViewMeetingUserCtrl& users, TQViewChatCtrl& chat) : m_users(users), m_chat(chat) {}
    void OnUserOnline(const UserObj& user) override
    {
        m_users.OnUserEnter(user);
        m_chat.OnUserOnline(user);
    }
    void OnUserEnter(const UserObj& user) override
    {
        m_users.OnUserEnter(user);
        m_chat.OnUserEnter(user);
    }
    void OnUserLeave(quint64 id) override
    {
        m_users.OnUserLeave(id);
        m_chat.OnUserLeave(id);
        ++left;
    }
    void OnUserAudioState(quint64 id, quint8, quint8 state) override
    {
        m_chat.OnUserAudioState(id, state);
        m_users.OnUserUpdateByUserID(id);
    }
    void OnUserDataState(quint64 id, quint8 state) override
    {
        m_chat.OnUserDataState(id, state);
        m_users.OnUserUpdateByUserID(id);
    }
    // The video area asks the list to redraw the user (it does for a channel it knows).
    void OnUserVideoState(quint64 id, quint8, quint8) override { m_users.OnUserUpdateByUserID(id); }
    void OnUserUpdateInfo(const UserObj& user) override
    {
        m_users.UpdateUserInfo(user);
        m_chat.OnUserUpdateInfo(user);
    }
    void OnChatMsg(const std::shared_ptr<ChatMsgInfoObj>& msg) override
    {
        m_chat.OnChatMsg(msg);
        ++chats;
    }

    int chats = 0;
    int left = 0;

private:
    TQViewMeetingUserCtrl& m_users;
    TQViewChatCtrl& m_chat;
};

class MenuSink final : public platform::ui::IMenuPresenter
{
public:
    void PopUp(QMenu&, QWidget&, const QPoint&) override {}
};

ParticipantRecord Speaker(uint32_t id, const std::string& name)
{
    ParticipantRecord record = Person(id);
    record.name = record.displayName = name;
    record.audio = testbed::room::AudioChannelRecord{0, "mic", 0};
    record.videos[0] = testbed::room::VideoChannelRecord{"cam", 0};
    return record;
}

class PanelRoomTest : public MeetingRoomLoopbackTest
{
protected:
    void SetUp() override
    {
        MeetingRoomLoopbackTest::SetUp();
        TQCommonString::instance().onLanguage(QStringLiteral("en"));
        // The client enters as chair: the front server grants it, the room server agrees.
        Serve(PresetInput(), [this](testbed::conf::FrontBehaviour&) {
            preset.grant.userRight = 3;
            preset.room.user.Set("Right", 3);
        });
        ParticipantRecord me = Person(kRoomUserID, testbed::room::kRightChair);
        me.name = me.displayName = "alice";
        room.SetParticipant(me);
        m_adaptors.emplace(adaptor.userMgr(), adaptor.config());
        host->readRoom = [this](const std::shared_ptr<RoomInfoObj>& info) { return adaptor.getCurrentRoomInfo(info); };
        users = std::make_unique<TQViewMeetingUserCtrl>(std::make_unique<paneltest::TestHost>(host));
        chat = std::make_unique<TQViewChatCtrl>(std::make_unique<paneltest::TestHost>(host));
        host->chat = chat.get();
        users->languageChanged();
        chat->languageChanged();
        window.emplace(*users, *chat);
        meeting.emplace(&*window);
        host->adaptor = &*meeting;
        ASSERT_NO_FATAL_FAILURE(EnterAndStart(*meeting));
        ASSERT_TRUE(RunUntil([] { return meeting::MeetingUser(kRoomUserID) != nullptr; }));
        users->OnUserEnter(meeting::MeetingUser(kRoomUserID));
    }
    void TearDown() override
    {
        host->adaptor = nullptr;
        host->chat = nullptr;
        meeting.reset();
        window.reset();
        chat.reset();
        users.reset();
        m_adaptors.reset();
        MeetingRoomLoopbackTest::TearDown();
    }
    RoomPuppet Join(const ParticipantRecord& record)
    {
        RoomPuppet puppet = room.AddPuppet(record);
        puppet.Join();
        EXPECT_TRUE(RunUntil([&] { return users->tableData_AllUser().contains(record.userID); }));
        return puppet;
    }
    // The participant's menu by a right click on its row, and the item with that tag chosen.
    void Choose(uint32_t id, int tag)
    {
        const qsizetype row = users->tableData_AllUser().indexOf(id);
        ASSERT_GE(row, 0);
        users->menuWhenRClickedInRow(users->table_AllUser(), row);
        ASSERT_TRUE(users->menuItem(tag)->isEnabled()) << tag;
        users->menuItem(tag)->trigger();
    }
    // The first request of that id sent after `from`, within the time limit.
    std::optional<RoomRequest> Sent(size_t from, uint16_t id) { return SentAfter(from, id); }
    void Say(RoomPuppet& puppet, uint32_t dst, const std::string& text,
             const std::function<void(Command&)>& more = {})
    {
        Command command(6512);
        command.Add("SrcUserID", puppet.ID()).Add("DstUserID", dst).Add("Color", 0).Add("Text", text);
        if (more)
            more(command);
        const int before = window->chats;
        puppet.Request(command);
        ASSERT_TRUE(RunUntil([&] { return window->chats > before; }));
    }
    // Types the text into the message field and presses Return.
    void Send(const QString& text)
    {
        QTest::keyClicks(chat->textView_Msg(), text);
        QTest::keyClick(chat->textView_Msg(), Qt::Key_Return);
    }

    std::shared_ptr<paneltest::HostState> host = std::make_shared<paneltest::HostState>();
    std::unique_ptr<TQViewMeetingUserCtrl> users;
    std::unique_ptr<TQViewChatCtrl> chat;
    std::optional<PanelWindow> window;
    std::optional<MeetingRoomStateAdaptor> meeting;
    MenuSink menus;
    platform::ui::ScopedMenuPresenter presenter{menus};

private:
    std::optional<meeting::ScopedMeetingAdaptors> m_adaptors;
};

// A participant without a sound device asks to speak: the chair cannot let them (the greyed
// grant says why) but can answer no, which ends the request on every side.
TEST_F(PanelRoomTest, TheChairDeclinesARequestToSpeakItCannotGrant)
{
    RoomPuppet ann = Join(Person(8303));
    ann.SetAudioState(1);
    const auto requestOf = [](uint32_t id) {
        const std::shared_ptr<RoomUserInfoObj> user = meeting::MeetingUser(id);
        return user && user->audioChannel ? int{user->audioChannel->bState} : -1;
    };
    ASSERT_TRUE(RunUntil([&] { return requestOf(8303) == 1; }));
    const auto openMenu = [&] {
        users->menuWhenRClickedInRow(users->table_AllUser(), users->tableData_AllUser().indexOf(8303));
    };
    openMenu();
    const QAction* grant = users->menuItem(TQViewMeetingUserCtrl::kAwardSpeak);
    EXPECT_FALSE(grant->isEnabled());
    EXPECT_EQ(grant->text(), TQCommonString::getCommonStringByKey(QStringLiteral("meetingUserView_menu_AwardSpeak_NoAudio")));
    EXPECT_EQ(grant->toolTip(), TQCommonString::getCommonStringByKey(QStringLiteral("meetingUserView_menu_NoAudio_Tip")));
    QAction* decline = users->menuItem(TQViewMeetingUserCtrl::kDeclineRequest);
    ASSERT_TRUE(decline->isVisible());
    ASSERT_TRUE(decline->isEnabled());
    // Beside the grants, before the private chat.
    const auto* menu = qobject_cast<const QMenu*>(decline->parent());
    ASSERT_NE(menu, nullptr);
    const QList<QAction*> items = menu->actions();
    EXPECT_EQ(items.indexOf(decline), items.indexOf(users->menuItem(TQViewMeetingUserCtrl::kAwardMain)) + 1);

    const size_t from = Requests();
    decline->trigger();
    const std::optional<RoomRequest> sent = Sent(from, 6509);
    ASSERT_TRUE(sent.has_value());
    EXPECT_EQ(sent->Value("UserID"), "8303") << sent->text;
    EXPECT_EQ(sent->Value("Audio/State"), "0") << sent->text;
    EXPECT_TRUE(RunUntil([&] { return requestOf(8303) == 0; }));

    // Nothing waits any more: the item is gone. The menu's items serve every row, so the next
    // participant, one with a sound device, is offered the grant under its own name, untipped.
    openMenu();
    EXPECT_FALSE(decline->isVisible());
    Join(Speaker(8302, "Bob"));
    users->menuWhenRClickedInRow(users->table_AllUser(), users->tableData_AllUser().indexOf(8302));
    EXPECT_TRUE(grant->isEnabled());
    EXPECT_EQ(grant->text(), TQCommonString::getCommonStringByKey(QStringLiteral("meetingUserView_menu_AwardSpeak")));
    // No tip of its own: Qt then answers the action's text for its tip, and the menu shows none.
    EXPECT_EQ(grant->toolTip(), grant->text());
}

TEST_F(PanelRoomTest, TheChairsMenuCommandsReachTheRoom)
{
    Join(Speaker(8302, "Bob"));
    const struct
    {
        int tag;
        uint16_t id;
        const char* path;
        const char* value;
    } rows[] = {
        {TQViewMeetingUserCtrl::kAwardSpeak, 6509, "Audio/State", "2"},
        {TQViewMeetingUserCtrl::kBroadVideo, 6509, "Video/State", "2"},
        {TQViewMeetingUserCtrl::kAwardMain, 6509, "DataState", "2"},
        {TQViewMeetingUserCtrl::kKickUser, 6506, "UserID", "8302"},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.path);
        const size_t from = Requests();
        ASSERT_NO_FATAL_FAILURE(Choose(8302, row.tag));
        const std::optional<RoomRequest> sent = Sent(from, row.id);
        ASSERT_TRUE(sent.has_value());
        EXPECT_EQ(sent->Value(row.path), row.value) << sent->text;
        if (row.id == 6509)
        {
            EXPECT_EQ(sent->Value("UserID"), "8302") << sent->text;
        }
        // The room's answer comes back and is shown before the next choice.
        ASSERT_TRUE(RunUntil([&] {
            const std::shared_ptr<RoomUserInfoObj> user = meeting::MeetingUser(8302);
            return !user || (row.tag == TQViewMeetingUserCtrl::kAwardSpeak ? user->audioChannel->bState == 2
                             : row.tag == TQViewMeetingUserCtrl::kBroadVideo ? user->vclMgr->hasStateDone()
                                                                            : true);
        }));
    }
    EXPECT_TRUE(room.WaitFor([](const RoomServerLog& log) {
        return std::find(log.ended.begin(), log.ended.end(), 8302u) != log.ended.end() || !log.Of(6506).empty();
    }));
}

TEST_F(PanelRoomTest, TheRowButtonsOpenAndCloseForTheChairAndLeaveAListenerAlone)
{
    Join(Speaker(8302, "Bob"));
    ParticipantRecord listener = Speaker(8305, "Len");
    listener.right = testbed::room::kRightListener;
    Join(listener);
    auto row = [&](uint32_t id) {
        return dynamic_cast<TQViewUserItem*>(users->rowViewOfUser(users->table_AllUser(), id));
    };
    ASSERT_NE(row(8302), nullptr);
    EXPECT_EQ(row(8302)->imgBtn_AudioState()->buttonState(), 1);

    size_t from = Requests();
    row(8302)->imgBtn_AudioState()->click();
    std::optional<RoomRequest> sent = Sent(from, 6509);
    ASSERT_TRUE(sent.has_value());
    EXPECT_EQ(sent->Value("Audio/State"), "2") << sent->text;
    // The room's answer redraws the row: speaking.
    ASSERT_TRUE(RunUntil([&] { return row(8302) && row(8302)->imgBtn_AudioState()->buttonState() == 3; }));

    from = Requests();
    row(8302)->imgBtn_VideoState()->click();
    sent = Sent(from, 6509);
    ASSERT_TRUE(sent.has_value());
    EXPECT_EQ(sent->Value("Video/ID"), "0") << sent->text;
    EXPECT_EQ(sent->Value("Video/State"), "2") << sent->text;
    ASSERT_TRUE(RunUntil([&] { return row(8302) && row(8302)->imgBtn_VideoState()->buttonState() == 2; }));

    // The listener's row has no buttons; asked anyway, the panel sends nothing for her.
    ASSERT_NE(row(8305), nullptr);
    EXPECT_TRUE(row(8305)->imgBtn_AudioState()->isHidden());
    from = Requests();
    users->onUserAudioBtnAction(8305);
    users->onUserVideoBtnAction(8305);
    row(8302)->imgBtn_AudioState()->click();
    sent = Sent(from, 6509);
    ASSERT_TRUE(sent.has_value());
    EXPECT_EQ(sent->Value("UserID"), "8302") << "the first request after the listener's is Bob's";
    EXPECT_EQ(sent->Value("Audio/State"), "0") << sent->text;
}

TEST_F(PanelRoomTest, TheRequestButtonGrantsTheMainSpeakerFirst)
{
    RoomPuppet cat = Join(Speaker(8303, "Cat"));
    cat.SetAudioState(1);
    cat.SetDataState(8303, 1);
    ASSERT_TRUE(RunUntil([&] {
        const std::shared_ptr<RoomUserInfoObj> user = meeting::MeetingUser(8303);
        return user && user->bDataState == 1 && user->audioChannel->bState == 1 &&
               users->tableData_ReqUser().contains(8303);
    }));
    auto* row = dynamic_cast<TQViewReqUserItem*>(users->rowViewOfUser(users->table_ReqUser(), 8303));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->imgBtn_ReqOpera()->buttonState(), 2);
    const size_t from = Requests();
    row->imgBtn_ReqOpera()->click();
    const std::optional<RoomRequest> sent = Sent(from, 6509);
    ASSERT_TRUE(sent.has_value());
    EXPECT_EQ(sent->Value("UserID"), "8303");
    EXPECT_EQ(sent->Value("DataState"), "2") << sent->text;
    EXPECT_FALSE(sent->Value("Audio/State").has_value()) << sent->text;
}

TEST_F(PanelRoomTest, AProxyIsShownByItsNameAndAnsweredAsItself)
{
    RoomPuppet gate = Join(Speaker(8304, "Gateway"));
    ASSERT_NO_FATAL_FAILURE(Say(gate, 0, "hello from outside", [](Command& c) {
        c.Add("SrcUserType", 7).Add("SrcLiveUserId", 4242).Add("SrcLiveUserName", "Visitor");
    }));
    EXPECT_TRUE(chatprobe::Lines(*chat, 0).contains(QStringLiteral("<Visitor|tqChat://Visitor|8304> to")));
    ASSERT_NO_FATAL_FAILURE(chatprobe::Select(*chat, QStringLiteral("Visitor:8304")));
    const size_t from = Requests();
    Send(QStringLiteral("welcome"));
    const std::optional<RoomRequest> sent = Sent(from, 6512);
    ASSERT_TRUE(sent.has_value());
    EXPECT_EQ(sent->Value("DstUserID"), "8304");
    EXPECT_EQ(sent->Value("DstUserType"), "7") << sent->text;
    EXPECT_EQ(sent->Value("DstLiveUserId"), "4242") << sent->text;
    EXPECT_TRUE(chatprobe::Lines(*chat, 0).contains(QStringLiteral("<Visitor|tqChat://Visitor|8304> said: welcome")));
}

TEST_F(PanelRoomTest, TwoParticipantsNamedAnnEachGetTheirOwnMessages)
{
    RoomPuppet first = Join(Speaker(8310, "Ann"));
    RoomPuppet second = Join(Speaker(8311, "Ann"));
    ASSERT_TRUE(RunUntil([&] { return chatprobe::Entries(*chat).size() == 3; }));
    EXPECT_EQ(chatprobe::Entries(*chat), (QStringList{"Everyone:0", "Ann:8310", "Ann:8311"}));

    // A private message to the second Ann reaches her.
    ASSERT_NO_FATAL_FAILURE(chatprobe::Select(*chat, QStringLiteral("Ann:8311")));
    size_t from = Requests();
    Send(QStringLiteral("for the second"));
    std::optional<RoomRequest> sent = Sent(from, 6512);
    ASSERT_TRUE(sent.has_value());
    EXPECT_EQ(sent->Value("DstUserID"), "8311");
    EXPECT_TRUE(second.WaitReceived(6612));

    // Her messages add no entries; her link selects her.
    ASSERT_NO_FATAL_FAILURE(Say(second, kRoomUserID, "one"));
    ASSERT_NO_FATAL_FAILURE(Say(second, kRoomUserID, "two"));
    EXPECT_EQ(chatprobe::Entries(*chat), (QStringList{"Everyone:0", "Ann:8310", "Ann:8311"}));
    ASSERT_NO_FATAL_FAILURE(chatprobe::Select(*chat, QStringLiteral("Everyone:0")));
    ASSERT_NO_FATAL_FAILURE(chatprobe::ClickLink(*chat, QStringLiteral("tqChat://Ann"), 8311));
    EXPECT_EQ(chatprobe::Selected(*chat), QStringLiteral("Ann:8311"));

    // She leaves: the first Ann's entry stays and still reaches the first Ann.
    const int left = window->left;
    second.Leave();
    ASSERT_TRUE(RunUntil([&] { return window->left > left; }));
    EXPECT_EQ(chatprobe::Entries(*chat), (QStringList{"Everyone:0", "Ann:8310"}));
    ASSERT_NO_FATAL_FAILURE(chatprobe::Select(*chat, QStringLiteral("Ann:8310")));
    from = Requests();
    Send(QStringLiteral("for the first"));
    sent = Sent(from, 6512);
    ASSERT_TRUE(sent.has_value());
    EXPECT_EQ(sent->Value("DstUserID"), "8310");
    EXPECT_TRUE(first.WaitReceived(6612));
}

} // namespace
