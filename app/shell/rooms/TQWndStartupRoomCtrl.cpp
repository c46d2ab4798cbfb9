/*
 * Runs the entry into a room from the first request to the meeting window. A caller binds the
 * core's adaptor with initAction, shows the window and starts the entry at once or after a
 * server-address query; the core then answers through the state callbacks. Success leads,
 * sometimes through an update check, to enterMeetingRoom, while failures lead through a message
 * sheet to backToLogin. Login parameters travel through the cache of ConfDataContainerAdaptor, so
 * a typed password must be stored there before the core is asked to go on. What a lost meeting
 * window left behind is held in ReconnectCarryOver, whose notice is taken by whichever exit comes
 * first.
 */
#include "shell/rooms/TQWndStartupRoomCtrl.h"

#include "bridge/ConfConfigAdaptor.h"
#include "bridge/UserMgrAdaptor.h"
#include "bridge/container/ConfDataContainerAdaptor.h"
#include "bridge/features/ConfigChannelAdapter.h"
#include "bridge/features/FeatureManager.h"
#include "bridge/features/LocalFeatureJSONModel.h"
#include "bridge/objects/RoomUserInfoObj.h"
#include "bridge/states/MeetingRoomStateAdaptor.h"
#include "platform/ui/PictureStore.h"
#include "platform/ui/QueuedCall.h"
#include "shell/EntryWindowKit.h"
#include "shell/GlobalMethods.h"
#include "shell/ShellDefaults.h"
#include "shell/TQCommonString.h"
#include "shell/TQLogAdaptor.h"
#include "shell/login/MeetingFrontManager.h"
#include "shell/login/TQWndLoginCtrl.h"
#include "shell/rooms/MeetingWindowLink.h"
#include "shell/rooms/ReconnectCarryOver.h"
#include "shell/services/FeatureModel.h"
#include "shell/start/AppDelegate.h"
#include "shell/start/TQMainMenuController.h"
#include "shell/update/UpdateVersionCheck.h"
#include "uikit/buttons/DefaultButton.h"
#include "uikit/windows/TQLoading.h"

#include <QCoreApplication>
#include <QUrl>
#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

// The width before widening: windowDidLoad remembers it, OnState may exceed it for a long step
// text, and onBeforShowWindow returns to it.
constexpr int kStartupRoomWidth = 360;
constexpr int kStartupRoomHeight = 150;
constexpr int kStartupRoomBannerHeight = 50;
// Sheets hang this far below the window's top edge.
constexpr qreal kSheetDrop = 22;
// Put directly behind AppDelegate::analysisUrl when the server addresses name no place for the
// report; the leading slash is the one that joins the two.
constexpr char kDevicesPath[] = "/analysis/v2/clients/devices/";

using shell::Place;

} // namespace

TQWndStartupRoomCtrl& TQWndStartupRoomCtrl::instance()
{
    return ProcessWindow<TQWndStartupRoomCtrl>::instance();
}

TQWndStartupRoomCtrl* TQWndStartupRoomCtrl::existing()
{
    return ProcessWindow<TQWndStartupRoomCtrl>::existing();
}

// The opener and the quit action start as the real desktop ones and stay so until SetOpenUrl or
// SetTerminate replaces them. The update request and the device report start empty.
TQWndStartupRoomCtrl::TQWndStartupRoomCtrl()
    : m_updateReceiver(std::make_unique<shell::ClientUpdateReceiver<TQWndStartupRoomCtrl>>(*this)),
      m_openUrl(shell::DesktopOpener()),
      m_terminate(shell::ApplicationQuit())
{
}

// Defined here because the unique_ptr to ClientUpdateReceiver needs the complete type to delete
// it, and the header only declares that template.
TQWndStartupRoomCtrl::~TQWndStartupRoomCtrl() = default;

// A borrowed pointer: the window keeps ownership, so it must not be deleted or kept longer than
// the window.
ClientUpdateDelegate* TQWndStartupRoomCtrl::clientUpdateReceiver() const
{
    return m_updateReceiver.get();
}

// The store is kept twice, because there are two update paths: m_store goes to the
// UpdateVersionCheck made for each company query, and the rebuilt prompt serves the core's own
// check in OnNeedUpdate.
void TQWndStartupRoomCtrl::SetUpdateStore(const ClientUpdatePrompt::Store& store)
{
    m_store = store;
    m_updatePrompt = ClientUpdatePrompt(store);
}

// ---------------------------------------------------------------------------------------------
// Loading and texts

QWidget* TQWndStartupRoomCtrl::loadWindow()
{
    auto* window = new QWidget;
    window->setObjectName(QStringLiteral("TQWndStartupRoom"));
    window->setFixedSize(kStartupRoomWidth, kStartupRoomHeight);
    // This title stands until languageChanged sets the one for the current language and mode.
    window->setWindowTitle(QStringLiteral("进入会议室"));
    if (TQMainMenuController* menu = TQMainMenuController::instance())
        menu->AttachMenuBar(window, TQMainMenuController::MenuBarKind::BeforeMeeting);
    m_imgTitlebar = Place<QLabel>(window, "img_Titlebar", {0, 0, kStartupRoomWidth, kStartupRoomBannerHeight});
    m_imgTitlebar->setScaledContents(true);
    m_loadLoad = Place<TQLoading>(window, "load_Load", {24, 78, 32, 32});
    m_labState = Place<QLabel>(window, "lab_State", {68, 78, 200, 32});
    m_labState->setAlignment(Qt::AlignVCenter | Qt::AlignLeft);
    // The sheet must exist before the close hooks below are set, since the second one dereferences
    // it. Both hooks share windowShouldClose, which tells the two windows apart by pointer.
    BuildPasswordSheet(window);
    shell::OnDesktopClose(*window, *this, [this](QWidget* closing) { return windowShouldClose(closing); });
    shell::OnDesktopClose(*m_wndNeedPsd, *this, [this](QWidget* closing) { return windowShouldClose(closing); });
    return window;
}

void TQWndStartupRoomCtrl::BuildPasswordSheet(QWidget* window)
{
    // As a child of the window the sheet is deleted with it by Qt. It is built once and afterwards
    // only shown and hidden.
    m_wndNeedPsd = new QDialog(window);
    m_wndNeedPsd->setObjectName(QStringLiteral("wnd_NeedPsd"));
    m_wndNeedPsd->setWindowModality(Qt::WindowModal);
    m_wndNeedPsd->setFixedSize(320, 170);
    QDialog* sheet = m_wndNeedPsd;
    m_labExplain = Place<QLabel>(sheet, "lab_Explain", {20, 14, 280, 24});
    m_labRoomPsd = Place<QLabel>(sheet, "lab_RoomPsd", {20, 50, 90, 26});
    m_editRoomPsd = Place<QLineEdit>(sheet, "edit_RoomPsd", {114, 50, 186, 26});
    m_editRoomPsd->setEchoMode(QLineEdit::Password);
    m_labMsg = Place<QLabel>(sheet, "lab_Msg", {20, 84, 280, 24});
    m_btnCancel = Place<QPushButton>(sheet, "btn_Cancel", {110, 124, 90, 30});
    // Push buttons in a dialog are auto-default, so without this a focused Cancel would take the
    // Enter key from the OK button, which windowDidLoad makes the default.
    m_btnCancel->setAutoDefault(false);
    m_btnOk = Place<QPushButton>(sheet, "btn_Ok", {210, 124, 90, 30});
    QObject::connect(m_btnOk, &QPushButton::clicked, this, [this] { onEnterPsdOK(); });
    QObject::connect(m_btnCancel, &QPushButton::clicked, this, [this] { onEnterPsdCancel(); });
}

void TQWndStartupRoomCtrl::windowDidLoad()
{
    m_imgTitlebar->setPixmap(platform::ui::PictureStore::Default().Picture(QStringLiteral("img-selectroom-titlebar")));
    uikit::SetDefaultButton(*m_wndNeedPsd, *m_btnOk);
    // Loading resets both flags, so a mode set before the window is loaded would be lost. That is
    // why reconnectMeetingRoom runs initAction, which asks for the window, before it sets the
    // reconnect mode.
    m_isReconnectModel = false;
    m_isStartingUpRoom = false;
    m_defaultWindowWidth = static_cast<quint64>(window()->width());
}

// The title follows the mode only when this runs; setIsReconnectModel does not touch it. The
// progress label also falls back to its general text until the next OnState with a step of its
// own.
void TQWndStartupRoomCtrl::languageChanged()
{
    window()->setWindowTitle(CommonText(m_isReconnectModel ? "startupMeetingRoomWnd_Title_Reconnect" : "MainTitle"));
    m_labState->setText(CommonText("startupMeetingRoomWnd_lab_State"));
    m_labExplain->setText(CommonText("startupMeetingRoomWnd_lab_Explain"));
    m_labRoomPsd->setText(CommonText("startupMeetingRoomWnd_lab_RoomPsd"));
    m_labMsg->setText(CommonText("startupMeetingRoomWnd_lab_Msg"));
    m_btnCancel->setText(CommonText("startupMeetingRoomWnd_btn_Cancel"));
    m_btnOk->setText(CommonText("startupMeetingRoomWnd_btn_Ok"));
}

// Only the vertical position is replaced. It counts from the window's bottom edge, so a window 150
// high gives 150 - 22 = 128, which is 22 below the top.
QRectF TQWndStartupRoomCtrl::willPositionSheet(QWidget& window, QWidget& /*sheet*/, const QRectF& proposed)
{
    return QRectF(proposed.x(), window.height() - kSheetDrop, proposed.width(), proposed.height());
}

// ---------------------------------------------------------------------------------------------
// Adaptors and showing

void TQWndStartupRoomCtrl::initAction()
{
    // Called for its effect, not its result: the window and its controls have to be there before
    // the core can call back into them.
    window();
    if (m_startupRoomActionAdaptor)
        m_startupRoomActionAdaptor->setUICallback(this);
    else
        m_startupRoomActionAdaptor = std::make_unique<StartUpRoomStateAdaptor>(this);
    // Other logins get no update-check adaptor here, so m_clientUpdateAction can be null and is
    // tested wherever it is used.
    if (!MeetingFrontManager::instance().isOpenByLink())
        return;
    if (m_clientUpdateAction)
    {
        m_clientUpdateAction->stop();
        m_clientUpdateAction->setUICallback(m_updateReceiver.get());
    }
    else
    {
        m_clientUpdateAction = std::make_unique<ClientUpdateAdaptor>(m_updateReceiver.get());
    }
}

// Entering reconnect mode leaves the carry-over alone, because centreArea still needs the lost
// window's frame and the messages still need its notice.
void TQWndStartupRoomCtrl::setIsReconnectModel(bool reconnect)
{
    m_isReconnectModel = reconnect;
    // A fresh entry (from the room selection) is no reconnect: nothing of a lost meeting
    // window is carried into it.
    if (!reconnect)
        ReconnectCarryOver::instance().forget();
}

QRect TQWndStartupRoomCtrl::centreArea(QWidget& shown)
{
    // A missing frame, or one without a positive width and height, falls through to the ordinary
    // centring below.
    if (m_isReconnectModel)
        if (const std::optional<QRect> lost = ReconnectCarryOver::instance().frame(); lost && lost->isValid())
            return *lost;
    return TQWindowController::centreArea(shown);
}

// Undoes the widening of an earlier entry. A window that OnState stretched from 360 to 480 is
// shown at 360 again; the height is kept.
void TQWndStartupRoomCtrl::onBeforShowWindow()
{
    QWidget* wnd = window();
    if (static_cast<quint64>(wnd->width()) > m_defaultWindowWidth)
        wnd->setFixedSize(static_cast<int>(m_defaultWindowWidth), wnd->height());
}

void TQWndStartupRoomCtrl::onAfterShowWindow()
{
    // Each showing counts password attempts afresh, so the first request for a password comes
    // without the message line of a repeated one.
    m_inputPsdCount = 0;
    // From now on a desktop close of the window cancels the start-up and returns to the login
    // window; enterMeetingRoom ends this.
    m_isStartingUpRoom = true;
    m_loadLoad->startLoading();
    if (!m_startupRoomActionAdaptor)
        initAction();
}

void TQWndStartupRoomCtrl::startMeetingRoom()
{
    if (m_startupRoomActionAdaptor)
        m_startupRoomActionAdaptor->StartupMeetingRoom();
}

// Asks for the server addresses first and lets OnServerAddressesQueried decide how to go on. The
// answer is passed on by a call queued on the application object, and the QPointer is tested
// inside that call, so an answer that arrives after the window is gone is dropped.
void TQWndStartupRoomCtrl::startupMeetingRoom()
{
    QPointer<TQWndStartupRoomCtrl> self(this);
    MeetingFrontManager::instance().queryConfigServerAddressesInfo(
        true, true, [self](qint64 kind, bool success, qint64 /*errorCode*/) {
            platform::ui::QueueCall(QCoreApplication::instance(), [self, kind, success] {
                if (self)
                    self->OnServerAddressesQueried(kind, success);
            });
        });
}

void TQWndStartupRoomCtrl::OnServerAddressesQueried(qint64 kind, bool success)
{
    FeatureManager::localFeatureSet();
    if (success)
    {
        startMeetingRoom();
        return;
    }
    // A failure of kind 2 does not stop the entry. The update check, where there is one, gets the
    // cached login and network parameters, and the room start-up is requested right after it
    // without waiting for its answer.
    if (kind == 2)
    {
        ConfDataContainerAdaptor* container = ConfDataContainerAdaptor::getInstance();
        auto login = std::make_shared<LoginParamObj>();
        auto network = std::make_shared<NetworkParamObj>();
        container->getLoginParamFromCache(login);
        container->getNetworkParamFromCache(network);
        if (ConfigChannelAdapter* channel = ConfigChannelAdapter::getInstance())
            channel->clear();
        if (m_clientUpdateAction)
            m_clientUpdateAction->startUpdate(login, network);
        startMeetingRoom();
    }
    else if (kind == 1)
    {
        // A failure of kind 1 ends the entry: the sheet's OK goes back to the login window.
        showMsg(CommonText("GetServerAddressFailed"), window());
    }
}

// Cancels and closes without opening the login window; backToLogin is the way out that does.
void TQWndStartupRoomCtrl::quitStartup()
{
    if (m_startupRoomActionAdaptor)
        m_startupRoomActionAdaptor->CancelStartup();
    close();
}

void TQWndStartupRoomCtrl::backToLogin()
{
    close();
    // A reconnect given up without a message of its own (the person cancelled) still says what
    // the loss ended, over the login window.
    const QString notice = ReconnectCarryOver::instance().takeNotice();
    // Must follow takeNotice, or the notice would be dropped unread. After a failure sheet the
    // notice has already been taken by WithLostRoomNotice, so it is empty here and is not shown a
    // second time.
    ReconnectCarryOver::instance().forget();
    TQWndLoginCtrl& login = TQWndLoginCtrl::instance();
    login.resetLoginInfoAfterUrlLogin();
    login.initAction();
    login.showTQWindow();
    if (!notice.isEmpty())
        shell::ShowOkSheet(notice, login.window());
}

// Taking the notice uses it up, so it appears in one message. With text A and notice B the result
// is A, a blank line, then B; without a notice the text comes back unchanged.
QString TQWndStartupRoomCtrl::WithLostRoomNotice(const QString& text)
{
    const QString notice = ReconnectCarryOver::instance().takeNotice();
    return notice.isEmpty() ? text : text + QStringLiteral("\n\n") + notice;
}

void TQWndStartupRoomCtrl::exitStartMeeting()
{
    // The program is about to end and no window remains to show the notice, so it goes to the log.
    if (const QString notice = ReconnectCarryOver::instance().takeNotice(); !notice.isEmpty())
        TQLogAdaptor::Log(QStringLiteral("startup: the program ends after a lost room: %1").arg(notice));
    close();
    // The core is told to leave before the application is asked to quit.
    if (m_startupRoomActionAdaptor)
        m_startupRoomActionAdaptor->ExitStartupMeetingRoom();
    m_terminate();
}

// ---------------------------------------------------------------------------------------------
// Progress and the room password

void TQWndStartupRoomCtrl::OnState(qint64 state)
{
    // State 0 is no step to show: the label and the window keep what they have.
    if (state == 0)
        return;
    ConfDataContainerAdaptor* container = ConfDataContainerAdaptor::getInstance();
    // At this step the current room is read from the container, because its company ID selects the
    // network features to obtain. The configuration channel is cleared before that.
    if (state == 5)
    {
        if (ConfigChannelAdapter* channel = ConfigChannelAdapter::getInstance())
            channel->clear();
        auto room = std::make_shared<RoomInfoObj>();
        container->getCurrentRoomInfo(room);
        FeatureManager::obtainNetworkFeatureWithCompanyID(room->dwCompanyID);
    }
    // The label is fitted to the new text, and the window grows by the same amount when the label
    // would pass its right edge. From the initial layout, with the label at 68 and 200 wide, a
    // text of 320 reaches 388, beyond 360, so the window becomes 360 + 320 - 200 = 480 and keeps
    // its margin of 92. A text of 280 ends at 348 and leaves the window alone.
    const int oldWidth = m_labState->width();
    m_labState->setText(TQCommonString::getCommonStringByKey(QStringLiteral("startupMeetingRoomWnd_StartupState_%1").arg(state)));
    const int newWidth = m_labState->sizeHint().width();
    m_labState->resize(newWidth, m_labState->height());
    QWidget* wnd = window();
    if (m_labState->x() + newWidth > wnd->width())
    {
        wnd->setFixedSize(wnd->width() + newWidth - oldWidth, wnd->height());
        // Resizing keeps the top left corner in place, so the wider window has to be centred
        // again.
        centreWindow(*wnd);
    }
}

// Returns before anything is typed, since opening the sheet does not block. The password comes
// later through onEnterPsdOK, or the entry is given up through onEnterPsdCancel.
bool TQWndStartupRoomCtrl::InputRoomPassword()
{
    openPsdSheet();
    return false;
}

void TQWndStartupRoomCtrl::openPsdSheet()
{
    window();
    // Hidden at the first request, when the count is 0; after one OK the count is 1 and a renewed
    // request shows the message.
    m_labMsg->setVisible(m_inputPsdCount != 0);
    platform::ui::PlaceSheet(*m_wndNeedPsd, *window());
    m_wndNeedPsd->open();
    m_editRoomPsd->setFocus();
    // The progress animation rests while the entry waits for the person; onEnterPsdOK starts it
    // again.
    m_loadLoad->stopLoading();
}

void TQWndStartupRoomCtrl::closePsdSheet()
{
    // Hiding sends no close event, unlike closing. That matters because windowShouldClose itself
    // calls this method.
    m_wndNeedPsd->hide();
}

void TQWndStartupRoomCtrl::onEnterPsdOK()
{
    closePsdSheet();
    // Counts presses of OK, an empty password included.
    ++m_inputPsdCount;
    ConfDataContainerAdaptor* container = ConfDataContainerAdaptor::getInstance();
    auto login = std::make_shared<LoginParamObj>();
    // The cached parameters are read, given the new password and written back whole, so the other
    // login fields survive.
    container->getLoginParamFromCache(login);
    login->strRoomPassword = m_editRoomPsd->text();
    m_editRoomPsd->clear();
    // Has to come before the request below, which carries no password itself.
    container->setLoginParamToCache(login);
    m_loadLoad->startLoading();
    if (m_startupRoomActionAdaptor)
        m_startupRoomActionAdaptor->StartupMeetingRoomWhenInputRoomPassWord();
}

// The typed text is cleared so that a later request starts with an empty field, and the core is
// told to cancel before the login window takes over.
void TQWndStartupRoomCtrl::onEnterPsdCancel()
{
    closePsdSheet();
    m_editRoomPsd->clear();
    m_loadLoad->stopLoading();
    if (m_startupRoomActionAdaptor)
        m_startupRoomActionAdaptor->CancelStartup();
    backToLogin();
}

// ---------------------------------------------------------------------------------------------
// Results and the hand-over

void TQWndStartupRoomCtrl::OnActionResult(qint64 result)
{
    // Zero is success; other values are error codes whose text is looked up for the sheet.
    if (result != 0)
    {
        showErrorByErrorCode(false, result);
        return;
    }
    MeetingFrontManager& front = MeetingFrontManager::instance();
    front.saveLoginParamToConfig();
    ConfDataContainerAdaptor* container = ConfDataContainerAdaptor::getInstance();
    auto user = std::make_shared<RoomUserInfoObj>();
    // Without a user manager or a local user the remembered last user stays as it was.
    if (std::shared_ptr<UserMgrAdaptor> users = container->userMgr(); users && users->getLocalUser(user))
    {
        platform::UserDefaults& defaults = shell::AppUserDefaults();
        defaults.SetObject(shell::kConfigLastUserID, static_cast<int64_t>(user->dwUserID));
        defaults.SetObject(shell::kConfigLastUserName, user->strUserName.toStdString());
    }
    // With an entrance configuration the entry pauses here: the update check goes on through its
    // host's enterMeetingRoom or exitStartMeeting. Otherwise the meeting window is opened at once.
    if (front.isSuccessEntranceConfigRep())
    {
        auto room = std::make_shared<RoomInfoObj>();
        container->getCurrentRoomInfo(room);
        updateVersionWithCompanyID(room->dwCompanyID, shell::ReadClientConfigObj()->strProductID);
    }
    else
    {
        enterMeetingRoom();
    }
}

// The core sends no code with this message, so a number from the custom set is used, as in
// OnSessionCreateFailed.
void TQWndStartupRoomCtrl::OnSessionClosed()
{
    showErrorByErrorCode(true, 1);
}

void TQWndStartupRoomCtrl::OnSessionCreateFailed()
{
    showErrorByErrorCode(true, 2);
}

void TQWndStartupRoomCtrl::updateVersionWithCompanyID(quint64 companyID, const QString& productID)
{
    // The host's callbacks hold a QPointer rather than this, so one that is called after the
    // window has been destroyed does nothing.
    QPointer<TQWndStartupRoomCtrl> self(this);
    UpdateVersionCheck::Host host;
    host.window = window();
    host.enterMeetingRoom = [self] {
        if (self)
            self->enterMeetingRoom();
    };
    host.exitStartMeeting = [self] {
        if (self)
            self->exitStartMeeting();
    };
    host.openUrl = m_openUrl;
    UpdateVersionCheck check(MeetingFrontManager::instance(), std::move(host), m_updateRequest, m_store);
    check.updateVersionWithCompanyID(companyID, productID);
}

// The frame and notice of the lost window have to be in ReconnectCarryOver before this is called;
// without a valid frame the window is centred in the ordinary way. The adaptor is bound first so
// that the start-up request has a callback to answer to.
void TQWndStartupRoomCtrl::reconnectMeetingRoom()
{
    initAction();
    setIsReconnectModel(true);
    if (m_startupRoomActionAdaptor)
        m_startupRoomActionAdaptor->StartupMeetingRoom();
    showTQWindow();
}

void TQWndStartupRoomCtrl::enterMeetingRoom()
{
    close();
    // The entry is over, so a desktop close of this window no longer cancels anything.
    m_isStartingUpRoom = false;
    if (m_startupRoomActionAdaptor)
        m_startupRoomActionAdaptor->StartupSuccess();
    // Without a link no meeting window is opened here, but the core has been told of the success
    // and the report is still sent.
    if (MeetingWindowLink* meeting = meetingWindowLink())
    {
        meeting->instance();
        meeting->initAction();
        meeting->showTQWindow();
        // Asked for only after the meeting window's initAction, and it may still be null. The room
        // is started last, when the window that displays it is already shown.
        if (MeetingRoomStateAdaptor* adaptor = meeting->meetingRoomActionAdaptor())
            adaptor->startMeetingRoom();
    }
    sendDeviceReport();
}

void TQWndStartupRoomCtrl::sendDeviceReport()
{
    // What the report needs of the main thread's objects is read here; the post itself runs on
    // the feature model's report queue.
    QString url = MeetingFrontManager::instance().serverAddressByUrlKey(QStringLiteral("ANALYSIS_POST_DEVICES"));
    // An address from the server list wins; the analysis base with the fixed path is the fallback.
    if (url.isEmpty())
    {
        const QString base = AppDelegate::analysisUrl();
        // No deployment named a collection host: nothing is sent.
        if (base.isEmpty())
            return;
        url = base + QLatin1String(kDevicesPath);
    }
    // Only to a whole web address: a path without its server (as a private site may name its
    // services) or a mistyped setting is not sent anywhere.
    const QUrl address(url, QUrl::StrictMode);
    // The host is tested separately because a bare path such as kDevicesPath is a valid QUrl with
    // an empty host. QUrl stores the scheme in lower case, so an address written with capitals
    // passes too.
    if (!address.isValid() || address.host().isEmpty() ||
        (address.scheme() != QLatin1String("https") && address.scheme() != QLatin1String("http")))
    {
        TQLogAdaptor::Log(QStringLiteral("device report: no address to send it to (%1)").arg(url));
        return;
    }
    auto room = std::make_shared<RoomInfoObj>();
    ConfDataContainerAdaptor::getInstance()->getCurrentRoomInfo(room);
    auto model = std::make_shared<LocalFeatureJSONModel>();
    model->appkey = GlobalMethods::appKey(true);
    model->version = GlobalMethods::productVersion();
    // Relies on a new model already having its meetingObj; nothing here creates one.
    model->meetingObj->bpartnerId = static_cast<qint64>(room->dwCompanyID);
    model->meetingObj->meetingStatus = QStringLiteral("in");
    model->url = url;
    // The model is shared with its receiver, and the upload goes on in a worker, so it must not be
    // changed after this point.
    if (m_deviceReport)
        m_deviceReport(model);
    else
        FeatureModel::instance().uploadDeviceInfosWithModel(model);
}

// ---------------------------------------------------------------------------------------------
// The core's update check

bool TQWndStartupRoomCtrl::OnNeedUpdate(bool force, const QString& updateVersion, const QStringList& downloadUrl)
{
    auto stored = std::make_shared<LoginParamObj>();
    if (auto config = ConfDataContainerAdaptor::getInstance()->config())
        config->ReadLoginParam(stored);
    // An optional update is passed over without asking when the login came with parameters and the
    // stored configuration has bSetServerAddr set; the start-up then continues as if the person
    // had chosen to update later. A forced update is not passed over.
    if (!force && TQWndLoginCtrl::instance().isLoginWithParam() && stored->bSetServerAddr)
    {
        if (m_startupRoomActionAdaptor)
            m_startupRoomActionAdaptor->StartupMeetingRoomWhenUpdateLater();
        return true;
    }
    // The prompt has to take in the version and addresses before its alert is put up as a sheet.
    // The answer arrives later in onUpdateReturnCode.
    m_updatePrompt.OnNeedUpdate(force, updateVersion, downloadUrl);
    QPointer<TQWndStartupRoomCtrl> self(this);
    platform::ui::BeginSheet(m_updatePrompt.alert(), *window(), [self](int returnCode) {
        if (self)
            self->onUpdateReturnCode(returnCode);
    });
    return true;
}

void TQWndStartupRoomCtrl::onUpdateReturnCode(int returnCode)
{
    const QString address = m_updatePrompt.onUpdateReturnCode(returnCode);
    // A null address means that no download was chosen, and the start-up continues. The test is
    // for null, not for empty, so the two must be kept apart in the prompt.
    if (address.isNull())
    {
        if (m_startupRoomActionAdaptor)
            m_startupRoomActionAdaptor->StartupMeetingRoomWhenUpdateLater();
        return;
    }
    m_openUrl(address);
    exitStartMeeting();
}

void TQWndStartupRoomCtrl::OnNotNeedUpdate()
{
    if (m_startupRoomActionAdaptor)
        m_startupRoomActionAdaptor->StartupMeetingRoom();
}

// Translates the check's result into this window's custom error numbers: 1 becomes 5, and 2 shares
// its message with OnSessionCreateFailed. Other results show nothing.
void TQWndStartupRoomCtrl::OnCheckUpdateFail(int result)
{
    if (result == 1)
        showErrorByErrorCode(true, 5);
    else if (result == 2)
        showErrorByErrorCode(true, 2);
}

// ---------------------------------------------------------------------------------------------
// Messages and closing

void TQWndStartupRoomCtrl::showMsg(const QString& text, QWidget* parentWnd)
{
    QPointer<TQWndStartupRoomCtrl> self(this);
    // The sheet does not block, so the return to the login window happens in its callback. Answers
    // other than the first button leave the window as it is.
    shell::ShowOkSheet(WithLostRoomNotice(text), parentWnd, [self](int code) {
        if (self && code == platform::ui::Alert::kFirstButtonReturn)
            self->backToLogin();
    });
}

void TQWndStartupRoomCtrl::showErrorByErrorCode(bool custom, qint64 errorCode)
{
    QPointer<TQWndStartupRoomCtrl> self(this);
    shell::ShowOkSheet(WithLostRoomNotice(TQCommonString::getErrorMsgStringByErrorCode(custom, errorCode)), window(),
                       [self](int code) {
        if (!self || code != platform::ui::Alert::kFirstButtonReturn)
            return;
        // After a failed reconnect the old meeting window may still exist; it has to go before the
        // login window appears.
        LeaveMeetingWindow();
        self->backToLogin();
    });
}

void TQWndStartupRoomCtrl::LeaveMeetingWindow()
{
    MeetingWindowLink* meeting = meetingWindowLink();
    // Checked first so that leaving does not bring a meeting window into being just to destroy it.
    if (!meeting || !meeting->bExistInstance())
        return;
    // The room is left while the meeting window still exists; the frame is destroyed afterwards.
    meeting->quitMeetingRoom();
    meeting->destroyMainFrame();
}

bool TQWndStartupRoomCtrl::windowShouldClose(QWidget* closing)
{
    if (closing == m_wndNeedPsd)
    {
        closePsdSheet();
        return true;
    }
    // True from the showing of the window until enterMeetingRoom. A close in that time gives up
    // the entry, so the core is cancelled and the login window returns; outside it the window just
    // closes.
    if (m_isStartingUpRoom)
    {
        if (m_startupRoomActionAdaptor)
            m_startupRoomActionAdaptor->CancelStartup();
        backToLogin();
    }
    return true;
}
