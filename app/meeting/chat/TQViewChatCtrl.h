// The meeting window's text chat: a read-only transcript of chat and system lines, a target
// pop-up (all users and one entry per participant that can be addressed), a message field and a
// send button. Room events reach it through the meeting window; the participant list opens a
// private chat through it; its messages leave through the room adaptor's ChatMsg. A target is
// one participant, not one nickname: entries are matched by user id and title together, and a
// name link in the transcript carries the participant's id beside the name, so two participants
// of one name stay apart. The chat area can move into the meeting window's pop-out window and
// back. Main thread only.
#pragma once

#include "bridge/objects/ChatObjects.h"
#include "bridge/objects/RoomUserInfoObj.h"
#include "meeting/chat/ChatTranscriptView.h"
#include "meeting/hosts/MeetingPanelHost.h"
#include "meeting/hosts/MeetingPanels.h"
#include "uikit/text/TQTextView.h"
#include "uikit/windows/TQViewController.h"

#include <QColor>
#include <QList>
#include <QPointer>
#include <QString>

#include <memory>

class QComboBox;
class QLabel;
class QPushButton;
struct RoomInfoObj;

class TQViewChatCtrl final : public TQViewController, public MeetingChatPanel, public TQTextViewDelegate
{
public:
    // The id that stands for no participant: never a target.
    static constexpr quint64 kNoUser = 0x7FFFFFFF;
    // The transcript keeps at most this many lines; the oldest go first.
    static constexpr int kMaxTranscriptLines = 10000;
    // Received messages kept to find proxies by: one per sender, at most this many senders.
    static constexpr qsizetype kMaxKeptSenders = 4096;

    explicit TQViewChatCtrl(std::unique_ptr<MeetingPanelHost> host, QObject* parent = nullptr);
    ~TQViewChatCtrl() override;

    // --- MeetingPanel / MeetingChatPanel -----------------------------------------------------
    QWidget* view() override { return TQViewController::view(); }
    void viewDidLoad() override;
    void languageChanged() override;
    void destroy() override;
    void OnUserEnter(const MeetingUser& user) override;
    void OnUserPresent(const MeetingUser& user) override;
    void OnUserOnline(const MeetingUser& user) override;
    void OnUserLeave(quint64 userID) override;
    void OnUserUpdateInfo(const MeetingUser& user) override;
    void OnUserAudioState(quint64 userID, quint8 bAudioState) override;
    void OnUserDataState(quint64 userID, quint8 bDataState) override;
    void OnOwnRequestWithdrawing(meeting::OwnTurnText::Turn turn) override { m_ownTurns.Withdrawing(turn); }
    void OnChatMsg(const std::shared_ptr<ChatMsgInfoObj>& msg) override;
    void OnSysMsg(const QString& text) override;
    void OnRoomEnableChat(bool enable) override;
    void OnRoomEnableP2PChat(bool enable) override;
    void OnRoomEnablePubChat(bool enable) override;
    void OnUserEnableChat(quint64 userID, bool enable) override;
    // State 2 takes the named participant's target away, any other state adds it.
    void OnUserGroupStateMsg(quint64 userID, quint8 bState) override;
    void chatWithUser(const MeetingUser& user) override;
    bool haveUnreadMessages() override { return m_haveUnreadMessages; }
    void setHaveUnreadMessages(bool unread) override { m_haveUnreadMessages = unread; }
    void scrollMessageViewAfterFullScreen() override;
    void setWndState(const std::shared_ptr<RoomWndStateObj>& state) override;
    // Puts the chat area back into the panel from the pop-out window.
    void restoreFromPopWindow() override;
    std::unique_ptr<QTextDocument> copyTranscript() const override;
    void takeOverTranscript(std::unique_ptr<QTextDocument> transcript) override;

    // --- Actions and delegates ---------------------------------------------------------------
    void onSendMsg();
    void onEnterKeyPress() override;
    void onShiftAndEnterKeyPress() override;
    // textView:clickedOnLink:atIndex: answers whether the panel handled the link.
    bool textView(const ChatTranscriptView::Link& clickedOnLink);

    // --- Lines and targets -------------------------------------------------------------------
    void setUserChatMsg(const QString& srcUser, quint64 srcUserID, bool bSrcUserLink, const QString& destUser,
                        quint64 destUserID, bool bDestUserLink, const QString& msgText);
    void setSystemMsg(const QString& text);
    void initChatUser();
    // True when no entry is the participant's (its title and id).
    bool checkPopBtnMenuItemExist(const MeetingUser& user) const;
    void addPopBtnMenuItemByUserInfo(const MeetingUser& user);
    void removePopBtnMenuItemByUserInfo(const MeetingUser& user);
    void updatePopBtnMenuItemByUserInfo(const MeetingUser& user);
    // The proxy id behind a room id: the first kept message from that room id that a proxy of
    // that name sent, else the first kept message from that room id; 0 without one.
    qint64 getRealUserID(qint64 userID, const QString& displayName = QString()) const;
    void setEnableChat(bool on);
    void setEnableP2PChat(bool on);

    // --- Properties ----------------------------------------------------------------------------
    bool isLocalUserUnableChat() const { return m_isLocalUserUnableChat; }
    QLabel* lab_Title() const { return m_labTitle; }
    ChatTranscriptView* textView_Chat() const { return m_textViewChat; }
    TQTextView* textView_Msg() const { return m_textViewMsg; }
    QComboBox* popBtn_ChatUser() const { return m_popBtnChatUser; }
    QPushButton* btn_SendMsg() const { return m_btnSendMsg; }
    QWidget* scrollView_Msg() const { return m_textViewMsg; }
    QWidget* view_ChatArea() const override { return m_viewChatArea; }
    const QColor& color_Chat() const { return m_colorChat; }
    const QString& str_UrlHeader() const { return m_strUrlHeader; }
    const QString& data_NowTime() const { return m_dataNowTime; }
    // The first received message of each sender (room id and proxy), in arrival order.
    const QList<std::shared_ptr<ChatMsgInfoObj>>& chatMsgArray() const { return m_chatMsgArray; }

protected:
    QWidget* loadView() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The index of the entry with that title and id, or -1.
    int EntryOf(const QString& title, quint64 userID) const;
    int EntryOfTag(quint64 userID) const;
    void SelectAllUsers(bool insertWhenMissing);
    void RecomputePermissions();
    void ClosePopUp();
    void FocusMessageField();
    QString AllUserTitle() const;
    void AppendPlain(const QString& text);
    void AppendLink(const QString& name, quint64 userID);
    QString TimeStamp() const;
    bool RoomInfo(const std::shared_ptr<RoomInfoObj>& room) const;
    MeetingUser KnownUser(quint64 userID) const;
    quint64 LocalUserID() const;

    std::unique_ptr<MeetingPanelHost> m_host;
    bool m_haveUnreadMessages = false;
    meeting::OwnTurnText m_ownTurns;
    bool m_isLocalUserUnableChat = false;
    QLabel* m_labTitle = nullptr;
    ChatTranscriptView* m_textViewChat = nullptr;
    TQTextView* m_textViewMsg = nullptr;
    QComboBox* m_popBtnChatUser = nullptr;
    QPushButton* m_btnSendMsg = nullptr;
    QPointer<QWidget> m_viewChatArea;
    QColor m_colorChat{65, 81, 108};
    QString m_strUrlHeader = QStringLiteral("tqChat://");
    QString m_dataNowTime = QStringLiteral("HH:mm:ss");
    QList<std::shared_ptr<ChatMsgInfoObj>> m_chatMsgArray;
};
