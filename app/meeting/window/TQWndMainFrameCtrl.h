// The window of a running meeting: one per process, from the room entry until the room is left,
// closed, the user removed or the room session lost. It assembles the panels, receives every
// main-room event and routes it to them, owns the meeting tool bar and binds the meeting items
// of the main menu, keeps the run information in the user defaults and offers the panels a
// message sheet and a modal alert.
//
// Entering (the start-up room window drives it): instance, initAction, showTQWindow, then the
// adaptor's startMeetingRoom. Leaving: the quit sheet (quitMeetingRoom, then the process ends),
// a lost session (the start-up room window takes over in reconnect mode), a closed room or the
// removal of the user (a modal alert whose button ends the process).
//
// The window's frames are y-up. Main thread only.
#pragma once

#include "bridge/objects/RoomWndStateObj.h"
#include "bridge/states/MeetingRoomStateAdaptor.h"
#include "bridge/states/MeetingRoomStateDelegate.h"
#include "meeting/hosts/MeetingPanels.h"
#include "meeting/hosts/TQVideoAreaWindow.h"
#include "meeting/window/DisplaySourceLink.h"
#include "meeting/window/TQRecordingToolItem.h"
#include "platform/ui/NamedTimers.h"
#include "shell/start/TQMainMenuController.h"
#include "uikit/bars/TQWidgetToolBarItem.h"
#include "uikit/windows/TQWindowController.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSet>

#include <functional>
#include <memory>

class ConfRecorderAdaptor;
class TQWidgetToolBar;
class TQWidgetView;

class TQWndMainFrameCtrl final : public TQWindowController,
                                 public MeetingRoomStateDelegate,
                                 public TQWidgetToolBarItemDelegate,
                                 public TQVideoAreaWindow
{
public:
    // The single instance, made on first use.
    static TQWndMainFrameCtrl* instance();
    // Drops the single instance (its window goes with it).
    static void destroyMainFrame();
    static bool bExistInstance();
    // What later instances are assembled from (by default the real panels, MakeMeetingPanels);
    // an empty factory restores the default.
    static void setPanelFactory(MeetingPanelFactory factory);
    // The clock of the window's delayed calls and its status bar's timer (null: Qt's) and the
    // local recorder (null: the process's), for later instances; neither is owned.
    static void setClock(platform::ui::IUiClock* clock);
    static platform::ui::IUiClock* clock();
    static void setRecorder(ConfRecorderAdaptor* recorder);
    // The delayed call that minimises the window once full screen has been left for a desktop
    // share.
    static inline const QString kVncHostMiniaturizeCall = QStringLiteral("mainframe-vnchost-miniaturize");
    static constexpr int64_t kVncHostMiniaturizeDelayMs = 1000;

    ~TQWndMainFrameCtrl() override;

    // --- Life cycle ------------------------------------------------------------------------
    // Resets the adaptor held, if any, and binds a new one to this window.
    void initAction();
    void onBeforShowWindow() override;
    void onAfterShowWindow() override;
    void languageChanged() override;
    void windowDidLoad() override;
    // Leaves the room without ending the process.
    void quitMeetingRoom();
    // Releases the data container and ends the process.
    void terminateMeetingRoom();
    void destroy();
    void saveRunInfo();

    // --- Messages --------------------------------------------------------------------------
    // One button; a null title shows "mainframeWnd_btn_IKnow"; without an action the button
    // only ends the sheet.
    void sheetMsg(const QString& msg, const QString& btnString, std::function<void()> btnAction);
    void endSheetMsg();
    // Runs an application-modal alert; the action must end it (endAlertMsg).
    void alertMsg(const QString& msg, const QString& btnString, std::function<void()> btnAction);
    void endAlertMsg();

    // --- Actions ---------------------------------------------------------------------------
    void onQuit();
    void onQuitOk();
    void onQuitCancel();
    void onIKnow();
    void reConnect();
    // Ends the alert and the process.
    void kickedFunction();
    // The close button: shows the quit sheet and refuses.
    bool windowShouldClose();
    QRectF willPositionSheet(QWidget& window, QWidget& sheet, const QRectF& proposed) override;
    void windowDidResize();
    void windowDidEndLiveResize();

    // --- Main-room events ------------------------------------------------------------------
    void OnUserOnline(const UserObj& user) override;
    void OnUserEnter(const UserObj& user) override;
    void OnUserPresent(const UserObj& user) override;
    void OnUserLeave(quint64 dwUserID) override;
    void OnUserAVInfoState(quint64 dwUserID) override;
    void OnUserAudioState(quint64 dwUserID, quint8 bMediaID, quint8 bAudioState) override;
    void OnUserDataState(quint64 dwUserID, quint8 bDataState) override;
    void OnUserVideoState(quint64 dwUserID, quint8 bState, quint8 bID) override;
    void OnUserVNCState(quint64 dwUserID, quint8 bVNCState) override;
    void OnUserVNCAudioState(quint64 dwUserID, quint8 bAudioShareID) override;
    void OnUserMediaShare(quint64 dwUserID, quint8 bAudioShareID, quint8 bVideoShareID,
                          quint8 bMediaShareState) override;
    void OnUserUpdateInfo(const UserObj& user) override;
    void OnUserWBMarkState(quint64 dwUserID, quint8 bWBMarkState) override;
    void OnChatMsg(const std::shared_ptr<ChatMsgInfoObj>& msg) override;
    void OnSetAudioParamByRemote(const std::shared_ptr<AudioParamObj>& param) override;
    void OnSysMsg(qint64 nMsgType, const QString& szMsg) override;
    void OnUserRight(quint64 dwUserID, quint8 bUserRight) override;
    void OnRoomEnableChat(bool bEnable) override;
    void OnRoomEnableP2PChat(bool bEnable) override;
    void OnRoomEnablePubChat(bool bEnable) override;
    void OnUserEnableChat(quint64 dwUserID, bool bEnableChat) override;
    void OnUserKicked(quint64 dwUserID) override;
    void OnCloseRoom(qint64 nReason) override;
    void OnUserGroupStateMsg(quint64 dwUserID, quint8 bState) override;
    void OnSessionClosed(quint16 wSessionID) override;

    // --- Tool bar and main menu ------------------------------------------------------------
    bool onToolBarItemChange(TQWidgetToolBarItem* item) override;
    void updateUserRightData();
    void enableMainMenu();
    void disEnableMainMenu();
    void onSplitScreenMenu(int tag);
    void onStandardLayoutMenu();
    void onTrainLayoutMenu();
    void onSystemSet();

    // --- Rights, desktop share, whiteboard, recording, remote video --------------------------
    // Asks for the right or gives it up (withdraws a request).
    void onApplySpeak();
    void onApplyMain();
    // A chair gives the chair right up at once; anybody else gets the password sheet.
    void onApplyChair();
    // Sends a password of 1 to 32 characters; otherwise the sheet stays with the error shown.
    void onChairPsdOk();
    void onChairPsdCancel();
    void OnReqChairRightRet(quint8 bChairRight, qint64 nResult) override;
    void OnSetRoomRecord(quint8 bEnableRecord) override;
    void OnSetVideoParamByRemote(const std::shared_ptr<VideoParamObj>& param) override;
    // A presenter starts or stops sharing the desktop; anybody else gets the right tip.
    void onDesktopShare();
    void shareScreen();
    void startVncHost();
    // The state the room sees while the desktop is shared; the window does not apply it.
    void vncHostWndstateChange();
    // The window is back from being minimised for a share: the layout in force again.
    void vncHostWindowDeminiaturize();
    // The tip that asks for the presenter right; its buttons.
    void showRightTip();
    void applyMain();
    void cancel();
    void createWB();
    // Puts the recording control over the recording item and starts the recorder.
    void startRecord();
    // The recording-finished window with the recording's path.
    void showRecordFilePath();
    // After a stop: the recording-finished window when the file was kept, else why it was not.
    void showRecordEnd();
    // Opens the recording with the desktop's application, then closes the window.
    void openRecordFile();
    void recordCanle();
    void recordCompleteMsg();

    // --- Window state (the state in force, applied to the panels) --------------------------
    std::shared_ptr<RoomWndStateObj> MainframeWndState() override { return m_mainframeWndState; }
    bool wndStateModelChanged(const std::shared_ptr<RoomWndStateObj>& state) override;
    void meetingRoomWndStateChanged(const std::shared_ptr<RoomWndStateObj>& state) override;
    void onWndStateChanged(const std::shared_ptr<RoomWndStateObj>& state) override;
    qint32 productType() override { return m_productType; }
    void setLayoutSetWndState(const std::shared_ptr<RoomWndStateObj>& state) override;
    void UserVideoState(quint64 dwUserID, quint8 bID, quint8 bState) override;
    void UserAudioState(quint64 dwUserID, quint8 bID, quint8 bState) override;
    // Stops a desktop share of the user; the local one also resets the share item.
    void stopVncHost(quint64 userID, bool isVirtual);
    // A state received from the room: held while full screen changes, else completed, applied
    // and adopted.
    void OnWndState(const std::shared_ptr<RoomWndStateObj>& state, bool isValidFullMode,
                    bool isNewProtocol) override;
    // Applies the state to the window and the panels on a later turn of the event loop.
    void setMeetingRoomWndState(const std::shared_ptr<RoomWndStateObj>& state, bool isValidFullMode,
                                bool isNewProtocol);
    void setCenterAreaLayout(const std::shared_ptr<RoomWndStateObj>& state);
    void setFullScreenWndState(const std::shared_ptr<RoomWndStateObj>& state, bool bValidFullMode);

    // --- Full screen -----------------------------------------------------------------------
    bool isMainframeFullScreen();
    void enterMainframeFullScreen();
    void leaveMainframeFullScreen();
    // The user's own switch (the zoom button, Esc).
    void willEnterOrExitFullScreen();
    // Esc in full screen leaves it; other keys are ignored.
    void keyDown(int key);
    void windowWillEnterFullScreen();
    void windowWillExitFullScreen();
    void windowDidFailToEnterFullScreen();
    void windowDidFailToExitFullScreen();
    void windowDidEnterFullScreen();
    void windowDidExitFullScreen();

    // --- Chat pop-out window (the chat while a panel fills the full-screen window) ------------
    // Moves the chat panel's chat area into the pop-out window.
    void makePopupChatWindow();
    // Closes the pop-out window and gives the chat area back to the panel.
    void restoreChatWindow();
    // Shows the pop-out window above the meeting window (the chat item in full screen).
    void showChatWindow();
    QWidget* wnd_ChatPopWindow();

    // --- Properties ------------------------------------------------------------------------
    MeetingRoomStateAdaptor* meetingRoomActionAdaptor() const { return m_meetingRoomActionAdaptor.get(); }
    MeetingUserPanel* viewCtrl_MeetingUser() const { return m_panels.meetingUser.get(); }
    MeetingChatPanel* viewCtrl_Chat() const { return m_panels.chat.get(); }
    MeetingDataPanel* viewCtrl_MeetingDataArea() const { return m_panels.dataArea.get(); }
    MeetingVideoPanel* viewCtrl_VideoArea() const { return m_panels.videoArea.get(); }
    MeetingStatusPanel* viewCtrl_StatusBar() const { return m_panels.statusBar.get(); }
    MeetingPaneLayout* viewCtrl_LayoutForLR() const { return m_panels.layoutForLR.get(); }
    MeetingPaneLayout* viewCtrl_LayoutForLCR() const { return m_panels.layoutForLCR.get(); }
    MeetingLayoutChooser* wndCtrl_LayoutSet() const { return m_panels.layoutSet.get(); }
    MeetingSettingsWindow* wndCtrl_SystemSet() const { return m_panels.systemSet.get(); }

    bool isWorkingToFullScreen() const { return m_isWorkingToFullScreen; }
    bool isMaxSizeOnFullScreen() const { return m_isMaxSizeOnFullScreen; }
    bool isListener() const { return m_isListener; }
    bool isEnableWndLayout() const { return m_isEnableWndLayout; }
    bool isVncHostMiniaturize() const { return m_isVncHostMiniaturize; }
    bool didVncHost() const { return m_didVncHost; }
    void setDidVncHost(bool sharing) { m_didVncHost = sharing; }
    bool vncAllWindowExitFullScreen() const { return m_vncAllWindowExitFullScreen; }
    bool isRoomClosed() const { return m_isRoomClosed; }

    TQWidgetToolBar* toolBar_Main() const { return m_toolBarMain; }
    QWidget* view_MainFrameArea() const { return m_viewMainFrameArea; }
    QWidget* view_MeetingArea() const { return m_viewMeetingArea; }
    QWidget* view_StatusBar() const { return m_viewStatusBar; }
    QDialog* wnd_Quit() const { return m_wndQuit; }
    QLabel* lab_QuitMsg() const { return m_labQuitMsg; }
    QPushButton* btn_Quit() const { return m_btnQuit; }
    QPushButton* btn_NotQuit() const { return m_btnNotQuit; }
    QDialog* wnd_SheetMsg() const { return m_wndSheetMsg; }
    QLabel* Lab_SheetMsg() const { return m_labSheetMsg; }
    QPushButton* btn_SheetOK() const { return m_btnSheetOK; }
    QDialog* wnd_AlertMsg() const { return m_wndAlertMsg; }
    QLabel* lab_AlertMsg() const { return m_labAlertMsg; }
    QPushButton* btn_AlertOK() const { return m_btnAlertOK; }
    TQMainMenuController* ctrl_MainMenu() const { return m_ctrlMainMenu; }

    TQWidgetToolBarItem* toolbarItem_Main() const { return m_toolbarItemMain; }
    TQWidgetToolBarItem* toolbarItem_Speak() const { return m_toolbarItemSpeak; }
    TQWidgetToolBarItem* toolbarItem_Share() const { return m_toolbarItemShare; }
    TQWidgetToolBarItem* toolbarItem_WhiteBoard() const { return m_toolbarItemWhiteBoard; }
    TQWidgetToolBarItem* toolbarItem_Recording() const { return m_toolbarItemRecording; }
    TQWidgetToolBarItem* toolbarItem_Chat() const { return m_toolbarItemChat; }
    TQWidgetToolBarItem* toolbarItem_WndLayout() const { return m_toolbarItemWndLayout; }
    TQRecordingToolItem* playRecordItem() const { return m_playRecordItem; }
    QDialog* wnd_ChairPsd() const { return m_wndChairPsd; }
    QLabel* lab_PsdErrorMsg() const { return m_labPsdErrorMsg; }
    QLineEdit* edit_Psd() const { return m_editPsd; }
    QPushButton* btn_OK() const { return m_btnOK; }
    QPushButton* btn_Cancel() const { return m_btnCancel; }
    QDialog* wnd_DesktopShareTip() const { return m_wndDesktopShareTip; }
    QLabel* lab_vncHostMsg() const { return m_labVncHostMsg; }
    QPushButton* btn_VncApplyMain() const { return m_btnVncApplyMain; }
    QPushButton* btn_VncCancel() const { return m_btnVncCancel; }
    QDialog* wnd_RecordComplete() const { return m_wndRecordComplete; }
    QLabel* lab_recordMsg() const { return m_labRecordMsg; }
    QPushButton* btn_OpenRecordFile() const { return m_btnOpenRecordFile; }
    QPushButton* btn_RecordCancel() const { return m_btnRecordCancel; }
    // Whether a local recording runs (the recording control lies over the recording item).
    bool isRecording() const;

protected:
    QWidget* loadWindow() override;
    // After a reconnect the window takes the lost one's place; otherwise it is centred.
    void placeWindow(QWidget& shown) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TQWndMainFrameCtrl();

    // A participant into the panels; the chat announces the arrival only when `announce`.
    void EnterUser(const UserObj& user, bool announce);

    // awakeFromNib: the flags, the state and the panels, placed.
    void AwakeFromNib();
    void PlacePanels();
    void BuildSheets(QWidget* window);
    void BuildToolBar();
    // The chair-password sheet, the right tip and the recording-finished window.
    void BuildCommandWindows(QWidget* window);
    // The recording control's actions and the recorder's time label.
    void BindRecording();
    void TakeOffRecordingControl();
    void CommandWindowTexts();
    void CloseRecordComplete();
    // The window's minimised state changed (the desktop's deminiaturise notification).
    void WindowStateChanged(Qt::WindowStates before);
    void Miniaturize();
    platform::ui::NamedTimers& Timers();
    ConfRecorderAdaptor& Recorder();
    // The share item and menu item to "stop sharing".
    void ShowSharingItem();
    static void BeginSheet(QDialog* sheet, TQWndMainFrameCtrl& owner);
    static void EndSheet(QDialog* sheet);
    // The local user's record (default values when the user is unknown).
    std::shared_ptr<RoomUserInfoObj> LocalUser() const;
    quint64 LocalUserID() const;
    void WriteRunInfo(const QString& loginAddr, const QString& dataState, const QString& userRight,
                      const QString& roomID, const QString& roomName, const QString& roomSrvAddr);
    void StopLocalRecording();
    // The room session closed under a running recording: it stops, and a system line of the
    // chat, which the window entered next takes over, says where it was saved (or why not).
    void StopRecordingForLostRoom();
    // The share item and menu item back to "share".
    void ResetShareItem();
    // The received state's completion against the state in force and the room's users.
    void CompleteReceivedState(const std::shared_ptr<RoomWndStateObj>& state, bool isValidFullMode);
    // After a transition: only the newest state received during it is taken.
    void RestoreNotWorking();
    void ToggleFullScreen(bool enter);
    // The video area's full-screen button, title and picture shown or hidden.
    void ShowVideoTitle(bool shown);
    void ResetChatBadge();
    // The panel that fills the window laid over the main frame area, which it then follows.
    void CoverMainFrameArea(QWidget* panel);

    std::unique_ptr<MeetingRoomStateAdaptor> m_meetingRoomActionAdaptor;
    MeetingPanelSet m_panels;
    std::shared_ptr<RoomWndStateObj> m_mainframeWndState;
    struct QueuedWndState
    {
        std::shared_ptr<RoomWndStateObj> state;
        bool bValidFullMode = false;
        bool isNewProtocol = false;
    };
    QList<QueuedWndState> m_tempQueueWndState;
    qint64 m_receivedWndStates = 0;
    QPointer<TQMainMenuController> m_ctrlMainMenu;

    bool m_isWorkingToFullScreen = false;
    bool m_isMaxSizeOnFullScreen = false;
    bool m_isListener = false;
    bool m_isEnableWndLayout = false;
    bool m_isVncHostMiniaturize = false;
    bool m_didVncHost = false;
    // The participants whose desktop share this window was told of and not yet of its end.
    QSet<quint64> m_remoteSharers;
    bool m_vncAllWindowExitFullScreen = false;
    bool m_isRoomClosed = false;
    qint32 m_productType = 0;
    // destroy closes the window: the close is not the user's.
    bool m_closing = false;

    TQWidgetToolBar* m_toolBarMain = nullptr;
    QWidget* m_viewMainFrameArea = nullptr;
    QWidget* m_viewMeetingArea = nullptr;
    QWidget* m_viewStatusBar = nullptr;
    QPointer<QDialog> m_wndQuit;
    QLabel* m_labQuitMsg = nullptr;
    QPushButton* m_btnQuit = nullptr;
    QPushButton* m_btnNotQuit = nullptr;
    QPointer<QDialog> m_wndSheetMsg;
    QLabel* m_labSheetMsg = nullptr;
    QPushButton* m_btnSheetOK = nullptr;
    std::function<void()> m_sheetAction;
    QPointer<QDialog> m_wndAlertMsg;
    QLabel* m_labAlertMsg = nullptr;
    QPushButton* m_btnAlertOK = nullptr;
    std::function<void()> m_alertAction;

    QPointer<TQWidgetToolBarItem> m_toolbarItemMain;
    QPointer<TQWidgetToolBarItem> m_toolbarItemSpeak;
    QPointer<TQWidgetToolBarItem> m_toolbarItemShare;
    QPointer<TQWidgetToolBarItem> m_toolbarItemWhiteBoard;
    QPointer<TQWidgetToolBarItem> m_toolbarItemRecording;
    QPointer<TQWidgetToolBarItem> m_toolbarItemChat;
    QPointer<TQWidgetToolBarItem> m_toolbarItemWndLayout;
    QPointer<TQRecordingToolItem> m_playRecordItem;
    QPointer<QWidget> m_wndChatPopWindow;
    // The panel laid over the main frame area while it fills the window.
    QPointer<QWidget> m_fullWindowPanel;
    QPointer<QDialog> m_wndChairPsd;
    QLabel* m_labPsdMsg = nullptr;
    QLabel* m_labPsd = nullptr;
    QLabel* m_labPsdErrorMsg = nullptr;
    QLineEdit* m_editPsd = nullptr;
    QPushButton* m_btnOK = nullptr;
    QPushButton* m_btnCancel = nullptr;
    QPointer<QDialog> m_wndDesktopShareTip;
    QLabel* m_labVncHostMsg = nullptr;
    QPushButton* m_btnVncCancel = nullptr;
    QPushButton* m_btnVncApplyMain = nullptr;
    QPointer<QDialog> m_wndRecordComplete;
    QLabel* m_labRecordMsg = nullptr;
    QPushButton* m_btnOpenRecordFile = nullptr;
    QPushButton* m_btnRecordCancel = nullptr;
    std::unique_ptr<platform::ui::IUiClock> m_ownClock;
    std::unique_ptr<platform::ui::NamedTimers> m_timers;
    // The display changes the meeting recorder follows while the window lives.
    std::unique_ptr<platform::ui::IDisplayChangeSource> m_displayChanges;
    std::unique_ptr<DisplaySourceLink> m_displayLink;
};
