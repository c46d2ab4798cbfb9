// The data area's whiteboards: the controller's closures that turn boards into tabs, the delayed
// selection of an activated board, the tab items' page settings, a new board, and the whiteboard
// window callbacks the area answers without acting.
#include "meeting/data/TQViewMeetingDataAreaCtrl.h"

#include "bridge/objects/RoomWndStateObj.h"
#include "meeting/data/TQViewMeetingDataItemCtrl.h"
#include "meeting/layout/WndStateCodes.h"
#include "platform/ui/QueuedCall.h"
#include "shell/TQCommonString.h"
#include "shell/TQLogAdaptor.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QPushButton>

namespace {

// Connects the whiteboard controller with the tabs in both directions. Its closures report boards:
// an added one is queued to the main thread, an activated one is selected after a delay, and a
// closed one is removed at once. SelectWB() selects a board's tab, or remembers its id until
// onAddWB() brings the tab. The other way, notifications and panel calls are passed to the
// controller when there is one.
constexpr int kPlainBoard = 1;

QString ActivationName(quint32 wbID)
{
    // Each board has its own timer name, such as dataarea-activewb-5, so activating board 6 does
    // not reuse the timer of board 5.
    return QStringLiteral("dataarea-activewb-%1").arg(wbID);
}

} // namespace

void TQViewMeetingDataAreaCtrl::defineWBUICallbacks()
{
    if (!m_wbCtrl)
        return;
    // The closures hold the area weakly: once it is gone they do nothing.
    const std::weak_ptr<TQViewMeetingDataAreaCtrl*> weak = m_self;
    const auto area = [](const std::weak_ptr<TQViewMeetingDataAreaCtrl*>& ref) -> TQViewMeetingDataAreaCtrl* {
        // The lock fails once the area has dropped the block; a block still held elsewhere yields
        // the null that destroy() wrote into it.
        const std::shared_ptr<TQViewMeetingDataAreaCtrl*> self = ref.lock();
        return self ? *self : nullptr;
    };
    m_wbCtrl->setAddWBBlock([weak, area](const Item& item, quint32 wbID, const QString& name, int docType) {
        // Any thread may add a board; the area is only touched on the main thread.
        platform::ui::QueueCall(QCoreApplication::instance(), [weak, area, item, wbID, name, docType] {
            // Tested when the call runs, since the area may have gone while the call waited in the
            // queue.
            if (TQViewMeetingDataAreaCtrl* self = area(weak))
                self->onAddWB(item, wbID, name, docType);
        });
    });
    // This closure and the next act directly on the calling thread, so the controller must call
    // them on the main thread. As adds are queued, an activation can get here before its board has
    // a tab.
    m_wbCtrl->setActiveWBBlock([weak, area](quint32 wbID) {
        if (TQViewMeetingDataAreaCtrl* self = area(weak))
            self->onActiveWB(wbID);
    });
    m_wbCtrl->setCloseWBBlock([weak, area](quint32 wbID) {
        if (TQViewMeetingDataAreaCtrl* self = area(weak))
            self->onCloseWB(wbID);
    });
}

void TQViewMeetingDataAreaCtrl::onAddWB(const Item& item, quint32 wbID, const QString& name, int docType)
{
    if (!item)
        return;
    // The board id becomes the tab's user data, by which selectItemByUserData() and
    // removeButtonItemUserData() find the tab again.
    const quint64 tabID = viewCtrl_TabBar()->addBUttonItemEx(name, wbID, kWhiteBoardData);
    if (tabID == 0)
        return;
    PlaceItemView(*item);
    item->view()->hide();
    // Stored before any selection, because the selection callback needs the entry to show the
    // view.
    m_dicMeetingDataCtrls.insert(static_cast<qint64>(tabID), item);
    item->languageChanged();
    // The room showed this board before its tab came (a late joiner hears of the board after
    // the state that shows it): it is shown now, not left blank behind an unselected tab.
    if (wbID == m_awaitedWBItemID)
    {
        m_awaitedWBItemID = 0;
        viewCtrl_TabBar()->selectItem(tabID);
    }
    // A board of any other type keeps its tab, but the user is told that it is not supported.
    if (docType != kPlainBoard)
        m_host->sheetMsg(CommonText("meetingDataArea_UnSupportWhiteBoard_PPT"));
}

void TQViewMeetingDataAreaCtrl::onActiveWB(quint32 wbID)
{
    // Board id 0 stands for no board, as it does in m_lastSelectWBItemID and m_awaitedWBItemID.
    if (wbID == 0)
        return;
    int64_t delayMs = m_host->isLocalMainSpeaker() ? kMainSpeakerWBDelayMs : 0;
    // A board that already has a tab waits 200 ms, whoever the user is. Without a tab, a main
    // speaker waits 500 ms and anyone else 0.
    if (FindWBItem(wbID))
        delayMs = kKnownWBDelayMs;
    m_timers.CallAfter(ActivationName(wbID), delayMs, [this, wbID] { SelectDelayedWB(wbID); });
    // Recorded at once, not after the delay, so a window state arriving in between already looks
    // for this board.
    m_lastSelectWBItemID = wbID;
}

void TQViewMeetingDataAreaCtrl::SelectDelayedWB(quint32 wbID)
{
    // Read when the delay is over, not when it was asked for.
    const std::shared_ptr<RoomWndStateObj> state = m_host->MainframeWndState();
    const bool idleStandard = m_activeDataType == 0 && state && state->layoutMode == kStandardLayout;
    const bool idleTrain = m_activeDataType == 0 && state && state->layoutMode == kTrainLayout &&
                           state->splitArea->userData == kTrainSplit;
    // Selects only if whiteboards are the active data, or if nothing is active (0) in the standard
    // layout or the matching train split. While a desktop share (2) or media share (4) is active,
    // the activation does not change the tab.
    if (m_activeDataType == kWhiteBoardData || idleStandard || idleTrain)
        SelectWB(wbID);
}

// Only one board is awaited: asking for 5 and then 6 before either has a tab leaves 6.
void TQViewMeetingDataAreaCtrl::SelectWB(quint64 wbID)
{
    if (FindWBItem(wbID))
        viewCtrl_TabBar()->selectItemByUserData(wbID);
    else
        m_awaitedWBItemID = wbID;
}

void TQViewMeetingDataAreaCtrl::onCloseWB(quint32 wbID)
{
    // A closed board must not be selected if a queued add still brings its tab.
    if (wbID == m_awaitedWBItemID)
        m_awaitedWBItemID = 0;
    if (const Item item = FindWBItem(wbID))
        DropItem(m_dicMeetingDataCtrls.key(item));
    // A main speaker's tab went when the tab was closed.
    auto local = std::make_shared<RoomUserInfoObj>();
    // With any other data state the tab is still there and is removed by board id. If the local
    // user cannot be read, the tab bar is left alone.
    if (m_host->getLocalUser(local) && local->bDataState != 2)
        viewCtrl_TabBar()->removeButtonItemUserData(wbID);
}

void TQViewMeetingDataAreaCtrl::ObserveWBNotifications()
{
    platform::ui::NotificationCenter& center = platform::ui::NotificationCenter::Default();
    const auto board = [](const platform::ui::Notification& n) {
        // A missing or unreadable value becomes 0, here and in the helper below.
        return n.userInfo.value(QStringLiteral("dwWBID")).toUInt();
    };
    const auto value = [](const platform::ui::Notification& n, const char* key) {
        return n.userInfo.value(QLatin1String(key)).toInt();
    };
    m_observations.push_back(center.Observe(QStringLiteral("userSetScaleForWBPageNotification"), nullptr,
                                            [this, board, value](const platform::ui::Notification& n) {
                                                // Scale and background colour are changed only by
                                                // the main speaker; the page change further down
                                                // goes through for any user.
                                                if (m_wbCtrl && m_host->isLocalMainSpeaker())
                                                    m_wbCtrl->setWBScale(board(n), value(n, "nZoom"));
                                            }));
    m_observations.push_back(center.Observe(QStringLiteral("userSetBKColorForWBPageNotification"), nullptr,
                                            [this, board, value](const platform::ui::Notification& n) {
                                                if (m_wbCtrl && m_host->isLocalMainSpeaker())
                                                    m_wbCtrl->setWBColor(board(n), value(n, "nColor"));
                                            }));
    m_observations.push_back(center.Observe(QStringLiteral("userSetCurPageIndexWBNotification"), nullptr,
                                            [this, board, value](const platform::ui::Notification& n) {
                                                if (m_wbCtrl)
                                                    m_wbCtrl->setWBCurPage(board(n), value(n, "nPage"));
                                            }));
}

void TQViewMeetingDataAreaCtrl::newWB()
{
    if (!m_wbCtrl)
        return;
    // An empty result means the board was accepted; otherwise it holds the text to show.
    const std::optional<QString> refusal = m_wbCtrl->newWB();
    if (!refusal)
    {
        // Set so that the new board's activation passes the test in SelectDelayedWB(). With a
        // desktop share active (2) it would otherwise be dropped.
        m_activeDataType = kWhiteBoardData;
        return;
    }
    // The box is made once and reused; later refusals only change its text.
    if (!m_alertWBCount)
    {
        m_alertWBCount = new QMessageBox(m_host->window());
        m_alertWBCount->setObjectName(QStringLiteral("alert_WBCount"));
        // The refusal is the room's text.
        m_alertWBCount->setTextFormat(Qt::PlainText);
        m_alertWBCount->addButton(CommonText("Common_String_Ok"), QMessageBox::AcceptRole);
    }
    m_alertWBCount->setText(*refusal);
    // exec() runs a nested event loop, so another refusal can arrive while the box is open. It
    // then only replaces the text instead of starting a second loop. The area may be destroyed
    // during that loop, so nothing touches its members afterwards.
    if (!m_alertWBCount->isVisible())
        m_alertWBCount->exec();
}

void TQViewMeetingDataAreaCtrl::activeWB(quint64 whiteboardID)
{
    if (m_wbCtrl)
        m_wbCtrl->activeWB(static_cast<quint32>(whiteboardID));
}

void TQViewMeetingDataAreaCtrl::OnUserWBMarkState(quint64 userID, quint8 bWBMarkState)
{
    if (m_wbCtrl)
        m_wbCtrl->OnUserWBMarkState(userID, bWBMarkState);
}

qint64 TQViewMeetingDataAreaCtrl::getWBHeight()
{
    return m_wbCtrl ? m_wbCtrl->getWBHeight() : 0;
}

void TQViewMeetingDataAreaCtrl::UpdateWBBtnPage(bool presenter)
{
    for (const Item& item : m_dicMeetingDataCtrls)
        if (item->itemType() == TQViewMeetingDataItemCtrl::kWhiteBoardItem)
            item->UpdateWBBtnPage(presenter);
}

void TQViewMeetingDataAreaCtrl::resetWBTopLeft()
{
    for (const Item& item : m_dicMeetingDataCtrls)
        if (item->itemType() == TQViewMeetingDataItemCtrl::kWhiteBoardItem)
            item->resetWBTopLeft();
}

void TQViewMeetingDataAreaCtrl::SetCurPage(quint32 wbID, int nPage)
{
    // An unknown board id is ignored.
    if (const Item item = FindWBItem(wbID))
        item->SetCurPage(nPage);
}

QWidget* TQViewMeetingDataAreaCtrl::GetWndHandle(quint32 wbID)
{
    const Item item = FindWBItem(wbID);
    return item ? item->view() : nullptr;
}

void TQViewMeetingDataAreaCtrl::SetScrollPosition(quint32, int, int)
{
    TQLogAdaptor::LogWithFormat(QStringLiteral("SetScrollPosition"));
}

void TQViewMeetingDataAreaCtrl::SetScrollRealPosition(quint32, int, int, bool)
{
    TQLogAdaptor::LogWithFormat(QStringLiteral("SetScrollRealPosition"));
}

void TQViewMeetingDataAreaCtrl::GetScrollRealPosition(quint32, int*, int*)
{
    TQLogAdaptor::LogWithFormat(QStringLiteral("GetScrollRealPosition"));
}

// Forgets the last board and the active type but leaves tabs and items in place. With type 0, the
// next activated board can be selected again in the standard layout.
void TQViewMeetingDataAreaCtrl::ClearWB()
{
    m_lastSelectWBItemID = 0;
    m_activeDataType = 0;
}
