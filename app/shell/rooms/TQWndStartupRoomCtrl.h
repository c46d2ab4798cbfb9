// The start-up room window: one per process, reached through instance. While the core enters a
// room it shows the progress step by step (widening itself once for a long step text), asks for
// the room password when the room wants one, checks for a newer client, and hands over to the
// meeting window; afterwards it reports the device to the service back end. It is reached from
// the room selection, from the login window (guest and launch-link logins) and from the meeting
// window in reconnect mode, after the room session was lost.
//
// Every failure ends in a warning sheet whose OK leaves a meeting window that exists and returns
// to the login window. Main thread only, except the device report, which is posted on a worker.
#pragma once

#include "bridge/states/EntryStateAdaptors.h"
#include "bridge/states/RequestAdaptors.h"
#include "bridge/states/StateDelegates.h"
#include "shell/start/ProcessWindow.h"
#include "shell/update/ClientUpdatePrompt.h"
#include "uikit/windows/TQWindowController.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QDialog;
class QLabel;
class QLineEdit;
class QPushButton;
class TQLoading;
struct LocalFeatureJSONModel;

namespace shell {
template <class Window>
class ClientUpdateReceiver;
} // namespace shell

class TQWndStartupRoomCtrl : public TQWindowController, public StartupRoomStateDelegate
{
public:
    static TQWndStartupRoomCtrl& instance();
    // Null until instance was first called.
    static TQWndStartupRoomCtrl* existing();

    // Makes the start-up state's adaptor with this window as its callback, or rebinds it; after
    // a launch link the same for the update check's adaptor, stopping a running check first.
    void initAction();
    void setIsReconnectModel(bool reconnect);
    // The meeting window lost its room session: the room is entered again in reconnect mode,
    // with this window showing the progress.
    void reconnectMeetingRoom();
    bool isReconnectModel() const { return m_isReconnectModel; }
    bool isStartingUpRoom() const { return m_isStartingUpRoom; }
    quint64 inputPsdCount() const { return m_inputPsdCount; }
    quint64 defaultWindowWidth() const { return m_defaultWindowWidth; }

    void windowDidLoad() override;
    void languageChanged() override;
    void onBeforShowWindow() override;
    void onAfterShowWindow() override;

    // The room start-up: at once, or after the server-address query of a launch-link login.
    void startMeetingRoom();
    void startupMeetingRoom();
    void quitStartup();
    void backToLogin();
    void exitStartMeeting();
    // The hand-over to the meeting window, then the device report.
    void enterMeetingRoom();

    // Actions of the password sheet.
    void onEnterPsdOK();
    void onEnterPsdCancel();

    // The start-up state.
    void OnState(qint64 state) override;
    bool InputRoomPassword() override;
    void OnActionResult(qint64 result) override;
    void OnSessionClosed() override;
    void OnSessionCreateFailed() override;
    void OnUserCancel() override {}

    // The core's update check (through the update receiver). The start-up state's message of
    // the same name and arguments is this one too; the state never sends it.
    void OnCheckUpdateFail(int result);
    void OnNotNeedUpdate();
    bool OnNeedUpdate(bool force, const QString& updateVersion, const QStringList& downloadUrl) override;
    void onUpdateReturnCode(int returnCode);
    // updateVersionWithCompanyID:productID: (the update-information service).
    void updateVersionWithCompanyID(quint64 companyID, const QString& productID);

    void showMsg(const QString& text, QWidget* parentWnd);
    void showErrorByErrorCode(bool custom, qint64 errorCode);
    // The text with the notice of what a lost room ended (a recording that stopped) after it,
    // when a reconnect kept one: a reconnect that fails is where the person reads it.
    static QString WithLostRoomNotice(const QString& text);
    // The desktop's close of the window or of the password sheet; always allowed.
    bool windowShouldClose(QWidget* closing);
    // Sheets attach 22 points below the window's top edge.
    QRectF willPositionSheet(QWidget& window, QWidget& sheet, const QRectF& proposed) override;

    StartUpRoomStateAdaptor* startupRoomActionAdaptor() const { return m_startupRoomActionAdaptor.get(); }
    ClientUpdateAdaptor* clientUpdateAction() const { return m_clientUpdateAction.get(); }
    // The receiver the core's update check answers for this window.
    ClientUpdateDelegate* clientUpdateReceiver() const;
    const ClientUpdatePrompt& updatePrompt() const { return m_updatePrompt; }

    // The controls, for tests.
    TQLoading* load_Load() const { return m_loadLoad; }
    QLabel* lab_State() const { return m_labState; }
    QDialog* wnd_NeedPsd() const { return m_wndNeedPsd; }
    QLabel* lab_Explain() const { return m_labExplain; }
    QLabel* lab_RoomPsd() const { return m_labRoomPsd; }
    QLineEdit* edit_RoomPsd() const { return m_editRoomPsd; }
    QLabel* lab_Msg() const { return m_labMsg; }
    QPushButton* btn_Cancel() const { return m_btnCancel; }
    QPushButton* btn_Ok() const { return m_btnOk; }

    // Seams: the desktop's opener of addresses, how the application is asked to end, the store
    // of the update prompts, the update-information request, and where the device report goes
    // (the feature model's upload unless set).
    void SetOpenUrl(std::function<bool(const QString&)> open) { m_openUrl = std::move(open); }
    void SetTerminate(std::function<void()> terminate) { m_terminate = std::move(terminate); }
    void SetUpdateStore(const ClientUpdatePrompt::Store& store);
    using UpdateRequest = std::function<std::optional<QJsonObject>(const QString&, const QString&, const QString&,
                                                                   quint64, const QString&, const QString&, bool)>;
    void SetUpdateRequest(UpdateRequest request) { m_updateRequest = std::move(request); }
    using DeviceReport = std::function<void(const std::shared_ptr<LocalFeatureJSONModel>&)>;
    void SetDeviceReport(DeviceReport report) { m_deviceReport = std::move(report); }

protected:
    QWidget* loadWindow() override;
    // Reconnecting, the window stands over the lost meeting window's place, not the screen's
    // centre.
    QRect centreArea(QWidget& shown) override;

private:
    friend class ProcessWindow<TQWndStartupRoomCtrl>;

    TQWndStartupRoomCtrl();
    ~TQWndStartupRoomCtrl() override;

    void BuildPasswordSheet(QWidget* window);
    void openPsdSheet();
    void closePsdSheet();
    void OnServerAddressesQueried(qint64 kind, bool success);
    // The meeting window, when one exists, leaves its room and goes.
    static void LeaveMeetingWindow();
    void sendDeviceReport();

    std::unique_ptr<StartUpRoomStateAdaptor> m_startupRoomActionAdaptor;
    std::unique_ptr<ClientUpdateAdaptor> m_clientUpdateAction;
    std::unique_ptr<shell::ClientUpdateReceiver<TQWndStartupRoomCtrl>> m_updateReceiver;
    ClientUpdatePrompt m_updatePrompt;
    std::optional<ClientUpdatePrompt::Store> m_store;
    bool m_isReconnectModel = false;
    bool m_isStartingUpRoom = false;
    quint64 m_inputPsdCount = 0;
    quint64 m_defaultWindowWidth = 0;

    QLabel* m_imgTitlebar = nullptr;
    TQLoading* m_loadLoad = nullptr;
    QLabel* m_labState = nullptr;
    QDialog* m_wndNeedPsd = nullptr;
    QLabel* m_labExplain = nullptr;
    QLabel* m_labRoomPsd = nullptr;
    QLineEdit* m_editRoomPsd = nullptr;
    QLabel* m_labMsg = nullptr;
    QPushButton* m_btnCancel = nullptr;
    QPushButton* m_btnOk = nullptr;

    std::function<bool(const QString&)> m_openUrl;
    std::function<void()> m_terminate;
    UpdateRequest m_updateRequest;
    DeviceReport m_deviceReport;
};
