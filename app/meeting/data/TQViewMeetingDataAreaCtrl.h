// The meeting data area: the panel that shows the meeting's shared content, one tab each: the
// whiteboards (made by the whiteboard controller, handed over through its closures), another
// participant's shared desktop or the local user's own share, and a shared media file. The tab
// bar fills the top strip; the items' views lie on top of each other below it, only the
// selected one visible. The meeting window forwards the room's share events and the window state
// to it; what the area asks of the window goes through its host. Main thread only.
#pragma once

#include "meeting/data/MeetingWhiteBoards.h"
#include "meeting/data/TQViewMeetingDataTabBarCtrl.h"
#include "meeting/hosts/MeetingDataHost.h"
#include "meeting/hosts/MeetingPanels.h"
#include "platform/ui/NamedTimers.h"
#include "platform/ui/NotificationCenter.h"
#include "uikit/windows/TQViewController.h"

#include <QMap>
#include <QMessageBox>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class TQViewMediaShareCtrl;
class TQViewMeetingDataItemCtrl;
class TQViewVNCCtrl;

class TQViewMeetingDataAreaCtrl final : public TQViewController,
                                        public MeetingDataPanel,
                                        public TQViewMeetingDataTabbarDelegate
{
public:
    // Data types of the tabs.
    static constexpr qint32 kWhiteBoardData = 1;
    static constexpr qint32 kDesktopShareData = 2;
    static constexpr qint32 kMediaShareData = 4;
    // The media id of a participant's desktop-share sound.
    static constexpr quint8 kDesktopAudioID = 253;
    // Delays of a whiteboard's selection after the controller activated it.
    static constexpr int64_t kKnownWBDelayMs = 200;
    static constexpr int64_t kMainSpeakerWBDelayMs = 500;

    // The clock runs the delayed whiteboard selections: the Qt clock when none is given; not
    // owned. The whiteboard controller comes from the installed factory (none: no whiteboards).
    explicit TQViewMeetingDataAreaCtrl(std::unique_ptr<MeetingDataHost> host,
                                       platform::ui::IUiClock* clock = nullptr, QObject* parent = nullptr);
    ~TQViewMeetingDataAreaCtrl() override;

    void viewDidLoad() override;

    // --- MeetingPanel / MeetingDataPanel ------------------------------------------------------
    QWidget* view() override { return TQViewController::view(); }
    void languageChanged() override;
    void destroy() override;
    void OnUserDataState(quint64 userID, quint8 bDataState) override;
    void OnUserVNCState(quint64 userID, quint8 bVNCState) override;
    void OnUserVNCAudioState(quint64 userID, quint8 bAudioShareID) override;
    void OnUserMediaShare(quint64 userID, quint8 bAudioShareID, quint8 bVideoShareID,
                          quint8 bMediaShareState) override;
    void OnUserWBMarkState(quint64 userID, quint8 bWBMarkState) override;
    void closeUserVNC(quint64 userID) override;
    void closeUserMediaShare(quint64 userID) override;
    void UserVNCState(quint64 userID, quint8 bVNCState) override;
    void activeWB(quint64 whiteboardID) override;
    void UpdateWBBtnPage(bool presenter) override;
    void setWndState(const std::shared_ptr<RoomWndStateObj>& state, bool isNewProtocol) override;
    void viewDidResize() override;
    qint64 getWBHeight() override;
    void newWB() override;
    void resetWBTopLeft() override;
    qint64 getActiveDataType() override { return m_activeDataType; }
    qint64 selectedItemType() override;
    quint64 getTabAreaDataBlockListAndSelectItemPos(DataBlockObjList* list) override;

    // --- TQViewMeetingDataTabbarDelegate ------------------------------------------------------
    bool onTabBarItemWillChanged(qint64, bool) override { return true; }
    void onTabBarItemDidChanged(qint64 tabID, bool state) override;
    bool onTabBarItemWillClosed(qint64 tabID) override;
    void onTabBarItemDidClosed(qint64) override {}

    // --- Whiteboard lookups and the whiteboard window's callbacks -----------------------------
    void SetCurPage(quint32 wbID, int nPage);
    // The whiteboard item's view; null without one.
    QWidget* GetWndHandle(quint32 wbID);
    void Enable(quint32, bool, bool) {}
    void SetFollowPage(quint32, bool) {}
    void UpdateToolBar(quint32) {}
    void SetCurZoom(quint32, int) {}
    void SetTotalPage(quint32, int) {}
    void SetMessage(quint32, const QString&) {}
    void SetProgress(quint32, int) {}
    void SetCurTool(quint32, int) {}
    void GetWndSize(quint32, int*, int*) {}
    void UpdateRect(quint32, int, int, int, int, bool) {}
    void SetViewSize(quint32, int, int) {}
    void GetViewSize(quint32, int*, int*) {}
    void GetViewOrg(quint32, int*, int*) {}
    void UpdateDocument(quint32) {}
    void NextAnimation(quint32) {}
    void WrongFormat(quint32) {}
    qint64 GetWBIndex(quint32) { return 0; }
    qint64 GetWBID(qint64) { return 0; }
    qint64 GetWBCount() { return 0; }
    qint64 MessageBox(const QString&, quint32) { return 0; }
    void SetScrollPosition(quint32, int, int);
    void SetScrollRealPosition(quint32, int, int, bool);
    void GetScrollRealPosition(quint32, int*, int*);
    void ClearWB();

    // --- Parts, for the meeting window and tests ----------------------------------------------
    TQViewMeetingDataTabBarCtrl* viewCtrl_TabBar();
    QWidget* view_TopArea();
    QWidget* view_BottomArea();
    const QMap<qint64, std::shared_ptr<TQViewMeetingDataItemCtrl>>& dic_MeetingDataCtrls() const
    {
        return m_dicMeetingDataCtrls;
    }
    MeetingWBController* wbCtrl() const { return m_wbCtrl.get(); }
    QMessageBox* alert_WBCount() const { return m_alertWBCount; }
    quint64 int_LastSelectWBItemID() const { return m_lastSelectWBItemID; }
    qint64 vncAudioSourceID() const { return m_vncAudioSourceID; }
    // The first item of that kind, or null.
    TQViewVNCCtrl* vncItem() const;
    TQViewMediaShareCtrl* mediaShareItem() const;

protected:
    QWidget* loadView() override;

private:
    using Item = std::shared_ptr<TQViewMeetingDataItemCtrl>;
    using Deliver = std::function<void(TQViewMeetingDataItemCtrl&)>;

    void initData();
    void defineWBUICallbacks();
    void ObserveWBNotifications();
    // The add steps of a desktop-share or media-share item: its tab (with the user data when
    // given), its view, the report, then its selection. Null when the tab was refused.
    Item AddShareItem(Item item, const char* titleKey, qint32 dataType, std::optional<quint64> userData,
                      const Deliver& deliver);
    Item FirstItemOfType(qint32 itemType) const;
    Item FindWBItem(quint64 wbID) const;
    void PlaceItemView(TQViewMeetingDataItemCtrl& item);
    // Takes the entry and the item's view out of the area.
    void DropItem(qint64 tabID);
    // Removes the item and its tab; a desktop share that was shown takes the data area out of
    // full screen with it.
    void removeVNVViewOrMSView(const Item& item);
    // Publishes the state in force without its full data area, when it has one.
    void LeaveDataAreaFullScreen();
    void StartVncAudio(quint64 userID);
    // Stops the desktop-share sound playing, for that user only when one is given.
    void StopVncAudio(std::optional<quint64> userID);
    void SelectDelayedWB(quint32 wbID);
    // Selects the board's tab, or selects it when it comes.
    void SelectWB(quint64 wbID);
    void onAddWB(const Item& item, quint32 wbID, const QString& name, int docType);
    void onActiveWB(quint32 wbID);
    void onCloseWB(quint32 wbID);
    std::optional<quint64> LocalUserID();

    std::unique_ptr<MeetingDataHost> m_host;
    std::unique_ptr<platform::ui::IUiClock> m_ownClock;
    platform::ui::NamedTimers m_timers;
    qint32 m_activeDataType = 0;
    QPointer<QWidget> m_viewTopArea;
    QPointer<QWidget> m_viewBottomArea;
    std::unique_ptr<TQViewMeetingDataTabBarCtrl> m_viewCtrlTabBar;
    QMap<qint64, Item> m_dicMeetingDataCtrls;
    std::unique_ptr<MeetingWBController> m_wbCtrl;
    QPointer<QMessageBox> m_alertWBCount;
    quint64 m_lastSelectWBItemID = 0;
    // The board the room shows whose tab has not come yet; 0 for none.
    quint64 m_awaitedWBItemID = 0;
    qint64 m_vncAudioSourceID = 0;
    // Whose desktop-share sound plays, so that a stop for anyone else leaves it alone.
    quint64 m_vncAudioUserID = 0;
    std::vector<platform::ui::Observation> m_observations;
    // What the whiteboard controller's closures reach the area through; emptied when it goes.
    std::shared_ptr<TQViewMeetingDataAreaCtrl*> m_self;
};
