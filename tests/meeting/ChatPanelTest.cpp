// The chat panel over the started container: the pieces of its chat and system lines (text and
// link values), the keys of the message field on the real widget, the permissions and system
// lines as tables, the all-users entry with the room's chat switch, proxies, and two
// participants of one name kept apart.
#include "ChatProbe.h"
#include "PanelFixture.h"

#include "meeting/chat/TQViewChatCtrl.h"
#include "meeting/layout/MeetingPaneViews.h"

#include <QComboBox>
#include <QInputMethodEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

namespace paneltest {
namespace {

// Builds the panel over the container that PanelTest starts, with the local user named Me and the
// remote one Bob. Tests compare only the text written after a mark: m_start, taken once the panel
// is ready, or an End() taken just before the step under test.
class ChatPanelTest : public PanelTest
{
protected:
    void SetUp() override
    {
        // The base set-up comes first, because the renamed users and the panel both rest on what
        // it starts. The names are in place before the panel is built.
        PanelTest::SetUp();
        Change(kLocal, [](RoomUserInfo& u) { u.strNickName = "Me"; });
        Change(kRemote, [](RoomUserInfo& u) { u.strNickName = "Bob"; });
        chat = std::make_unique<TQViewChatCtrl>(Host());
        // Names the all-users entry Everyone, which the expected lines and entries rely on;
        // without this call the entry would read All User, as it does after destroy.
        chat->languageChanged();
        // characterCount includes the closing paragraph mark that even an empty document has, so
        // one less is where the next text begins. With only the opening line break in place the
        // count is 2 and m_start is 1.
        m_start = chat->textView_Chat()->document()->characterCount() - 1;
    }
    void TearDown() override
    {
        // The panel goes before the base tears down the container it was built over.
        chat.reset();
        PanelTest::TearDown();
    }

    // The transcript since the start, or since `from`.
    QString Lines(int from = -1) const { return chatprobe::Lines(*chat, from < 0 ? m_start : from); }
    int End() const { return chatprobe::End(*chat); }
    // A message as the container would report it. A `to` of 0 addresses everyone, and a user ID
    // makes the message private.
    static std::shared_ptr<ChatMsgInfoObj> Message(qint64 from, qint64 to, const QString& text)
    {
        auto msg = std::make_shared<ChatMsgInfoObj>();
        msg->src_user_id = from;
        msg->dst_user_id = to;
        msg->msg = text;
        return msg;
    }
    QStringList Entries() const { return chatprobe::Entries(*chat); }
    QString Selected() const { return chatprobe::Selected(*chat); }
    void ClickLink(const QString& value, quint64 id) { chatprobe::ClickLink(*chat, value, id); }

    std::unique_ptr<TQViewChatCtrl> chat;

private:
    int m_start = 0;
};

TEST_F(ChatPanelTest, ChatLinesAreTheirPiecesInOrder)
{
    // The transcript starts with a line break that is itself a link.
    QTextCursor first(chat->textView_Chat()->document());
    // Moves past the first character, so that charFormat, which describes the character before the
    // cursor, gives the format of the break itself.
    first.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
    EXPECT_TRUE(first.charFormat().isAnchor());
    EXPECT_EQ(chat->textView_Chat()->toPlainText(), QStringLiteral("\n"));

    // The tags in the text must come out as typed, not as bold type. In the expected lines a link
    // is written as its text, address and user ID between angle brackets.
    chat->OnChatMsg(Message(kRemote, 0, QStringLiteral("hello <b>all</b>")));
    EXPECT_EQ(Lines(), QStringLiteral(" <Bob|tqChat://Bob|601> to  <Everyone|tqChat://Everyone|0> said: hello "
                                      "<b>all</b> [T]\n"));
    int from = End();
    chat->OnChatMsg(Message(kRemote, kLocal, QStringLiteral("psst")));
    // The local user appears as a plain "me" without a link, whether as the receiver here or as
    // the sender below.
    EXPECT_EQ(Lines(from), QStringLiteral(" <Bob|tqChat://Bob|601> to  me said: psst [T]\n"));
    EXPECT_EQ(Entries(), (QStringList{"Everyone:0", "Bob:601"})) << "the sender became a target";

    from = End();
    // Fills the field and sends by direct calls; the key handling has its own test below.
    chat->textView_Msg()->setPlainText(QStringLiteral("yo"));
    chat->onSendMsg();
    EXPECT_EQ(Lines(from), QStringLiteral(" me to <Everyone|tqChat://Everyone|0> said: yo [T]\n"));
    EXPECT_TRUE(chat->textView_Msg()->toPlainText().isEmpty());
    from = End();
    // Index 0 is Everyone and index 1 is Bob, so the next message goes to Bob alone.
    chat->popBtn_ChatUser()->setCurrentIndex(1);
    chat->textView_Msg()->setPlainText(QStringLiteral("just you"));
    chat->onSendMsg();
    EXPECT_EQ(Lines(from), QStringLiteral(" me to <Bob|tqChat://Bob|601> said: just you [T]\n"));
    // Only received messages are kept.
    EXPECT_EQ(chat->chatMsgArray().size(), 1);
}

TEST_F(ChatPanelTest, TheMessageFieldSendsOnEnterOnly)
{
    TQTextView* field = chat->textView_Msg();
    const int from = End();
    // The mark taken before this key must still be the end of the transcript, so not even an empty
    // line may be written.
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(End(), from) << "an empty field sends nothing";

    QTest::keyClicks(field, QStringLiteral("one"));
    QTest::keyClick(field, Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClicks(field, QStringLiteral("two"));
    EXPECT_EQ(field->toPlainText(), QStringLiteral("one\ntwo"));
    EXPECT_EQ(End(), from) << "Shift+Enter breaks the line";

    // An input method composing: Enter is the composition's.
    QInputMethodEvent compose(QStringLiteral("ni"), {});
    QCoreApplication::sendEvent(field, &compose);
    // Makes sure a composition is really open, otherwise the Enter below would be an ordinary one
    // and would test nothing about composing.
    ASSERT_TRUE(field->hasMarkedText());
    QTest::keyClick(field, Qt::Key_Enter);
    EXPECT_EQ(End(), from);
    // An event with a commit string and no preedit text closes the composition and puts the "!"
    // into the field.
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("!"));
    QCoreApplication::sendEvent(field, &commit);
    ASSERT_FALSE(field->hasMarkedText());
    // Read back from the field, so the expected line is whatever the field held when it was sent,
    // including the line break between the two words.
    const QString typed = field->toPlainText();

    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(Lines(from), QStringLiteral(" me to <Everyone|tqChat://Everyone|0> said: ") + typed + QStringLiteral(" [T]\n"));
    EXPECT_TRUE(field->toPlainText().isEmpty());
}

TEST_F(ChatPanelTest, ThePermissionsFollowTheRoomAndTheLocalUser)
{
    // The first four values are what the room and the user's permission allow, the last three what
    // the panel must offer. Private or public chat alone is enough to write: with only public chat
    // the target list is locked, and with neither everything is. With the room's chat off nothing
    // can be written, yet the target list stays enabled.
    const struct
    {
        bool chat, p2p, pub, permitted;
        bool editable, send, popUp;
    } rows[] = {
        {true, true, true, true, true, true, true},
        {true, false, true, true, true, true, false},
        {true, true, false, true, true, true, true},
        {true, false, false, true, false, false, false},
        {false, true, true, true, false, false, true},
        {true, true, true, false, false, false, false},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(::testing::Message() << row.chat << row.p2p << row.pub << row.permitted);
        // The flags are written straight into the room without telling the panel. OnUserEnableChat
        // is the one notification in each row, so it has to work out the controls from the room's
        // flags as well as from its own argument.
        host->room->bEnableChat = row.chat;
        host->room->bEnableP2PChat = row.p2p;
        host->room->bEnablePubChat = row.pub;
        chat->OnUserEnableChat(kLocal, row.permitted);
        // True means that the local user may chat, the reverse of how the name reads.
        EXPECT_EQ(chat->isLocalUserUnableChat(), row.permitted);
        EXPECT_EQ(!chat->textView_Msg()->isReadOnly(), row.editable);
        EXPECT_EQ(chat->btn_SendMsg()->isEnabled(), row.send);
        EXPECT_EQ(chat->popBtn_ChatUser()->isEnabled(), row.popUp);
    }
    // Another participant's permission is not the local user's.
    chat->OnUserEnableChat(kRemote, true);
    // The last row left the local permission at false, so a true here could only come from
    // kRemote's call.
    EXPECT_FALSE(chat->isLocalUserUnableChat());
}

TEST_F(ChatPanelTest, EachNotificationWritesItsSystemLine)
{
    // Builds the expected system line: a space, the common opening, the parts in order and the
    // closing mark. No blanks are put between parts, so a name such as " Bob " brings its own.
    auto line = [](std::initializer_list<QString> parts) {
        QString text = QStringLiteral(" ") + CommonText("chatView_systemMsg_Part0");
        for (const QString& part : parts)
            text += part;
        return text + QStringLiteral(" [T]\n");
    };
    const QString you = CommonText("chatView_systemMsg_Part1_Yourself");
    const QString user = CommonText("chatView_systemMsg_Part1_User");
    // This user is in the container but not online, for the row in which entering must write
    // nothing.
    AddUser(720, "Eve", [](RoomUserInfo& u) { u.bUserState = 1; });
    // The rows run in order on one panel and build on each other, so they cannot be sorted or
    // dropped freely. A state of 0 after 2 says that the turn ended, while 0 after 1 says that the
    // request was declined or withdrawn. An empty expected text means that no line may appear.
    const struct
    {
        const char* what;
        std::function<void(TQViewChatCtrl&)> event;
        QString expected;
    } rows[] = {
        {"chat on", [](auto& c) { c.OnRoomEnableChat(true); }, line({CommonText("chatView_systemMsg_Part1_EnableChat")})},
        {"chat off", [](auto& c) { c.OnRoomEnableChat(false); },
         line({CommonText("chatView_systemMsg_Part1_DisableChat")})},
        {"private on", [](auto& c) { c.OnRoomEnableP2PChat(true); },
         line({CommonText("chatView_systemMsg_Part1_EnableP2PChat")})},
        {"private off", [](auto& c) { c.OnRoomEnableP2PChat(false); },
         line({CommonText("chatView_systemMsg_Part1_DisableP2PChat")})},
        {"public on", [](auto& c) { c.OnRoomEnablePubChat(true); },
         line({CommonText("chatView_systemMsg_Part1_EnablePubChat")})},
        {"public off", [](auto& c) { c.OnRoomEnablePubChat(false); },
         line({CommonText("chatView_systemMsg_Part1_DisablePubChat")})},
        {"you may chat", [](auto& c) { c.OnUserEnableChat(kLocal, true); },
         line({you, CommonText("chatView_systemMsg_Part2_EnableUserChat")})},
        {"you may not chat", [](auto& c) { c.OnUserEnableChat(kLocal, false); },
         line({you, CommonText("chatView_systemMsg_Part2_DisableUserChat")})},
        {"another's permission", [](auto& c) { c.OnUserEnableChat(kRemote, false); }, QString()},
        {"online", [this](auto& c) { c.OnUserOnline(User(kRemote)); },
         line({user, " Bob ", CommonText("chatView_systemMsg_Part2_Login")})},
        {"entering offline", [this](auto& c) { c.OnUserEnter(User(720)); }, QString()},
        // In the room before the local user: no arrival, whose line would carry the wrong time.
        {"present at the entry", [this](auto& c) { c.OnUserPresent(User(kRemote)); }, QString()},
        {"leaving", [](auto& c) { c.OnUserLeave(kRemote); },
         line({user, " Bob ", CommonText("chatView_systemMsg_Part2_Logout")})},
        {"leaving, unknown", [](auto& c) { c.OnUserLeave(999); }, QString()},
        {"you speak", [](auto& c) { c.OnUserAudioState(kLocal, 2); },
         line({you, CommonText("chatView_systemMsg_Part2_EnableSpeak")})},
        {"you are silenced", [](auto& c) { c.OnUserAudioState(kLocal, 0); },
         line({you, CommonText("chatView_systemMsg_Part2_DisableSpeak")})},
        {"another speaks", [](auto& c) { c.OnUserAudioState(kRemote, 2); }, QString()},
        {"you are main speaker", [](auto& c) { c.OnUserDataState(kLocal, 2); },
         line({you, CommonText("chatView_systemMsg_Part2_EnableMain")})},
        {"you are no longer", [](auto& c) { c.OnUserDataState(kLocal, 0); },
         line({you, CommonText("chatView_systemMsg_Part2_DisableMain")})},
        // A request that ends without a grant says how it ended, never that a turn ended.
        {"you ask to speak", [](auto& c) { c.OnUserAudioState(kLocal, 1); },
         QString()},
        {"the chair declines", [](auto& c) { c.OnUserAudioState(kLocal, 0); },
         line({you, CommonText("chatView_systemMsg_Part2_DeclinedSpeak")})},
        {"you ask again", [](auto& c) { c.OnUserAudioState(kLocal, 1); },
         QString()},
        {"you withdraw", [](auto& c) {
             // The withdrawal has to be announced before the state falls back to 0. The same step
             // from 1 to 0 without it is the row above, which reads as declined.
             c.OnOwnRequestWithdrawing(meeting::OwnTurnText::kSpeak);
             c.OnUserAudioState(kLocal, 0);
         },
         line({you, CommonText("chatView_systemMsg_Part2_WithdrawnSpeak")})},
        {"you ask to be main speaker", [](auto& c) { c.OnUserDataState(kLocal, 1); },
         QString()},
        {"you withdraw that", [](auto& c) {
             // The announcement counts for one request only: the next one, two rows on, ends in 0
             // without it and reads as declined again.
             c.OnOwnRequestWithdrawing(meeting::OwnTurnText::kMainSpeaker);
             c.OnUserDataState(kLocal, 0);
         },
         line({you, CommonText("chatView_systemMsg_Part2_WithdrawnMain")})},
        {"you ask once more", [](auto& c) { c.OnUserDataState(kLocal, 1); },
         QString()},
        {"the chair declines that", [](auto& c) { c.OnUserDataState(kLocal, 0); },
         line({you, CommonText("chatView_systemMsg_Part2_DeclinedMain")})},
        {"a system message", [](auto& c) { c.OnSysMsg(QStringLiteral("<i>net</i> down")); },
         line({QStringLiteral("<i>net</i> down")})},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.what);
        // Marked anew for each row, because the transcript keeps the lines of all rows before.
        const int from = End();
        row.event(*chat);
        // The whole text since the mark is compared, so an extra line fails as surely as a missing
        // one.
        EXPECT_EQ(Lines(from), row.expected);
    }
}

TEST_F(ChatPanelTest, TheRoomsChatSwitchTakesTheAllUsersEntryAndGivesItBackFirst)
{
    chat->OnUserOnline(User(kRemote));
    chat->chatWithUser(User(kRemote));
    EXPECT_EQ(Selected(), QStringLiteral("Bob:601"));
    // The room's flag and the notification are two separate steps, and the flag is set first so
    // that the panel finds the room already in its new state when it is told.
    host->room->bEnableChat = 0;
    chat->OnRoomEnableChat(false);
    EXPECT_EQ(Entries(), (QStringList{"Bob:601"}));
    host->room->bEnableChat = 1;
    chat->OnRoomEnableChat(true);
    EXPECT_EQ(Entries(), (QStringList{"Everyone:0", "Bob:601"}));
    // Bob was the target before the switch went off, but the entry that comes back takes the
    // selection as well as the first place.
    EXPECT_EQ(Selected(), QStringLiteral("Everyone:0"));

    // Private chat off while a participant is selected: back to everyone.
    chat->chatWithUser(User(kRemote));
    // Only the selection falls back here; Bob's entry stays in the list, as the next check of the
    // entries shows.
    host->room->bEnableP2PChat = 0;
    chat->OnRoomEnableP2PChat(false);
    EXPECT_EQ(Selected(), QStringLiteral("Everyone:0"));
    // A participant who is no target: the marker, a telephone.
    AddUser(TQViewChatCtrl::kNoUser, "Nobody");
    AddUser(730, "Phone", [](RoomUserInfo& u) { u.TerminalType = 4; });
    // Both are in the container and come online like Bob did, so only the panel's own filter can
    // keep them out of the list.
    chat->OnUserOnline(User(TQViewChatCtrl::kNoUser));
    chat->OnUserOnline(User(730));
    EXPECT_EQ(Entries(), (QStringList{"Everyone:0", "Bob:601"}));
    // The selected target leaves: everyone again, and the entry goes.
    host->room->bEnableP2PChat = 1;
    // Private chat is on again, so Bob can be selected and his leaving has a selection to take
    // away.
    chat->chatWithUser(User(kRemote));
    chat->OnUserLeave(kRemote);
    EXPECT_EQ(Entries(), (QStringList{"Everyone:0"}));
    EXPECT_EQ(Selected(), QStringLiteral("Everyone:0"));
}

TEST_F(ChatPanelTest, ProxySendersAreShownByTheirNameAndAnsweredAsThemselves)
{
    // The message comes from kRemote's ID on behalf of someone else. The display name replaces Bob
    // in the line and in the target list, while the ID in both stays 601, so an answer goes to the
    // participant who passed the message on.
    auto msg = Message(kRemote, 0, QStringLiteral("from outside"));
    msg->src_real_user->user_type = 7;
    msg->src_real_user->user_id = 4242;
    msg->src_real_user->display_name = QStringLiteral("Visitor");
    chat->OnChatMsg(msg);
    EXPECT_EQ(Lines(), QStringLiteral(" <Visitor|tqChat://Visitor|601> to  <Everyone|tqChat://Everyone|0> said: "
                                      "from outside [T]\n"));
    EXPECT_EQ(Entries(), (QStringList{"Everyone:0", "Visitor:601"}));
    // The real sender is looked up by the participant's ID together with the shown name: 601 and
    // Visitor give 4242. For everyone, ID 0, the result is 0.
    EXPECT_EQ(chat->getRealUserID(kRemote, QStringLiteral("Visitor")), 4242);
    EXPECT_EQ(chat->getRealUserID(0), 0);
}

TEST_F(ChatPanelTest, TwoParticipantsOfOneNameAreTwoTargets)
{
    // Same name, different IDs: anything that looks a target up by name alone would confuse the
    // two.
    AddUser(710, "Ann");
    AddUser(711, "Ann");
    chat->OnUserOnline(User(710));
    chat->OnUserOnline(User(711));
    EXPECT_EQ(Entries(), (QStringList{"Everyone:0", "Ann:710", "Ann:711"}));
    chat->chatWithUser(User(711));
    EXPECT_EQ(Selected(), QStringLiteral("Ann:711"));
    // Repeated private messages from a participant who is already a target must not add another
    // entry.
    for (int i = 0; i < 3; ++i)
        chat->OnChatMsg(Message(711, kLocal, QStringLiteral("me again")));
    EXPECT_EQ(Entries(), (QStringList{"Everyone:0", "Ann:710", "Ann:711"}));

    // Her name link selects her, not the first Ann.
    chat->popBtn_ChatUser()->setCurrentIndex(0);
    // Both Anns have the same link address, so the user ID carried with the link has to decide.
    // The wrapper ends the test if the click helper itself fails, as the checks after it would
    // then mean nothing.
    ASSERT_NO_FATAL_FAILURE(ClickLink(QStringLiteral("tqChat://Ann"), 711));
    EXPECT_EQ(Selected(), QStringLiteral("Ann:711"));

    // She leaves: the first Ann stays and still answers to her link.
    chat->OnChatMsg(Message(710, 0, QStringLiteral("first")));
    // The container's record changes before the panel is told, so OnUserLeave meets a user who is
    // already offline.
    container.m_userManager.ModifyUserOffline(711);
    chat->OnUserLeave(711);
    EXPECT_EQ(Entries(), (QStringList{"Everyone:0", "Ann:710"}));
    EXPECT_EQ(Selected(), QStringLiteral("Everyone:0"));
    // Her message just above has put a name link of her own into the transcript.
    ASSERT_NO_FATAL_FAILURE(ClickLink(QStringLiteral("tqChat://Ann"), 710));
    EXPECT_EQ(Selected(), QStringLiteral("Ann:710"));
    // The all-users link selects public chat; with private chat off a name link does nothing.
    ASSERT_NO_FATAL_FAILURE(ClickLink(QStringLiteral("tqChat://Everyone"), 0));
    EXPECT_EQ(Selected(), QStringLiteral("Everyone:0"));
    // The flag is changed without a notification, so the click itself has to look at the room's
    // current setting.
    host->room->bEnableP2PChat = 0;
    ASSERT_NO_FATAL_FAILURE(ClickLink(QStringLiteral("tqChat://Ann"), 710));
    EXPECT_EQ(Selected(), QStringLiteral("Everyone:0"));
}

TEST_F(ChatPanelTest, TheChatAreaComesBackFromThePopOutAndThePointerReadsTheMessages)
{
    QWidget* panel = chat->view();
    panel->resize(300, 500);
    panel->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel));
    // A new panel counts as unread even before a message has come, and merely showing it does not
    // change that.
    EXPECT_TRUE(chat->haveUnreadMessages());
    // The pointer moving over the transcript, as the window system reports it (the pointer
    // itself is shared with every other test of the program).
    QWidget* viewport = chat->textView_Chat()->viewport();
    // Goes to the viewport because that is the widget of a Qt scroll area that receives the
    // pointer; the global position is mapped from the same point so that both agree.
    QMouseEvent move(QEvent::MouseMove, QPointF(30, 40), viewport->mapToGlobal(QPointF(30, 40)), Qt::NoButton,
                     Qt::NoButton, {});
    QCoreApplication::sendEvent(viewport, &move);
    EXPECT_FALSE(chat->haveUnreadMessages());

    // The meeting window's pop-out takes the chat area, and gives it back.
    QWidget popOut;
    // popOut is a local widget and deletes the children it still has when the test ends, so the
    // chat area must be back in the panel by then.
    chat->view_ChatArea()->setParent(&popOut);
    ASSERT_NE(chat->view_ChatArea()->parentWidget(), panel);
    chat->restoreFromPopWindow();
    EXPECT_EQ(chat->view_ChatArea()->parentWidget(), panel);
    // Qt hides a widget when its parent changes, so giving the area back has to include showing it
    // again.
    EXPECT_TRUE(chat->view_ChatArea()->isVisibleTo(panel));

    // A window state with an item in the full area hides the panel.
    auto state = std::make_shared<RoomWndStateObj>();
    state->fullArea->idSet.append(1);
    chat->setWndState(state);
    EXPECT_FALSE(panel->isVisible());
    // The same state object is changed and handed over again, so the panel must go by its contents
    // and not by whether the pointer is new.
    state->fullArea->idSet.clear();
    chat->setWndState(state);
    EXPECT_TRUE(panel->isVisible());

    // The language names the all-users entry; the meeting's end starts the targets afresh.
    chat->OnUserOnline(User(kRemote));
    chat->destroy();
    EXPECT_EQ(Entries(), (QStringList{"All User:0"}));
    // The permission starts afresh too: destroy leaves it at false.
    EXPECT_FALSE(chat->isLocalUserUnableChat());
    chat->languageChanged();
    EXPECT_EQ(Entries(), (QStringList{"Everyone:0"}));
}

} // namespace
} // namespace paneltest

namespace paneltest {
namespace {

// Whether the transcript's last line lies whole inside the visible part of the transcript.
bool LastLineShown(ChatTranscriptView& transcript)
{
    QTextCursor end(transcript.document());
    end.movePosition(QTextCursor::End);
    end.movePosition(QTextCursor::PreviousCharacter); // the last line's own text, before its break
    // cursorRect is in viewport coordinates, which is why it is compared with the viewport's
    // rectangle and not the widget's. A line that is cut off even partly is not contained.
    const QRect line = transcript.cursorRect(end);
    return transcript.viewport()->rect().contains(line);
}

TEST_F(ChatPanelTest, ANewLineShowsWholeAndALayoutChangeKeepsTheEndInView)
{
    QWidget pane;
    pane.resize(300, 500);
    QWidget* panel = chat->view();
    meeting::PutInto(pane, *panel);
    panel->show();
    pane.show();
    // Waits until the window is really on screen, since sizes and scroll ranges mean little before
    // that.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pane));
    ChatTranscriptView& transcript = *chat->textView_Chat();
    QScrollBar& bar = *transcript.verticalScrollBar();
    for (int i = 0; i < 40; ++i)
        chat->OnChatMsg(Message(kRemote, 0, QStringLiteral("line %1").arg(i)));
    // Lets pending layout and scrolling finish before the bar is read; the same call follows each
    // later change for that reason.
    QCoreApplication::processEvents();
    // Without an overflow the bar's value and maximum would both be 0 and the comparison below
    // would hold without any scrolling.
    ASSERT_GT(bar.maximum(), 0) << "the transcript overflows its view";
    EXPECT_EQ(bar.value(), bar.maximum());
    EXPECT_TRUE(LastLineShown(transcript));

    // A layout change puts the panel into another pane at the pane's size, then narrows it to
    // its column.
    QWidget other;
    // Wide and low, so the text is laid out once for 900 pixels and then again for 240. Each width
    // breaks the lines differently and moves the end, and the view has to follow both times.
    other.resize(900, 120);
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
    meeting::PutInto(other, *panel);
    QCoreApplication::processEvents();
    panel->setGeometry(0, 0, 240, 700);
    other.resize(240, 700);
    QCoreApplication::processEvents();
    EXPECT_EQ(bar.value(), bar.maximum());
    EXPECT_TRUE(LastLineShown(transcript));

    // Scrolled up to read, a layout leaves the reader in the text, not at its top...
    bar.setValue(bar.maximum() / 2);
    // The 20 extra pixels force another layout while the bar stands in the middle. The exact place
    // is left open; only the top and the end are ruled out.
    panel->setGeometry(0, 0, 260, 700);
    QCoreApplication::processEvents();
    EXPECT_LT(bar.value(), bar.maximum());
    EXPECT_NE(bar.value(), 0) << "a layout does not scroll the reader to the top";
    // ...and a new line brings the end back into view.
    chat->OnChatMsg(Message(kRemote, 0, QStringLiteral("the newest")));
    QCoreApplication::processEvents();
    // The reader was halfway up, so following new lines does not depend on having been at the end.
    EXPECT_EQ(bar.value(), bar.maximum());
    EXPECT_TRUE(LastLineShown(transcript));
}

} // namespace
} // namespace paneltest
