// What the meeting window asks of the panels it assembles: the participant list, the chat, the
// data area, the status bar, the video area, the two centre layouts, the layout chooser and the
// settings window. The window holds each behind one of these interfaces, so that a panel can be
// built, and tested, on its own; MeetingPanelSet is what the window is assembled from. Every
// operation runs on the main thread and answers at once.
#pragma once

#include "bridge/objects/ChatObjects.h"
#include "bridge/objects/MediaParamObjects.h"
#include "bridge/objects/RoomUserInfoObj.h"
#include "bridge/objects/RoomWndStateObj.h"
#include "meeting/chat/OwnTurnText.h"

#include <QString>
#include <QTextDocument>
#include <QStringList>
#include <QtGlobal>

#include <functional>
#include <memory>
#include <optional>

class QWidget;
class TQVideoAreaWindow;
class TQViewVideoAreaCtrl;

// What every panel offers.
class MeetingPanel
{
public:
    virtual ~MeetingPanel() = default;
    // The panel's view, made on first use; the window places it.
    virtual QWidget* view() = 0;
    virtual void languageChanged() = 0;
    virtual void destroy() = 0;
};

using MeetingUser = std::shared_ptr<RoomUserInfoObj>;

// The participant list.
class MeetingUserPanel : public MeetingPanel
{
public:
    virtual void OnUserEnter(const MeetingUser& user) = 0;
    virtual void OnUserLeave(quint64 userID) = 0;
    // Re-reads and redraws that participant.
    virtual void OnUserUpdateByUserID(quint64 userID) = 0;
    virtual void UpdateUserInfo(const MeetingUser& user) = 0;
    virtual void updateUserState(const MeetingUser& user) = 0;
    virtual void hideMenu(quint64 userID) = 0;
    virtual void setWndState(const std::shared_ptr<RoomWndStateObj>& state) = 0;
};

class MeetingChatPanel : public MeetingPanel
{
public:
    virtual void OnUserEnter(const MeetingUser& user) = 0;
    // Already in the room when the local user entered: listed, not announced.
    virtual void OnUserPresent(const MeetingUser& user) { OnUserEnter(user); }
    virtual void OnUserOnline(const MeetingUser& user) = 0;
    virtual void OnUserLeave(quint64 userID) = 0;
    virtual void OnUserUpdateInfo(const MeetingUser& user) = 0;
    virtual void OnUserAudioState(quint64 userID, quint8 bAudioState) = 0;
    virtual void OnUserDataState(quint64 userID, quint8 bDataState) = 0;
    // The local user takes back its waiting request for that turn (before the room's push).
    virtual void OnOwnRequestWithdrawing(meeting::OwnTurnText::Turn) {}
    virtual void OnChatMsg(const std::shared_ptr<ChatMsgInfoObj>& msg) = 0;
    virtual void OnSysMsg(const QString& text) = 0;
    virtual void OnRoomEnableChat(bool enable) = 0;
    virtual void OnRoomEnableP2PChat(bool enable) = 0;
    virtual void OnRoomEnablePubChat(bool enable) = 0;
    virtual void OnUserEnableChat(quint64 userID, bool enable) = 0;
    virtual void OnUserGroupStateMsg(quint64 userID, quint8 bState) = 0;
    // A private chat with the participant, asked for from the participant list.
    virtual void chatWithUser(const MeetingUser& user) = 0;
    virtual bool haveUnreadMessages() = 0;
    virtual void setWndState(const std::shared_ptr<RoomWndStateObj>& state) = 0;
    virtual void setHaveUnreadMessages(bool) {}
    // Once full screen is left: the message field scrolls as far down as 100 transcript heights,
    // that is to the end of what is being typed.
    virtual void scrollMessageViewAfterFullScreen() {}
    // The part of the panel that the meeting window's pop-out chat window takes in full screen
    // (null: the panel has none), and putting it back into the panel.
    virtual QWidget* view_ChatArea() const { return nullptr; }
    virtual void restoreFromPopWindow() {}
    // A copy of the transcript for the meeting window that replaces this one after a reconnect
    // (null: the panel keeps none), and taking such a copy over in place of its own.
    virtual std::unique_ptr<QTextDocument> copyTranscript() const { return nullptr; }
    virtual void takeOverTranscript(std::unique_ptr<QTextDocument>) {}
};

// Whiteboards, shared desktops and media.
class MeetingDataPanel : public MeetingPanel
{
public:
    virtual void OnUserDataState(quint64 userID, quint8 bDataState) = 0;
    virtual void OnUserVNCState(quint64 userID, quint8 bVNCState) = 0;
    virtual void OnUserVNCAudioState(quint64 userID, quint8 bAudioShareID) = 0;
    virtual void OnUserMediaShare(quint64 userID, quint8 bAudioShareID, quint8 bVideoShareID,
                                  quint8 bMediaShareState) = 0;
    virtual void OnUserWBMarkState(quint64 userID, quint8 bWBMarkState) = 0;
    virtual void closeUserVNC(quint64 userID) = 0;
    virtual void closeUserMediaShare(quint64 userID) = 0;
    // The local share started (2) or stopped (0).
    virtual void UserVNCState(quint64 userID, quint8 bVNCState) = 0;
    virtual void activeWB(quint64 whiteboardID) = 0;
    virtual void UpdateWBBtnPage(bool presenter) = 0;
    virtual void setWndState(const std::shared_ptr<RoomWndStateObj>& state, bool isNewProtocol) = 0;
    virtual void viewDidResize() = 0;
    // The height in whole points of the first whiteboard's drawing area; 0 without whiteboards.
    virtual qint64 getWBHeight() = 0;
    // Asks for a new whiteboard (a presenter's command).
    virtual void newWB() = 0;
    virtual void resetWBTopLeft() = 0;
    // The data type the window state declares active (0 none, 1 whiteboard, 2 desktop, 4 media).
    virtual qint64 getActiveDataType() = 0;
    // The data type of the selected tab; 0 without one.
    virtual qint64 selectedItemType() = 0;
    // The tabs as data blocks, in bar order, into list; answers the selected tab's position.
    virtual quint64 getTabAreaDataBlockListAndSelectItemPos(DataBlockObjList* list) = 0;
};

class MeetingStatusPanel : public MeetingPanel
{
public:
    virtual void updateInlineCount() = 0;
    virtual void OnUserUpdateInfo(const MeetingUser& user) = 0;
    virtual void OnSetAudioParam(const std::shared_ptr<AudioParamObj>& param) = 0;
    virtual void initStatusBar() = 0;
    // Whether its network-lost tip is on screen, and closing it.
    virtual bool noNetTipVisible() = 0;
    virtual void closeNoNetTip() = 0;
    virtual void setWndState(const std::shared_ptr<RoomWndStateObj>& state) = 0;
};

// The video area, as the window drives it (TQViewVideoAreaCtrl behind VideoAreaPanel).
class MeetingVideoPanel : public MeetingPanel
{
public:
    virtual void OnUserLeave(quint64 userID) = 0;
    // True when the participant list must redraw the user.
    virtual bool onUserVideoState(quint64 userID, quint8 bState, quint8 bID) = 0;
    virtual void OnUserUpdateInfo(const MeetingUser& user) = 0;
    virtual void removeRecvVideoWhenHaveMain() = 0;
    virtual void makeUserVideoToFirst(quint64 userID, quint8 mediaID) = 0;
    // The current video positions (resetVideoListByList with none).
    virtual DataBlockObjList resetVideoListByList() = 0;
    // The positions of an adopted state's split area taken over.
    virtual void resetVideoListByList(const DataBlockObjList& list) = 0;
    // The largest split the area can show.
    virtual qint64 maxVideoSplitCount() = 0;
    virtual void addUserVideo(quint64 userID, quint8 mediaID) = 0;
    virtual void viewDidResize() = 0;
    // The split-screen model's split type (-1 before the first layout).
    virtual qint32 splitType() = 0;
    // The state's video positions, then the state.
    virtual void setWndState(const std::shared_ptr<RoomWndStateObj>& state) = 0;
    virtual bool isSingleVideoFullScreen() = 0;
    // The view that holds the tiles, which the train layout moves into its strip; the area's
    // own view where there is no such part.
    virtual QWidget* view_VideoWidgetArea() { return view(); }
    // The height of the title below the tiles.
    virtual quint64 titleHeight() { return 0; }
    // The local camera's tile takes up the camera's new parameters.
    virtual void resetLocalVideoItem() {}
    // The real area, when this is one.
    virtual TQViewVideoAreaCtrl* videoAreaCtrl() { return nullptr; }
};

// A centre layout: three columns (two-column layouts have no centre: null).
class MeetingPaneLayout
{
public:
    virtual ~MeetingPaneLayout() = default;
    virtual QWidget* view() = 0;
    virtual QWidget* view_Left() = 0;
    virtual QWidget* view_Center() = 0;
    virtual QWidget* view_Right() = 0;
    // Places the panels in its panes as the state has them.
    virtual void setWndState(const std::shared_ptr<RoomWndStateObj>& state) = 0;
};

// A window the meeting window opens, keeps for the meeting and closes when it leaves.
class MeetingSubWindow
{
public:
    virtual ~MeetingSubWindow() = default;
    virtual void showTQWindow() = 0;
    virtual bool isVisible() = 0;
    virtual void close() = 0;
    virtual void languageChanged() = 0;
};

class MeetingLayoutChooser : public MeetingSubWindow
{
public:
    // itemChange with the standard item, the train item, or the item of a split number.
    virtual void itemChangeStandard() = 0;
    virtual void itemChangeTrain() = 0;
    virtual void itemChangeSplit(int split) = 0;
    virtual void setWndState(const std::shared_ptr<RoomWndStateObj>& state) = 0;
};

class MeetingSettingsWindow : public MeetingSubWindow
{
public:
    virtual void initDefaultCarema() = 0;
    virtual void initVideoDeviceParam() = 0;
    // Builds the camera and resolution lists.
    virtual void initVideo() {}
    // How many of the sizes another participant may set the local configuration allows (0 to 3).
    virtual qint32 videoResolution() { return 0; }
    // Video parameters another participant set for the local camera.
    virtual void remoteSystemSet(const std::shared_ptr<VideoParamObj>& /*param*/) {}
};

struct MeetingPanelSet
{
    // Where the window notes the window-state operations it applies (none: not noted).
    std::shared_ptr<QStringList> journal;
    std::unique_ptr<MeetingPaneLayout> layoutForLR;
    std::unique_ptr<MeetingPaneLayout> layoutForLCR;
    std::unique_ptr<MeetingUserPanel> meetingUser;
    std::unique_ptr<MeetingChatPanel> chat;
    std::unique_ptr<MeetingDataPanel> dataArea;
    std::unique_ptr<MeetingVideoPanel> videoArea;
    std::unique_ptr<MeetingStatusPanel> statusBar;
    std::unique_ptr<MeetingLayoutChooser> layoutSet;
    std::unique_ptr<MeetingSettingsWindow> systemSet;
};

// Makes the panels of a new meeting window; the window is the video area's window.
using MeetingPanelFactory = std::function<MeetingPanelSet(TQVideoAreaWindow* window)>;
