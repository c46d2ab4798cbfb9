// The login window: one per process, reached through instance. The user logs in with an account
// (user name and password) or anonymously (room number and nickname), optionally at a server of
// their own chosen in the server-settings sheet. The window checks the fields, remembers names
// and addresses, has the login front manager find the configuration servers, logs in at the
// front server through the login state, and hands over to the room selection (account) or the
// start-up window (anonymous or launch link). It also carries the login a launch link asks for
// and the update prompt of the login phase.
//
// A launch link never carries the remembered password to a server the user did not have
// before the link, nor under another account's name: the password stays only at one of the
// product's default servers or a server of the history, and for an account login only under
// the stored user name; elsewhere the link's own password (or none) is sent.
#pragma once

#include "bridge/objects/LoginParamObj.h"
#include "bridge/objects/NetworkParamObj.h"
#include "bridge/states/EntryStateAdaptors.h"
#include "bridge/states/RequestAdaptors.h"
#include "bridge/states/StateDelegates.h"
#include "shell/start/ProcessWindow.h"
#include "shell/update/ClientUpdatePrompt.h"
#include "uikit/buttons/TQSwitchCtrl.h"
#include "uikit/windows/TQWindowController.h"

#include <QDateTime>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class BRNumberField;
class QCheckBox;
class QComboBox;
class QDialog;
class QLabel;
class QPushButton;
class TQ4StateButton;
class TQComboBox;
class TQLoading;
class TQPsdTextEdit;
class TQTextEdit;

// What a launch link asks of the login window, in the link's order. A text the link lacks is
// null.
struct UrlLoginParam
{
    quint16 loginType = 0; // 10 bits: 0 account, otherwise anonymous
    QString userName;
    QString roomID;
    QString roomPassword;
    QString userPassword;
    QString serverAddress;
    QString nickName;
    qint32 port = 0;
    qint32 autoLogin = 0; // not read here
    qint32 customServer = 0;
};

namespace shell {
template <class Window>
class ClientUpdateReceiver;
} // namespace shell

class TQWndLoginCtrl : public TQWindowController, public TQSwitchCtrlDelegate, public LoginStateDelegate
{
public:
    static TQWndLoginCtrl& instance();
    // Null until instance was first called: a language change reaches only windows that exist.
    static TQWndLoginCtrl* existing();
    // The pictures the window shows when it is first loaded, for the picture store to render
    // ahead.
    static QStringList PictureNames();

    void initAction();
    void quitLogin();
    void onLoginWithParam(const UrlLoginParam& param);
    bool isLoginWithParam() const { return m_isLoginWithParam; }
    void resetLoginInfoAfterUrlLogin();
    // Drops both adaptors once the data container was released: the core's states outlive a
    // release, but their session records do not, so a state kept from before must not be
    // driven again. The next initAction makes them anew.
    void releaseActions();

    void languageChanged() override;
    void onAfterShowWindow() override;
    void windowDidLoad() override;

    // Actions of the controls.
    void onLogin();
    void onNetSet();
    void onSetServerAddr();
    void onSetLoginOk();
    void onSetLoginCancel();
    void onOnlineHelp();
    void onActive(qint64 index) override;
    void controlTextDidChange(QObject* control);

    // The login state.
    void OnActionResult(qint64 result) override;
    void OnSessionClosed() override;
    void OnSessionCreateFailed() override;
    bool OnNotNeedUpdate() override;
    bool OnNeedUpdate(bool force, const QString& updataVersion, const QStringList& downloadUrl) override;
    // The core's update check (through the update adaptor's receiver).
    void OnCheckUpdateFail(int result);
    void onUpdateReturnCode(int returnCode);

    bool checkLoginParam();
    bool checkHttpsTime();
    void showMsg(const QString& text, QWidget* parentWnd);
    void showErrorByErrorCode(bool custom, qint64 errorCode);
    void showLoadingView(bool show);
    bool windowShouldClose(QWidget* window);
    // Sheets hang from the banner's lower edge.
    QRectF willPositionSheet(QWidget& window, QWidget& sheet, const QRectF& proposed) override;

    // The combo boxes' lists: the history newest first, at most five entries.
    static QStringList RecentHistory(const QStringList& history);

    LoginStateAdaptor* loginServerAction() const { return m_loginServerAction.get(); }
    ClientUpdateAdaptor* clientUpdateAction() const { return m_clientUpdateAction.get(); }
    const std::shared_ptr<LoginParamObj>& loginParam() const { return m_loginParam; }
    const std::shared_ptr<NetworkParamObj>& networkParam() const { return m_networkParam; }
    bool isDisplayServerAddress() const { return m_isDisplayServerAddress; }
    const ClientUpdatePrompt& updatePrompt() const { return m_updatePrompt; }

    // The controls, for the windows that follow and for tests.
    TQSwitchCtrl* switch_Btn() const { return m_switchBtn; }
    TQComboBox* cmb_User() const { return m_cmbUser; }
    TQPsdTextEdit* edit_Psd() const { return m_editPsd; }
    TQComboBox* cmb_NickName() const { return m_cmbNickName; }
    TQTextEdit* edit_RoomID() const { return m_editRoomID; }
    QCheckBox* btn_RememberPsd() const { return m_btnRememberPsd; }
    TQ4StateButton* btn_Login() const { return m_btnLogin; }
    QPushButton* btn_NetSet() const { return m_btnNetSet; }
    QPushButton* btn_OnlineHelp() const { return m_btnOnlineHelp; }
    QWidget* view_Login() const { return m_viewLogin; }
    QWidget* view_Load() const { return m_viewLoad; }
    TQLoading* load_Load() const { return m_loadLoad; }
    QDialog* wnd_SetLogin() const { return m_wndSetLogin; }
    QCheckBox* btn_CustomServer() const { return m_btnCustomServer; }
    QComboBox* cmb_SrvAddress() const { return m_cmbSrvAddress; }
    BRNumberField* edit_Port() const { return m_editPort; }
    QPushButton* btn_Cancel() const { return m_btnCancel; }
    QPushButton* btn_Save() const { return m_btnSave; }

    // Seams: the current date of the clock check, the desktop's opener of web addresses, how
    // the application is asked to end, and the store of the update prompt.
    void SetNow(std::function<QDateTime()> now) { m_now = std::move(now); }
    void SetOpenUrl(std::function<bool(const QString&)> open) { m_openUrl = std::move(open); }
    void SetTerminate(std::function<void()> terminate) { m_terminate = std::move(terminate); }
    void SetUpdateStore(const ClientUpdatePrompt::Store& store) { m_updatePrompt = ClientUpdatePrompt(store); }

protected:
    QWidget* loadWindow() override;

private:
    friend class ProcessWindow<TQWndLoginCtrl>;

    TQWndLoginCtrl();
    ~TQWndLoginCtrl() override;

    void BuildForm(QWidget* content);
    void BuildServerSheet(QWidget* window);
    // The banner with the product name of the current language.
    void ShowBanner();
    void FillHistoryBox(QComboBox* box, const QStringList& history);
    void ReloadAddressList();
    void EnableServerFields(bool enable);
    void saveLoginParamConfig();
    void saveLoginSettingConfigToCache();
    // The form's login record and the server port (into `network`) to the core's cache.
    void HandFormToCache(const std::shared_ptr<NetworkParamObj>& network);
    void queryConfigServerAddressesInfo();
    void OnServerAddressesQueried(qint64 kind, bool success, qint64 errorCode);
    void startUpdateTcpReq();
    void StartCoreUpdateCheck(ClientUpdateDelegate* receiver);
    void onLoginOK();
    // The accepted account name into the user-name history, in the form and in the cache.
    void RememberAcceptedUserName();
    void enterSelectRoom();
    void enterStartUpRoom();
    // The login and network parameters from the configuration, made when missing.
    void ReadLoginParams();
    void updateLoginInfo();
    bool IsAnonymousMode() const;

    std::unique_ptr<LoginStateAdaptor> m_loginServerAction;
    std::unique_ptr<ClientUpdateAdaptor> m_clientUpdateAction;
    std::unique_ptr<shell::ClientUpdateReceiver<TQWndLoginCtrl>> m_updateReceiver;
    std::shared_ptr<LoginParamObj> m_loginParam;
    std::shared_ptr<NetworkParamObj> m_networkParam;
    bool m_isLoginWithParam = false;
    bool m_isDisplayServerAddress = true;
    bool m_isCustomAddress = false; // b_isCustomAddress
    QString m_srvAddress;           // str_SrvAddress
    QString m_srvPort;              // str_SrvPort
    // The user's own port while the field shows the product's (the box off), and as it was
    // when the sheet opened.
    QString m_ownPort;
    QString m_srvOwnPort;
    ClientUpdatePrompt m_updatePrompt;

    QPointer<QWidget> m_viewLogin;
    QLabel* m_imgViewImage = nullptr;
    QString m_bannerProductName; // the name the banner shows
    TQSwitchCtrl* m_switchBtn = nullptr;
    TQComboBox* m_cmbUser = nullptr;
    TQPsdTextEdit* m_editPsd = nullptr;
    TQComboBox* m_cmbNickName = nullptr;
    TQTextEdit* m_editRoomID = nullptr;
    QCheckBox* m_btnRememberPsd = nullptr;
    TQ4StateButton* m_btnLogin = nullptr;
    QPushButton* m_btnNetSet = nullptr;
    QPushButton* m_btnOnlineHelp = nullptr;
    QWidget* m_viewLoad = nullptr;
    TQLoading* m_loadLoad = nullptr;
    QLabel* m_labLoadState = nullptr;
    QDialog* m_wndSetLogin = nullptr;
    QCheckBox* m_btnCustomServer = nullptr;
    QLabel* m_labSrvAddress = nullptr;
    QLabel* m_labPort = nullptr;
    QComboBox* m_cmbSrvAddress = nullptr;
    BRNumberField* m_editPort = nullptr;
    QPushButton* m_btnCancel = nullptr;
    QPushButton* m_btnSave = nullptr;

    std::function<QDateTime()> m_now;
    std::function<bool(const QString&)> m_openUrl;
    std::function<void()> m_terminate;
};
