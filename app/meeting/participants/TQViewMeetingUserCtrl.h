// The meeting window's participant list: three tabs of one switch (all participants, active
// speakers, pending requests), each a table of participant rows. From a row the chair or the
// main speaker opens or closes a participant's audio and video, grants or withdraws speaking and
// the main-speaker state, watches a video, starts a private chat, reads or edits the details in
// the user-info window and removes a participant. The panel keeps only three lists of user ids
// and reads every record afresh from the participant list; its commands leave through the
// meeting window's room adaptor, video area and chat panel (MeetingPanelHost), and the results
// come back as room events. Main thread only.
#pragma once

#include "bridge/media/MediaSinkProtocols.h"
#include "bridge/objects/RoomUserInfoObj.h"
#include "meeting/hosts/MeetingPanelHost.h"
#include "meeting/hosts/MeetingPanels.h"
#include "uikit/buttons/TQSwitchCtrl.h"
#include "uikit/lists/TQTableView.h"
#include "uikit/windows/TQViewController.h"

#include <QDialog>
#include <QList>
#include <QPointer>

#include <memory>

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QScrollArea;
class QStandardItemModel;
class SpeakerAudioDataCallBack;
class TQSwitchButtonItem;
class TQUserTableViewItem;

class TQViewMeetingUserCtrl final : public TQViewController,
                                    public MeetingUserPanel,
                                    public TQSwitchCtrlDelegate,
                                    public TQTableViewDelegate,
                                    public IMediaDataSinkAdaptor
{
public:
    // The id that stands for no participant.
    static constexpr quint64 kNoUser = 0x7FFFFFFF;
    // The menu's item tags.
    enum MenuTag
    {
        kRecvVideo = 0,
        kBroadVideo = 1,
        kBroadAudioAndVideo = 2,
        kAwardSpeak = 3,
        kAwardMain = 4,
        kSendChatMsg = 5,
        kShowUserInfo = 6,
        kKickUser = 7,
        // Not in the row of the others' tags: placed after kAwardMain, shown only for a
        // participant whose request waits for an answer.
        kDeclineRequest = 8,
    };

    explicit TQViewMeetingUserCtrl(std::unique_ptr<MeetingPanelHost> host, QObject* parent = nullptr);
    ~TQViewMeetingUserCtrl() override;

    // --- MeetingPanel / MeetingUserPanel -----------------------------------------------------
    QWidget* view() override { return TQViewController::view(); }
    void viewDidLoad() override;
    void languageChanged() override;
    void destroy() override;
    void OnUserEnter(const MeetingUser& user) override;
    void OnUserOnline(const MeetingUser& user);
    void OnUserLeave(quint64 userID) override;
    void OnUserUpdateByUserID(quint64 userID) override;
    void UpdateUserInfo(const MeetingUser& user) override;
    void updateUserState(const MeetingUser& user) override;
    void hideMenu(quint64 userID) override;
    void setWndState(const std::shared_ptr<RoomWndStateObj>& state) override;
    qint32 participantsCount() const { return m_participantsCount; }

    // --- Delegates ---------------------------------------------------------------------------
    void onActive(qint64 index) override;
    void menuWhenRClickedInRow(TQTableView* table, qint64 row) override;
    IMediaDataSink* getMediaDataSink() override;
    void OnMediaData(quint8 mediaType, quint8 mediaID, const void* data, quint32 dataLen, quint32 userID,
                     quint64 userData) override;

    // --- Actions of the rows, the menus and the user-info window ----------------------------
    void onUserAudioBtnAction(quint64 tag);
    void onUserVideoBtnAction(quint64 tag);
    void onUserMoreBtnAction(quint64 tag);
    void onUserRequestBtnAction(quint64 tag);
    void onMenuChange(QAction* item);
    void onBroadMultiVideoMenuChange(QAction* item);
    void onRecvMultiVideoMenuChange(QAction* item);
    void onUserInfoSave();
    void onUserInfoCancel();
    void openMoreMenu(quint64 userID);
    void showWndForUserInfo(const MeetingUser& user);
    void showMsg(const QString& text, QWidget* parentWnd);

    // --- Properties ----------------------------------------------------------------------------
    QLabel* lab_Title() const { return m_labTitle; }
    TQSwitchCtrl* switch_User() const { return m_switchUser; }
    QWidget* tableView_AllUser() const { return m_tableAllUser; }
    TQTableView* table_AllUser() const { return m_tableAllUser; }
    QWidget* tableView_ActiveUser() const { return m_tableActiveUser; }
    TQTableView* table_ActiveUser() const { return m_tableActiveUser; }
    QWidget* tableView_ReqUser() const { return m_tableReqUser; }
    TQTableView* table_ReqUser() const { return m_tableReqUser; }
    const QList<quint64>& tableData_AllUser() const { return m_tableDataAllUser; }
    const QList<quint64>& tableData_ActiveUser() const { return m_tableDataActiveUser; }
    const QList<quint64>& tableData_ReqUser() const { return m_tableDataReqUser; }
    QDialog* wndCtrl_UserInfo() const { return m_wndUserInfo; }
    QLabel* lab_UserName() const { return m_labUserName; }
    QLineEdit* edit_UserName() const { return m_editUserName; }
    QLabel* lab_NickName() const { return m_labNickName; }
    QLineEdit* edit_NickName() const { return m_editNickName; }
    QLabel* lab_Mobile() const { return m_labMobile; }
    QLineEdit* edit_Mobile() const { return m_editMobile; }
    QLabel* lab_Email() const { return m_labEmail; }
    QLineEdit* edit_Email() const { return m_editEmail; }
    QPushButton* btn_Cancel() const { return m_btnCancel; }
    QPushButton* btn_Save() const { return m_btnSave; }
    QMenu* menu_More() const { return m_menuMore; }
    QMenu* menu_MultiVideo() const { return m_menuMultiVideo; }
    qint64 menuUserID() const { return m_menuUserID; }
    TQSwitchButtonItem* switch_item_AllUser() const { return m_switchItemAllUser; }
    TQSwitchButtonItem* switch_item_ActiveUser() const { return m_switchItemActiveUser; }
    TQSwitchButtonItem* switch_item_RequestUser() const { return m_switchItemRequestUser; }
    // The item of the menu with that tag.
    QAction* menuItem(int tag) const;
    // The row view shown for the user in that table, or null.
    TQUserTableViewItem* rowViewOfUser(TQTableView* table, quint64 userID) const;

protected:
    QWidget* loadView() override;

private:
    enum class Tab
    {
        All,
        Active,
        Request,
    };
    struct TabParts;

    void initMeetingUserData();
    void initMenu();
    void addUserInfo(const MeetingUser& user);
    void removeUserInfo(const MeetingUser& user);
    void addColumnInAllUser();
    bool updateColumnInAllUser(const MeetingUser& user);
    bool updateColumnInActiveUser(const MeetingUser& user);
    bool updateColumnInRequestUser(const MeetingUser& user);
    // Appends to or removes from a tab's list, reloading it and its count when it changed.
    void AddToTab(Tab tab, quint64 userID);
    void RemoveFromTab(Tab tab, quint64 userID);
    void RefreshRow(Tab tab, const MeetingUser& user);
    // The row refreshed and the user listed when it belongs to the tab, else taken out.
    bool UpdateTabMembership(Tab tab, bool belongs, const MeetingUser& user);
    void reloadTable(Tab tab);
    void SetTabCount(Tab tab);
    TabParts Parts(Tab tab);
    TQTableView* ActiveTable() const;
    void MakeActiveTableFirstResponder();
    void resetMenuWithItemUserInfo(const MeetingUser& user);
    QMenu* buildMultiVideoSubMenu(QMenu* menu, const MeetingUser& user, bool isRecvMenu,
                                  void (TQViewMeetingUserCtrl::*action)(QAction*));
    void popMultableVideoMenu(QMenu* menu);
    void onBroadUserAudio(const MeetingUser& user, bool bBroad);
    // Answers the participant's waiting requests (to speak, to present) with no.
    void declineRequests(const MeetingUser& user);
    void onBroadUserVideo(const MeetingUser& user, quint8 mediaID, bool bBroad);
    void onRecvUserVideo(const MeetingUser& user, quint8 mediaID, bool bRecv);
    void BuildUserInfoWindow();
    void PaintRowNames(TQTableView* table);
    MeetingUser User(quint64 userID) const;
    MeetingUser LocalUser() const;

    std::unique_ptr<MeetingPanelHost> m_host;
    qint32 m_participantsCount = 0;
    QLabel* m_labTitle = nullptr;
    TQSwitchCtrl* m_switchUser = nullptr;
    TQTableView* m_tableAllUser = nullptr;
    TQTableView* m_tableActiveUser = nullptr;
    TQTableView* m_tableReqUser = nullptr;
    QStandardItemModel* m_modelAllUser = nullptr;
    QStandardItemModel* m_modelActiveUser = nullptr;
    QStandardItemModel* m_modelReqUser = nullptr;
    QList<quint64> m_tableDataAllUser;
    QList<quint64> m_tableDataActiveUser;
    QList<quint64> m_tableDataReqUser;
    QPointer<QDialog> m_wndUserInfo;
    QLabel* m_labUserName = nullptr;
    QLineEdit* m_editUserName = nullptr;
    QLabel* m_labNickName = nullptr;
    QLineEdit* m_editNickName = nullptr;
    QLabel* m_labMobile = nullptr;
    QLineEdit* m_editMobile = nullptr;
    QLabel* m_labEmail = nullptr;
    QLineEdit* m_editEmail = nullptr;
    QPushButton* m_btnCancel = nullptr;
    QPushButton* m_btnSave = nullptr;
    QMenu* m_menuMore = nullptr;
    QMenu* m_menuMultiVideo = nullptr;
    qint64 m_menuUserID = 0;
    QPointer<TQSwitchButtonItem> m_switchItemAllUser;
    QPointer<TQSwitchButtonItem> m_switchItemActiveUser;
    QPointer<TQSwitchButtonItem> m_switchItemRequestUser;
    std::shared_ptr<SpeakerAudioDataCallBack> m_speakAudioDataSink;
};
