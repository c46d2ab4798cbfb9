// The window state: adopting a local change (and, for the presenter, sending it), completing and
// applying the states the room sends, holding them back while full screen changes, and the full
// screen that a state with a full-window part turns on and off.
#include "meeting/window/TQWndMainFrameCtrl.h"

#include "bridge/UserMgrAdaptor.h"
#include "meeting/hosts/MeetingAdaptors.h"
#include "meeting/layout/WndStateCodes.h"
#include "meeting/participants/ParticipantCodes.h"
#include "meeting/video/TQViewVideoAreaCtrl.h"
#include "meeting/video/TQViewVideoItem.h"
#include "meeting/hosts/MarkToolOrigin.h"
#include "meeting/window/PanelJournal.h"
#include "platform/ui/FullScreenSwitch.h"
#include "shell/TQLogAdaptor.h"
#include "uikit/bars/TQWidgetToolBarItem.h"
#include "uikit/buttons/TQImageStateButton.h"

#include <QLabel>
#include <QTimer>

namespace {

constexpr qint32 kSideColumnSplit = 0;
constexpr qint32 kDefaultSplit = 4;
constexpr qint32 kSingleLayoutProduct = 1;
constexpr qint64 kWhiteBoardDataType = 1;

// Both the type and a non-zero dataID are needed, so clearing dataID alone, as
// CompleteReceivedState does for a departed user, ends the full video.
bool HasFullVideo(const RoomWndStateObj& state)
{
    return state.fullDataBlock->dataType == DataBlockObj::kVideoDataType && state.fullDataBlock->dataID != 0;
}

bool IsFull(const RoomWndStateObj& state)
{
    return !state.fullArea->idSet.isEmpty() || HasFullVideo(state);
}

// The split rules every adopted or received state ends with.
void NormaliseSplit(RoomWndStateObj& state)
{
    // A split layout with split 0 becomes 4. A standard layout with split 4 goes back to 0, unless
    // the full area's set holds something, in which case the 4 stays.
    if (state.layoutMode == kSplitLayout && state.splitArea->userData == kSideColumnSplit)
        state.splitArea->userData = kDefaultSplit;
    if (state.layoutMode == kStandardLayout && state.fullArea->idSet.isEmpty())
        state.splitArea->userData = kSideColumnSplit;
}

} // namespace

bool TQWndMainFrameCtrl::wndStateModelChanged(const std::shared_ptr<RoomWndStateObj>& state)
{
    return state && state->layoutMode != m_mainframeWndState->layoutMode;
}

// Entry for a change made on this side, windowDidExitFullScreen included. It skips
// CompleteReceivedState, so the state passed in must already be consistent: onWndStateChanged
// normalises m_mainframeWndState, while the panels get the passed object as it is.
void TQWndMainFrameCtrl::meetingRoomWndStateChanged(const std::shared_ptr<RoomWndStateObj>& state)
{
    if (!state)
        return;
    panel_journal::Note(m_panels.journal, "Window", "meetingRoomWndStateChanged", state);
    setMeetingRoomWndState(state, false, true);
    onWndStateChanged(state);
}

void TQWndMainFrameCtrl::onWndStateChanged(const std::shared_ptr<RoomWndStateObj>& state)
{
    if (!state)
        return;
    panel_journal::Note(m_panels.journal, "Window", "onWndStateChanged", state);
    if (state != m_mainframeWndState)
        m_mainframeWndState->copy(state);
    // The tabs are the data area's, whatever the state said of them.
    const std::shared_ptr<AreaDataObj>& tabs = m_mainframeWndState->tabArea;
    DataBlockObjList blocks;
    tabs->userData = static_cast<qint32>(m_panels.dataArea->getTabAreaDataBlockListAndSelectItemPos(&blocks));
    tabs->dataBlockList = blocks;
    NormaliseSplit(*m_mainframeWndState);
    m_panels.videoArea->resetVideoListByList(m_mainframeWndState->splitArea->dataBlockList);
    // Received states pass here too, so a presenter sends those on as well; other users just adopt
    // them.
    if (m_meetingRoomActionAdaptor && LocalUser()->bDataState == kPresenter)
    {
        panel_journal::Note(m_panels.journal, "Room", "OnWndState", m_mainframeWndState);
        m_meetingRoomActionAdaptor->OnWndState(m_mainframeWndState, 1, 1);
    }
}

void TQWndMainFrameCtrl::setLayoutSetWndState(const std::shared_ptr<RoomWndStateObj>& state)
{
    m_panels.layoutSet->setWndState(state);
}

void TQWndMainFrameCtrl::OnWndState(const std::shared_ptr<RoomWndStateObj>& state, bool isValidFullMode,
                                    bool isNewProtocol)
{
    if (!state)
        return;
    // A state held back is counted twice, once on arrival and once when RestoreNotWorking passes
    // it in again.
    ++m_receivedWndStates;
    TQLogAdaptor::LogWithFormat(QStringLiteral("------------wndstate:%1---------").arg(m_receivedWndStates));
    if (m_isWorkingToFullScreen)
    {
        m_tempQueueWndState.append({state, isValidFullMode, isNewProtocol});
        return;
    }
    // Completion edits the state in place and falls back on values of m_mainframeWndState, so it
    // has to run before onWndStateChanged overwrites them. The queued panel update shares the
    // object and therefore sees the completed values.
    CompleteReceivedState(state, isValidFullMode);
    setMeetingRoomWndState(state, isValidFullMode, isNewProtocol);
    m_panels.layoutSet->setWndState(state);
    onWndStateChanged(state);
}

void TQWndMainFrameCtrl::CompleteReceivedState(const std::shared_ptr<RoomWndStateObj>& m, bool isValidFullMode)
{
    // The receiver keeps its own full-window choice.
    if (!isValidFullMode)
        m->fullArea->copy(m_mainframeWndState->fullArea);
    // Doing this ahead of the size test below matters: a set of data and video areas becomes video
    // alone in a split layout, but data alone in the others.
    if (m->layoutMode == kSplitLayout)
        m->fullArea->idSet.removeAll(kDataAreaID);
    // A split beyond what this video area can show is dropped together with its layout mode. With
    // a maximum of 9, a received 16 leaves the current mode and split in force.
    if (m->splitArea->userData > m_panels.videoArea->maxVideoSplitCount())
    {
        m->layoutMode = m_mainframeWndState->layoutMode;
        m->splitArea->userData = m_mainframeWndState->splitArea->userData;
    }
    if (m_productType == kSingleLayoutProduct)
    {
        m->layoutMode = kTrainLayout;
        m->splitArea->userData = kTrainSplit;
    }
    if (m->fullArea->idSet.size() == 2)
    {
        m->fullArea->style = 0;
        m->fullArea->idSet = {kDataAreaID};
    }
    // A departed user's video cannot fill the window.
    if (m->fullDataBlock->dataID != 0)
    {
        const std::shared_ptr<UserMgrAdaptor> users = meeting::MeetingUserMgr();
        // The looked-up user details are thrown away; what counts is whether the user is found.
        // With no user manager the video is dropped as well.
        if (!users || !users->getUser(m->fullDataBlock->dataID, std::make_shared<RoomUserInfoObj>()))
            m->fullDataBlock->dataID = 0;
    }
    // Last, because the steps above may change the layout mode and the full-area set that the
    // split rules look at.
    NormaliseSplit(*m);
}

void TQWndMainFrameCtrl::RestoreNotWorking()
{
    // The flag must drop first, or OnWndState would put the state straight back in the queue.
    m_isWorkingToFullScreen = false;
    if (m_tempQueueWndState.isEmpty())
        return;
    // Of states A, B and C held in that order, C alone is applied and the others are discarded.
    const QueuedWndState newest = m_tempQueueWndState.takeLast();
    m_tempQueueWndState.clear();
    OnWndState(newest.state, newest.bValidFullMode, newest.isNewProtocol);
}

// The lambda holds the state by shared pointer, not by copy, so edits made to it before the event
// loop runs reach the panels too. The timer is bound to this object, so nothing runs once the
// controller is destroyed.
void TQWndMainFrameCtrl::setMeetingRoomWndState(const std::shared_ptr<RoomWndStateObj>& state,
                                                bool isValidFullMode, bool isNewProtocol)
{
    if (!state)
        return;
    // The panels see the state after it has been adopted (and, for a presenter, sent).
    QTimer::singleShot(0, this, [this, state, isValidFullMode, isNewProtocol] {
        if (m_ctrlMainMenu)
            m_ctrlMainMenu->setWndState(state);
        m_panels.meetingUser->setWndState(state);
        m_panels.chat->setWndState(state);
        m_panels.dataArea->setWndState(state, isNewProtocol);
        // The area takes the state's video positions before the state itself.
        m_panels.videoArea->setWndState(state);
        m_panels.statusBar->setWndState(state);
        setCenterAreaLayout(state);
        setFullScreenWndState(state, isValidFullMode);
    });
}

// Shows one of the two layouts, or neither while a data block fills the window. That first test
// looks at dataID alone, whatever the block's type.
void TQWndMainFrameCtrl::setCenterAreaLayout(const std::shared_ptr<RoomWndStateObj>& state)
{
    QWidget* lcr = m_panels.layoutForLCR->view();
    QWidget* lr = m_panels.layoutForLR->view();
    if (state->fullDataBlock->dataID != 0)
    {
        lcr->hide();
        lr->hide();
    }
    else if (state->layoutMode == kStandardLayout && m_productType == 0)
    {
        lr->hide();
        lcr->show();
        m_panels.layoutForLCR->setWndState(state);
        lcr->setGeometry(m_viewMeetingArea->rect());
        m_panels.videoArea->viewDidResize();
    }
    else
    {
        lcr->hide();
        lr->show();
        m_panels.layoutForLR->setWndState(state);
    }
}

// The flag goes unused: where it is false, CompleteReceivedState has already put the receiver's
// own full area into the state.
void TQWndMainFrameCtrl::setFullScreenWndState(const std::shared_ptr<RoomWndStateObj>& state, bool)
{
    MeetingDataPanel* data = m_panels.dataArea.get();
    if (IsFull(*state))
    {
        // The list must hold the video area and nothing else; a local state naming both areas
        // falls through to the data area.
        const bool video = HasFullVideo(*state) || state->fullArea->idSet == QList<quint8>{kVideoAreaID};
        if (video)
        {
            CoverMainFrameArea(m_panels.videoArea->view_VideoWidgetArea());
            ShowVideoTitle(false);
        }
        else if (state->fullArea->idSet.contains(kDataAreaID))
            CoverMainFrameArea(data->view());
        makePopupChatWindow();
        if (!isMainframeFullScreen())
        {
            enterMainframeFullScreen();
            if (data->getActiveDataType() == kWhiteBoardDataType)
                data->resetWBTopLeft();
        }
        else
        {
            // Entering full screen ends in windowDidEnterFullScreen, which resizes the video area.
            // A window that is already full screen gets no such event, so the resizing is done
            // here.
            m_panels.videoArea->viewDidResize();
            data->viewDidResize();
            if (m_isMaxSizeOnFullScreen && m_toolbarItemChat)
                m_toolbarItemChat->show();
        }
        if (data->selectedItemType() == kWhiteBoardDataType)
            meeting::ResetMarkToolOrigin();
        if (m_toolbarItemWndLayout)
            m_toolbarItemWndLayout->setVisible(!m_panels.videoArea->isSingleVideoFullScreen());
    }
    else
    {
        m_fullWindowPanel = nullptr;
        if (m_toolbarItemChat)
            m_toolbarItemChat->hide();
        if (m_toolbarItemWndLayout)
            m_toolbarItemWndLayout->show();
        ShowVideoTitle(true);
        restoreChatWindow();
        data->viewDidResize();
        // Full screen switched on through willEnterOrExitFullScreen outlasts the full part; full
        // screen brought on by a state ends with it.
        if (!m_isMaxSizeOnFullScreen)
        {
            leaveMainframeFullScreen();
            if (data->getActiveDataType() == kWhiteBoardDataType)
                data->resetWBTopLeft();
        }
        if (data->selectedItemType() == kWhiteBoardDataType)
            meeting::ResetMarkToolOrigin();
    }
    ResetChatBadge();
}

void TQWndMainFrameCtrl::CoverMainFrameArea(QWidget* panel)
{
    m_fullWindowPanel = panel;
    if (!panel)
        return;
    QWidget* content = window();
    // Qt hides a widget when it gets a new parent, so show() has to follow.
    if (panel->parentWidget() != content)
        panel->setParent(content);
    panel->setGeometry(m_viewMainFrameArea->geometry());
    panel->show();
    panel->raise();
}

void TQWndMainFrameCtrl::ShowVideoTitle(bool shown)
{
    TQViewVideoAreaCtrl* area = m_panels.videoArea->videoAreaCtrl();
    if (!area)
        return;
    for (QWidget* part : {static_cast<QWidget*>(area->imgBtn_FullScreen()), static_cast<QWidget*>(area->lab_Title()),
                          static_cast<QWidget*>(area->view_Imageview())})
        if (part)
            part->setVisible(shown);
}

void TQWndMainFrameCtrl::ResetChatBadge()
{
    if (m_toolbarItemChat && !m_panels.chat->haveUnreadMessages())
        m_toolbarItemChat->setInt_Notice(0);
}

// --- Full screen -------------------------------------------------------------------------

bool TQWndMainFrameCtrl::isMainframeFullScreen()
{
    QWidget* shown = window();
    return shown && shown->isFullScreen();
}

void TQWndMainFrameCtrl::ToggleFullScreen(bool enter)
{
    // Should an event arrive after the controller is destroyed, this pointer is null by then and
    // the event is dropped.
    QPointer<TQWndMainFrameCtrl> self(this);
    platform::ui::FullScreenSwitch().Toggle(*window(), enter, [self](platform::ui::FullScreenEvent event) {
        if (!self)
            return;
        using platform::ui::FullScreenEvent;
        // The Will events set m_isWorkingToFullScreen, and the Did and failure events clear it; in
        // between, OnWndState queues what the room sends. A transition without a closing event
        // would leave states waiting in the queue.
        switch (event)
        {
        case FullScreenEvent::WillEnter: self->windowWillEnterFullScreen(); break;
        case FullScreenEvent::WillExit: self->windowWillExitFullScreen(); break;
        case FullScreenEvent::DidEnter: self->windowDidEnterFullScreen(); break;
        case FullScreenEvent::DidExit: self->windowDidExitFullScreen(); break;
        case FullScreenEvent::DidFailToEnter: self->windowDidFailToEnterFullScreen(); break;
        case FullScreenEvent::DidFailToExit: self->windowDidFailToExitFullScreen(); break;
        }
    });
}

void TQWndMainFrameCtrl::enterMainframeFullScreen()
{
    if (isMainframeFullScreen())
        return;
    if (!m_isWorkingToFullScreen && window()->isMinimized())
        window()->showNormal();
    ToggleFullScreen(true);
}

void TQWndMainFrameCtrl::leaveMainframeFullScreen()
{
    if (isMainframeFullScreen() && !m_isWorkingToFullScreen)
        ToggleFullScreen(false);
}

void TQWndMainFrameCtrl::willEnterOrExitFullScreen()
{
    const bool enter = !isMainframeFullScreen();
    // Records that full screen was asked for by hand and not by a state. It is set before the
    // toggle, so that handlers run by the toggle already see the new value.
    m_isMaxSizeOnFullScreen = enter;
    ToggleFullScreen(enter);
    meeting::ResetMarkToolOrigin();
}

void TQWndMainFrameCtrl::keyDown(int key)
{
    if (key != Qt::Key_Escape || !isMainframeFullScreen())
        return;
    willEnterOrExitFullScreen();
    ShowVideoTitle(true);
}

void TQWndMainFrameCtrl::windowWillEnterFullScreen()
{
    m_isWorkingToFullScreen = true;
}

void TQWndMainFrameCtrl::windowWillExitFullScreen()
{
    m_isWorkingToFullScreen = true;
}

// A failed change ends the transition too: the states held during it are taken now, or the
// newest would wait for the next change and then override whatever arrived in between.
void TQWndMainFrameCtrl::windowDidFailToEnterFullScreen()
{
    RestoreNotWorking();
}

void TQWndMainFrameCtrl::windowDidFailToExitFullScreen()
{
    RestoreNotWorking();
}

void TQWndMainFrameCtrl::windowDidEnterFullScreen()
{
    window()->setFocus();
    m_isWorkingToFullScreen = false;
    m_panels.videoArea->viewDidResize();
    ResetChatBadge();
    if (m_toolbarItemChat && (!m_mainframeWndState->fullArea->idSet.isEmpty() ||
                              m_mainframeWndState->fullDataBlock->dataID != 0))
        m_toolbarItemChat->show();
    if (m_panels.layoutSet->isVisible())
    {
        m_panels.layoutSet->close();
        m_panels.layoutSet->showTQWindow();
    }
    RestoreNotWorking();
}

void TQWndMainFrameCtrl::windowDidExitFullScreen()
{
    m_isWorkingToFullScreen = false;
    // Full screen was left for a desktop share: the room keeps its arrangement. A state the room
    // sent meanwhile is still taken, or it would wait for the next transition.
    if (m_vncAllWindowExitFullScreen)
    {
        QTimer::singleShot(0, this, [this] { RestoreNotWorking(); });
        return;
    }
    if (m_toolbarItemChat)
        m_toolbarItemChat->hide();
    ShowVideoTitle(true);
    // The copy goes down the local path, so a presenter leaving full screen also sends the cleared
    // state to the room. With the full part still set, the queued setFullScreenWndState would take
    // the window straight back to full screen.
    auto cleared = std::make_shared<RoomWndStateObj>();
    cleared->copy(m_mainframeWndState);
    // Set here although onWndStateChanged applies the same rule, because it does so to
    // m_mainframeWndState and the panels are handed this object.
    if (cleared->layoutMode == kStandardLayout)
        cleared->splitArea->userData = kSideColumnSplit;
    cleared->fullArea->style = 0;
    cleared->fullArea->idSet.clear();
    cleared->fullDataBlock->dataType = 0;
    cleared->fullDataBlock->dataID = 0;
    cleared->fullDataBlock->userData = 0;
    m_panels.chat->setHaveUnreadMessages(true);
    meetingRoomWndStateChanged(cleared);
    m_panels.chat->scrollMessageViewAfterFullScreen();
    // Queued behind the panel update of the cleared state, so a held state is adopted after the
    // panels have taken that one.
    QTimer::singleShot(0, this, [this] { RestoreNotWorking(); });
}
