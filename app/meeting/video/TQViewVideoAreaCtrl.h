// The meeting window's video area: a pool of video tiles laid out by the split-screen model in
// the layout of the window state in force, with one more tile that shows a single video over
// the whole area.
//
// It decides which participant's video sits in which tile: a new video takes the free tile with
// the lowest index below maxValidVideoCount; the number of remote videos received is held to the
// local user's limit; the order of the tiles follows the presenter's position list, which the
// presenter's client publishes in the window state. The user drags a tile onto another to swap
// them, double-clicks one to show it alone, and opens a tile menu to receive or drop the video,
// ask for a participant's broadcast (chair and presenter), show the tile's texts, choose the
// split or show the video alone.
//
// The pool starts with one tile per place of the largest layout the room allows, at most 64
// (the largest layout there is), grows when a layout needs more and never shrinks; tiles beyond
// the layout are hidden and their videos paused. The area reaches the meeting window only
// through TQVideoAreaWindow. Frames are y-up. Main thread only.
#pragma once

#include "bridge/objects/RoomUserInfoObj.h"
#include "bridge/objects/RoomWndStateObj.h"
#include "meeting/video/TQViewVideoItemDelegate.h"
#include "splitscreen/TQSplitScreenModel.h"
#include "uikit/windows/TQViewController.h"

#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>

#include <limits>
#include <memory>
#include <optional>

class QAction;
class QLabel;
class QMenu;
class TQImageStateButton;
class TQVideoAreaWindow;
class TQViewVideoItem;

namespace platform::ui {
class IUiClock;
}

class TQViewVideoAreaCtrl : public TQViewController, public TQViewVideoItemDelegate
{
public:
    // The largest layout has this many places; the initial pool holds no more tiles.
    static constexpr qint64 kLargestLayout = 64;
    // searchItem's answer for a video no tile shows.
    static constexpr qint64 kNotShown = std::numeric_limits<qint64>::max();
    static constexpr quint64 kTitleHeight = 32;

    // The window is not owned and must outlive the area (null: nothing is applied or sent).
    // The tiles' timers run on the clock given (not owned), or on the event loop's.
    explicit TQViewVideoAreaCtrl(TQVideoAreaWindow* window, platform::ui::IUiClock* clock = nullptr,
                                 QObject* parent = nullptr);
    ~TQViewVideoAreaCtrl() override;

    void viewDidLoad() override;
    void languageChanged() override;
    // Releases every video at the end of a meeting; the pool, the layout and the menus stay.
    void destroy();

    // --- Layouts and display modes --------------------------------------------------------
    void initSplitData();
    void setWndState(const std::shared_ptr<RoomWndStateObj>& state);
    void setSplit(qint64 split, const std::shared_ptr<RoomWndStateObj>& state);
    void resetVideoItems();
    void disableExcessiveness(qint64 count);
    void viewDidResize();
    void resetVideoPInP();
    void updateVideoItemOrder();
    void enterSinglVideoOnly(qint64 userID, qint64 mediaID);
    void enterVideoAreaOnly();
    void modifyStateWhenEnterOrExitFullScreen();
    void onVideoAreaFullScreen();

    // --- Placement, receive limits and position lists -------------------------------------
    void addUserVideo(qint64 userID, qint64 mediaID);
    void removeUserVideo(qint64 userID, qint64 mediaID);
    bool onUserVideoState(qint64 userID, quint8 bState, qint64 bID);
    bool checkCount(qint64 userID, qint64 mediaID);
    void enableUserVideo(qint64 userID, qint64 mediaID, bool isEnable);
    void OnUserLeave(qint64 userID);
    void OnUserUpdateInfo(const std::shared_ptr<RoomUserInfoObj>& info);
    void removeRecvVideoWhenHaveMain();
    bool makeUserVideoToFirst(qint64 userID, qint64 mediaID);
    DataBlockObjList resetVideoListByList(const std::optional<DataBlockObjList>& list);
    void setVideoPositionList(const DataBlockObjList& list);
    void offsetPositionListFromIndex(qint64 count, DataBlockObjList* list);
    void updateVideoItem(qint64 userID, qint64 mediaID);
    TQViewVideoItem* getLocalVideoItem();
    QList<TQViewVideoItem*> getLocalVideos();
    void resetLocalVideoItem();
    TQViewVideoItem* theOriginVideoItem() override;
    // The position of the first tile showing the video; the tile count when only the
    // single-video tile shows it; kNotShown when nothing does.
    qint64 searchItem(qint64 userID, qint64 mediaID);
    // -1 when no tile is free.
    qint64 searchFirstFreeVideoItemFromIndex(qint64 index);
    void addUserVideoInfoAtIndex(const std::shared_ptr<RoomUserInfoObj>& info, qint64 mediaID, qint64 atIndex);

    // --- Drag, swap and tile menus (the tiles' delegate) ----------------------------------
    void onVideoItemBeginDrag(TQViewVideoItem* item, const QPointF& pt) override;
    void onVideoItemDragIng(const QPointF& pt) override;
    void onVideoItemEndDrag(TQViewVideoItem* item, const QPointF& pt) override;
    void onDoubleClicked(TQViewVideoItem* item) override;
    void onMenuPopup(TQViewVideoItem* item, const QPointF& menuOrigin) override;
    TQViewVideoItem* singleVideoItem() override { return m_viewSinglVideoWidget; }
    void initMenu();
    bool resetMenuStateWithItemData(TQViewVideoItem* item);
    void resetSplitScreenMenuState();
    void openMoreMenu(const QPointF& point);
    void onMenuChange(QAction* item);
    void onSplitScreenMenu(QAction* item);
    void hideMenu(qint64 userID);
    bool swapVideoItemOnDrag(qint64 index, qint64 swapToIndex);

    // --- Fields ---------------------------------------------------------------------------
    bool isSingleVideoFullScreen() const { return m_isSingleVideoFullScreen; }
    bool bDragging() const { return m_bDragging; }
    bool bHideUserName() const { return m_bHideUserName; }
    QLabel* lab_Title() const { return m_labTitle; }
    TQImageStateButton* imgBtn_FullScreen() const { return m_imgBtnFullScreen; }
    QWidget* view_VideoWidgetContainer() const { return m_viewVideoWidgetContainer; }
    QWidget* view_VideoWidgetArea() const { return m_viewVideoWidgetArea; }
    QLabel* view_Imageview() const { return m_viewImageview; }
    QWidget* view_MultiVideoWidget() const { return m_viewMultiVideoWidget; }
    TQViewVideoItem* view_SinglVideoWidget() const { return m_viewSinglVideoWidget; }
    const QList<TQViewVideoItem*>& viewContainer_VideoItems() const { return m_videoItems; }
    const TQSplitScreenModel& data_SplitScreenModel() const { return m_splitScreenModel; }
    qint64 maxVideoSplitCount() const { return m_maxVideoSplitCount; }
    qint64 maxValidVideoCount() const { return m_maxValidVideoCount; }
    quint64 titleHeight() const { return m_titleHeight; }
    QMenu* menu_More() const { return m_menuMore; }
    QMenu* menu_SplitScreen() const { return m_menuSplitScreen; }
    qint64 int_BeginDragIndex() const { return m_beginDragIndex; }
    qint64 int_EndDragIndex() const { return m_endDragIndex; }
    TQViewVideoItem* changeVideoItem() const { return m_changeVideoItem; }
    const QMap<qint64, QString>& splitDataDictionary() const { return m_splitDataDictionary; }
    const DataBlockObjList& videoPosList() const { return m_videoPosList; }
    quint64 menu_UserID() const { return m_menuUserID; }
    // The item of menu_More with that tag, or null.
    QAction* moreMenuItem(int tag) const;

protected:
    QWidget* loadView() override;

private:
    TQViewVideoItem* NewTile(qint64 index);
    qint64 SplitCount() const;
    qint64 LocalUserID() const;
    bool Shows(const TQViewVideoItem* item, qint64 userID, qint64 mediaID) const;
    // The first pool tile showing the video, or null.
    TQViewVideoItem* FirstShowing(qint64 userID, qint64 mediaID) const;
    // Publishes the order of the tiles as the state in force's position list.
    void PublishPositionList();
    // Passes of checkCount over the tiles.
    void LimitRemoteVideos(qint64 toStop, qint64 toClear);
    QPointF InMultiVideoWidget(const QPointF& windowPoint) const;
    // Item 8 offers to show the video alone, or to go back while one is.
    void UpdateFullScreenItemText();

    TQVideoAreaWindow* m_window;
    platform::ui::IUiClock* m_clock;

    bool m_isSingleVideoFullScreen = false;
    bool m_bDragging = false;
    bool m_bHideUserName = false;
    QLabel* m_labTitle = nullptr;
    TQImageStateButton* m_imgBtnFullScreen = nullptr;
    QWidget* m_viewVideoWidgetContainer = nullptr;
    QWidget* m_viewVideoWidgetArea = nullptr;
    QLabel* m_viewImageview = nullptr;
    QWidget* m_viewMultiVideoWidget = nullptr;
    TQViewVideoItem* m_viewSinglVideoWidget = nullptr;
    QList<TQViewVideoItem*> m_videoItems;
    TQSplitScreenModel m_splitScreenModel;
    qint64 m_maxVideoSplitCount = 0;
    qint64 m_maxValidVideoCount = 0;
    quint64 m_titleHeight = kTitleHeight;
    QMenu* m_menuMore = nullptr;
    QMenu* m_menuSplitScreen = nullptr;
    qint64 m_beginDragIndex = -1;
    qint64 m_endDragIndex = -1;
    QPointer<TQViewVideoItem> m_changeVideoItem;
    QMap<qint64, QString> m_splitDataDictionary;
    DataBlockObjList m_videoPosList;
    quint64 m_menuUserID = 0;
};
