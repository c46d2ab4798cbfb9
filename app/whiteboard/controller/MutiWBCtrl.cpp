/*
 * Two streams of calls meet here: the data area's on the main thread and the core's on its own
 * threads. They share the locked list m_boards, while the item map m_items belongs to the main
 * thread. A board event typically looks up its model with Route, changes it on the spot, then
 * posts the widget part through OnMain or OnItem. Requests leave through m_wbCtrl, and the boards
 * they open come back as events. destroy shuts this down in a fixed order and empties m_alive,
 * after which work still queued does nothing.
 */
#include "whiteboard/controller/MutiWBCtrl.h"

#include "bridge/container/ConfDataContainerAdaptor.h"
#include "bridge/mainthread/QtMainThreadDispatcher.h"
#include "confproto/FileMPDefs.h"
#include "log/Log.h"
#include "meeting/hosts/BoardHost.h"
#include "meeting/hosts/MeetingPanels.h"
#include "platform/ui/KeyWindow.h"
#include "shell/TQCommonString.h"
#include "whiteboard/palette/TQMarkToolWhiteBoardCtrl.h"
#include "whiteboard/shapes/WhiteBoardFolder.h"

#include <QComboBox>
#include <QPushButton>

#include <algorithm>

namespace whiteboard {

namespace {

// The rights are bits that are added up: mark and watch together make 1 + 4 = 5. kAllRights sets
// the low sixteen bits and so contains both.
constexpr quint32 kAllRights = 0xFFFF;
constexpr quint32 kMarkRight = 1;
constexpr quint32 kWatchRight = 4;
// These three are compared with different fields of the user record: kMainSpeaker with bDataState,
// kMayMark with bWBMarkState, kChair with bUserRight. That the first two are both 2 links nothing.
constexpr quint8 kMainSpeaker = 2;
constexpr quint8 kMayMark = 2;
constexpr quint8 kChair = 3;

} // namespace

MutiWBCtrl::MeetingLinks MutiWBCtrl::ApplicationLinks()
{
    MeetingLinks links;
    links.getLocalUser = [](const std::shared_ptr<RoomUserInfoObj>& user) {
        const std::shared_ptr<UserMgrAdaptor> users = ConfDataContainerAdaptor::getInstance()->userMgr();
        return users && users->getLocalUser(user);
    };
    links.whiteboardTabShown = [] {
        MeetingDataPanel* area = meeting::MeetingBoardHost()->viewCtrl_MeetingDataArea();
        // isHidden reports a view that was itself hidden; a view whose parent window is not
        // visible still counts as shown here.
        return area && area->selectedItemType() == 1 && area->view() && !area->view()->isHidden();
    };
    links.meetingWindow = [] { return meeting::MeetingBoardHost()->window(); };
    return links;
}

// m_alive is filled in the initialiser list, before the adaptor is given this, so an event that
// arrives early can already post its work.
MutiWBCtrl::MutiWBCtrl(MeetingLinks links)
    : m_links(std::move(links)), m_alive(std::make_shared<MutiWBCtrl*>(this))
{
    m_wbCtrl = std::make_unique<MultiWBOperateAdaptor>(this);
    m_wbCtrl->SetWBFolder(WhiteBoardFolderPath());
    // The callback holds a plain this, so the observation must be reset before the controller
    // ends; destroy does that.
    m_rightObservation = platform::ui::NotificationCenter::Default().Observe(
        QStringLiteral("userRightChangeNotification"), nullptr,
        [this](const platform::ui::Notification&) { updateWBAccessMode(); });
}

// When destroy was already called, the second call returns at once because m_wbCtrl is gone.
MutiWBCtrl::~MutiWBCtrl()
{
    destroy();
}

// Gives a copy, so callers can walk the ids without the lock. The mutex is not recursive: never
// call this, Route or Unfile while holding m_lock.
QList<quint32> MutiWBCtrl::boardIDs() const
{
    const std::lock_guard hold(m_lock);
    QList<quint32> ids;
    for (const auto& model : m_boards)
        ids.append(model->nID());
    return ids;
}

// The returned shared pointer keeps the model alive after the lock is released, even if another
// thread unfiles the board meanwhile.
std::shared_ptr<WBBoardModel> MutiWBCtrl::Route(quint32 wbID) const
{
    const std::lock_guard hold(m_lock);
    const auto found = std::find_if(m_boards.begin(), m_boards.end(),
                                    [wbID](const auto& model) { return model->nID() == wbID; });
    return found == m_boards.end() ? nullptr : *found;
}

// The answer also settles who removes the tab: closeWB and OnCloseWB may both come for one board,
// and the one that gets true posts RemoveItem. Erasing keeps the order of the remaining boards.
bool MutiWBCtrl::Unfile(quint32 wbID)
{
    const std::lock_guard hold(m_lock);
    const auto found = std::find_if(m_boards.begin(), m_boards.end(),
                                    [wbID](const auto& model) { return model->nID() == wbID; });
    if (found == m_boards.end())
        return false;
    m_boards.erase(found);
    return true;
}

void MutiWBCtrl::OnMain(std::function<void(MutiWBCtrl&)> work)
{
    // The queued work holds a weak pointer, so it does not prolong the controller's life. Both
    // checks are needed: the token may be gone with the controller, or still exist but hold null
    // after destroy.
    postToMainThread([alive = std::weak_ptr<MutiWBCtrl*>(m_alive), work = std::move(work)] {
        const std::shared_ptr<MutiWBCtrl*> self = alive.lock();
        if (self && *self)
            work(**self);
    });
}

void MutiWBCtrl::OnItem(quint32 wbID, std::function<void(TQViewWhiteBoardItemCtrl&)> work)
{
    OnMain([wbID, work = std::move(work)](MutiWBCtrl& self) {
        // The item is looked up when the work runs, not when it is posted, since an event can
        // arrive before MakeItem has run. A missing id gives a null pointer and the work is
        // dropped.
        if (const std::shared_ptr<TQViewWhiteBoardItemCtrl> item = self.m_items.value(wbID))
            work(*item);
    });
}

// --- The data area's calls -------------------------------------------------------------------

std::optional<QString> MutiWBCtrl::newWB()
{
    if (!m_wbCtrl)
        return std::nullopt;
    {
        // The inner block releases the lock before openWithFilePath, because OnInitWB takes the
        // same lock and may run before that call returns. With five boards filed the user gets the
        // message; with four the request goes ahead.
        const std::lock_guard hold(m_lock);
        if (m_boards.size() >= static_cast<size_t>(kMaxBoards))
            return CommonText("Tips_whiteBoardCount");
    }
    // The first title ends in 1, the next in 2. The number is not taken back when a board closes,
    // and a refused request does not use one up.
    const QString title = CommonText("meetingDataArea_TabBarItem_WhiteBoard") + QString::number(m_wbIndex);
    ++m_wbIndex;
    // Raised before the request: the core may initialise the board before the request returns.
    m_isCreateNew = true;
    // A path that names no file opens an empty board carrying the title as its name.
    m_wbCtrl->openWithFilePath(title, QSizeF(0, 0), 0);
    return std::nullopt;
}

void MutiWBCtrl::activeWB(quint32 wbID)
{
    if (m_wbCtrl)
        m_wbCtrl->setActive(wbID, true);
}

void MutiWBCtrl::closeWB(quint32 wbID)
{
    if (!m_wbCtrl)
        return;
    m_wbCtrl->close(wbID);
    // If the core's own close event has already unfiled the board, Unfile answers false and the
    // tab is not removed a second time.
    if (Unfile(wbID))
        OnMain([wbID](MutiWBCtrl& self) { self.RemoveItem(wbID); });
    // With the last board gone, working out the mode again hides the palette, which needs at least
    // one open board.
    if (boardIDs().isEmpty())
        updateWBAccessMode();
}

void MutiWBCtrl::setWBScale(quint32 wbID, int nZoom)
{
    if (m_wbCtrl)
        m_wbCtrl->setCurZoom(wbID, nZoom);
}

void MutiWBCtrl::setWBColor(quint32 wbID, int nColor)
{
    if (m_wbCtrl)
        m_wbCtrl->SetBkColorIndex(wbID, nColor);
}

void MutiWBCtrl::setWBCurPage(quint32 wbID, int nPage)
{
    if (m_wbCtrl)
        m_wbCtrl->setCurPage(wbID, nPage);
}

void MutiWBCtrl::updateWBAccessMode()
{
    // The participants live on the main thread: the mode is worked out there.
    OnMain([](MutiWBCtrl& self) { self.ApplyAccessMode(); });
}

// Measures the bottom area of the first open board, not the board itself; 0 when no board is open,
// its item is not made yet or it has no such area.
qint64 MutiWBCtrl::getWBHeight()
{
    const QList<quint32> ids = boardIDs();
    if (ids.isEmpty())
        return 0;
    const std::shared_ptr<TQViewWhiteBoardItemCtrl> first = m_items.value(ids.first());
    QWidget* bottom = first ? first->view_BottomArea() : nullptr;
    return bottom ? bottom->height() : 0;
}

void MutiWBCtrl::OnUserWBMarkState(quint64 userID, quint8 bWBMarkState)
{
    auto local = std::make_shared<RoomUserInfoObj>();
    // Changes to other participants' mark state are ignored. The new state itself is not passed
    // on: ApplyAccessMode reads the local user's record afresh.
    if (!m_links.getLocalUser || !m_links.getLocalUser(local) || local->dwUserID != userID)
        return;
    updateWBAccessMode();
    if (bWBMarkState == 0)
        platform::ui::NotificationCenter::Default().Post(QStringLiteral("UserDataStateChange"));
}

void MutiWBCtrl::languageChanged()
{
    QWidget* meeting = m_links.meetingWindow ? m_links.meetingWindow() : nullptr;
    if (meeting && meeting->isVisible())
        if (TQMarkToolWhiteBoardCtrl* palette = markToolCtrl())
            palette->languageChanged();
}

// May be called more than once; m_wbCtrl doubles as the mark that the controller is still running.
// The observation goes first so that no rights change posts new work during the shutdown.
void MutiWBCtrl::destroy()
{
    if (!m_wbCtrl)
        return;
    m_rightObservation.Reset();
    // Uses the member rather than markToolCtrl(), which would fetch the palette just to close it.
    if (m_markToolCtrl)
        m_markToolCtrl->closeWindow();
    // No core event reaches this controller from here on; then the core's boards end, and only
    // after that may the notify adaptor go with the operate adaptor.
    m_wbCtrl->detachController();
    m_wbCtrl->Destroy();
    m_wbCtrl.reset();
    {
        const std::lock_guard hold(m_lock);
        m_boards.clear();
    }
    // The items go after the core adaptor; their closures test m_wbCtrl and the token, so a late
    // call from an item does nothing.
    m_items.clear();
    *m_alive = nullptr;
    KES_LOGI("************* dealloc MultiWBCtrl ****************");
}

// --- The palette -----------------------------------------------------------------------------

TQMarkToolWhiteBoardCtrl* MutiWBCtrl::markToolCtrl()
{
    if (!m_markToolCtrl)
    {
        m_markToolCtrl = TQMarkToolWhiteBoardCtrl::shareInstance();
        // The palette is not owned here and may keep this closure after the controller has ended,
        // hence the weak token instead of this.
        if (m_markToolCtrl)
            m_markToolCtrl->setMarkToolWindowBlock([alive = std::weak_ptr<MutiWBCtrl*>(m_alive)] {
                const std::shared_ptr<MutiWBCtrl*> self = alive.lock();
                if (self && *self)
                    (*self)->markToolWindow();
            });
    }
    return m_markToolCtrl;
}

void MutiWBCtrl::markToolWindow()
{
    TQMarkToolWhiteBoardCtrl* palette = markToolCtrl();
    if (!palette)
        return;
    if (palette->window()->isVisible())
    {
        // The flag records the user's own choice: ApplyAccessMode reopens a hidden palette only
        // while it is true, so a palette closed by hand stays closed when rights or tabs change.
        palette->setBShowMarkTool(false);
        palette->closeWindow();
        m_oldObjectType = palette->objectType();
    }
    else
    {
        palette->setBShowMarkTool(true);
        palette->showWindow();
        palette->setObjectType(m_oldObjectType);
    }
}

bool MutiWBCtrl::LocalUserHoldsDataState()
{
    auto local = std::make_shared<RoomUserInfoObj>();
    return m_links.getLocalUser && m_links.getLocalUser(local) && local->bDataState == kMainSpeaker;
}

void MutiWBCtrl::ApplyAccessMode()
{
    // Works from the current record at each call, so it can be run after any change of rights,
    // boards or tabs.
    auto local = std::make_shared<RoomUserInfoObj>();
    if (m_links.getLocalUser)
        m_links.getLocalUser(local);
    quint32 mode = kAllRights;
    bool markAllowed = true;
    bool full = true;
    // A user whose bDataState is not 2 gets a mode built from two bits. Mark state 2 with user
    // right 1 gives 1 + 4 = 5; another mark state with user right 3 gives 0. Only the full mode
    // leaves the background colour button enabled.
    if (local->bDataState != kMainSpeaker)
    {
        markAllowed = local->bWBMarkState == kMayMark;
        full = false;
        mode = (markAllowed ? kMarkRight : 0) + (local->bUserRight != kChair ? kWatchRight : 0);
    }
    if (m_wbCtrl)
        m_wbCtrl->setAccessMode(mode);

    for (const auto& item : std::as_const(m_items))
    {
        if (item->Btn_Mark())
            item->Btn_Mark()->setEnabled(markAllowed);
        if (item->popBtn_BackgroundColor())
            item->popBtn_BackgroundColor()->setEnabled(full);
    }
    // An unset whiteboardTabShown link counts as no whiteboard tab, which keeps the palette
    // hidden.
    const bool show = markAllowed && !boardIDs().isEmpty() && m_links.whiteboardTabShown &&
                      m_links.whiteboardTabShown();
    TQMarkToolWhiteBoardCtrl* palette = markToolCtrl();
    if (!palette)
        return;
    const bool visible = palette->window()->isVisible();
    if (!show)
    {
        // The tool is saved only while the palette is visible. On a repeated call it is already
        // hidden with tool 0, and saving then would overwrite the remembered tool. bShowMarkTool
        // is left alone so that the palette can return by itself.
        if (visible)
        {
            palette->closeWindow();
            m_oldObjectType = palette->objectType();
        }
        // No tool: the page views draw nothing.
        palette->setObjectType(0);
    }
    else if (!visible && palette->bShowMarkTool())
    {
        // Showing comes with restoring the remembered tool, since hiding had set it to 0.
        palette->showWindow();
        palette->setObjectType(m_oldObjectType);
    }
    // Runs after either branch, even when the palette did not change: its own block if it has one,
    // otherwise the meeting window is made the key window.
    if (palette->resetWBGraphicsBlock())
        palette->resetWBGraphicsBlock()();
    else if (QWidget* meeting = m_links.meetingWindow ? m_links.meetingWindow() : nullptr)
        platform::ui::MakeKeyWindow(*meeting);
}

// --- Items -----------------------------------------------------------------------------------

void MutiWBCtrl::MakeItem(const std::shared_ptr<WBBoardModel>& model, const QString& name, int docType, bool activate)
{
    const quint32 wbID = model->nID();
    // Closed again before the main thread came to it.
    if (Route(wbID) != model)
        return;
    // The item's edits travel back to the core through the closures below, which do nothing once
    // the controller or its core adaptor is gone.
    auto item = std::make_shared<TQViewWhiteBoardItemCtrl>(model);
    const std::weak_ptr<MutiWBCtrl*> alive = m_alive;
    const auto with = [alive](auto work) {
        const std::shared_ptr<MutiWBCtrl*> self = alive.lock();
        if (self && *self && (*self)->m_wbCtrl)
            work(**self);
    };
    item->setAddObjectBlock([with](quint32 id, int page, const std::shared_ptr<WBGraphicsObj>& obj) {
        with([&](MutiWBCtrl& self) { self.m_wbCtrl->addObject(id, page, obj); });
    });
    item->setModifyObjectBlock([with](quint32 id, int page, const std::shared_ptr<WBGraphicsObj>& obj) {
        with([&](MutiWBCtrl& self) { self.m_wbCtrl->modifyObject(id, page, obj); });
    });
    item->setDelObjectBlock([with](quint32 id, int page, quint32 objectID) {
        with([&](MutiWBCtrl& self) { self.m_wbCtrl->delObject(id, page, objectID); });
    });
    item->setSetScrollBlock([with](quint32 id, double x, double y) {
        with([&](MutiWBCtrl& self) {
            // Scrolling by a user whose bDataState is not 2 stays local and is not sent to the
            // core.
            if (self.LocalUserHoldsDataState())
                self.m_wbCtrl->setScroll(id, QPointF(x, y));
        });
    });
    item->setMarkToolWindowBlock([with] { with([](MutiWBCtrl& self) { self.markToolWindow(); }); });
    // The item is filed before the data area hears of it, so a call to item() from within
    // m_addWBBlock finds it. Activation follows the add because it needs the tab, and
    // ApplyAccessMode comes last to set the new item's buttons.
    m_items.insert(wbID, item);
    if (m_addWBBlock)
        m_addWBBlock(item, wbID, name, docType);
    if (activate && m_activeWBBlock)
        m_activeWBBlock(wbID);
    ApplyAccessMode();
}

void MutiWBCtrl::RequestDraw(const std::shared_ptr<WBBoardModel>& model)
{
    // markDrawPending answers false when a draw is already queued; that draw will show this change
    // too.
    if (!model->markDrawPending())
        return;
    OnItem(model->nID(), [model](TQViewWhiteBoardItemCtrl& item) {
        // Cleared before drawing, not after: a change that arrives during the draw can then queue
        // another one instead of being lost.
        model->clearDrawPending();
        item.draw(-1);
    });
}

// The data area drops its tab while the item is still in the map; an id without an item is
// harmless to remove.
void MutiWBCtrl::RemoveItem(quint32 wbID)
{
    if (m_closeWBBlock)
        m_closeWBBlock(wbID);
    m_items.remove(wbID);
}

// --- The core's events -----------------------------------------------------------------------

void MutiWBCtrl::OnCloseAllWB()
{
    std::vector<std::shared_ptr<WBBoardModel>> closed;
    {
        const std::lock_guard hold(m_lock);
        // Swapping empties the list in one step under the lock, so a close event for one of these
        // boards afterwards finds nothing and posts no second removal.
        closed.swap(m_boards);
    }
    QList<quint32> ids;
    for (const auto& model : closed)
        ids.append(model->nID());
    OnMain([ids](MutiWBCtrl& self) {
        for (quint32 wbID : ids)
            self.RemoveItem(wbID);
        if (TQMarkToolWhiteBoardCtrl* palette = self.markToolCtrl())
            palette->closeWindow();
    });
}

// Accepts the board without filing it; the model is made in OnInitWB, where the page size, page
// count and shapes are at hand.
bool MutiWBCtrl::OnAddWB(quint32, const QString&, int)
{
    return true;
}

void MutiWBCtrl::OnInitWB(quint32 wbID, const std::shared_ptr<WBData>& data)
{
    if (!data)
        return;
    const WBStatusData& status = *data->m_status;
    const WBDocData& document = *data->m_document;
    auto model = std::make_shared<WBBoardModel>(wbID, document.m_page_size, document.m_page_count, status.m_page,
                                                status.m_zoom);
    // The board's content as the room has it, before any later event of the board.
    for (const auto& page : document.m_page_vector)
        for (const auto& shape : page->m_graphicsobj_list)
            model->onDraw(shape, page->m_page_index);
    // exchange reads and clears the flag in one step, so a single request by newWB activates one
    // board, and boards initialised after it open in the background.
    const bool activate = m_isCreateNew.exchange(false);
    if (activate)
        m_wbCtrl->setActive(wbID, true);
    {
        // The model is filed only once it holds the content, and before MakeItem is posted,
        // because MakeItem gives up when Route does not find this very model.
        const std::lock_guard hold(m_lock);
        m_boards.push_back(model);
    }
    OnMain([model, name = status.m_name, docType = document.m_doc_type, activate](MutiWBCtrl& self) {
        self.MakeItem(model, name, docType, activate);
    });
}

void MutiWBCtrl::OnActiveWB(quint32 wbID)
{
    OnMain([wbID](MutiWBCtrl& self) {
        if (self.m_activeWBBlock)
            self.m_activeWBBlock(wbID);
    });
}

// A board already closed through closeWB is no longer filed, so its event ends here.
void MutiWBCtrl::OnCloseWB(quint32 wbID)
{
    if (!Unfile(wbID))
        return;
    OnMain([wbID](MutiWBCtrl& self) {
        self.RemoveItem(wbID);
        self.ApplyAccessMode();
    });
}

// Scrolling is not stored in the model; the position goes straight to the item if there is one.
void MutiWBCtrl::OnSetScrollPosition(quint32 wbID, const QPointF& pt)
{
    if (Route(wbID))
        OnItem(wbID, [wbID, pt](TQViewWhiteBoardItemCtrl& item) { item.SetScrollPosition(wbID, pt.x(), pt.y()); });
}

void MutiWBCtrl::OnSetWBBkColor(quint32 wbID, const QColor& nColor, const QColor&)
{
    const std::shared_ptr<WBBoardModel> model = Route(wbID);
    if (!model)
        return;
    // Kept for a page view that does not exist yet; the item applies it when it does.
    model->setBackground(nColor);
    OnItem(wbID, [nColor](TQViewWhiteBoardItemCtrl& item) { item.setBackGroundColor(nColor); });
}

void MutiWBCtrl::OnSetRotateAngle(quint32 wbID, int nAngle)
{
    if (Route(wbID))
        OnItem(wbID, [nAngle](TQViewWhiteBoardItemCtrl& item) { item.RotateWithAngle(nAngle); });
}

void MutiWBCtrl::OnSetCurPage(quint32 wbID, int nPage)
{
    const std::shared_ptr<WBBoardModel> model = Route(wbID);
    if (!model)
        return;
    // At once, so that the board's later shape events know which page is shown.
    model->setNCurPage(nPage);
    OnItem(wbID, [nPage](TQViewWhiteBoardItemCtrl& item) { item.SetCurPage(nPage); });
}

void MutiWBCtrl::OnSetIndicator(quint32 wbID, const QPointF& pt)
{
    const std::shared_ptr<WBBoardModel> model = Route(wbID);
    if (!model)
        return;
    // Like the background, the indicator is kept in the model as well as sent to the item.
    model->setIndicator(pt);
    OnItem(wbID, [pt](TQViewWhiteBoardItemCtrl& item) { item.setIndicator(pt); });
}

void MutiWBCtrl::OnRecvSubFileComplete(quint32 wbID, const QString&, qint64 fileIndex,
                                       const std::shared_ptr<WBPictureGraphics>& pic)
{
    const std::shared_ptr<WBBoardModel> model = Route(wbID);
    if (!model || !pic)
        return;
    // Each page of a received document is one picture, drawn beneath the page's shapes.
    pic->m_zIndex = 0;
    // File indexes start at 0 and pages at 1, so index 0 fills page 1 and index 4 page 5.
    const int page = static_cast<int>(fileIndex + 1);
    if (model->onDraw(pic, page))
        RequestDraw(model);
}

void MutiWBCtrl::OnRecvFileComplete(quint32 wbID, const QString&)
{
    if (const std::shared_ptr<WBBoardModel> model = Route(wbID))
        RequestDraw(model);
}

void MutiWBCtrl::OnRecvFileFailed(quint32 wbID, const QString& file, quint32 error)
{
    if (!Route(wbID))
        return;
    // Only a write error gets its own text; every other error code is shown as a file not
    // received.
    KES_LOGW("whiteboard %u: the file %s was not received (error %u)", wbID, file.toUtf8().constData(), error);
    // The transfer removed what it had written: the board shows nothing of it, and says why.
    const QString text = CommonText(error == FILEMP_ERROR_WRITE ? "meetingDataArea_WB_FileNotSaved"
                                                                : "meetingDataArea_WB_FileNotReceived");
    OnItem(wbID, [text](TQViewWhiteBoardItemCtrl& item) { item.showNotice(text); });
}

void MutiWBCtrl::OnCanSendFile(quint32 wbID, const QString&)
{
    m_wbCtrl->uploadDocument(wbID, false);
}

// onDraw stores the shape and its answer decides whether a redraw is asked for; a board that is
// not filed drops the shape.
void MutiWBCtrl::OnAddWBObject(quint32 wbID, int nPage, const std::shared_ptr<WBGraphicsObj>& obj)
{
    const std::shared_ptr<WBBoardModel> model = Route(wbID);
    if (model && model->onDraw(obj, nPage))
        RequestDraw(model);
}

void MutiWBCtrl::OnModifyWBObject(quint32 wbID, int nPage, const std::shared_ptr<WBGraphicsObj>& obj)
{
    // Adding and modifying take the same path, so onDraw receives new and changed shapes alike.
    OnAddWBObject(wbID, nPage, obj);
}

void MutiWBCtrl::OnRemoveWBObject(quint32 wbID, int nPage, quint32 dwObjID)
{
    const std::shared_ptr<WBBoardModel> model = Route(wbID);
    if (model && model->onDelete(dwObjID, nPage))
        RequestDraw(model);
}

} // namespace whiteboard
