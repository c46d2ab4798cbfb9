// The one whiteboard controller of a meeting: the data area's MeetingWBController, and the
// receiver of every event of the whiteboard core (through the notify adaptor). It keeps the open
// boards in the order the core initialised them, one tab item per board, routes each board event
// to the board by its id, limits a meeting to five boards, works out the local user's access mode
// and shows or hides the annotation tool palette.
//
// Threads. The core's events arrive on the core's threads and never wait for the main thread:
// there a board's model is made and filed at once, in event order, and every later event of the
// board lands in its model; everything that touches a widget, a closure of the data area or the
// participants is posted to the main thread, where the items are made and drawn, tabs are
// removed and the access mode is worked out and handed to the core. The data area calls the
// rest on the main thread.
#pragma once

#include "bridge/objects/RoomUserInfoObj.h"
#include "meeting/data/MeetingWhiteBoards.h"
#include "platform/ui/NotificationCenter.h"
#include "whiteboard/controller/MultiWBOperateAdaptor.h"
#include "whiteboard/controller/MultiWBOperateDelegate.h"
#include "whiteboard/views/TQViewWhiteBoardItemCtrl.h"

#include <QMap>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace whiteboard {

class TQMarkToolWhiteBoardCtrl;

class MutiWBCtrl final : public MeetingWBController, public MultiWBOperateDelegate
{
public:
    // What the controller reads of the meeting around it, all on the main thread.
    struct MeetingLinks
    {
        // Fills the local user's record; false when there is none.
        std::function<bool(const std::shared_ptr<RoomUserInfoObj>&)> getLocalUser;
        // The meeting window's data area shows a whiteboard tab.
        std::function<bool()> whiteboardTabShown;
        // The meeting window, while there is one.
        std::function<QWidget*()> meetingWindow;
    };
    // The links of the running application: the participant manager and the meeting window.
    static MeetingLinks ApplicationLinks();

    // The most boards a meeting keeps open.
    static constexpr int kMaxBoards = 5;

    explicit MutiWBCtrl(MeetingLinks links = ApplicationLinks());
    ~MutiWBCtrl() override;
    MutiWBCtrl(const MutiWBCtrl&) = delete;
    MutiWBCtrl& operator=(const MutiWBCtrl&) = delete;

    // --- The data area's calls ---------------------------------------------------------------
    std::optional<QString> newWB() override;
    void activeWB(quint32 wbID) override;
    void closeWB(quint32 wbID) override;
    void setWBScale(quint32 wbID, int nZoom) override;
    void setWBColor(quint32 wbID, int nColor) override;
    void setWBCurPage(quint32 wbID, int nPage) override;
    void updateWBAccessMode() override;
    qint64 getWBHeight() override;
    void OnUserWBMarkState(quint64 userID, quint8 bWBMarkState) override;
    void languageChanged() override;
    void destroy() override;
    void setAddWBBlock(AddWBBlock block) override { m_addWBBlock = std::move(block); }
    void setActiveWBBlock(ActiveWBBlock block) override { m_activeWBBlock = std::move(block); }
    void setCloseWBBlock(CloseWBBlock block) override { m_closeWBBlock = std::move(block); }

    // Shows the palette when hidden, hides it when shown (each item's mark button).
    void markToolWindow();
    // The palette, fetched on first use.
    TQMarkToolWhiteBoardCtrl* markToolCtrl();
    qint64 wbIndex() const { return m_wbIndex; }
    // The item of a board, once the main thread has made it.
    std::shared_ptr<TQViewWhiteBoardItemCtrl> item(quint32 wbID) const { return m_items.value(wbID); }
    // The ids of the open boards, in the order the core initialised them; any thread.
    QList<quint32> boardIDs() const;

    // --- The core's events ---------------------------------------------------------------------
    void OnCloseAllWB() override;
    bool OnAddWB(quint32 wbID, const QString& name, int docType) override;
    void OnInitWB(quint32 wbID, const std::shared_ptr<WBData>& data) override;
    void OnActiveWB(quint32 wbID) override;
    void OnCloseWB(quint32 wbID) override;
    void OnSetScrollPosition(quint32 wbID, const QPointF& pt) override;
    void OnSetWBBkColor(quint32 wbID, const QColor& nColor, const QColor& dwColor) override;
    void OnSetRotateAngle(quint32 wbID, int nAngle) override;
    void OnSetCurPage(quint32 wbID, int nPage) override;
    void OnSetIndicator(quint32 wbID, const QPointF& pt) override;
    void OnRecvSubFileComplete(quint32 wbID, const QString& file, qint64 fileIndex,
                               const std::shared_ptr<WBPictureGraphics>& pic) override;
    void OnRecvFileComplete(quint32 wbID, const QString& file) override;
    void OnRecvFileFailed(quint32 wbID, const QString& file, quint32 error) override;
    void OnCanSendFile(quint32 wbID, const QString& file) override;
    void OnAddWBObject(quint32 wbID, int nPage, const std::shared_ptr<WBGraphicsObj>& obj) override;
    void OnModifyWBObject(quint32 wbID, int nPage, const std::shared_ptr<WBGraphicsObj>& obj) override;
    void OnRemoveWBObject(quint32 wbID, int nPage, quint32 dwObjID) override;

private:
    // The filed model of a board; null when the board is not open.
    std::shared_ptr<WBBoardModel> Route(quint32 wbID) const;
    // Takes the board out of the list; false when it was not there.
    bool Unfile(quint32 wbID);
    // Runs the work on the main thread while the controller lives.
    void OnMain(std::function<void(MutiWBCtrl&)> work);
    // Runs the work with the board's item on the main thread, while both exist.
    void OnItem(quint32 wbID, std::function<void(TQViewWhiteBoardItemCtrl&)> work);
    // Asks the main thread to draw the board's current page, unless a draw is pending already:
    // a burst of the room's edits costs one redraw, not one each.
    void RequestDraw(const std::shared_ptr<WBBoardModel>& model);
    // Main thread: the item of a filed board, its closures, its tab.
    void MakeItem(const std::shared_ptr<WBBoardModel>& model, const QString& name, int docType, bool activate);
    // Main thread: the board's tab and item go.
    void RemoveItem(quint32 wbID);
    // Main thread: the access mode from the local user's rights, the items' buttons, the palette.
    void ApplyAccessMode();
    bool LocalUserHoldsDataState();

    MeetingLinks m_links;
    std::unique_ptr<MultiWBOperateAdaptor> m_wbCtrl;

    mutable std::mutex m_lock;
    std::vector<std::shared_ptr<WBBoardModel>> m_boards; // mWBItems
    std::atomic<bool> m_isCreateNew{false};

    QMap<quint32, std::shared_ptr<TQViewWhiteBoardItemCtrl>> m_items;
    qint64 m_wbIndex = 1;
    qint64 m_oldObjectType = 3;
    TQMarkToolWhiteBoardCtrl* m_markToolCtrl = nullptr;
    AddWBBlock m_addWBBlock;
    ActiveWBBlock m_activeWBBlock;
    CloseWBBlock m_closeWBBlock;
    platform::ui::Observation m_rightObservation;
    // Posted work finds the controller through this; it empties when the controller ends.
    std::shared_ptr<MutiWBCtrl*> m_alive;
};

} // namespace whiteboard
