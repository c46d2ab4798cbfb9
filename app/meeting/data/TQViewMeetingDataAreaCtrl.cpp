// The data area's start-up, its view, its items' common handling, the selection and the window
// state.
#include "meeting/data/TQViewMeetingDataAreaCtrl.h"

#include "bridge/objects/RoomUserInfoObj.h"
#include "bridge/objects/RoomWndStateObj.h"
#include "meeting/data/FillingView.h"
#include "meeting/data/TQViewMediaShareCtrl.h"
#include "meeting/data/TQViewMeetingDataItemCtrl.h"
#include "meeting/desktopshare/TQViewVNCCtrl.h"
#include "meeting/layout/WndStateCodes.h"
#include "shell/TQCommonString.h"
#include "uikit/buttons/TQImageStateButton.h"

#include <QMessageBox>
#include <QVBoxLayout>

// Keeps a map from tab id to item, and the tab bar, the window state and the share events work
// through it. Construction stores the host and picks a clock; the tab bar, the whiteboard
// controller and the observers are made in viewDidLoad(), so accessors call view() before they use
// what loading creates. A new share item gets its tab, is stored under the tab id and is then
// selected; the tab bar's callback shows or hides its view. setWndState() turns a room state into
// such a selection, and destroy() takes everything apart again.
TQViewMeetingDataAreaCtrl::TQViewMeetingDataAreaCtrl(std::unique_ptr<MeetingDataHost> host,
                                                     platform::ui::IUiClock* clock, QObject* parent)
    : TQViewController(nullptr, parent),
      m_host(std::move(host)),
      m_ownClock(clock ? nullptr : platform::ui::CreateQtUiClock()),
      m_timers(clock ? *clock : *m_ownClock),
      m_self(std::make_shared<TQViewMeetingDataAreaCtrl*>(this))
{
}

TQViewMeetingDataAreaCtrl::~TQViewMeetingDataAreaCtrl()
{
    // After an explicit destroy() this second pass finds no closure block, no sound source, an
    // empty map and no controller, so it has nothing left to undo.
    destroy();
}

// The returned view owns both areas as children. The members are QPointers, so they turn null when
// that view is deleted.
QWidget* TQViewMeetingDataAreaCtrl::loadView()
{
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("TQViewMeetingDataArea"));
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_viewTopArea = new FillingView(view);
    m_viewTopArea->setObjectName(QStringLiteral("view_TopArea"));
    m_viewTopArea->setFixedHeight(static_cast<int>(TQViewMeetingDataTabBarCtrl::kTabSize.height()));
    m_viewBottomArea = new FillingView(view);
    m_viewBottomArea->setObjectName(QStringLiteral("view_BottomArea"));
    column->addWidget(m_viewTopArea);
    column->addWidget(m_viewBottomArea, 1);
    return view;
}

void TQViewMeetingDataAreaCtrl::viewDidLoad()
{
    m_viewCtrlTabBar = std::make_unique<TQViewMeetingDataTabBarCtrl>(*m_host);
    // Set before the first tab can be added, so that its selection already reaches
    // onTabBarItemDidChanged().
    m_viewCtrlTabBar->setDelegate_Tabbar(this);
    QWidget* bar = m_viewCtrlTabBar->view();
    bar->setParent(m_viewTopArea);
    bar->setGeometry(m_viewTopArea->rect());
    initData();
}

void TQViewMeetingDataAreaCtrl::initData()
{
    m_lastSelectWBItemID = 0;
    m_vncAudioSourceID = 0;
    m_activeDataType = 0;
    // Null when no factory is installed, so every use of the controller in the area tests it
    // first.
    m_wbCtrl = MakeMeetingWBController();
    defineWBUICallbacks();
    ObserveWBNotifications();
}

TQViewMeetingDataTabBarCtrl* TQViewMeetingDataAreaCtrl::viewCtrl_TabBar()
{
    // Loading the view runs viewDidLoad(), which creates the tab bar; without this call an early
    // caller would get null.
    view();
    return m_viewCtrlTabBar.get();
}

QWidget* TQViewMeetingDataAreaCtrl::view_TopArea()
{
    view();
    return m_viewTopArea;
}

QWidget* TQViewMeetingDataAreaCtrl::view_BottomArea()
{
    view();
    return m_viewBottomArea;
}

void TQViewMeetingDataAreaCtrl::languageChanged()
{
    // Tab titles keep their text.
    for (const Item& item : m_dicMeetingDataCtrls)
        item->languageChanged();
    if (m_wbCtrl)
        m_wbCtrl->languageChanged();
}

void TQViewMeetingDataAreaCtrl::destroy()
{
    // The whiteboard controller's closures, a pending one included, reach nothing from here on.
    if (m_self)
        *m_self = nullptr;
    m_self.reset();
    // The delayed selections capture a raw this, so none may stay pending.
    m_timers.CancelAll();
    // Nothing keeps playing for a meeting that ended.
    StopVncAudio(std::nullopt);
    // Must come before the loop below, after which the media item can no longer be found in the
    // map.
    if (TQViewMediaShareCtrl* media = mediaShareItem())
        media->stopRecvMedia();
    // keys() returns a copy of the ids, so DropItem() may remove entries while the loop runs.
    for (qint64 tabID : m_dicMeetingDataCtrls.keys())
        DropItem(tabID);
    if (m_wbCtrl)
    {
        m_wbCtrl->destroy();
        m_wbCtrl.reset();
    }
    // The alert may be running its own modal loop right now.
    if (m_alertWBCount)
        m_alertWBCount->deleteLater();
    // The notification handlers capture this as well, so their registrations are given up here.
    m_observations.clear();
}

void TQViewMeetingDataAreaCtrl::viewDidResize()
{
    for (const Item& item : m_dicMeetingDataCtrls)
        item->viewDidResize();
}

qint64 TQViewMeetingDataAreaCtrl::selectedItemType()
{
    return viewCtrl_TabBar()->buttonArrayBar()->selectedItemType();
}

quint64 TQViewMeetingDataAreaCtrl::getTabAreaDataBlockListAndSelectItemPos(DataBlockObjList* list)
{
    return viewCtrl_TabBar()->buttonArrayBar()->getTabAreaDataBlockListAndSelectItemPos(list);
}

// Empty when the host has no local user. An empty optional equals no user id, so the callers' test
// for the local user then fails and the report is handled as someone else's.
std::optional<quint64> TQViewMeetingDataAreaCtrl::LocalUserID()
{
    auto local = std::make_shared<RoomUserInfoObj>();
    if (!m_host->getLocalUser(local))
        return std::nullopt;
    return local->dwUserID;
}

// QMap iterates in ascending key order, so the lowest tab id wins: with boards under tabs 3 and 7,
// the one under 3 is returned.
TQViewMeetingDataAreaCtrl::Item TQViewMeetingDataAreaCtrl::FirstItemOfType(qint32 itemType) const
{
    for (const Item& item : m_dicMeetingDataCtrls)
        if (item->itemType() == itemType)
            return item;
    return nullptr;
}

// The cast relies on the item type alone, so only a TQViewVNCCtrl may report kDesktopShareItem.
// The raw pointer does not keep the item alive once it leaves the map.
TQViewVNCCtrl* TQViewMeetingDataAreaCtrl::vncItem() const
{
    return static_cast<TQViewVNCCtrl*>(FirstItemOfType(TQViewMeetingDataItemCtrl::kDesktopShareItem).get());
}

TQViewMediaShareCtrl* TQViewMeetingDataAreaCtrl::mediaShareItem() const
{
    return static_cast<TQViewMediaShareCtrl*>(FirstItemOfType(TQViewMeetingDataItemCtrl::kMediaShareItem).get());
}

TQViewMeetingDataAreaCtrl::Item TQViewMeetingDataAreaCtrl::FindWBItem(quint64 wbID) const
{
    // A whiteboard's user data is its board id, while AddShareItem() stores the tab id there. The
    // type test keeps a share under tab 5 from being taken for board 5.
    for (const Item& item : m_dicMeetingDataCtrls)
        if (item->itemType() == TQViewMeetingDataItemCtrl::kWhiteBoardItem && item->int_UserData() == wbID)
            return item;
    return nullptr;
}

void TQViewMeetingDataAreaCtrl::PlaceItemView(TQViewMeetingDataItemCtrl& item)
{
    QWidget* itemView = item.view();
    // view_BottomArea() loads the view if needed, which the direct use of m_viewBottomArea on the
    // next line depends on.
    itemView->setParent(view_BottomArea());
    itemView->setGeometry(m_viewBottomArea->rect());
}

void TQViewMeetingDataAreaCtrl::DropItem(qint64 tabID)
{
    // take() gives null for an unknown id, so dropping a tab twice does nothing. The local copy
    // keeps the item alive until its view is detached.
    const Item item = m_dicMeetingDataCtrls.take(tabID);
    if (!item)
        return;
    QWidget* itemView = item->view();
    itemView->hide();
    // The view goes with its controller, which may outlive the area's hold on it.
    itemView->setParent(nullptr);
}

TQViewMeetingDataAreaCtrl::Item TQViewMeetingDataAreaCtrl::AddShareItem(Item item, const char* titleKey,
                                                                        qint32 dataType,
                                                                        std::optional<quint64> userData,
                                                                        const Deliver& deliver)
{
    if (!item)
        return nullptr;
    TQViewMeetingDataTabBarCtrl* tabBar = viewCtrl_TabBar();
    const QString title = TQCommonString::getCommonStringByKey(QLatin1String(titleKey));
    const quint64 tabID = userData ? tabBar->addBUttonItemEx(title, *userData, dataType)
                                   : tabBar->addBUttonItem(title, dataType);
    // Tab id 0 means the tab was refused. Nothing has been stored by then, so the item simply goes
    // with its last owner.
    if (tabID == 0)
        return nullptr;
    PlaceItemView(*item);
    // For share items the user data is the tab id, which setWndState() later passes to
    // selectItem() and removeVNVViewOrMSView() to removeButtonItem().
    item->setInt_UserData(tabID);
    // The entry must exist before selectItem(), because the selection callback looks the item up
    // by tab id and would otherwise leave its view hidden.
    m_dicMeetingDataCtrls.insert(static_cast<qint64>(tabID), item);
    deliver(*item);
    item->view()->hide();
    tabBar->selectItem(tabID);
    return item;
}

void TQViewMeetingDataAreaCtrl::onTabBarItemDidChanged(qint64 tabID, bool state)
{
    // Null for a tab whose item is not in the map yet or has already been dropped; only the access
    // mode is updated then.
    const Item item = m_dicMeetingDataCtrls.value(tabID);
    if (item)
        item->view()->setVisible(state);
    if (state && item)
    {
        if (const std::shared_ptr<RoomWndStateObj> wndState = m_host->MainframeWndState())
            m_host->onWndStateChanged(wndState);
        // Only a main speaker's selection activates the board through the controller. For anyone
        // else the tab changes without an activation.
        if (item->itemType() == TQViewMeetingDataItemCtrl::kWhiteBoardItem && m_wbCtrl &&
            m_host->isLocalMainSpeaker())
            m_wbCtrl->activeWB(static_cast<quint32>(item->int_UserData()));
    }
    if (m_wbCtrl)
        m_wbCtrl->updateWBAccessMode();
}

void TQViewMeetingDataAreaCtrl::setWndState(const std::shared_ptr<RoomWndStateObj>& state, bool isNewProtocol)
{
    if (!state)
        return;
    TQViewMeetingDataTabBarCtrl* tabBar = viewCtrl_TabBar();
    const auto selectMedia = [this, tabBar] {
        if (TQViewMediaShareCtrl* media = mediaShareItem())
            tabBar->selectItem(media->int_UserData());
        else
            OnUserMediaShare(0, 0, 0, 0);
    };
    const auto selectDesktop = [this, tabBar] {
        if (TQViewVNCCtrl* desktop = vncItem())
            tabBar->selectItem(desktop->int_UserData());
    };
    // The split layout only hides the area: tabs, selection and active data type stay as they
    // were.
    if (state->layoutMode == kSplitLayout)
        view()->hide();
    else
    {
        // A view not yet placed in the window would show as a window of its own.
        if (view()->parentWidget())
            view()->show();
        const std::shared_ptr<AreaDataObj>& tabArea = state->tabArea;
        if (isNewProtocol)
        {
            // A state that shows no tab (a window's own, laid out before any board came) leaves a
            // board the room activated awaited: it is shown once its tab comes.
            const qint64 position = tabArea->userData;
            // In the new protocol the user data is an index into the block list. With three
            // blocks, 0 to 2 choose one, while -1 or 3 leaves the active type and the selection
            // alone.
            if (position >= 0 && position < tabArea->dataBlockList.size())
            {
                m_awaitedWBItemID = 0;
                const std::shared_ptr<DataBlockObj>& block = tabArea->dataBlockList[position];
                // Recorded even if the matching tab does not exist yet, because SelectDelayedWB()
                // reads it when a board's delay is over.
                m_activeDataType = block->dataType;
                if (block->dataType == kMediaShareData)
                    selectMedia();
                else if (block->dataType == kDesktopShareData)
                    selectDesktop();
                else if (block->dataType == kWhiteBoardData)
                    SelectWB(block->dataID);
            }
        }
        else
        {
            m_awaitedWBItemID = 0;
            // In the old protocol the user data is the data type itself and the block list is not
            // read.
            m_activeDataType = tabArea->userData;
            if (m_activeDataType == kWhiteBoardData)
            {
                const Item target = m_lastSelectWBItemID != 0
                                        ? FindWBItem(m_lastSelectWBItemID)
                                        : FirstItemOfType(TQViewMeetingDataItemCtrl::kWhiteBoardItem);
                // The last activated board may be closed by now or still be without a tab; the tab
                // bar then chooses for itself.
                if (!target)
                    tabBar->autoChangeItem();
                else if (target->int_UserData() != m_lastSelectWBItemID)
                    tabBar->selectItemByUserData(target->int_UserData());
            }
            else if (m_activeDataType == kDesktopShareData)
                selectDesktop();
            else if (m_activeDataType == kMediaShareData)
                selectMedia();
            else
                tabBar->autoChangeItem();
        }
    }
    const bool full = state->IsHaveFullArea();
    tabBar->imgBtn_FullScreen()->setVisible(!full);
    tabBar->imgBtn_ExitFullScreen()->setVisible(full);
    // An exact match: only a full screen holding the video area alone hides the data area. It has
    // to follow the show() above to override it.
    if (state->fullArea->idSet == QList<quint8>{kVideoAreaID})
        view()->hide();
    if (m_wbCtrl)
        m_wbCtrl->updateWBAccessMode();
}

void TQViewMeetingDataAreaCtrl::OnUserDataState(quint64 userID, quint8 bDataState)
{
    TQViewMeetingDataTabBarCtrl* tabBar = viewCtrl_TabBar();
    tabBar->OnUserDataState(userID, bDataState);
    // Every state goes to the tab bar, but only state 2 goes on, and then just to the selected
    // item.
    if (bDataState != 2)
        return;
    if (const Item item = m_dicMeetingDataCtrls.value(tabBar->getSelectedItemID()))
        item->OnUserDataState(userID, 2);
}
