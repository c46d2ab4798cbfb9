/*
 * Runs the login window: an account or guest form, a waiting view in the same place, and a
 * server-settings sheet. A click on the login button is checked, written into the login record and
 * the container's cache, and followed by a query for the server addresses; the answer leads to the
 * core's login, to an update check that comes first, or straight to the startup room. A launch
 * link fills the same fields and record but goes to the startup room at once. The record, the
 * network object and the form are shared state: the record is filled from the configuration before
 * the form shows it, and the form is stored in the cache before the core is asked anything.
 * Answers that arrive later find the window through a guarded pointer, since it may be gone by
 * then.
 */
#include "shell/login/TQWndLoginCtrl.h"

#include "bridge/container/ConfDataContainerAdaptor.h"
#include "bridge/features/ConfigChannelAdapter.h"
#include "bridge/features/FeatureManager.h"
#include "bridge/objects/ClientConfigObj.h"
#include "bridge/objects/tagOEMInfoObj.h"
#include "platform/ui/Alert.h"
#include "platform/ui/PictureStore.h"
#include "platform/ui/QueuedCall.h"
#include "shell/EntryWindowKit.h"
#include "shell/ShellDefaults.h"
#include "shell/TQCommonString.h"
#include "shell/TQLogAdaptor.h"
#include "shell/login/LoginBanner.h"
#include "shell/login/LoginFieldChecks.h"
#include "shell/login/MeetingFrontManager.h"
#include "shell/login/RememberedPassword.h"
#include "shell/rooms/TQWndSelectRoomCtrl.h"
#include "shell/rooms/TQWndStartupRoomCtrl.h"
#include "shell/start/ProcessWindow.h"
#include "uikit/buttons/DefaultButton.h"
#include "uikit/buttons/TQ4StateButton.h"
#include "uikit/buttons/TQSwitchButtonItem.h"
#include "uikit/lists/TQComboBox.h"
#include "uikit/text/BRNumberField.h"
#include "uikit/text/KitText.h"
#include "uikit/text/TQPsdTextEdit.h"
#include "uikit/text/TQTextEdit.h"
#include "uikit/windows/TQLoading.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

constexpr int kLoginWidth = 420;
constexpr int kLoginHeight = 560;
constexpr int kLoginBannerHeight = 150;
// Both limits are lengths, enforced by cutting the text in controlTextDidChange. Five digits hold
// the highest port, 65535, but 99999 fits as well: the value is not checked here.
constexpr int kMaxAddressLength = 128;
constexpr int kMaxPortLength = 5;

using shell::Place;

QPixmap Picture(const QString& name)
{
    return platform::ui::PictureStore::Default().Picture(name);
}

// The result can be null; the callers test it and then go on with what they already have.
std::shared_ptr<ConfConfigAdaptor> ContainerConfig()
{
    return ConfDataContainerAdaptor::getInstance()->config();
}

// The order is the switch's index order: left is item 0, the account form, and right is item 1,
// the guest form. windowDidLoad adds the items in this order, and setTitle and setActive count on
// it.
const char* const kSwitchSides[] = {"left", "right"};
const char* const kSwitchStates[] = {"normal", "hot", "active"};
const char* const kLoginButtonStates[] = {"normal", "hot", "press", "disable"};

// Side "left" and state "hot" give "img-login-switch-left-hot"; PictureNames and windowDidLoad
// both build the names here, so the two cannot drift apart.
QString SwitchPicture(const char* side, const char* state)
{
    return QStringLiteral("img-login-switch-%1-%2").arg(QLatin1String(side), QLatin1String(state));
}

QString LoginButtonPicture(const char* state)
{
    return QStringLiteral("img-login-loginbtn-%1").arg(QLatin1String(state));
}

// Compares the exact text, case included, so two spellings of one host are two entries. A text
// already in the list keeps its place.
void AppendAbsent(QStringList& list, const QString& text)
{
    if (!list.contains(text))
        list.push_back(text);
}

} // namespace

TQWndLoginCtrl& TQWndLoginCtrl::instance()
{
    return ProcessWindow<TQWndLoginCtrl>::instance();
}

TQWndLoginCtrl* TQWndLoginCtrl::existing()
{
    return ProcessWindow<TQWndLoginCtrl>::existing();
}

// Lists the banner, two sides with three states each and four button states, 11 names in all. A
// state added to the tables above joins the list by itself, but windowDidLoad names its states one
// by one and must be extended by hand.
QStringList TQWndLoginCtrl::PictureNames()
{
    QStringList names{shell::LoginBannerPictureName()};
    for (const char* side : kSwitchSides)
    {
        for (const char* state : kSwitchStates)
            names.push_back(SwitchPicture(side, state));
    }
    for (const char* state : kLoginButtonStates)
        names.push_back(LoginButtonPicture(state));
    return names;
}

// Makes no widgets and no adaptors: loadWindow, initAction and the update check do that. The
// clock, the link opener and the quit are held as callables, and the methods go through these
// members rather than calling the system directly.
TQWndLoginCtrl::TQWndLoginCtrl()
    : m_updateReceiver(std::make_unique<shell::ClientUpdateReceiver<TQWndLoginCtrl>>(*this)),
      m_now([] { return QDateTime::currentDateTime(); }),
      m_openUrl(shell::DesktopOpener()),
      m_terminate(shell::ApplicationQuit())
{
}

TQWndLoginCtrl::~TQWndLoginCtrl() = default;

// ---------------------------------------------------------------------------------------------
// Loading and texts

QWidget* TQWndLoginCtrl::loadWindow()
{
    auto* window = new QWidget;
    window->setObjectName(QStringLiteral("TQWndLogin"));
    // The window's own close button ends the application.
    shell::OnDesktopClose(*window, *this, [this](QWidget* closing) { return windowShouldClose(closing); });
    // The banner starts below the menu bar, never over it.
    QWidget* content = shell::ContentBelowMenuBar(*window, QSize(kLoginWidth, kLoginHeight));
    m_imgViewImage = uikit::MakeLabel(content);
    m_imgViewImage->setObjectName(QStringLiteral("imgView_Image"));
    m_imgViewImage->setGeometry(0, 0, kLoginWidth, kLoginBannerHeight);
    m_imgViewImage->setScaledContents(true);
    // Needs the geometry set above, because the banner is drawn at the label's own size, 420 by
    // 150.
    ShowBanner();
    BuildForm(content);
    BuildServerSheet(window);
    return window;
}

// Lays out both login modes on top of each other, then the waiting view over the same area. The
// form takes what the banner leaves: 560 - 150 = 410 pixels of height.
void TQWndLoginCtrl::BuildForm(QWidget* content)
{
    m_viewLogin = Place<QWidget>(content, "view_Login", {0, kLoginBannerHeight, kLoginWidth, kLoginHeight - kLoginBannerHeight});
    QWidget* form = m_viewLogin;

    // The width holds the two items of 199 that windowDidLoad adds: 2 * 199 = 398.
    m_switchBtn = Place<TQSwitchCtrl>(form, "switch_Btn", {11, 10, 398, 40});

    // Shares its rectangle with the guest's room field, as the password field below does with the
    // nickname box. onActive shows one pair and hides the other; with both visible they would
    // cover each other.
    m_cmbUser = Place<TQComboBox>(form, "cmb_User", {78, 70, 264, 42});
    m_cmbUser->setEditable(true);
    // Return submits the form; the histories fill only from accepted logins.
    m_cmbUser->setInsertPolicy(QComboBox::NoInsert);
    m_editPsd = Place<TQPsdTextEdit>(form, "edit_Psd", {78, 126, 264, 42});

    m_cmbNickName = Place<TQComboBox>(form, "cmb_NickName", {78, 126, 264, 42});
    m_cmbNickName->setEditable(true);
    m_cmbNickName->setInsertPolicy(QComboBox::NoInsert);
    m_editRoomID = Place<TQTextEdit>(form, "edit_RoomID", {78, 70, 264, 42});

    m_btnRememberPsd = Place<QCheckBox>(form, "btn_RememberPsd", {78, 180, 264, 24});

    m_btnLogin = Place<TQ4StateButton>(form, "btn_Login", {78, 220, 264, 44});
    // The window is no dialog, so Qt's default button would not answer Return here.
    uikit::SetDefaultButton(*content->window(), *m_btnLogin);

    m_btnNetSet = Place<QPushButton>(form, "btn_NetSet", {78, 330, 130, 28});
    m_btnOnlineHelp = Place<QPushButton>(form, "btn_OnlineHelp", {212, 330, 130, 28});

    // Same rectangle as the form: showLoadingView swaps the two, so whatever changes the size of
    // one must change the other.
    m_viewLoad = Place<QWidget>(content, "view_Load", {0, kLoginBannerHeight, kLoginWidth, kLoginHeight - kLoginBannerHeight});
    // Centred by its own half width: 420 / 2 - 24 = 186, which leaves 186 pixels on either side of
    // the 48.
    m_loadLoad = Place<TQLoading>(m_viewLoad, "load_Load", {kLoginWidth / 2 - 24, 100, 48, 48});
    m_labLoadState = Place<QLabel>(m_viewLoad, "lab_LoadState", {20, 170, kLoginWidth - 40, 30});
    m_labLoadState->setAlignment(Qt::AlignCenter);
    m_viewLoad->hide();

    QObject::connect(m_btnLogin, &QPushButton::clicked, this, [this] { onLogin(); });
    QObject::connect(m_btnNetSet, &QPushButton::clicked, this, [this] { onNetSet(); });
    QObject::connect(m_btnOnlineHelp, &QPushButton::clicked, this, [this] { onOnlineHelp(); });
}

// Builds the sheet once, as a child of the window; onNetSet opens the same dialog each time. What
// it held at the last opening is therefore still there, and the closing methods must leave the
// fields in a state the form can use.
void TQWndLoginCtrl::BuildServerSheet(QWidget* window)
{
    m_wndSetLogin = new QDialog(window);
    m_wndSetLogin->setObjectName(QStringLiteral("wnd_SetLogin"));
    // Blocks the login window while the sheet is open, so the form's login button cannot be
    // pressed with half-edited server fields.
    m_wndSetLogin->setWindowModality(Qt::WindowModal);
    m_wndSetLogin->setFixedSize(360, 200);
    QDialog* sheet = m_wndSetLogin;

    m_btnCustomServer = Place<QCheckBox>(sheet, "btn_CustomServer", {20, 16, 320, 24});
    m_labSrvAddress = Place<QLabel>(sheet, "lab_SrvAddress", {20, 54, 100, 26});
    m_cmbSrvAddress = Place<QComboBox>(sheet, "cmb_SrvAddress", {124, 54, 216, 26});
    m_cmbSrvAddress->setEditable(true);
    m_cmbSrvAddress->setInsertPolicy(QComboBox::NoInsert);
    m_labPort = Place<QLabel>(sheet, "lab_Port", {20, 96, 100, 26});
    m_editPort = Place<BRNumberField>(sheet, "edit_Port", {124, 96, 216, 26});
    m_btnCancel = Place<QPushButton>(sheet, "btn_Cancel", {150, 150, 90, 30});
    // Buttons in a QDialog are auto-default from the start: with the focus on it, Cancel would
    // take the Return key meant for Save.
    m_btnCancel->setAutoDefault(false);
    m_btnSave = Place<QPushButton>(sheet, "btn_Save", {250, 150, 90, 30});
    uikit::SetDefaultButton(*sheet, *m_btnSave);

    // Listens to clicked, not toggled: setChecked in code sends no clicked, so restoring the box
    // does not run onSetServerAddr and change the login type.
    QObject::connect(m_btnCustomServer, &QCheckBox::clicked, this, [this] { onSetServerAddr(); });
    QObject::connect(m_btnSave, &QPushButton::clicked, this, [this] { onSetLoginOk(); });
    QObject::connect(m_btnCancel, &QPushButton::clicked, this, [this] { onSetLoginCancel(); });
    // textChanged also comes for text set by code, so the cut in controlTextDidChange calls itself
    // once more; the second pass finds the text within its limit and ends.
    QObject::connect(m_cmbSrvAddress->lineEdit(), &QLineEdit::textChanged, this,
                     [this] { controlTextDidChange(m_cmbSrvAddress); });
    QObject::connect(m_editPort, &QLineEdit::textChanged, this, [this] { controlTextDidChange(m_editPort); });
    // Escape and the title bar's close end the sheet as Cancel does.
    QObject::connect(m_wndSetLogin, &QDialog::rejected, this, [this] {
        // Save sets the property before it closes the sheet. onSetLoginCancel sets it before its
        // own reject(), whose signal would otherwise run the cancel a second time.
        if (m_wndSetLogin->property("closingOk").toBool())
            return;
        onSetLoginCancel();
    });
}

// Fills the widgets that loadWindow made with pictures and colours, then reads the stored login.
// It expects every widget pointer to be set.
void TQWndLoginCtrl::windowDidLoad()
{
    // A starting value only; languageChanged replaces it with what the text table says.
    m_isDisplayServerAddress = true;
    const QColor text(76, 86, 100);
    const QColor active(59, 153, 252);
    for (const char* side : kSwitchSides)
    {
        TQSwitchButtonItem* item = m_switchBtn->addItem(199);
        if (!item)
            continue;
        item->setTextColor(text, active);
        item->setImage(Picture(SwitchPicture(side, "normal")), Picture(SwitchPicture(side, "hot")),
                       Picture(SwitchPicture(side, "active")));
    }
    m_switchBtn->setCtrlDelegate(this);
    m_cmbUser->resize(264, 42);
    m_cmbNickName->resize(264, 42);
    m_cmbUser->setBorderColor(QColor(101, 111, 129));
    m_cmbNickName->setBorderColor(QColor(101, 111, 129));
    m_editPsd->setBorderColor(QColor(172, 178, 185));
    m_editRoomID->setBorderColor(QColor(172, 178, 185));
    m_btnLogin->setImages(Picture(LoginButtonPicture("normal")), Picture(LoginButtonPicture("hot")),
                          Picture(LoginButtonPicture("press")), Picture(LoginButtonPicture("disable")));
    // From here on the login record and the network object exist; the other methods use both
    // without a null test.
    ReadLoginParams();
    m_isLoginWithParam = false;
}

void TQWndLoginCtrl::ShowBanner()
{
    // The launch changes the language once the window is built, most often to the one it was
    // built in: the banner is drawn again only for another name, since drawing it is a good part
    // of the window's first frame.
    const QString productName = CommonText("ProductName");
    // The null test covers the first call, when there is no picture yet whatever the name.
    if (!m_imgViewImage->pixmap().isNull() && productName == m_bannerProductName)
        return;
    m_imgViewImage->setPixmap(shell::LoginBannerPicture(m_imgViewImage->size(), productName));
    m_bannerProductName = productName;
}

void TQWndLoginCtrl::languageChanged()
{
    TQWindowController::languageChanged();
    // Named for what is done here: no meeting has started yet.
    window()->setWindowTitle(CommonText("loginWnd_Title"));
    ShowBanner();
    // The indexes follow the order in which windowDidLoad added the items, so the items must exist
    // before the titles are set.
    m_switchBtn->setTitle(0, CommonText("loginWnd_switch_Left"));
    m_switchBtn->setTitle(1, CommonText("loginWnd_switch_Right"));
    m_cmbUser->lineEdit()->setPlaceholderText(CommonText("loginWnd_cmb_User"));
    m_editPsd->setPlaceholderString(CommonText("loginWnd_edit_Psd"));
    m_cmbNickName->lineEdit()->setPlaceholderText(CommonText("loginWnd_edit_NickName"));
    m_editRoomID->setPlaceholderText(CommonText("loginWnd_cmb_Room"));
    m_btnRememberPsd->setText(CommonText("loginWnd_btn_RememberPsd"));
    m_btnLogin->setTitle(CommonText("loginWnd_btn_Login"));
    m_btnNetSet->setText(CommonText("loginWnd_btn_NetSet"));
    m_btnOnlineHelp->setText(CommonText("loginWnd_btn_OnlineHelp"));
    m_btnCustomServer->setText(CommonText("loginWnd_btn_CustomServer"));
    m_btnCancel->setText(CommonText("loginWnd_btn_Cancel"));
    m_btnSave->setText(CommonText("loginWnd_btn_Save"));
    m_labSrvAddress->setText(CommonText("loginWnd_lab_SrvAddress"));
    m_labPort->setText(CommonText("loginWnd_lab_Port"));
    m_labLoadState->setText(CommonText("loginWnd_lab_LoadState"));
    m_wndSetLogin->setWindowTitle(CommonText("loginWnd_btn_NetSet"));
    // A switch kept among the texts: "1" turns it on, while "0" or a text that is no number gives
    // 0 and turns it off. When on, the product's servers are mixed into the address list for
    // display and taken out again before saving.
    m_isDisplayServerAddress = CommonText("DisplayServerAddress").toLongLong() != 0;
}

// ---------------------------------------------------------------------------------------------
// Adaptors and showing

void TQWndLoginCtrl::initAction()
{
    // The result is dropped on purpose: the call is there so that the window and its widgets exist
    // before an adaptor can report to them.
    window();
    if (m_loginServerAction)
    {
        // A login left over from an earlier showing is cancelled before the adaptor is pointed at
        // this window again, so its late answer is not taken for that of a new login.
        m_loginServerAction->cancelLogin();
        m_loginServerAction->setUICallback(this);
    }
    else
    {
        m_loginServerAction = std::make_unique<LoginStateAdaptor>(this);
    }
    // With a launch link no update adaptor is made here, so m_clientUpdateAction may stay null:
    // other methods test it, and StartCoreUpdateCheck makes one when it needs it.
    if (MeetingFrontManager::instance().isOpenByLink())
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

// Stops the login and the update check and brings the form back, but keeps both adaptors so that
// the next click can use them again. Works with either of them missing.
void TQWndLoginCtrl::quitLogin()
{
    if (m_loginServerAction)
        m_loginServerAction->cancelLogin();
    if (m_clientUpdateAction)
        m_clientUpdateAction->stop();
    showLoadingView(false);
}

// Fills the form from the login record, the client configuration and the OEM record each time the
// window is shown. With no server known at all it ends by opening the server sheet.
void TQWndLoginCtrl::onAfterShowWindow()
{
    showLoadingView(false);
    m_cmbNickName->hide();
    m_editRoomID->hide();
    m_switchBtn->setActive(m_loginParam->bLoginWithUnRegister ? 1 : 0);

    // Passwords are kept only in the desktop's secret store: without one the box would promise
    // what the next start cannot keep, so it is off and says why.
    const std::shared_ptr<ConfConfigAdaptor> config = ContainerConfig();
    const bool canRemember = config && config->CanKeepSecrets();
    m_btnRememberPsd->setEnabled(canRemember);
    m_btnRememberPsd->setToolTip(canRemember ? QString() : CommonText("loginWnd_RememberPsd_NoSecretStore"));
    if (!canRemember)
        TQLogAdaptor::Log(QStringLiteral("login: no secret store runs, the password is not remembered"));
    // Both are needed. A stored flag without a secret store leaves the field empty and the box
    // clear, and the next account login then writes the flag as 0.
    if (canRemember && m_loginParam->bSaveUserPassword)
    {
        m_btnRememberPsd->setChecked(true);
        m_editPsd->setStringValue(m_loginParam->strUserPassword);
    }
    else
    {
        m_btnRememberPsd->setChecked(false);
        m_editPsd->setStringValue(QStringLiteral(""));
    }
    FillHistoryBox(m_cmbUser, m_loginParam->lsUserName);
    FillHistoryBox(m_cmbNickName, m_loginParam->lsNickName);
    m_cmbUser->setEditText(m_loginParam->strLastUserName);
    m_cmbNickName->setEditText(m_loginParam->strLastNickName);
    // 0 stands for no room: the field stays empty, so its placeholder shows instead of a "0".
    m_editRoomID->setText(m_loginParam->dwLoginRoomID != 0 ? QString::number(m_loginParam->dwLoginRoomID)
                                                           : QStringLiteral(""));

    const std::shared_ptr<ClientConfigObj> clientConfig = shell::ReadClientConfigObj();
    // The product's servers go into the record's own list so that the drop-down offers them.
    // saveLoginSettingConfigToCache removes them under the same flag; a change to one condition
    // must be made to the other, or they would be saved as the user's own.
    if (!clientConfig->lsDefServer.isEmpty() && m_isDisplayServerAddress)
    {
        for (const QString& server : clientConfig->lsDefServer)
            AppendAbsent(m_loginParam->lsServerAddr, server);
    }
    // Without a product server there is nothing to switch to, so the box is on and locked.
    m_btnCustomServer->setEnabled(!clientConfig->lsDefServer.isEmpty());
    if (clientConfig->lsDefServer.isEmpty())
        m_btnCustomServer->setChecked(true);
    if (!m_loginParam->strLastServerAddr.isEmpty())
    {
        AppendAbsent(m_loginParam->lsServerAddr, m_loginParam->strLastServerAddr);
        ReloadAddressList();
        // ReloadAddressList keeps the text that was in the box, so the stored address has to be
        // set after it.
        m_cmbSrvAddress->setEditText(m_loginParam->strLastServerAddr);
    }

    auto oem = std::make_shared<tagOEMInfoObj>();
    TQCommonString::readOemInfo(oem);
    m_btnOnlineHelp->setVisible(oem->sServiceLink.contains(QLatin1String("http")));

    // Without a product server the user's own is the only one: the box stays on.
    m_btnCustomServer->setChecked(m_loginParam->bSetServerAddr != 0 || clientConfig->lsDefServer.isEmpty());
    // Both the member and the field take the stored port before EnableServerFields runs. With the
    // box off, that method copies the text of a still enabled field into m_ownPort, and an older
    // text there would replace the stored port.
    m_ownPort = QString::number(m_networkParam->dwServerPort);
    m_editPort->setText(m_ownPort);
    EnableServerFields(m_btnCustomServer->isChecked());

    // No product server and no address of the user's own: a login could reach nothing, so the
    // own-server flag is set and the sheet opens at once.
    if (clientConfig->lsDefServer.isEmpty() && m_loginParam->lsServerAddr.isEmpty())
    {
        m_loginParam->bSetServerAddr = 1;
        onNetSet();
    }
    // The two logged words mean "public cloud" and "private cloud".
    TQLogAdaptor::LogWithFormat(QStringLiteral("login type = %1")
                                    .arg(MeetingFrontManager::instance().isPublicLoginType()
                                             ? QStringLiteral("公有云")
                                             : QStringLiteral("私有云")));
}

// Index 0 shows the account fields and any other index the guest ones, the same split as in
// IsAnonymousMode; the two must agree, or the login would read hidden fields.
void TQWndLoginCtrl::onActive(qint64 index)
{
    const bool account = index == 0;
    m_cmbUser->setVisible(account);
    m_editPsd->setVisible(account);
    m_btnRememberPsd->setVisible(account);
    m_cmbNickName->setVisible(!account);
    m_editRoomID->setVisible(!account);
}

// Asks the switch, not the record: bLoginWithUnRegister holds the mode of the last stored login
// and can lag behind what the user sees until saveLoginParamConfig runs.
bool TQWndLoginCtrl::IsAnonymousMode() const
{
    return m_switchBtn->ActiveIndex() != 0;
}

// Walks from the end, so the last entry comes first, and stops after five: a, b, c, d, e, f, g
// gives g, f, e, d, c. Shorter lists come back whole, an empty one stays empty, and the stored
// history is not changed.
QStringList TQWndLoginCtrl::RecentHistory(const QStringList& history)
{
    QStringList recent;
    for (qsizetype i = history.size() - 1; i >= 0 && recent.size() < 5; --i)
        recent.push_back(history[i]);
    return recent;
}

// Clearing an editable box empties its text, and adding items to an empty one selects the first.
// The text is therefore read before and put back after, or a refill would replace what the user
// typed.
void TQWndLoginCtrl::FillHistoryBox(QComboBox* box, const QStringList& history)
{
    const QString text = box->currentText();
    box->clear();
    box->addItems(RecentHistory(history));
    box->setEditText(text);
}

// Keeps the typed text as FillHistoryBox does, but offers the whole list in its stored order, not
// the last five.
void TQWndLoginCtrl::ReloadAddressList()
{
    const QString text = m_cmbSrvAddress->currentText();
    m_cmbSrvAddress->clear();
    m_cmbSrvAddress->addItems(m_loginParam->lsServerAddr);
    m_cmbSrvAddress->setEditText(text);
}

// Switches the address and port fields with the own-server box and guards the user's port
// meanwhile. With 8443 in the field, turning off stores "8443" in m_ownPort and shows the
// product's port; turning on again brings 8443 back. A repeated call with true leaves the typed
// text alone.
void TQWndLoginCtrl::EnableServerFields(bool enable)
{
    // Read before setEnabled changes it: only a field that was enabled holds the user's own port.
    // Saving from a disabled one would store the product's port as the user's.
    const bool wasEnabled = m_editPort->isEnabled();
    if (wasEnabled && !enable)
        m_ownPort = m_editPort->text();
    m_cmbSrvAddress->setEnabled(enable);
    m_editPort->setEnabled(enable);
    // Off, the product's servers are asked on the product's port (which a run may move), and the
    // field shows that one; the user's own port comes back with the box.
    if (!enable)
        m_editPort->setText(QString::number(ConfDataContainerAdaptor::defaultLoginPort()));
    else if (!wasEnabled)
        m_editPort->setText(m_ownPort);
}

// Exactly one of the two views is visible afterwards. With the form hidden, its login button
// cannot start a second login while one runs.
void TQWndLoginCtrl::showLoadingView(bool show)
{
    if (show)
        m_loadLoad->startLoading();
    else
        m_loadLoad->stopLoading();
    m_viewLogin->setVisible(!show);
    m_viewLoad->setVisible(show);
}

// ---------------------------------------------------------------------------------------------
// Checks and the login

bool TQWndLoginCtrl::checkLoginParam()
{
    // Checks the fields of the visible mode first and then that there is a server to ask. A false
    // result has already told the user why, by a message or by the opened sheet, so the caller
    // just stops.
    LoginFieldCheck check;
    if (IsAnonymousMode())
    {
        check = CheckAnonymousLogin(m_editRoomID->text(), m_cmbNickName->currentText());
        // Unlike an account name, a nickname joins the history as soon as the fields pass, before
        // the clock check and before a server has answered.
        if (check.ok())
            AddToHistory(m_loginParam->lsNickName, m_cmbNickName->currentText());
    }
    else
    {
        // The name joins the history only once the server accepts the login (OnActionResult).
        check = CheckAccountLogin(m_cmbUser->currentText(), m_editPsd->stringValue());
    }
    if (!check.ok())
    {
        showMsg(CommonText(check.errorKey), window());
        return false;
    }
    // Opening the sheet does not wait for it to close, so the login ends here and the user has to
    // press the button again after saving a server.
    if (shell::ReadClientConfigObj()->lsDefServer.isEmpty() && m_loginParam->lsServerAddr.isEmpty())
    {
        onNetSet();
        TQLogAdaptor::Log(QStringLiteral("[clientCfg.lsDefServer count] == 0 && [_loginParam.lsServerAddr count] == 0"));
        return false;
    }
    return true;
}

// HTTPS certificates are valid for a span of time judged by the local clock, so a badly set clock
// makes the connection fail. The user is told before the request instead of getting a vague
// connection error.
bool TQWndLoginCtrl::checkHttpsTime()
{
    if (LoginClockValid(m_now()))
        return true;
    showMsg(CommonText("loginWnd_HTTPSInvalidError"), window());
    return false;
}

// The order matters: check, show the waiting view, store the form, then query.
// StartCoreUpdateCheck later reads the server from the cache, so a query sent before the store
// could go on with the previous login's server.
void TQWndLoginCtrl::onLogin()
{
    // A click that came before the core's start waits for it.
    ConfDataContainerAdaptor::getInstance()->startCore();
    m_isLoginWithParam = false;
    if (!checkLoginParam() || !checkHttpsTime())
        return;
    showLoadingView(true);
    // Marks the login as made by hand. OnActionResult reads it to decide whether the name joins
    // the history and which window follows.
    m_loginParam->bRunFromCmdLine = 0;
    saveLoginParamConfig();
    queryConfigServerAddressesInfo();
}

// Writes only the fields of the mode in use; those of the other mode keep their earlier values for
// the next time the form is filled.
void TQWndLoginCtrl::saveLoginParamConfig()
{
    const bool anonymous = IsAnonymousMode();
    // 1 is an account login and 2 a guest one; onLoginWithParam writes the same values.
    m_loginParam->nUserLoginType = anonymous ? 2 : 1;
    if (!anonymous)
    {
        m_loginParam->strLastUserName = TrimSpacesAndTabs(m_cmbUser->currentText());
        m_loginParam->bSaveUserPassword = m_btnRememberPsd->isChecked() ? 1 : 0;
        // The password goes into the record even with the box off, because this login needs it;
        // the flag above carries the user's choice along with it.
        m_loginParam->strUserPassword = m_editPsd->stringValue();
    }
    else
    {
        // Text that is no number becomes 0, which the form treats as no room.
        m_loginParam->dwLoginRoomID = m_editRoomID->text().trimmed().toULongLong();
        m_loginParam->strLastNickName = m_cmbNickName->currentText();
        ConfDataContainerAdaptor::getInstance()->setCurrentRoomInfoByID(m_loginParam->dwLoginRoomID);
    }
    m_loginParam->bLoginWithUnRegister = anonymous ? 1 : 0;
    saveLoginSettingConfigToCache();
}

// Stores the server part of the form, and is shared by the login button and the sheet's Save. It
// undoes the mixing-in of the product's servers, so that only the user's addresses are handed on.
void TQWndLoginCtrl::saveLoginSettingConfigToCache()
{
    m_loginParam->bSetServerAddr = m_btnCustomServer->isChecked() ? 1 : 0;
    m_loginParam->strLastServerAddr = m_cmbSrvAddress->currentText();
    if (m_isDisplayServerAddress)
    {
        const std::shared_ptr<ClientConfigObj> clientConfig = shell::ReadClientConfigObj();
        for (const QString& server : clientConfig->lsDefServer)
            m_loginParam->lsServerAddr.removeAll(server);
    }
    // Starts from the stored network settings, so that HandFormToCache replaces just the own-port
    // flag and the port and the other values stay as configured.
    auto network = std::make_shared<NetworkParamObj>();
    if (auto config = ContainerConfig())
        config->ReadNetParam(network);
    HandFormToCache(network);
}

void TQWndLoginCtrl::HandFormToCache(const std::shared_ptr<NetworkParamObj>& network)
{
    ConfDataContainerAdaptor* container = ConfDataContainerAdaptor::getInstance();
    // The record may hold the login address link of an earlier login, made for the server the
    // user had then (the configuration keeps the link with the record it was saved from): it
    // goes without one, so that the core makes the link of the server this form names.
    m_loginParam->strLoginAddrLink = QStringLiteral("");
    container->setLoginParamToCache(m_loginParam);
    network->bSetServerPort = m_loginParam->bSetServerAddr;
    // With the box off the field shows the product's port, so the user's own comes from m_ownPort:
    // if 8443 was kept there, 8443 is stored whatever the field shows. Text that is no number
    // gives 0.
    network->dwServerPort = (m_loginParam->bSetServerAddr ? m_editPort->text() : m_ownPort).toULongLong();
    container->setLoginNetworkParamToCache(network);
}

// The answer is queued to the application object's thread before it touches the window, and the
// pointer is tested only there. The window may have been destroyed while the query ran; then the
// answer is dropped.
void TQWndLoginCtrl::queryConfigServerAddressesInfo()
{
    QPointer<TQWndLoginCtrl> self(this);
    MeetingFrontManager::instance().queryConfigServerAddressesInfo(
        true, m_btnCustomServer->isChecked(), [self](qint64 kind, bool success, qint64 errorCode) {
            platform::ui::QueueCall(QCoreApplication::instance(), [self, kind, success, errorCode] {
                if (self)
                    self->OnServerAddressesQueried(kind, success, errorCode);
            });
        });
}

// Picks the next step of a login. On success a guest goes to the startup room and an account to
// the core's login, whose answer comes back through OnActionResult. Kind 1 ends with a message;
// kind 2 does so for the public login type, while the other type goes on through the update check.
void TQWndLoginCtrl::OnServerAddressesQueried(qint64 kind, bool success, qint64 /*errorCode*/)
{
    FeatureManager::localFeatureSet();
    if (success)
    {
        if (m_loginParam->bLoginWithUnRegister)
            enterStartUpRoom();
        else if (m_loginServerAction)
            m_loginServerAction->loginServer();
        return;
    }
    if (kind == 1)
    {
        showMsg(CommonText("GetServerAddressFailed"), window());
        showLoadingView(false);
    }
    else if (kind == 2)
    {
        if (MeetingFrontManager::instance().isPublicLoginType())
        {
            showMsg(CommonText("File_Error_0002"), window());
            showLoadingView(false);
        }
        else
        {
            startUpdateTcpReq();
        }
    }
}

// A guest moves on at once, as enterStartUpRoom arranges its own update check. For an account the
// check comes before the login: OnNotNeedUpdate then calls loginServer.
void TQWndLoginCtrl::startUpdateTcpReq()
{
    if (m_loginParam->bLoginWithUnRegister)
    {
        enterStartUpRoom();
        return;
    }
    if (MeetingFrontManager::instance().isSuccessEntranceConfigRep())
        return;
    StartCoreUpdateCheck(m_updateReceiver.get());
}

// The receiver decides who carries on after the check: this window for an account login, the
// startup room for a guest. One adaptor serves both, so pointing it at a new receiver takes the
// answers away from the earlier one.
void TQWndLoginCtrl::StartCoreUpdateCheck(ClientUpdateDelegate* receiver)
{
    if (m_clientUpdateAction)
        m_clientUpdateAction->setUICallback(receiver);
    else
        m_clientUpdateAction = std::make_unique<ClientUpdateAdaptor>(receiver);
    if (ConfigChannelAdapter* channel = ConfigChannelAdapter::getInstance())
        channel->clear();
    // The server the login just stored in the cache is the one to ask: the window's network
    // object keeps the port it was loaded with.
    ConfDataContainerAdaptor* container = ConfDataContainerAdaptor::getInstance();
    auto login = std::make_shared<LoginParamObj>();
    container->getLoginParamFromCache(login);
    auto network = std::make_shared<NetworkParamObj>();
    container->getNetworkParamFromCache(network);
    m_clientUpdateAction->startUpdate(login, network);
}

// ---------------------------------------------------------------------------------------------
// Answers of the core

void TQWndLoginCtrl::OnActionResult(qint64 result)
{
    // 0 means the login was accepted; any other value goes to the user as an error, and the form
    // comes back for another try.
    if (result != 0)
    {
        showErrorByErrorCode(false, result);
        return;
    }
    onLoginOK();
    // Guest logins have no user name to keep, and a name from a launch link is not one the user
    // typed here. The call must precede the save below, because it puts the name into the cached
    // record.
    if (!m_loginParam->bLoginWithUnRegister && !m_loginParam->bRunFromCmdLine)
        RememberAcceptedUserName();
    MeetingFrontManager::instance().saveLoginParamToConfig();
    // A guest always names a room and a link may name one, so both skip the choice; a link login
    // with room 0 and a login by hand go to the room list.
    if (m_loginParam->bLoginWithUnRegister || (m_loginParam->bRunFromCmdLine && m_loginParam->dwLoginRoomID != 0))
        enterStartUpRoom();
    else
        enterSelectRoom();
}

void TQWndLoginCtrl::RememberAcceptedUserName()
{
    const QString name = m_loginParam->strLastUserName;
    if (name.isEmpty())
        return;
    // The window's own record gets the name as well, because the form's drop-down is filled from
    // it when the window is shown again.
    AddToHistory(m_loginParam->lsUserName, name);
    // The cache holds what the core made of the login since (its address link among it): the
    // name goes into that record, which is the one saved.
    ConfDataContainerAdaptor* container = ConfDataContainerAdaptor::getInstance();
    auto cached = std::make_shared<LoginParamObj>();
    container->getLoginParamFromCache(cached);
    AddToHistory(cached->lsUserName, name);
    container->setLoginParamToCache(cached);
}

void TQWndLoginCtrl::onLoginOK()
{
    close();
}

// initAction comes before the window shows and before StartSelectRoom, the same order as for the
// startup room.
void TQWndLoginCtrl::enterSelectRoom()
{
    TQWndSelectRoomCtrl& selectRoom = TQWndSelectRoomCtrl::instance();
    selectRoom.initAction();
    selectRoom.showTQWindow();
    selectRoom.StartSelectRoom();
}

// Can be reached with the window already closed by onLoginOK, or straight from the address query
// or a link, where the close here is the only one. Three ways on: a link starts the room through
// its own call, a missing entrance configuration first needs the update check, and otherwise the
// meeting room starts at once.
void TQWndLoginCtrl::enterStartUpRoom()
{
    close();
    TQWndStartupRoomCtrl& startup = TQWndStartupRoomCtrl::instance();
    startup.initAction();
    startup.showTQWindow();
    if (MeetingFrontManager::instance().isOpenByLink())
        startup.startupMeetingRoom();
    else if (!MeetingFrontManager::instance().isSuccessEntranceConfigRep())
        StartCoreUpdateCheck(startup.clientUpdateReceiver());
    else
        startup.startMeetingRoom();
}

void TQWndLoginCtrl::OnSessionClosed()
{
    // The first argument is true for the codes this class picks itself, here and in the methods
    // below, and false for the result the core hands to OnActionResult.
    showErrorByErrorCode(true, 1);
}

void TQWndLoginCtrl::OnSessionCreateFailed()
{
    showErrorByErrorCode(true, 2);
}

// The update check's good end for an account login: the login held back by startUpdateTcpReq
// starts now. onUpdateReturnCode uses it too when there is no address to open.
bool TQWndLoginCtrl::OnNotNeedUpdate()
{
    if (m_loginServerAction)
        m_loginServerAction->loginServer();
    return true;
}

bool TQWndLoginCtrl::OnNeedUpdate(bool force, const QString& updataVersion, const QStringList& downloadUrl)
{
    m_updatePrompt.OnNeedUpdate(force, updataVersion, downloadUrl);
    // The user's choice comes through the callback, and the window may be gone by then; the
    // guarded pointer is tested before use.
    QPointer<TQWndLoginCtrl> self(this);
    platform::ui::BeginSheet(m_updatePrompt.alert(), *window(), [self](int returnCode) {
        if (self)
            self->onUpdateReturnCode(returnCode);
    });
    return true;
}

void TQWndLoginCtrl::onUpdateReturnCode(int returnCode)
{
    const QString address = m_updatePrompt.onUpdateReturnCode(returnCode);
    // Tests for null, not for empty: a null string means no download and lets the login go on,
    // while any other string is opened and ends the application.
    if (address.isNull())
    {
        OnNotNeedUpdate();
        return;
    }
    m_openUrl(address);
    close();
    m_terminate();
}

// Translates the check's result into this class's own codes: 2 stays 2, the same code as in
// OnSessionCreateFailed, and 1 becomes 5. Other results show nothing.
void TQWndLoginCtrl::OnCheckUpdateFail(int result)
{
    if (result == 2)
        showErrorByErrorCode(true, 2);
    else if (result == 1)
        showErrorByErrorCode(true, 5);
}

void TQWndLoginCtrl::showMsg(const QString& text, QWidget* parentWnd)
{
    shell::ShowOkSheet(text, parentWnd);
}

// Stops the running work first, so that the form is back under the message and no late answer
// moves the login on while the user reads it.
void TQWndLoginCtrl::showErrorByErrorCode(bool custom, qint64 errorCode)
{
    quitLogin();
    showMsg(TQCommonString::getErrorMsgStringByErrorCode(custom, errorCode), window());
}

// ---------------------------------------------------------------------------------------------
// The launch link

void TQWndLoginCtrl::onLoginWithParam(const UrlLoginParam& param)
{
    // Starts the core before anything is stored for it. The rest puts the link's values into the
    // form, then into the record, and hands both to the cache; the order of the middle part
    // decides which server the remembered password is compared with.
    ConfDataContainerAdaptor::getInstance()->startCore();
    window();
    m_isLoginWithParam = true;
    // Only the lowest ten bits count: a type of 1 gives a guest login, while 0x400 leaves 0 after
    // the mask and is an account login.
    const bool anonymous = (param.loginType & 0x3ff) != 0;
    m_switchBtn->setActive(anonymous ? 1 : 0);
    if (anonymous)
    {
        m_editRoomID->setText(param.roomID);
        m_cmbNickName->setEditText(param.nickName);
    }
    else
    {
        m_cmbUser->setEditText(param.userName);
        m_editPsd->setStringValue(param.userPassword);
    }
    if (!param.serverAddress.isEmpty())
    {
        m_btnCustomServer->setChecked(true);
        m_cmbSrvAddress->setEditText(param.serverAddress);
        // Port 0 means the link names none; the field then keeps the port it already shows.
        if (param.port != 0)
            m_editPort->setText(QString::asprintf("%d", param.port));
    }

    // The remembered password belongs to where the user last logged in with it.
    const shell::LoginDestination rememberedFor = shell::LoginDestinationOf(
        m_loginParam->bSetServerAddr != 0, m_loginParam->strLastServerAddr, m_networkParam->dwServerPort);
    // Taken, like rememberedFor, before the lines below overwrite the record. Read later, the
    // link's own values would be compared with themselves, and the remembered password would match
    // any server the link names.
    const QString rememberedUser = m_loginParam->strLastUserName;
    const std::shared_ptr<ClientConfigObj> clientConfig = shell::ReadClientConfigObj();

    m_loginParam->bRunFromCmdLine = 1;
    m_loginParam->nUserLoginType = anonymous ? 2 : 1;
    // An empty value in the link leaves the stored one in place; the same holds for the room and
    // the nickname below.
    if (!param.userName.isEmpty())
        m_loginParam->strLastUserName = param.userName;
    if (!param.roomID.isEmpty())
    {
        m_loginParam->dwLoginRoomID = param.roomID.toULongLong();
        ConfDataContainerAdaptor::getInstance()->setCurrentRoomInfoByID(m_loginParam->dwLoginRoomID);
    }
    // Not kept from earlier, unlike the fields around it: a link without a room password must not
    // carry the password of another room.
    m_loginParam->strRoomPassword = param.roomPassword.isEmpty() ? QStringLiteral("") : param.roomPassword;
    if (!param.nickName.isEmpty())
        m_loginParam->strLastNickName = param.nickName;
    m_loginParam->bLoginWithUnRegister = anonymous ? 1 : 0;
    m_loginParam->strLastServerAddr = m_cmbSrvAddress->currentText();
    // The link's own-server flag names no server: with neither the link nor the form giving an
    // address, the core would have no server to ask at all, so the product's servers are asked.
    m_loginParam->bSetServerAddr = param.customServer != 0 && !m_loginParam->strLastServerAddr.isEmpty() ? 1 : 0;
    // Where this login goes, as the core will make its address link (HandFormToCache).
    const shell::LoginDestination target = shell::LoginDestinationOf(
        m_loginParam->bSetServerAddr != 0, m_loginParam->strLastServerAddr, m_editPort->text().toULongLong());
    // Say the password was remembered for an own server on port 8443 and the link names the same
    // host on port 9000: the destinations differ, so without a password of its own the link gets
    // none. If both logins use the product's servers, the address and port are ignored and the
    // destinations match.
    m_loginParam->strUserPassword =
        shell::LinkLoginPassword(param.userPassword, !anonymous, param.userName, rememberedUser,
                                 m_loginParam->strUserPassword, rememberedFor, target);
    // A product server is left out of the list while the display flag is off, because
    // saveLoginSettingConfigToCache removes such entries only when the flag is on; it would stay
    // among the user's own addresses.
    if (!param.serverAddress.isEmpty() &&
        !(clientConfig->lsDefServer.contains(param.serverAddress) && !m_isDisplayServerAddress))
        AppendAbsent(m_loginParam->lsServerAddr, param.serverAddress);

    // Passes the window's own network object, so the link's port is written into it too. That is
    // one more reason why rememberedFor has to be made earlier.
    HandFormToCache(m_networkParam);
    enterStartUpRoom();
}

// Undoes a link login: the login type first, then the record from the configuration, then the
// stored open-by-link mark. Does nothing when the application was not opened by a link.
void TQWndLoginCtrl::resetLoginInfoAfterUrlLogin()
{
    MeetingFrontManager& front = MeetingFrontManager::instance();
    if (!front.isOpenByLink())
        return;
    front.recoveryUrlLoginType();
    updateLoginInfo();
    shell::AppUserDefaults().SetObject(shell::kOpenByLink, false);
}

// Makes the two objects once and later refills them in place. Without a configuration they keep
// the values they have, but they are not null afterwards, which the rest of the class relies on.
void TQWndLoginCtrl::ReadLoginParams()
{
    if (!m_loginParam)
        m_loginParam = std::make_shared<LoginParamObj>();
    if (!m_networkParam)
        m_networkParam = std::make_shared<NetworkParamObj>();
    if (auto config = ContainerConfig())
    {
        config->ReadLoginParam(m_loginParam);
        config->ReadNetParam(m_networkParam);
    }
}

void TQWndLoginCtrl::updateLoginInfo()
{
    // Takes the stored values back over those the link put into the record; the flag has to be set
    // after it, or the read could replace it.
    ReadLoginParams();
    // Back from a link the form opens in guest mode.
    m_loginParam->bLoginWithUnRegister = 1;
}

// ---------------------------------------------------------------------------------------------
// The server-settings sheet

void TQWndLoginCtrl::onNetSet()
{
    // Opens the sheet after noting what its fields hold. Cancel puts all four values back, and
    // Save with the box off uses the address and the own port.
    window();
    ReloadAddressList();
    m_isCustomAddress = m_btnCustomServer->isChecked();
    m_srvAddress = m_cmbSrvAddress->currentText();
    m_srvPort = m_editPort->text();
    // While the field is enabled the user's port is in it; while it is disabled the field shows
    // the product's port and m_ownPort has the user's.
    m_srvOwnPort = m_editPort->isEnabled() ? m_editPort->text() : m_ownPort;
    // Cleared on each opening; left true from the last closing, it would make Escape close the
    // sheet without restoring the fields.
    m_wndSetLogin->setProperty("closingOk", false);
    // Placed on every opening: a dialog shown again where it last was drifts down by its title
    // bar under a window manager.
    platform::ui::PlaceSheet(*m_wndSetLogin, *window());
    m_wndSetLogin->open();
}

// The login type changes at the click, not at Save, so onSetLoginCancel has to set it back: 1 is
// the user's own server, 0 the product's.
void TQWndLoginCtrl::onSetServerAddr()
{
    const bool custom = m_btnCustomServer->isChecked();
    MeetingFrontManager::instance().setLoginType(custom ? 1 : 0);
    EnableServerFields(custom);
}

// Checks, then stores in the cache, then saves to the configuration. A failed check returns before
// anything is stored and leaves the sheet open with the typed text.
void TQWndLoginCtrl::onSetLoginOk()
{
    const bool custom = m_btnCustomServer->isChecked();
    if (!custom)
    {
        // A server typed while the box is off is not the user's choice: it is neither used nor
        // kept, and the fields go back to what they held when the sheet opened.
        m_cmbSrvAddress->setEditText(m_srvAddress);
        // Opened with 8443, changed to 9000 and then switched off: EnableServerFields stored 9000
        // as the own port at the click, and here 8443 comes back.
        m_ownPort = m_srvOwnPort;
        EnableServerFields(false);
    }
    const QString address = m_cmbSrvAddress->currentText();
    const QString port = m_editPort->text();
    if (custom)
    {
        // Null means the entries are fine; otherwise the pointer is the key of the text to show.
        const char* error = ServerSheetError(address, port);
        if (error)
        {
            showMsg(CommonText(error), m_wndSetLogin);
            return;
        }
        if (!address.isEmpty())
            AppendAbsent(m_loginParam->lsServerAddr, address);
    }
    saveLoginSettingConfigToCache();
    MeetingFrontManager& front = MeetingFrontManager::instance();
    // Only an own server's port goes into the stored network settings, and not while a link is in
    // use, whose server is not the user's lasting choice.
    if (!front.isOpenByLink() && custom)
    {
        m_networkParam->dwServerPort = port.toULongLong();
        if (auto config = ContainerConfig())
            config->WriteNetParam(m_networkParam);
    }
    // Works from the cache, so it has to follow saveLoginSettingConfigToCache.
    ConfDataContainerAdaptor::getInstance()->saveLoginInfoCacheToConfigOnLoginAction();
    // The manager lives on the main thread; its request runs in the background by itself.
    if (custom)
        front.queryConfigServerAddressesInfo(false, true, nullptr);
    shell::AppUserDefaults().SetObject(shell::kLocalFeatureVersion, int64_t{0});
    m_wndSetLogin->setProperty("closingOk", true);
    m_wndSetLogin->accept();
}

// Puts back the box, the address and both ports as they were when the sheet opened, then the login
// type. Runs for the Cancel button, for Escape and for the title bar's close.
void TQWndLoginCtrl::onSetLoginCancel()
{
    m_btnCustomServer->setChecked(m_isCustomAddress);
    EnableServerFields(m_isCustomAddress);
    // After the fields: turning them off takes the port they hold as the user's own, and what
    // was typed since the sheet opened is not.
    m_ownPort = m_srvOwnPort;
    m_cmbSrvAddress->setEditText(m_srvAddress);
    m_editPort->setText(m_srvPort);
    MeetingFrontManager& front = MeetingFrontManager::instance();
    if (m_isCustomAddress)
        front.queryConfigServerAddressesInfo(false, true, nullptr);
    else
        front.setLoginType(0);
    m_wndSetLogin->setProperty("closingOk", true);
    // After Escape the dialog is already hidden when its rejected signal comes, so nothing is left
    // to close. From the Cancel button it is still visible and is closed here.
    if (m_wndSetLogin->isVisible())
        m_wndSetLogin->reject();
}

// Cuts from the end whatever goes over the limit, pasted text included: "123456" in the port field
// becomes "12345". Other controls are ignored.
void TQWndLoginCtrl::controlTextDidChange(QObject* control)
{
    if (control == m_cmbSrvAddress)
    {
        const QString text = m_cmbSrvAddress->currentText();
        if (text.size() > kMaxAddressLength)
            m_cmbSrvAddress->setEditText(text.left(kMaxAddressLength));
    }
    else if (control == m_editPort)
    {
        const QString text = m_editPort->text();
        if (text.size() > kMaxPortLength)
            m_editPort->setText(text.left(kMaxPortLength));
    }
}

// ---------------------------------------------------------------------------------------------
// Help and closing

void TQWndLoginCtrl::onOnlineHelp()
{
    // The record is read again at each click, so the link opened is the current one and not the
    // one seen when the window was shown.
    auto oem = std::make_shared<tagOEMInfoObj>();
    TQCommonString::readOemInfo(oem);
    if (!oem->sServiceLink.isEmpty())
        m_openUrl(oem->sServiceLink);
}

// Serves two windows: closing the sheet counts as Cancel, closing the login window ends the
// application.
bool TQWndLoginCtrl::windowShouldClose(QWidget* closing)
{
    if (closing == m_wndSetLogin)
    {
        onSetLoginCancel();
        return true;
    }
    // The quit is requested first, and the clean-up below still runs after it, so the callable has
    // to return. The login and the update check are stopped before the data container is released,
    // and the adaptors go last.
    m_terminate();
    if (m_loginServerAction)
        m_loginServerAction->cancelLogin();
    if (m_clientUpdateAction)
        m_clientUpdateAction->stop();
    ConfDataContainerAdaptor::getInstance()->releaseDataContainer();
    releaseActions();
    return true;
}

// Leaves both pointers null, which the methods above test for; initAction makes the adaptors anew.
void TQWndLoginCtrl::releaseActions()
{
    // Neither adaptor touches its core object on the way out.
    m_loginServerAction.reset();
    m_clientUpdateAction.reset();
}

QRectF TQWndLoginCtrl::willPositionSheet(QWidget& window, QWidget& /*sheet*/, const QRectF& proposed)
{
    // y-up: the banner's lower edge, below the menu bar when the window has one.
    const int bannerBottom = m_imgViewImage->mapTo(&window, QPoint(0, m_imgViewImage->height() - 1)).y();
    // Turns Qt's downward count into one from the window's bottom. In a window 560 high whose
    // banner ends at row 149 this gives 560 - 149 - 1 = 410, exactly the height of the form below;
    // the 1 is there because row 149 still belongs to the banner.
    const qreal y = window.height() - bannerBottom - 1;
    return QRectF(proposed.x(), y, proposed.width(), proposed.height());
}
