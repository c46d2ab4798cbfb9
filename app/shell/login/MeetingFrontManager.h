// The login front manager: whether the service is a public or a private cloud, whether the
// program was started by a launch link, the login type to go back to after a link login, the
// saving of the cached login into the user configuration, and the query of the service's
// server addresses: the entrance server names the configuration servers, which are asked over
// HTTP for the typed server addresses that the update check, the feature switches, the device
// report and the analytics home page look up by type key.
//
// Lives on the main thread: the entrance replies, the time-out and every caller run there. The
// configuration-server query and the completion it calls run on a worker thread; the pending
// completion, the configuration address, the server addresses and whether the entrance answered
// are shared with it under one lock, and a completion is taken out under the lock before it is
// called.
#pragma once

#include "bridge/features/FeatureServices.h"
#include "bridge/states/RequestAdaptors.h"
#include "bridge/states/StateDelegates.h"
#include "platform/ui/NamedTimers.h"
#include "shell/services/ServerResult.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QThreadPool>

#include <functional>
#include <memory>
#include <mutex>

class MeetingFrontManager final : public QObject, public ILoginFrontManager, public EntranceConfigDelegate
{
public:
    // kind 1: the configuration servers were asked (success: addresses came); kind 2: the
    // entrance request failed, timed out or named no configuration server. Error code 0 or 4100.
    using QueryCompletion = std::function<void(qint64 kind, bool success, qint64 errorCode)>;

    // Made on first use; lives until the process ends.
    static MeetingFrontManager& instance();

    // 0 public cloud, 1 private cloud.
    qint64 loginType() const { return m_loginType; }

    // Absent "privateNetworkLogin" means public.
    bool isPublicLoginType() override;
    bool isOpenByLink();
    void setLoginType(qint64 type);
    void recoveryUrlLoginType();
    void saveLoginParamToConfig();

    // Makes the entrance adaptor, or cancels its running request and rebinds it.
    void initAction();
    // Starts a query; a completion still pending from an earlier one is dropped uncalled. With
    // the query flag off the entrance reply only sets the login type and the completion is never
    // called. The custom flag picks the login type when the entrance does not answer.
    void queryConfigServerAddressesInfo(bool isQueryServerAddress, bool isCustomServerAddress, QueryCompletion back);
    // One synchronous request to a configuration server ("/conf/v2/servers/addresses" or, for a
    // private cloud, "/tqapi/servers/addresses" after it). Not on the main thread.
    QList<std::shared_ptr<ServerResult>> obtainServerAddressesWithUrl(const QString& url);
    // The url of the first address of the first record of that type; null when there is none.
    QString serverAddressByUrlKey(const QString& key) override;
    QString configUrl() override;
    bool isSuccessEntranceConfigRep();
    QList<std::shared_ptr<ServerResult>> serverAddresses();

    void OnEntranceConfigRep(const QString& platformType, const QString& downloadUrl) override;
    void OnEntranceConfigFailed(int result) override;

    // Tests: the login type read again from the user defaults, as a new manager would.
    void ReloadForTesting();
    // Tests: the clock of the time-out (null: back to Qt's), replacing any scheduled time-out.
    void SetClockForTesting(platform::ui::IUiClock* clock);
    // Tests: waits until the configuration-server queries started so far have ended.
    void WaitForQueriesForTesting();

private:
    // What a background query needs of the main thread's state, taken before it starts.
    struct QueryContext
    {
        bool isPublic = true;
        QString appKey;
        QString version;
        QString productId;
    };

    MeetingFrontManager();

    QueryContext CurrentContext();
    QList<std::shared_ptr<ServerResult>> ObtainServerAddresses(const QString& url, const QueryContext& context);
    void QueryConfigServers(const QStringList& urls, const QueryContext& context);
    // Takes the pending completion out (under the lock) and calls it.
    void Complete(qint64 kind, bool success, qint64 errorCode);
    void LoginTypeFromCustomFlag();

    qint64 m_loginType = 0;
    bool m_isQueryServerAddress = false;
    bool m_isCustomServerAddress = false;
    std::unique_ptr<EntranceConfigAdaptor> m_entranceConfigAction;
    std::unique_ptr<platform::ui::IUiClock> m_qtClock;
    std::unique_ptr<platform::ui::NamedTimers> m_timers;

    std::mutex m_mutex;
    QueryCompletion m_queryServerAddressesInfo;
    QString m_configUrl;
    QList<std::shared_ptr<ServerResult>> m_serverAddresses;
    bool m_isSuccessEntranceConfigRep = false;

    QThreadPool m_queryQueue;
};
