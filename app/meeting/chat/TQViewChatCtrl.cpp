// The chat panel: its views, the transcript's lines, sending and receiving.
#include "meeting/chat/TQViewChatCtrl.h"

#include "bridge/UserMgrAdaptor.h"
#include "bridge/objects/RoomInfoObj.h"
#include "bridge/states/MeetingRoomStateAdaptor.h"
#include "meeting/hosts/MeetingAdaptors.h"
#include "meeting/viewparts/PanelView.h"
#include "shell/TQCommonString.h"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTime>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// This user_type marks a party that speaks through a participant's room id: the message's
// src_user_id is then that room id, while src_real_user holds the party's own id and name.
constexpr qint64 kProxyUser = 7;
constexpr int kLineSpacing = 7;

} // namespace

TQViewChatCtrl::TQViewChatCtrl(std::unique_ptr<MeetingPanelHost> host, QObject* parent)
    : TQViewController(nullptr, parent), m_host(std::move(host))
{
}

TQViewChatCtrl::~TQViewChatCtrl() = default;

// Builds the widgets without any text on them; languageChanged sets the title and the button text.
QWidget* TQViewChatCtrl::loadView()
{
    const PanelView made = MakePanelView("TQViewChat");
    QWidget* panel = made.view;
    QVBoxLayout* column = made.column;
    m_labTitle = made.title;
    m_viewChatArea = new QWidget(panel);
    m_viewChatArea->setObjectName(QStringLiteral("view_ChatArea"));
    column->addWidget(m_viewChatArea, 1);

    auto* area = new QVBoxLayout(m_viewChatArea);
    area->setContentsMargins(4, 4, 4, 4);
    m_textViewChat = new ChatTranscriptView(m_viewChatArea);
    m_textViewChat->setObjectName(QStringLiteral("textView_Chat"));
    area->addWidget(m_textViewChat, 1);
    auto* row = new QHBoxLayout;
    m_popBtnChatUser = new QComboBox(m_viewChatArea);
    m_popBtnChatUser->setObjectName(QStringLiteral("popBtn_ChatUser"));
    row->addWidget(m_popBtnChatUser, 1);
    m_btnSendMsg = new QPushButton(m_viewChatArea);
    m_btnSendMsg->setObjectName(QStringLiteral("btn_SendMsg"));
    row->addWidget(m_btnSendMsg);
    area->addLayout(row);
    m_textViewMsg = new TQTextView(m_viewChatArea);
    m_textViewMsg->setObjectName(QStringLiteral("textView_Msg"));
    // What is typed is sent as text, never as markup.
    m_textViewMsg->setAcceptRichText(false);
    m_textViewMsg->setFixedHeight(60);
    area->addWidget(m_textViewMsg);
    QObject::connect(m_btnSendMsg, &QPushButton::clicked, this, [this] { onSendMsg(); });
    m_textViewChat->setLinkHandler([this](const ChatTranscriptView::Link& link) { return textView(link); });
    // Moving over any part of the panel counts as having seen its messages.
    for (QWidget* watched : {panel, m_viewChatArea.data(), m_textViewChat->viewport(), m_textViewMsg->viewport()})
    {
        // Without tracking, Qt delivers MouseMove only while a button is held. The text views are
        // watched at their viewports, because that is where a scroll area receives the mouse.
        watched->setMouseTracking(true);
        watched->installEventFilter(this);
    }
    return panel;
}

void TQViewChatCtrl::viewDidLoad()
{
    m_haveUnreadMessages = true;
    m_isLocalUserUnableChat = true;
    m_textViewMsg->setTextViewDelegate(this);
    QTextDocument* transcript = m_textViewChat->document();
    // The limit counts text blocks, not messages: a message "a\nb" uses two of them, since each
    // newline starts a new block.
    transcript->setMaximumBlockCount(kMaxTranscriptLines);
    QTextCursor cursor(transcript);
    QTextBlockFormat paragraph;
    paragraph.setLineHeight(kLineSpacing, QTextBlockFormat::LineDistanceHeight);
    // Set once on the first block; every newline inserted after it starts a block that inherits
    // this spacing.
    cursor.setBlockFormat(paragraph);
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(QStringLiteral("\n"), ChatTranscriptView::LinkFormat(QStringLiteral("\n"), 0, m_colorChat));
    initChatUser();
}

bool TQViewChatCtrl::eventFilter(QObject* watched, QEvent* event)
{
    // Only clears the flag and lets the event go on to its widget. OnChatMsg does not raise the
    // flag again; that is left to callers of setHaveUnreadMessages.
    if (event->type() == QEvent::MouseMove)
        m_haveUnreadMessages = false;
    return TQViewController::eventFilter(watched, event);
}

void TQViewChatCtrl::languageChanged()
{
    view();
    m_labTitle->setText(CommonText("chatView_lab_Title"));
    m_btnSendMsg->setText(CommonText("chatView_btn_SendMsg"));
    // Only the all-users entry, which has id 0, carries a translated title; the other entries are
    // titled with names and stay as they are.
    if (m_popBtnChatUser->count() > 0 && m_popBtnChatUser->itemData(0).toULongLong() == 0)
        m_popBtnChatUser->setItemText(0, AllUserTitle());
}

void TQViewChatCtrl::destroy()
{
    view();
    m_isLocalUserUnableChat = false;
    m_textViewMsg->clear();
    ClosePopUp();
    m_popBtnChatUser->clear();
    // The proxy ids learned from these messages go with them: until new messages arrive,
    // getRealUserID answers 0.
    m_chatMsgArray.clear();
    initChatUser();
}

void TQViewChatCtrl::scrollMessageViewAfterFullScreen()
{
    // The scroll bar keeps the value within its range: past the end means the end.
    m_textViewMsg->verticalScrollBar()->setValue(100 * m_textViewChat->height());
}

std::unique_ptr<QTextDocument> TQViewChatCtrl::copyTranscript() const
{
    // A view that was never loaded has no transcript, and asking for a copy does not load it.
    if (!m_textViewChat)
        return nullptr;
    // The clone has no QObject parent, so the returned pointer is its only owner.
    return std::unique_ptr<QTextDocument>(m_textViewChat->document()->clone(nullptr));
}

void TQViewChatCtrl::takeOverTranscript(std::unique_ptr<QTextDocument> transcript)
{
    view();
    if (!transcript)
        return;
    // The view owns what it is a parent of, and drops its own document, which it also owns.
    QTextDocument* kept = transcript.release();
    kept->setParent(m_textViewChat);
    // The limit belongs to the document, not to the view, so a document brought in from elsewhere
    // needs it set here.
    kept->setMaximumBlockCount(kMaxTranscriptLines);
    m_textViewChat->setDocument(kept);
    m_textViewChat->moveCursor(QTextCursor::End);
}

void TQViewChatCtrl::setWndState(const std::shared_ptr<RoomWndStateObj>& state)
{
    if (state)
        view()->setVisible(!state->IsHaveFullArea());
}

void TQViewChatCtrl::restoreFromPopWindow()
{
    QWidget* panel = view();
    // The area is held by a QPointer because it can live in another window; if it was destroyed
    // there, nothing is left to put back.
    if (!m_viewChatArea)
        return;
    m_viewChatArea->setParent(nullptr);
    // Places the area below the panel's top 32 pixels: a panel 200 high gives it 168, one 20 high
    // gives it 0 instead of a negative height. A column layout, when the panel has one, takes over
    // the geometry afterwards.
    m_viewChatArea->setGeometry(0, 32, panel->width(), qMax(0, panel->height() - 32));
    m_viewChatArea->setParent(panel);
    if (auto* column = dynamic_cast<QVBoxLayout*>(panel->layout()))
        column->addWidget(m_viewChatArea, 1);
    // Changing a widget's parent hides it, so it must be shown explicitly.
    m_viewChatArea->show();
}

// --- The transcript ----------------------------------------------------------------------------

QString TQViewChatCtrl::TimeStamp() const
{
    // The newline ends the transcript line, so the next message starts on an empty block. An
    // example is " [14:05:09]" followed by the newline.
    return QStringLiteral(" [%1]\n").arg(QTime::currentTime().toString(m_dataNowTime));
}

void TQViewChatCtrl::AppendPlain(const QString& text)
{
    QTextCursor cursor(m_textViewChat->document());
    cursor.movePosition(QTextCursor::End);
    // Typed text: the format of a link before it does not carry on.
    cursor.insertText(text, QTextCharFormat());
}

void TQViewChatCtrl::AppendLink(const QString& name, quint64 userID)
{
    QTextCursor cursor(m_textViewChat->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(name, ChatTranscriptView::LinkFormat(m_strUrlHeader + name, userID, m_colorChat));
}

// The ids are used only when the matching link flag is set. The blanks around a linked name are
// added as plain runs, so that only the name itself can be clicked. Names and text go in through
// insertText, so markup in a peer's message shows as the characters it was typed with.
void TQViewChatCtrl::setUserChatMsg(const QString& srcUser, quint64 srcUserID, bool bSrcUserLink,
                                    const QString& destUser, quint64 destUserID, bool bDestUserLink,
                                    const QString& msgText)
{
    view();
    const QString part1 = CommonText("chatView_chatMsg_Part1");
    const QString part2 = CommonText("chatView_chatMsg_Part2");
    m_textViewChat->setReadOnly(false);
    // This also drops any selection the user has made in the transcript.
    m_textViewChat->moveCursor(QTextCursor::End);
    if (bSrcUserLink)
    {
        AppendPlain(QStringLiteral(" "));
        AppendLink(srcUser, srcUserID);
        AppendPlain(QStringLiteral(" %1 ").arg(part1));
    }
    else
        AppendPlain(QStringLiteral(" ") + srcUser + QStringLiteral(" ") + part1);
    if (bDestUserLink)
    {
        AppendPlain(QStringLiteral(" "));
        AppendLink(destUser, destUserID);
        AppendPlain(QStringLiteral(" %1 ").arg(part2));
    }
    else
        AppendPlain(QStringLiteral(" ") + destUser + QStringLiteral(" ") + part2 + QStringLiteral(" "));
    AppendPlain(msgText);
    AppendPlain(TimeStamp());
    m_textViewChat->setReadOnly(true);
    // Turns following back on, so a new line brings the end into view even after the user has
    // scrolled up.
    m_textViewChat->ScrollToEnd();
}

// The text is shown as given, behind a translated prefix; it is not looked up as a text key, so
// callers pass it ready to read.
void TQViewChatCtrl::setSystemMsg(const QString& text)
{
    view();
    m_textViewChat->setReadOnly(false);
    m_textViewChat->moveCursor(QTextCursor::End);
    AppendPlain(QStringLiteral(" "));
    AppendPlain(CommonText("chatView_systemMsg_Part0"));
    AppendPlain(text);
    AppendPlain(TimeStamp());
    m_textViewChat->setReadOnly(true);
    m_textViewChat->ScrollToEnd();
}

// --- Sending and receiving ---------------------------------------------------------------------

void TQViewChatCtrl::onSendMsg()
{
    view();
    // With no text or no selected target, nothing is sent and the field keeps its content. The
    // text is not trimmed, so blanks alone do count as a message.
    if (m_textViewMsg->toPlainText().isEmpty() || m_popBtnChatUser->currentIndex() < 0)
        return;
    const int selected = m_popBtnChatUser->currentIndex();
    const quint64 tag = m_popBtnChatUser->itemData(selected).toULongLong();
    const QString title = m_popBtnChatUser->itemText(selected);
    const QString text = m_textViewMsg->toPlainText();

    auto local = std::make_shared<RoomUserInfoObj>();
    auto target = std::make_shared<RoomUserInfoObj>();
    if (const std::shared_ptr<UserMgrAdaptor> users = meeting::MeetingUserMgr())
    {
        users->getLocalUser(local);
        users->getUser(tag, target);
    }
    auto msg = std::make_shared<ChatMsgInfoObj>();
    msg->src_user_id = static_cast<qint64>(local->dwUserID);
    msg->src_real_user->user_type = 0;
    msg->src_real_user->user_id = static_cast<qint64>(local->dwUserID);
    msg->src_real_user->display_name = local->strNickName;
    msg->dst_user_id = static_cast<qint64>(tag);
    msg->msg = text;
    // Nobody of the room by that id (the all-users entry), or an entry that a proxy speaking
    // through a participant's room id made: it goes under another name than the participant's.
    // Either way the message names the party outside the room it is for.
    if (target->dwUserID == 0 || target->strNickName != title)
    {
        // Example: proxy "Bob" with own id 900 spoke through room id 12, whose participant is
        // "Ann". The entry "Bob" has tag 12, the titles differ, and the message goes to room id 12
        // naming Bob and 900 as the real receiver. The entry "Ann" matches the participant and
        // skips this block.
        msg->dst_real_user->user_type = kProxyUser;
        msg->dst_real_user->user_id = getRealUserID(static_cast<qint64>(tag), title);
        msg->dst_real_user->display_name = title;
    }
    if (MeetingRoomStateAdaptor* room = m_host ? m_host->meetingRoomActionAdaptor() : nullptr)
        room->ChatMsg(msg);
    // The local user appears under a fixed label without a link. The target is a link even for the
    // all-users entry, where its id is 0.
    setUserChatMsg(CommonText("chatView_chatMsg_Part0"), 0, false, title, tag, true, text);
    m_textViewMsg->clear();
}

void TQViewChatCtrl::onEnterKeyPress()
{
    onSendMsg();
}

void TQViewChatCtrl::onShiftAndEnterKeyPress()
{
    // Replaces selected text, as typing would.
    m_textViewMsg->textCursor().insertText(QStringLiteral("\n"));
}

// Example: the kept messages of room id 12 are Ann's own (real id 12) and then one from proxy Bob
// (real id 900). Asking for 12 and "Bob" gives 900, 12 and "Eve" falls back to the first and gives
// 12, and an id without kept messages gives 0.
qint64 TQViewChatCtrl::getRealUserID(qint64 userID, const QString& displayName) const
{
    std::shared_ptr<ChatMsgInfoObj> first;
    for (const std::shared_ptr<ChatMsgInfoObj>& msg : m_chatMsgArray)
    {
        if (msg->src_user_id != userID)
            continue;
        if (msg->src_real_user->user_type == kProxyUser && msg->src_real_user->display_name == displayName)
            return msg->src_real_user->user_id;
        if (!first)
            first = msg;
    }
    return first ? first->src_real_user->user_id : 0;
}

void TQViewChatCtrl::OnChatMsg(const std::shared_ptr<ChatMsgInfoObj>& msg)
{
    // Both parties are read below, and getRealUserID later reads src_real_user of kept messages
    // without a check, so nothing incomplete may get into the array.
    if (!msg || !msg->src_real_user || !msg->dst_real_user)
        return;
    view();
    const bool proxySender = msg->src_real_user->user_type == kProxyUser;
    // A proxy is looked up by its own id, not by the room id it shares with a participant;
    // otherwise that participant's name could be found for it.
    const qint64 senderID = proxySender ? msg->src_real_user->user_id : msg->src_user_id;
    const qint64 receiverID =
        msg->dst_real_user->user_type == kProxyUser ? msg->dst_real_user->user_id : msg->dst_user_id;
    auto sender = std::make_shared<RoomUserInfoObj>();
    if (const std::shared_ptr<UserMgrAdaptor> users = meeting::MeetingUserMgr())
        users->getUser(static_cast<quint64>(senderID), sender);
    QString name = sender->strNickName;
    if (proxySender || name.isEmpty())
    {
        // A proxy is addressed through the room id it spoke through.
        name = msg->src_real_user->display_name;
        sender->strNickName = name;
        sender->dwUserID = static_cast<quint64>(msg->src_user_id);
    }
    // The sender must have its final name and id by now: the target entry and the link in the line
    // both use them, and they have to agree.
    addPopBtnMenuItemByUserInfo(sender);
    // Id 0 means the whole room. A message that onSendMsg addressed to the all-users entry arrives
    // here too: its receiver is marked as a proxy, but with real id 0 unless a kept message came
    // from room id 0. Any other receiver is shown as the local user.
    if (receiverID == 0)
        setUserChatMsg(name, sender->dwUserID, true, CommonText("chatView_menu_Item_AllUser"), 0, true, msg->msg);
    else
        setUserChatMsg(name, sender->dwUserID, true, CommonText("chatView_chatMsg_Part0"), 0, false, msg->msg);
    // Messages are read back only to find the party behind a room id (getRealUserID): the
    // first of each sender is enough, and a talkative or many-named peer cannot make the panel
    // hold more than kMaxKeptSenders of them.
    const auto sameSender = [&msg](const std::shared_ptr<ChatMsgInfoObj>& kept) {
        // All three fields count: Ann in room id 12 and proxy Bob speaking through 12 are two
        // senders, and both are kept so that each can be found.
        return kept->src_user_id == msg->src_user_id && kept->src_real_user->user_type == msg->src_real_user->user_type &&
               kept->src_real_user->display_name == msg->src_real_user->display_name;
    };
    // Once the array is full, messages from new senders are still shown but not kept, so
    // getRealUserID cannot find those senders by name.
    if (m_chatMsgArray.size() < kMaxKeptSenders && std::none_of(m_chatMsgArray.begin(), m_chatMsgArray.end(), sameSender))
        m_chatMsgArray.append(msg);
}

void TQViewChatCtrl::OnSysMsg(const QString& text)
{
    setSystemMsg(text);
}
