/*
 * Builds the tab strip and keeps its arrows, selection and full-screen buttons in step with the
 * row of tabs. Arrow clicks and select calls go to the row; the row reports back through the
 * onTabItem methods, which refresh the arrows and pass the news to the delegate. The full-screen
 * buttons work on a copy of the host's window state and hand it back to the host. The widgets
 * exist only after loadView has run, so code that needs them goes through the accessors, which
 * call view() first. A removed tab is deleted later, not at once.
 */
#include "meeting/data/TQViewMeetingDataTabBarCtrl.h"

#include "bridge/objects/RoomWndStateObj.h"
#include "meeting/hosts/MeetingDataHost.h"
#include "meeting/layout/WndStateCodes.h"
#include "meeting/participants/ParticipantCodes.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/PictureStore.h"
#include "uikit/buttons/TQImageStateButton.h"
#include "uikit/text/KitText.h"

#include <QLabel>

#include <algorithm>
#include <cmath>

namespace {

// A button of 16 sits in a cell of 22, which leaves 3 free on its left and right.
constexpr qreal kTabBarButtonSide = 16;
constexpr qreal kButtonCell = 22;

// The strip places its parts whenever its size changes: an arrow at each end of the row of tabs,
// the full-screen buttons (one of them shown) at the right edge.
class TabBarStrip final : public QWidget
{
public:
    using QWidget::QWidget;
    QLabel* background = nullptr;
    TQWidgetButtonArrayBar* bar = nullptr;
    QWidget* goLeft = nullptr;
    QWidget* goRight = nullptr;
    QWidget* fullScreen = nullptr;
    QWidget* exitFullScreen = nullptr;

    // Reads every child pointer without a check, so all of them must be set before it runs. At 400
    // by 32 the buttons get y = 8 and the row gets 400 - 66 = 334: left arrow at x 3, row from 22
    // to 356, right arrow at 359, full-screen buttons at 381.
    void Place()
    {
        const qreal w = width();
        const qreal h = height();
        // Rounding down keeps the buttons on a whole pixel at odd heights: 31 gives 7.5, so 7.
        const qreal y = std::floor((h - kTabBarButtonSide) * 0.5);
        const auto cell = [&](QWidget* button, qreal x) {
            platform::ui::SetFrame(*button, QRectF(x + (kButtonCell - kTabBarButtonSide) / 2, y, kTabBarButtonSide, kTabBarButtonSide));
        };
        platform::ui::SetFrame(*background, QRectF(0, 0, w, h));
        cell(goLeft, 0);
        // Three cells are set aside, for the two arrows and the shared full-screen place; a strip
        // narrower than 66 gives the row width 0 instead of a negative one.
        const qreal barWidth = std::max<qreal>(0, w - 3 * kButtonCell);
        bar->setFrame(QRectF(kButtonCell, 0, barWidth, h));
        cell(goRight, kButtonCell + barWidth);
        cell(fullScreen, 2 * kButtonCell + barWidth);
        cell(exitFullScreen, 2 * kButtonCell + barWidth);
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        Place();
    }
};

// The family is the common start of the picture names; "-disable" and "-normal" are added to it to
// find the two pictures.
TQImageStateButton* TabBarStateButton(QWidget* parent, const char* name, const QString& family)
{
    platform::ui::PictureStore& store = platform::ui::PictureStore::Default();
    auto* button = new TQImageStateButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setStateButtonType(1);
    button->setDisableImage(store.Picture(family + QStringLiteral("-disable")));
    button->setStateImage(1, store.Picture(family + QStringLiteral("-normal")));
    // The button shows a picture only once its state changes.
    button->setButtonState(0);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

// Answers the first tab that matches, or null when none does; DeleteLater accepts that null.
template <class Match> TQWidgetButtonArrayItem* FirstTab(const QList<TQWidgetButtonArrayItem*>& tabs, Match match)
{
    for (TQWidgetButtonArrayItem* tab : tabs)
        if (match(*tab))
            return tab;
    return nullptr;
}

// A tab the bar let go of stays its hidden child; it goes once the event that removed it is over,
// as the bar and the tab itself may still be on the stack.
void DeleteLater(TQWidgetButtonArrayItem* tab)
{
    if (tab)
        tab->deleteLater();
}

} // namespace

// No widget is handed to the base class, as loadView builds the strip.
TQViewMeetingDataTabBarCtrl::TQViewMeetingDataTabBarCtrl(MeetingDataHost& host, QObject* parent)
    : TQViewController(nullptr, parent), m_host(host)
{
}

TQViewMeetingDataTabBarCtrl::~TQViewMeetingDataTabBarCtrl() = default;

QWidget* TQViewMeetingDataTabBarCtrl::loadView()
{
    auto* strip = new TabBarStrip;
    strip->setObjectName(QStringLiteral("TQViewMeetingDataTabBar"));
    // The strip is still hidden, so Qt holds its resize event back until it is shown; Place could
    // not run yet, with the children not made.
    strip->resize(400, static_cast<int>(kTabSize.height()));
    strip->background = m_imgViewBackground = uikit::MakeLabel(strip);
    m_imgViewBackground->setObjectName(QStringLiteral("imgView_Background"));
    m_imgViewBackground->setScaledContents(true);
    m_imgViewBackground->setPixmap(
        platform::ui::PictureStore::Default().Picture(QStringLiteral("img-meetingdata-tabbar-background")));
    strip->bar = m_buttonArrayBar = new TQWidgetButtonArrayBar(strip);
    m_buttonArrayBar->setObjectName(QStringLiteral("buttonArrayBar"));
    strip->goLeft = m_imgBtnGoLeft =
        TabBarStateButton(strip, "imgBtn_GoLeft", QStringLiteral("img-meetingdata-tabbarbtn-goleft"));
    strip->goRight = m_imgBtnGoRight =
        TabBarStateButton(strip, "imgBtn_GoRight", QStringLiteral("img-meetingdata-tabbarbtn-goright"));
    strip->fullScreen = m_imgBtnFullScreen =
        TabBarStateButton(strip, "imgBtn_FullScreen", QStringLiteral("img-meetingdata-tabbarbtn-fullscreen"));
    strip->exitFullScreen = m_imgBtnExitFullScreen =
        TabBarStateButton(strip, "imgBtn_ExitFullScreen", QStringLiteral("img-meetingdata-tabbarbtn-exitfullscreen"));
    // Placed by hand once all children are set, because the held-back resize event has not done
    // it.
    strip->Place();
    return strip;
}

void TQViewMeetingDataTabBarCtrl::viewDidLoad()
{
    m_buttonArrayBar->setDelegate_TabBar(this);
    QObject::connect(m_imgBtnGoLeft, &QPushButton::clicked, this, [this] { onGoLeft(); });
    QObject::connect(m_imgBtnGoRight, &QPushButton::clicked, this, [this] { onGoRight(); });
    QObject::connect(m_imgBtnFullScreen, &QPushButton::clicked, this, [this] { onEnterFullScreen(); });
    QObject::connect(m_imgBtnExitFullScreen, &QPushButton::clicked, this, [this] { onExitFullScreen(); });
    // There is no tab to move to yet, so both arrows start off. The two full-screen buttons lie in
    // the same place, so the exit button starts hidden.
    m_imgBtnGoLeft->setEnabled(false);
    m_imgBtnGoRight->setEnabled(false);
    m_imgBtnFullScreen->setEnabled(true);
    m_imgBtnExitFullScreen->setEnabled(true);
    m_imgBtnExitFullScreen->hide();
}

// The view() call comes first because the member stays null until loadView has run; the other
// accessors do the same.
TQWidgetButtonArrayBar* TQViewMeetingDataTabBarCtrl::buttonArrayBar()
{
    view();
    return m_buttonArrayBar;
}

TQImageStateButton* TQViewMeetingDataTabBarCtrl::imgBtn_GoLeft()
{
    view();
    return m_imgBtnGoLeft;
}

TQImageStateButton* TQViewMeetingDataTabBarCtrl::imgBtn_GoRight()
{
    view();
    return m_imgBtnGoRight;
}

TQImageStateButton* TQViewMeetingDataTabBarCtrl::imgBtn_FullScreen()
{
    view();
    return m_imgBtnFullScreen;
}

TQImageStateButton* TQViewMeetingDataTabBarCtrl::imgBtn_ExitFullScreen()
{
    view();
    return m_imgBtnExitFullScreen;
}

// Answers 0 also when the row refuses the button. Until the row accepts it the button belongs to
// this method, which therefore deletes a refused one. The identifier is read after the row has
// taken the button.
quint64 TQViewMeetingDataTabBarCtrl::addBUttonItem(const QString& title, int dataType)
{
    if (title.isEmpty())
        return 0;
    // The tab gets a function and not a fixed flag, so each call asks the host who the main
    // speaker is at that moment.
    auto* button = new TQTabBarItemButton(title, kTabSize, [this] { return m_host.isLocalMainSpeaker(); });
    button->setToolTip(uikit::PlainToolTip(title));
    button->setDataType(dataType);
    button->setTabBarCtrl(this);
    if (!buttonArrayBar()->addButtonItem(button))
    {
        delete button;
        return 0;
    }
    return static_cast<quint64>(button->itemID());
}

// User data is stored signed. Values above the signed range turn negative, but the look-ups by
// user data cast the same way, so equal values still match.
quint64 TQViewMeetingDataTabBarCtrl::addBUttonItemEx(const QString& title, quint64 userData, int dataType)
{
    const quint64 tabID = addBUttonItem(title, dataType);
    // Going on after a failed add would write the user data to whichever older tab is last.
    if (tabID == 0)
        return 0;
    // The new tab is the last one.
    buttonArrayBar()->getLastItem()->setUserData(static_cast<qint64>(userData));
    return tabID;
}

// The tab is looked up before the row drops it, since afterwards the row's list no longer leads to
// it. An unknown identifier finds null and schedules nothing.
void TQViewMeetingDataTabBarCtrl::removeButtonItem(quint64 tabID)
{
    TQWidgetButtonArrayBar* bar = buttonArrayBar();
    DeleteLater(FirstTab(bar->array_Items(), [tabID](const TQWidgetButtonArrayItem& tab) {
        return tab.itemID() == static_cast<qint64>(tabID);
    }));
    bar->removeButtonItemByID(static_cast<qint64>(tabID));
}

void TQViewMeetingDataTabBarCtrl::removeButtonItemUserData(quint64 userData)
{
    TQWidgetButtonArrayBar* bar = buttonArrayBar();
    DeleteLater(FirstTab(bar->array_Items(), [userData](const TQWidgetButtonArrayItem& tab) {
        return tab.userData() == static_cast<qint64>(userData);
    }));
    bar->removeButtonItemByUserData(static_cast<qint64>(userData));
    // The selected tab may have lost a neighbour, so both arrows are worked out again.
    UpdateArrows();
}

// Only asks the row; the arrows and the delegate are served from onTabItemDidChanged.
void TQViewMeetingDataTabBarCtrl::selectItem(quint64 tabID)
{
    buttonArrayBar()->changeButtonItemByID(static_cast<qint64>(tabID));
}

void TQViewMeetingDataTabBarCtrl::selectItemByUserData(quint64 userData)
{
    buttonArrayBar()->changeButtonItemByUserData(static_cast<qint64>(userData));
}

// Reads the member directly, as a const method cannot call the accessor that builds the view.
// Before the view exists the answer is therefore -1.
qint64 TQViewMeetingDataTabBarCtrl::getSelectedItemID() const
{
    const TQWidgetButtonArrayItem* selected = m_buttonArrayBar ? m_buttonArrayBar->getSelectItem() : nullptr;
    return selected ? selected->itemID() : -1;
}

void TQViewMeetingDataTabBarCtrl::autoChangeItem()
{
    TQWidgetButtonArrayBar* bar = buttonArrayBar();
    // An existing selection is left alone, so repeated calls do not move it.
    if (!bar->getSelectItem())
        bar->changeButtonItem(bar->getLastItem());
}

// The user identifier is ignored: whatever state arrives is applied to this strip.
void TQViewMeetingDataTabBarCtrl::OnUserDataState(quint64, quint8 bDataState)
{
    TQWidgetButtonArrayBar* bar = buttonArrayBar();
    if (bDataState == kMainSpeaker)
    {
        // An arrow without a neighbour keeps the state it had.
        if (bar->canChangeLeft())
            m_imgBtnGoLeft->setEnabled(true);
        if (bar->canChangeRight())
            m_imgBtnGoRight->setEnabled(true);
        // Runs before m_bDataState is set, so a selection change reported from inside this call
        // still sees the old value in bDataState().
        autoChangeItem();
        m_bDataState = true;
    }
    else
    {
        m_imgBtnGoLeft->setButtonState(0);
        m_imgBtnGoRight->setButtonState(0);
        m_bDataState = false;
    }
    bar->loopOperateItems(1);
}

// The row answers the neighbouring tab or null, and an arrow is on exactly when there is a
// neighbour. Fetching the row first also makes sure that the arrow members are set.
void TQViewMeetingDataTabBarCtrl::UpdateArrows()
{
    TQWidgetButtonArrayBar* bar = buttonArrayBar();
    m_imgBtnGoLeft->setEnabled(bar->canChangeLeft() != nullptr);
    m_imgBtnGoRight->setEnabled(bar->canChangeRight() != nullptr);
}

void TQViewMeetingDataTabBarCtrl::onGoLeft()
{
    Step(&TQWidgetButtonArrayBar::changeLeftItem, &TQWidgetButtonArrayBar::canChangeLeft, imgBtn_GoLeft(),
         imgBtn_GoRight());
}

void TQViewMeetingDataTabBarCtrl::onGoRight()
{
    Step(&TQWidgetButtonArrayBar::changeRightItem, &TQWidgetButtonArrayBar::canChangeRight, imgBtn_GoRight(),
         imgBtn_GoLeft());
}

// Serves both arrows; the caller passes the move, the matching look-ahead, the clicked arrow and
// the opposite one. With three tabs and the second selected, a left step selects the first, turns
// the right arrow on, and turns the left one off as nothing lies further.
void TQViewMeetingDataTabBarCtrl::Step(bool (TQWidgetButtonArrayBar::*move)(),
                                       TQWidgetButtonArrayItem* (TQWidgetButtonArrayBar::*further)() const,
                                       TQImageStateButton* arrow, TQImageStateButton* back)
{
    TQWidgetButtonArrayBar* bar = buttonArrayBar();
    if ((bar->*move)())
    {
        // The tab just left now lies on the other side, so the way back is open.
        back->setEnabled(true);
        arrow->setEnabled((bar->*further)() != nullptr);
    }
    else
        arrow->setEnabled(false);
}

// Answers true only when a changed state went to the host; the callers swap their buttons on that
// answer. Without a current state there is nothing to copy and the answer is false.
template <class Change> bool TQViewMeetingDataTabBarCtrl::ChangeFullArea(Change change)
{
    const std::shared_ptr<RoomWndStateObj> current = m_host.MainframeWndState();
    if (!current)
        return false;
    // The change is made to a new object filled from the current state, not to the one the host
    // handed out, so a refused change is simply dropped.
    auto state = std::make_shared<RoomWndStateObj>();
    state->copy(current);
    if (!change(*state))
        return false;
    m_host.meetingRoomWndStateChanged(state);
    return true;
}

void TQViewMeetingDataTabBarCtrl::onEnterFullScreen()
{
    const bool entered = ChangeFullArea([](RoomWndStateObj& state) {
        // A full area already in use is not replaced; the refusal also leaves the buttons as they
        // are.
        if (state.IsHaveFullArea())
            return false;
        state.fullArea->style = 0;
        state.fullArea->idSet = {kDataAreaID};
        return true;
    });
    if (!entered)
        return;
    imgBtn_FullScreen()->hide();
    imgBtn_ExitFullScreen()->show();
}

void TQViewMeetingDataTabBarCtrl::onExitFullScreen()
{
    const bool left = ChangeFullArea([](RoomWndStateObj& state) {
        if (!state.IsHaveFullArea())
            return false;
        state.fullArea->style = 0;
        // Empties the whole set, whatever identifiers it holds, and not just the data area's.
        state.fullArea->idSet.clear();
        return true;
    });
    if (!left)
        return;
    imgBtn_ExitFullScreen()->hide();
    imgBtn_FullScreen()->show();
}

// Every change of selection is let through; the delegate hears of it afterwards.
bool TQViewMeetingDataTabBarCtrl::onTabItemWillChanged(TQWidgetButtonArrayItem*)
{
    return true;
}

// The first identifier is the tab now selected, the second the one before. Going from tab 3 to tab
// 5 calls the delegate with 3 and false, then 5 and true; equal identifiers give only the second
// call. The arrows are refreshed even without a delegate.
void TQViewMeetingDataTabBarCtrl::onTabItemDidChanged(qint64 itemID, qint64 changedItemID)
{
    UpdateArrows();
    TQViewMeetingDataTabbarDelegate* delegate = m_delegate.Get();
    if (!delegate)
        return;
    if (itemID != changedItemID)
    {
        delegate->onTabBarItemDidChanged(changedItemID, false);
        // The delegate may have gone while handling the first call.
        delegate = m_delegate.Get();
        if (!delegate)
            return;
    }
    delegate->onTabBarItemDidChanged(itemID, true);
}

// A tab closes only if the delegate agrees; without a delegate, or for a null item, the close is
// refused and nothing is deleted.
bool TQViewMeetingDataTabBarCtrl::onTabItemWillClosed(TQWidgetButtonArrayItem* item)
{
    TQViewMeetingDataTabbarDelegate* delegate = m_delegate.Get();
    const bool close = item && delegate && delegate->onTabBarItemWillClosed(item->itemID());
    if (close)
        DeleteLater(item);
    return close;
}

void TQViewMeetingDataTabBarCtrl::onTabItemDidClosed(qint64)
{
    // Closing a tab can take away the selected tab's last neighbour on one side.
    UpdateArrows();
}
