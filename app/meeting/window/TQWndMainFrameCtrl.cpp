/*
 * Builds the meeting window, sets its first layout and takes it down again. loadWindow makes the
 * widgets, sheets and panels, windowDidLoad adds the tool bar and the recorder's display source,
 * and onAfterShowWindow turns the client configuration into the first window state. The user's own
 * quit goes through quitMeetingRoom and terminateMeetingRoom; a lost session goes through
 * OnSessionClosed, which hands frame and chat to ReconnectCarryOver for the next window. Both run
 * destroy, which winds the panels down and closes the window while the object itself lives on. A
 * closed room or a removal instead raises the modal alert, whose button ends the process.
 */
#include "meeting/window/TQWndMainFrameCtrl.h"

#include "bridge/ConfConfigAdaptor.h"
#include "bridge/UserMgrAdaptor.h"
#include "bridge/container/ConfDataContainerAdaptor.h"
#include "bridge/media/VideoDeviceAdaptor.h"
#include "bridge/objects/ClientConfigObj.h"
#include "bridge/objects/LoginParamObj.h"
#include "bridge/objects/RoomInfoObj.h"
#include "bridge/recording/ConfRecorderAdaptor.h"
#include "meeting/hosts/BoardHost.h"
#include "meeting/hosts/MeetingAdaptors.h"
#include "meeting/layout/MeetingPaneViews.h"
#include "meeting/video/TQViewVideoAreaCtrl.h"
#include "meeting/video/TQViewVideoItem.h"
#include "meeting/viewparts/FrameDialogs.h"
#include "meeting/window/FillFormat.h"
#include "meeting/window/MainFrameHosts.h"
#include "meeting/window/MainFramePanels.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/ProcessExit.h"
#include "shell/ShellDefaults.h"
#include "shell/TQCommonString.h"
#include "shell/TQLogAdaptor.h"
#include "shell/rooms/ReconnectCarryOver.h"
#include "shell/rooms/TQWndStartupRoomCtrl.h"
#include "shell/start/ProcessWindows.h"
#include "shell/start/TQMainMenuController.h"
#include "uikit/bars/TQWidgetToolBar.h"
#include "uikit/text/KitText.h"
#include "uikit/windows/TQWidgetView.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QWindowStateChangeEvent>
#include <QVBoxLayout>

#include <utility>

namespace {

// A plain pointer: the window goes through destroyMainFrame or the program's window owner,
// never through a static's destructor after the application object (shell/start/ProcessWindows.h).
TQWndMainFrameCtrl*& Slot()
{
    static TQWndMainFrameCtrl* instance = nullptr;
    return instance;
}

// Empty until setPanelFactory fills it; AwakeFromNib tests for that and falls back to
// MakeMeetingPanels.
MeetingPanelFactory& Factory()
{
    static MeetingPanelFactory factory;
    return factory;
}

const QColor kToolBarColor(16, 126, 211);
const QColor kSidePanelColor(237, 237, 242);
constexpr int kToolBarHeight = 58;
constexpr int kStatusBarHeight = 24;

// The modal alert: its one button is the only way out, so the meeting cannot carry on behind
// a dismissed room-closed or removal message.
class AlertDialog final : public QDialog
{
public:
    using QDialog::QDialog;
    // QDialog turns Escape and the title bar's close button into reject(), so the empty body keeps
    // the dialog open. done(0), which endAlertMsg and kickedFunction call, does not pass through
    // here and still ends it.
    void reject() override {}
};

// The button runs the action in place at the click, or the fallback without one. The action
// is copied first: it may put the next one in place.
void ConnectAction(QPushButton* button, QObject* context, const std::function<void()>& action,
                   std::function<void()> fallback)
{
    // The action is captured by reference, so one connection made at load time runs whatever
    // sheetMsg or alertMsg stored last. The referenced function must therefore live as long as the
    // context, as the members m_sheetAction and m_alertAction do. A stored action replaces the
    // fallback rather than preceding it.
    QObject::connect(button, &QPushButton::clicked, context, [&action, fallback = std::move(fallback)] {
        const std::function<void()> current = action;
        if (current)
            current();
        else
            fallback();
    });
}

} // namespace

// --- Instance --------------------------------------------------------------------------------

TQWndMainFrameCtrl* TQWndMainFrameCtrl::instance()
{
    if (!Slot())
    {
        // The slot is filled only after the constructor returns, so nothing the constructor calls
        // may ask for instance(): it would find the slot empty and construct again.
        Slot() = new TQWndMainFrameCtrl;
        // The deleter empties the slot before the destructor runs, and deletes null harmlessly
        // when destroyMainFrame has already emptied it.
        shell::ProcessWindows::Adopt(&Slot(), [] { delete std::exchange(Slot(), nullptr); });
    }
    return Slot();
}

void TQWndMainFrameCtrl::destroyMainFrame()
{
    // The instance may be the caller (a lost session drops it from its own event), so it goes
    // once the event loop is back (or when the window owner runs what the loop still owes).
    if (TQWndMainFrameCtrl* dropped = std::exchange(Slot(), nullptr))
        dropped->deleteLater();
}

// False as soon as destroyMainFrame empties the slot, although the old object lives on until its
// deferred deletion. Unlike instance(), asking here creates nothing.
bool TQWndMainFrameCtrl::bExistInstance()
{
    return Slot() != nullptr;
}

void TQWndMainFrameCtrl::setPanelFactory(MeetingPanelFactory factory)
{
    // Read in AwakeFromNib, when a window loads; a window already loaded keeps the panels it has.
    Factory() = std::move(factory);
}

TQWndMainFrameCtrl::TQWndMainFrameCtrl()
{
    // Registered under this object's address, so the destructor has to remove it under the same
    // one.
    meeting::InstallBoardHost(this, MakeMainFrameBoardHost());
}

TQWndMainFrameCtrl::~TQWndMainFrameCtrl()
{
    meeting::RemoveBoardHost(this);
    // The panels' views live in the window; they go before it.
    // Only a loaded window (asking for it would load one now).
    if (m_toolBarMain)
        window()->removeEventFilter(this);
    m_panels = MeetingPanelSet();
    if (m_displayLink)
        ConfRecorderAdaptor::instance().setDisplaySource(nullptr);
}

// --- Entering ------------------------------------------------------------------------------

void TQWndMainFrameCtrl::initAction()
{
    if (m_meetingRoomActionAdaptor)
        m_meetingRoomActionAdaptor->resetMeetingRoom();
    // The new adaptor is constructed before the assignment destroys the old one, so for a moment
    // both exist; the old one has been reset by then.
    m_meetingRoomActionAdaptor = std::make_unique<MeetingRoomStateAdaptor>(this);
}

// The order matters: AwakeFromNib comes last because it colours the tool bar and places panels
// into the meeting area and the status bar, which must exist by then. The builders get the widget
// as a parameter, since it is handed over only by the return.
QWidget* TQWndMainFrameCtrl::loadWindow()
{
    auto* shown = new QWidget;
    shown->setObjectName(QStringLiteral("TQWndMainFrame"));
    shown->resize(1024, 720);
    auto* column = new QVBoxLayout(shown);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Each top-level window of this desktop carries its own menu bar: the meeting's commands,
    // the settings, About and Quit are reached from here while the meeting runs.
    if (TQMainMenuController* menu = TQMainMenuController::instance())
        menu->AttachMenuBar(shown, TQMainMenuController::MenuBarKind::Meeting);
    m_toolBarMain = new TQWidgetToolBar(shown);
    m_toolBarMain->setFixedHeight(kToolBarHeight);
    column->addWidget(m_toolBarMain);
    m_viewMainFrameArea = new QWidget(shown);
    // The stretch of 1 gives this area all height the fixed rows leave. At 720 high, less 58 for
    // the tool bar and 24 for the status bar, the meeting area gets 638, before whatever a menu
    // bar takes.
    column->addWidget(m_viewMainFrameArea, 1);
    auto* area = new QVBoxLayout(m_viewMainFrameArea);
    area->setContentsMargins(0, 0, 0, 0);
    area->setSpacing(0);
    m_viewMeetingArea = new QWidget(m_viewMainFrameArea);
    area->addWidget(m_viewMeetingArea, 1);
    m_viewStatusBar = new TQWidgetView(m_viewMainFrameArea);
    m_viewStatusBar->setFixedHeight(kStatusBarHeight);
    area->addWidget(m_viewStatusBar);
    BuildSheets(shown);
    BuildCommandWindows(shown);
    // eventFilter tells the two watched objects apart: the window for closing, state, keys and
    // size, the main frame area for keeping a panel laid over it aligned.
    shown->installEventFilter(this);
    m_viewMainFrameArea->installEventFilter(this);
    AwakeFromNib();
    return shown;
}

void TQWndMainFrameCtrl::BuildSheets(QWidget* shown)
{
    m_wndQuit = meeting::MakeFrameSheet(shown, "wnd_Quit", &m_labQuitMsg, {&m_btnQuit, &m_btnNotQuit});
    connect(m_btnQuit, &QPushButton::clicked, this, [this] { onQuitOk(); });
    connect(m_btnNotQuit, &QPushButton::clicked, this, [this] { onQuitCancel(); });
    m_wndSheetMsg = meeting::MakeFrameSheet(shown, "wnd_SheetMsg", &m_labSheetMsg, {&m_btnSheetOK});
    // onIKnow runs only when sheetMsg was given no action. With an action the sheet stays up until
    // that action ends it.
    ConnectAction(m_btnSheetOK, this, m_sheetAction, [this] { onIKnow(); });
    m_wndAlertMsg = new AlertDialog(shown, Qt::Dialog);
    m_wndAlertMsg->setObjectName(QStringLiteral("wnd_AlertMsg"));
    m_wndAlertMsg->setWindowModality(Qt::ApplicationModal);
    auto* column = new QVBoxLayout(m_wndAlertMsg);
    m_labAlertMsg = uikit::MakeLabel(m_wndAlertMsg);
    m_labAlertMsg->setWordWrap(true);
    column->addWidget(m_labAlertMsg);
    m_btnAlertOK = new QPushButton(m_wndAlertMsg);
    column->addWidget(m_btnAlertOK, 0, Qt::AlignRight);
    ConnectAction(m_btnAlertOK, this, m_alertAction, [this] { endAlertMsg(); });
}

// Puts the flags at their starting values, then makes the state before the panels, because
// PlacePanels hands that state to the three-column layout.
void TQWndMainFrameCtrl::AwakeFromNib()
{
    m_isWorkingToFullScreen = false;
    m_isMaxSizeOnFullScreen = false;
    m_isListener = false;
    m_isEnableWndLayout = false;
    m_isVncHostMiniaturize = false;
    m_didVncHost = false;
    m_vncAllWindowExitFullScreen = false;
    m_isRoomClosed = false;
    m_tempQueueWndState.clear();
    m_mainframeWndState = std::make_shared<RoomWndStateObj>();
    m_panels = Factory() ? Factory()(this) : MakeMeetingPanels(this);
    // Runs on a factory's set as well as on the default one, and before PlacePanels, which reads
    // both layouts.
    MakePaneLayouts(m_panels, this);
    m_toolBarMain->setBackgroundColor(kToolBarColor);
    PlacePanels();
}

void TQWndMainFrameCtrl::PlacePanels()
{
    // Both centre layouts fill the meeting area; the two-column one waits hidden.
    auto* stack = new QHBoxLayout(m_viewMeetingArea);
    stack->setContentsMargins(0, 0, 0, 0);
    QWidget* lr = m_panels.layoutForLR->view();
    stack->addWidget(m_panels.layoutForLCR->view());
    stack->addWidget(lr);
    lr->hide();
    for (QWidget* side : {m_panels.meetingUser->view(), m_panels.chat->view()})
    {
        QPalette palette = side->palette();
        palette.setColor(QPalette::Window, kSidePanelColor);
        side->setPalette(palette);
        // A plain child widget does not paint its palette's Window colour by itself; without this
        // the colour set above would not show.
        side->setAutoFillBackground(true);
    }
    // The panels start where the standard layout puts them.
    m_panels.layoutForLCR->setWndState(m_mainframeWndState);
    auto* fill = new QVBoxLayout(m_viewStatusBar);
    fill->setContentsMargins(0, 0, 0, 0);
    fill->addWidget(m_panels.statusBar->view());
}

// Needs loadWindow to have run, since it uses the buttons that BuildSheets made.
void TQWndMainFrameCtrl::windowDidLoad()
{
    BuildToolBar();
    BindRecording();
    m_btnQuit->setDefault(true);
    m_btnSheetOK->setDefault(true);
    // Held in a QPointer and tested before use in onAfterShowWindow, as instance() is in
    // loadWindow.
    m_ctrlMainMenu = TQMainMenuController::instance();
    enableMainMenu();
    m_displayChanges = platform::ui::CreateQtDisplayChangeSource();
    // The link refers to m_displayChanges, so the source has to outlive it. The members are
    // declared in that order, and destruction runs in reverse: the link goes first.
    m_displayLink = std::make_unique<DisplaySourceLink>(*m_displayChanges);
    // The recorder gets a raw pointer to an object this window owns, which is why the destructor
    // passes null before the link is destroyed.
    ConfRecorderAdaptor::instance().setDisplaySource(m_displayLink.get());
}

void TQWndMainFrameCtrl::onBeforShowWindow()
{
    if (ConfDataContainerAdaptor* container = ConfDataContainerAdaptor::getInstance())
        container->initVideoParam();
    m_panels.systemSet->initDefaultCarema();
    m_panels.systemSet->initVideoDeviceParam();
}

// Never returns null, so callers dereference the result without a test. The lookup's outcome is
// not reported: a record with default values is all that shows it failed.
std::shared_ptr<RoomUserInfoObj> TQWndMainFrameCtrl::LocalUser() const
{
    auto user = std::make_shared<RoomUserInfoObj>();
    if (const std::shared_ptr<UserMgrAdaptor> users = meeting::MeetingUserMgr())
        users->getLocalUser(user);
    return user;
}

quint64 TQWndMainFrameCtrl::LocalUserID() const
{
    const std::shared_ptr<UserMgrAdaptor> users = meeting::MeetingUserMgr();
    // 0 stands for no user manager.
    return users ? static_cast<quint64>(users->getLocalUserID()) : 0;
}

void TQWndMainFrameCtrl::placeWindow(QWidget& shown)
{
    // A lost window that never had a frame outside full screen leaves none to take.
    if (const std::optional<QRect> lost = ReconnectCarryOver::instance().takeFrame(); lost && lost->isValid())
    {
        shown.setGeometry(*lost);
        return;
    }
    TQWindowController::placeWindow(shown);
}

void TQWndMainFrameCtrl::onAfterShowWindow()
{
    // The chat of the meeting window this one replaces after a reconnect goes on here; it holds
    // the notice of what the loss ended, which only a window without a chat to hand on shows anew.
    ReconnectCarryOver& carried = ReconnectCarryOver::instance();
    // Both are fetched before the choice, so the notice is taken from the carry-over even when the
    // transcript makes showing it unnecessary.
    std::unique_ptr<QTextDocument> transcript = carried.takeTranscript();
    const QString notice = carried.takeNotice();
    if (transcript)
        m_panels.chat->takeOverTranscript(std::move(transcript));
    else if (!notice.isEmpty())
        m_panels.chat->OnSysMsg(notice);
    const std::shared_ptr<RoomUserInfoObj> local = LocalUser();
    // The stored values stay in the user defaults until quitMeetingRoom overwrites them with ";"
    // and "0". Neither OnSessionClosed nor kickedFunction does so.
    saveRunInfo();
    const std::shared_ptr<VideoDeviceAdaptor> cameras = VideoDeviceAdaptor::initWithIndex(0);
    // Without a capture device the local record loses channel 0 first; only then do the user
    // manager and, below, the participant panel receive it. Entering the user before this step
    // would hand the panel a record that still has the channel.
    if (!cameras || cameras->getCapDevicesCount() <= 0)
    {
        local->vclMgr->rmvChannel(0);
        if (const std::shared_ptr<UserMgrAdaptor> users = meeting::MeetingUserMgr())
            users->modifyUser(local->dwUserID, local);
    }
    m_panels.meetingUser->OnUserEnter(local);

    auto config = std::make_shared<ClientConfigObj>();
    const std::shared_ptr<ConfConfigAdaptor> configs = meeting::MeetingConfig();
    // This path returns early, so m_productType, m_isListener and the layout item keep the values
    // they had on loading.
    if (!configs || !configs->ReadClientConfig(config))
    {
        // The default state, laid out as split 4.
        if (TQViewVideoAreaCtrl* area = m_panels.videoArea->videoAreaCtrl())
            area->setSplit(4, m_mainframeWndState);
        m_panels.statusBar->initStatusBar();
        return;
    }
    // The changes go into a new object, not into m_mainframeWndState, which the layout was already
    // given in PlacePanels. meetingRoomWndStateChanged below receives the finished state in one
    // piece.
    auto state = std::make_shared<RoomWndStateObj>();
    state->copy(m_mainframeWndState);
    if (config->config->bEnableVideo)
    {
        state->layoutMode = config->nInitWndMode;
        state->tabArea->userData = config->nInitWndDataActive;
        // Modes 1 and 3 are the ones in which the user may choose a layout; the other modes leave
        // m_isEnableWndLayout alone, which AwakeFromNib set to false.
        if (config->nInitWndMode == 1 || config->nInitWndMode == 3)
        {
            m_productType = 0;
            m_isEnableWndLayout = true;
            // The split is 4 only in mode 3 with no active data. Mode 3 with data 0 gives 4, mode
            // 3 with data 7 gives 0, and mode 1 gives 0 either way.
            state->splitArea->userData = state->tabArea->userData != 0 ? 0 : (config->nInitWndMode == 3 ? 4 : 0);
        }
        else
        {
            m_productType = 1;
            state->splitArea->userData = 3;
        }
    }
    else
    {
        // With video disabled the configured mode and active data are ignored: the state gets mode
        // 1 and zeros, and layout choice is not enabled.
        m_productType = 2;
        state->layoutMode = 1;
        state->tabArea->userData = 0;
        state->splitArea->userData = 0;
    }
    m_isListener = local->bUserRight == 1;
    // Choosing a layout takes both an enabled mode and a user who is no listener. In mode 3 a user
    // with right 1 loses the item, while one with another right keeps it; the menu below follows
    // the same condition.
    if (m_isListener || !m_isEnableWndLayout)
    {
        m_toolbarItemWndLayout->setEnable(false);
        m_toolbarItemWndLayout->hide();
    }
    if (m_ctrlMainMenu)
        m_ctrlMainMenu->setEnabledLayoutMenu(!m_isListener && m_isEnableWndLayout);
    meetingRoomWndStateChanged(state);
    m_panels.statusBar->initStatusBar();
}

// Uses the tool bar items and panels without testing them, so it may run only once they are built.
// The pop-out chat window is the exception, being tested because it may not exist.
void TQWndMainFrameCtrl::languageChanged()
{
    if (QWidget* shown = window())
        shown->setWindowTitle(CommonText("MainTitle"));
    m_labQuitMsg->setText(meeting::FillFormat(CommonText("mainframeWnd_lab_QuitMsg"), CommonText("ProductName")));
    m_btnQuit->setText(CommonText("mainframeWnd_btn_Quit"));
    m_btnNotQuit->setText(CommonText("mainframeWnd_btn_NotQuit"));
    m_btnSheetOK->setText(CommonText("mainframeWnd_btn_IKnow"));
    m_wndAlertMsg->setWindowTitle(CommonText("MainTitle"));
    if (m_wndChatPopWindow)
        m_wndChatPopWindow->setWindowTitle(CommonText("mainframeWnd_ChatWnd_Title"));
    CommandWindowTexts();
    updateUserRightData();
    m_toolbarItemChat->setText(CommonText("mainframeWnd_toolbarItem_Chat"));
    m_toolbarItemWndLayout->setText(CommonText("mainframeWnd_toolbarItem_WndLayout"));
    m_toolbarItemWhiteBoard->setText(CommonText("mainmenu_MenuItem_WhiteBoard"));
    m_panels.meetingUser->languageChanged();
    m_panels.chat->languageChanged();
    m_panels.dataArea->languageChanged();
    m_panels.videoArea->languageChanged();
    m_panels.statusBar->languageChanged();
    m_panels.layoutSet->languageChanged();
    m_panels.systemSet->languageChanged();
}

// --- Run information ---------------------------------------------------------------------

void TQWndMainFrameCtrl::WriteRunInfo(const QString& loginAddr, const QString& dataState, const QString& userRight,
                                      const QString& roomID, const QString& roomName, const QString& roomSrvAddr)
{
    // The values are stored as strings, numbers included, which is why callers pass decimal text.
    platform::UserDefaults& defaults = shell::AppUserDefaults();
    const std::pair<const char*, const QString*> values[] = {
        {shell::kConfigLastloginSrvAddr, &loginAddr}, {shell::kConfigDataState, &dataState},
        {shell::kConfigUserRight, &userRight},        {shell::kConfigRoomID, &roomID},
        {shell::kConfigRoomName, &roomName},          {shell::kConfigRoomSrvAddr, &roomSrvAddr}};
    for (const auto& [key, value] : values)
        defaults.SetObject(key, platform::PlistValue(value->toStdString()));
    // After quitMeetingRoom the process may end at once, so the values are synchronised here, once
    // for the whole set.
    defaults.Synchronize();
}

void TQWndMainFrameCtrl::saveRunInfo()
{
    ConfDataContainerAdaptor* container = ConfDataContainerAdaptor::getInstance();
    // Without a data container these objects keep their default values, and those are what gets
    // written.
    auto login = std::make_shared<LoginParamObj>();
    auto room = std::make_shared<RoomInfoObj>();
    if (container)
    {
        container->getLoginParamFromCache(login);
        container->getCurrentRoomInfo(room);
    }
    const std::shared_ptr<RoomUserInfoObj> local = LocalUser();
    QString services;
    // Addresses are joined as they stand, with nothing added between them; null entries are
    // skipped.
    for (const std::shared_ptr<RoomServiceInfoObj>& service : room->lsService)
        if (service)
            services += service->strSrvAddr;
    WriteRunInfo(login->strLoginAddrLink, QString::number(local->bDataState), QString::number(local->bUserRight),
                 QString::number(room->dwRoomID), room->strRoomName, services);
}

// --- Leaving -----------------------------------------------------------------------------

bool TQWndMainFrameCtrl::windowShouldClose()
{
    onQuit();
    return false;
}

bool TQWndMainFrameCtrl::eventFilter(QObject* watched, QEvent* event)
{
    // m_closing is true only while destroy closes the window itself; any other close becomes a
    // request to quit.
    if (event->type() == QEvent::Close && watched == window() && !m_closing)
    {
        // Returning true alone would not keep the window open: a close event starts out accepted,
        // and Qt hides the window unless it has been ignored.
        event->ignore();
        windowShouldClose();
        return true;
    }
    // From here on the events are only observed; they still reach the base class's filter and the
    // widget.
    if (event->type() == QEvent::WindowStateChange && watched == window())
        WindowStateChanged(static_cast<QWindowStateChangeEvent*>(event)->oldState());
    if (event->type() == QEvent::KeyPress && watched == window())
        keyDown(static_cast<QKeyEvent*>(event)->key());
    // The desktop reports no end of a live resize: every resize is also its end.
    if (event->type() == QEvent::Resize && watched == m_viewMainFrameArea && m_fullWindowPanel &&
        m_fullWindowPanel->parentWidget() == window())
        m_fullWindowPanel->setGeometry(m_viewMainFrameArea->geometry());
    if (event->type() == QEvent::Resize && watched == window())
    {
        windowDidResize();
        windowDidEndLiveResize();
    }
    return TQWindowController::eventFilter(watched, event);
}

void TQWndMainFrameCtrl::onQuit()
{
    // A repeated click on the close button leaves the open sheet where it is instead of placing it
    // again.
    if (m_wndQuit->isVisible())
        return;
    BeginSheet(m_wndQuit, *this);
}

void TQWndMainFrameCtrl::onQuitCancel()
{
    EndSheet(m_wndQuit);
}

void TQWndMainFrameCtrl::onQuitOk()
{
    // Each way out of the meeting names itself in the log: a client that left the room is
    // otherwise told apart from one that crashed or lost its session only by guessing.
    TQLogAdaptor::Log(QStringLiteral("meeting: the user quits"));
    EndSheet(m_wndQuit);
    // The room is left first, while the data container still exists; terminateMeetingRoom then
    // releases it and ends the process.
    quitMeetingRoom();
    terminateMeetingRoom();
}

void TQWndMainFrameCtrl::quitMeetingRoom()
{
    const QString none = QStringLiteral(";");
    const QString zero = QStringLiteral("0");
    WriteRunInfo(none, zero, zero, zero, none, none);
    // The panels are wound down before the adaptor leaves the room, the same order as in
    // OnSessionClosed.
    destroy();
    if (m_meetingRoomActionAdaptor)
        m_meetingRoomActionAdaptor->exitMeetingRoom();
}

void TQWndMainFrameCtrl::terminateMeetingRoom()
{
    if (ConfDataContainerAdaptor* container = ConfDataContainerAdaptor::getInstance())
        container->releaseDataContainer();
    platform::ui::TerminateApplication();
}

// Winds the panels down without deleting them: the objects stay in m_panels until the destructor,
// so the status bar can still be asked about its tip further down.
void TQWndMainFrameCtrl::destroy()
{
    m_panels.meetingUser->destroy();
    m_panels.chat->destroy();
    m_panels.videoArea->destroy();
    m_panels.statusBar->destroy();
    m_panels.dataArea->destroy();
    disEnableMainMenu();
    m_isWorkingToFullScreen = false;
    m_isRoomClosed = false;
    m_tempQueueWndState.clear();
    for (MeetingSubWindow* sub : {static_cast<MeetingSubWindow*>(m_panels.systemSet.get()),
                                  static_cast<MeetingSubWindow*>(m_panels.layoutSet.get())})
        if (sub->isVisible())
            sub->close();
    if (m_wndChatPopWindow && m_wndChatPopWindow->isVisible())
        m_wndChatPopWindow->close();
    EndSheet(m_wndQuit);
    // Has to come before the window is closed. isRecording relies on the recording control being
    // visible, and a child of a closed window is not, so a later call would leave the recorder
    // running.
    StopLocalRecording();
    CloseRecordComplete();
    if (m_panels.statusBar->noNetTipVisible())
        m_panels.statusBar->closeNoNetTip();
    endSheetMsg();
    endAlertMsg();
    // Lets the close below through eventFilter, which would otherwise refuse it and show the quit
    // sheet. It is cleared again right after, so the flag covers this one close.
    m_closing = true;
    if (QWidget* shown = window())
        shown->close();
    m_closing = false;
}

void TQWndMainFrameCtrl::OnSessionClosed(quint16 wSessionID)
{
    // After OnCloseRoom the alert is up and its button ends the program, so the loss of the
    // session that follows must not start a reconnect.
    if (m_isRoomClosed)
        return;
    TQLogAdaptor::Log(QStringLiteral("meeting: the room session %1 closed; entering the room again").arg(wSessionID));
    // Comes before the transcript is copied, because its line about the recording belongs in the
    // chat that is carried over. destroy would also stop the recording, but too late for that
    // copy.
    StopRecordingForLostRoom();
    // The window that replaces this one once the room is entered again stands where this one
    // stood and goes on with its chat; the start-up window stands there meanwhile.
    if (QWidget* shown = window())
    {
        // A share watched in full screen ends here as a share that stops: the window that
        // replaces this one is no full-screen window, so it takes the frame this one had before
        // full screen; a frame of the whole screen would leave it there with no way back.
        const bool fullScreen = shown->isFullScreen() || m_isWorkingToFullScreen;
        ReconnectCarryOver::instance().keep(fullScreen ? shown->normalGeometry() : shown->geometry(),
                                            m_panels.chat->copyTranscript());
    }
    destroy();
    if (m_meetingRoomActionAdaptor)
        m_meetingRoomActionAdaptor->exitMeetingRoom();
    // Empties the slot before the reconnect begins, so instance() makes a new window from now on.
    // This object stays valid for the rest of the function, since its deletion is deferred.
    destroyMainFrame();
    TQWndStartupRoomCtrl::instance().reconnectMeetingRoom();
}

void TQWndMainFrameCtrl::reConnect()
{
    // Takes the same path as a lost session; the 0 appears only in the log line.
    OnSessionClosed(0);
}

void TQWndMainFrameCtrl::OnCloseRoom(qint64 reason)
{
    TQLogAdaptor::Log(QStringLiteral("meeting: the room was closed (reason %1)").arg(reason));
    // Set before the alert, whose nested event loop can deliver OnSessionClosed while alertMsg has
    // not yet returned.
    m_isRoomClosed = true;
    m_panels.videoArea->destroy();
    alertMsg(CommonText("mainframeWnd_roomMsg_beClosed"), CommonText("Common_String_Ok"), [this] { kickedFunction(); });
}

void TQWndMainFrameCtrl::OnUserKicked(quint64 dwUserID)
{
    const std::shared_ptr<UserMgrAdaptor> users = meeting::MeetingUserMgr();
    auto user = std::make_shared<RoomUserInfoObj>();
    if (!users || !users->getUser(dwUserID, user))
        return;
    TQLogAdaptor::Log(QStringLiteral("meeting: removed from the room by user %1").arg(dwUserID));
    alertMsg(meeting::FillFormat(CommonText("mainframeWnd_roomMsg_beKicked"), user->strNickName), CommonText("Common_String_Ok"),
             [this] { kickedFunction(); });
}

void TQWndMainFrameCtrl::kickedFunction()
{
    TQLogAdaptor::Log(QStringLiteral("meeting: the alert is answered; the program ends"));
    if (m_wndAlertMsg)
        m_wndAlertMsg->done(0);
    platform::ui::TerminateApplication();
}

// --- Messages ----------------------------------------------------------------------------

void TQWndMainFrameCtrl::BeginSheet(QDialog* sheet, TQWndMainFrameCtrl& owner)
{
    QWidget* shown = owner.window();
    if (!sheet || !shown)
        return;
    // The width used for centring depends on the text, so the sheet takes its final size first.
    sheet->adjustSize();
    const QRectF proposed = platform::ui::ProposedSheetRect(*shown);
    // For a window 1024 by 720, a sheet 400 wide and an answer whose y is 662, the top left corner
    // is (1024 - 400) / 2 = 312 across and 720 - 662 = 58 down. Qt counts downwards, hence the
    // subtraction.
    const QRectF placed = owner.willPositionSheet(*shown, *sheet, proposed);
    // The sheet hangs from the answer's top edge (y-up), centred.
    const QPoint topLeft(static_cast<int>((shown->width() - sheet->width()) / 2),
                         static_cast<int>(shown->height() - placed.y()));
    sheet->move(shown->mapToGlobal(topLeft));
    sheet->show();
}

void TQWndMainFrameCtrl::EndSheet(QDialog* sheet)
{
    if (sheet && sheet->isVisible())
        sheet->hide();
}

QRectF TQWndMainFrameCtrl::willPositionSheet(QWidget&, QWidget&, const QRectF& proposed)
{
    QRectF rect = proposed;
    // In y-up frames the tool bar's y is its lower edge, so the sheet hangs just below it. moveTop
    // changes only the position and keeps the proposed size; without a tool bar the proposal
    // stands.
    if (m_toolBarMain)
        rect.moveTop(platform::ui::Frame(*m_toolBarMain).y());
    return rect;
}

void TQWndMainFrameCtrl::sheetMsg(const QString& msg, const QString& btnString, std::function<void()> btnAction)
{
    // Hides a sheet still showing, so BeginSheet sizes and places it afresh for the new text.
    endSheetMsg();
    m_labSheetMsg->setText(msg);
    // Tests for null, not for empty: QString() gives the default title, while a non-null empty
    // string is shown as it is.
    m_btnSheetOK->setText(btnString.isNull() ? CommonText("mainframeWnd_btn_IKnow") : btnString);
    m_sheetAction = std::move(btnAction);
    BeginSheet(m_wndSheetMsg, *this);
}

void TQWndMainFrameCtrl::onIKnow()
{
    endSheetMsg();
}

void TQWndMainFrameCtrl::endSheetMsg()
{
    EndSheet(m_wndSheetMsg);
}

void TQWndMainFrameCtrl::alertMsg(const QString& msg, const QString& btnString, std::function<void()> btnAction)
{
    endAlertMsg();
    m_labAlertMsg->setText(msg);
    m_btnAlertOK->setText(btnString);
    m_alertAction = std::move(btnAction);
    // The nested loop: events keep arriving while the alert is up.
    const QPointer<QDialog> alert = m_wndAlertMsg;
    // Returns only when done is called, from the button's action or from endAlertMsg elsewhere. By
    // then other events may have changed the window, so callers should do their work before
    // raising the alert.
    alert->exec();
}

void TQWndMainFrameCtrl::endAlertMsg()
{
    if (m_wndAlertMsg && m_wndAlertMsg->isVisible())
        m_wndAlertMsg->done(0);
    // Runs even when no alert is visible. As alertMsg starts by calling this method, raising an
    // alert also stops a local recording and closes the recording-finished window.
    StopLocalRecording();
    CloseRecordComplete();
}

void TQWndMainFrameCtrl::StopLocalRecording()
{
    if (isRecording())
        m_playRecordItem->stopRecord();
}

// No flag records this: the answer comes from the control's parent and visibility. Moving or
// hiding the control, or hiding the window around it, therefore changes what StopLocalRecording
// does.
bool TQWndMainFrameCtrl::isRecording() const
{
    return m_playRecordItem && m_playRecordItem->parentWidget() == m_toolbarItemRecording.data() &&
           m_playRecordItem->isVisible();
}

// --- Resizing ----------------------------------------------------------------------------

void TQWndMainFrameCtrl::windowDidResize()
{
    // This method and windowDidEndLiveResize divide the work by split type, with an overlap from
    // 17 to 64. Split 4 is laid out only here, 36 in both, and 100 only at the end of the resize;
    // the data area follows here in each case.
    if (m_panels.videoArea->splitType() <= 64)
        m_panels.videoArea->viewDidResize();
    m_panels.dataArea->viewDidResize();
}

void TQWndMainFrameCtrl::windowDidEndLiveResize()
{
    if (m_panels.videoArea->splitType() >= 17)
        m_panels.videoArea->viewDidResize();
}
