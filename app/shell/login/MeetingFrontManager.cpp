/*
 * Keeps the choice of public or private cloud in the user defaults and finds the service's server
 * addresses in two stages. A query stores its completion, starts the entrance request and arms a
 * time-out; the reply sets the login type and hands the listed servers to a one-thread pool, which
 * asks them in turn and stores the first records found. A failure, a time-out or a reply without a
 * list sets the login type from the custom flag instead. Completions are called through Complete,
 * which empties the pending one. The mutex is not recursive, so it is released before another
 * locking method is called.
 */
#include "shell/login/MeetingFrontManager.h"

#include "bridge/ConfConfigAdaptor.h"
#include "bridge/container/ConfDataContainerAdaptor.h"
#include "bridge/objects/ClientConfigObj.h"
#include "platform/ui/QueuedCall.h"
#include "shell/GlobalMethods.h"
#include "shell/ShellDefaults.h"
#include "shell/TQLogAdaptor.h"
#include "shell/services/ServiceAgent.h"

#include <QThread>

namespace {

const QString kTimeoutName = QStringLiteral("QueryConfigServerAddressesInfoTimeout");
constexpr int64_t kEntranceTimeoutMs = 3000;
// Reported both when the entrance gives no list and when no listed server gives records.
constexpr qint64 kNoAddresses = 4100;

} // namespace

MeetingFrontManager& MeetingFrontManager::instance()
{
    // Never released: a configuration-server query may still run when the process ends.
    static MeetingFrontManager* const manager = new MeetingFrontManager;
    return *manager;
}

MeetingFrontManager::MeetingFrontManager()
{
    ReloadForTesting();
    m_queryQueue.setMaxThreadCount(1);
    SetClockForTesting(nullptr);
    initAction();
}

void MeetingFrontManager::ReloadForTesting()
{
    m_loginType = shell::AppUserDefaults().Bool(shell::kPrivateNetworkLogin) ? 1 : 0;
}

void MeetingFrontManager::SetClockForTesting(platform::ui::IUiClock* clock)
{
    // The timers were built on the old clock, so they go before m_qtClock can be replaced.
    m_timers.reset();
    if (!clock)
    {
        m_qtClock = platform::ui::CreateQtUiClock();
        clock = m_qtClock.get();
    }
    m_timers = std::make_unique<platform::ui::NamedTimers>(*clock);
}

void MeetingFrontManager::WaitForQueriesForTesting()
{
    m_queryQueue.waitForDone();
}

bool MeetingFrontManager::isPublicLoginType()
{
    return !shell::AppUserDefaults().Bool(shell::kPrivateNetworkLogin);
}

bool MeetingFrontManager::isOpenByLink()
{
    return shell::AppUserDefaults().Bool(shell::kOpenByLink);
}

void MeetingFrontManager::setLoginType(qint64 type)
{
    TQLogAdaptor::Log(QStringLiteral("login type = %1").arg(type == 1 ? QStringLiteral("私有云") : QStringLiteral("公有云")));
    m_loginType = type;
    platform::UserDefaults& defaults = shell::AppUserDefaults();
    // Only 1 is stored as private; the member keeps the number as given.
    defaults.SetObject(shell::kPrivateNetworkLogin, type == 1);
    // A type set during a link login is left out here, so recoveryUrlLoginType can still find the
    // one used before it.
    if (!isOpenByLink())
        defaults.SetObject(shell::kBeforeUrlLoginType, type == 1);
    defaults.Synchronize();
}

void MeetingFrontManager::recoveryUrlLoginType()
{
    platform::UserDefaults& defaults = shell::AppUserDefaults();
    const std::optional<platform::PlistValue> before = defaults.Object(shell::kBeforeUrlLoginType);
    if (!before)
        return;
    // If 0 was saved and a link login then set 1, the two differ and setLoginType(0) puts the
    // public cloud back. Equal values skip the write and the log line.
    const int64_t current = defaults.Integer(shell::kPrivateNetworkLogin);
    if (before->IntegerValue() != current)
        setLoginType(before->IntegerValue());
}

void MeetingFrontManager::saveLoginParamToConfig()
{
    // A link's login is not saved, so this call leaves the configuration as it was.
    if (!isOpenByLink())
        ConfDataContainerAdaptor::getInstance()->saveLoginInfoCacheToConfigOnLoginAction();
}

void MeetingFrontManager::initAction()
{
    if (!m_entranceConfigAction)
    {
        m_entranceConfigAction = std::make_unique<EntranceConfigAdaptor>(this);
        return;
    }
    m_entranceConfigAction->cancelRequestEntranceConfig();
    m_entranceConfigAction->setUICallback(this);
}

void MeetingFrontManager::queryConfigServerAddressesInfo(bool isQueryServerAddress, bool isCustomServerAddress,
                                                         QueryCompletion back)
{
    m_isQueryServerAddress = isQueryServerAddress;
    m_isCustomServerAddress = isCustomServerAddress;
    {
        std::lock_guard lock(m_mutex);
        m_queryServerAddressesInfo = std::move(back);
        // Cleared so that configUrl gives no address of an earlier query while the entrance is
        // being asked.
        m_configUrl.clear();
    }
    m_entranceConfigAction->startRequestEntranceConfig();
    m_timers->CallAfter(kTimeoutName, kEntranceTimeoutMs, [this] {
        m_entranceConfigAction->cancelRequestEntranceConfig();
        OnEntranceConfigFailed(0);
    });
}

void MeetingFrontManager::OnEntranceConfigRep(const QString& platformType, const QString& downloadUrl)
{
    TQLogAdaptor::Log(QStringLiteral("login type = %1, config url = %2").arg(platformType, downloadUrl));
    m_timers->Cancel(kTimeoutName);
    {
        std::lock_guard lock(m_mutex);
        // No completion waiting means the query has already ended, for instance by time-out, and a
        // late reply must not change the login type.
        if (!m_queryServerAddressesInfo)
            return;
    }
    // A present list, even an empty text, names at least one (empty) entry.
    if (!downloadUrl.isNull())
    {
        const QStringList urls = downloadUrl.split(';');
        {
            std::lock_guard lock(m_mutex);
            m_isSuccessEntranceConfigRep = true;
        }
        // Must come before CurrentContext, which reads the stored type that chooses the request
        // path. Any text but exactly "public" counts as private.
        setLoginType(platformType == QLatin1String("public") ? 0 : 1);
        if (m_isQueryServerAddress)
        {
            const QueryContext context = CurrentContext();
            // The worker gets copies of the list and the context; the captured pointer stays valid
            // because the manager is never destroyed.
            m_queryQueue.start([this, urls, context] {
                QThread::currentThread()->setPriority(QThread::LowestPriority);
                QueryConfigServers(urls, context);
            });
        }
        return;
    }
    {
        std::lock_guard lock(m_mutex);
        m_isSuccessEntranceConfigRep = false;
    }
    LoginTypeFromCustomFlag();
    Complete(2, false, kNoAddresses);
}

void MeetingFrontManager::OnEntranceConfigFailed(int result)
{
    TQLogAdaptor::Log(QStringLiteral("OnEntranceConfigFailed %1").arg(result));
    m_timers->Cancel(kTimeoutName);
    // Runs even when no completion is waiting, unlike OnEntranceConfigRep, which then leaves the
    // login type alone.
    LoginTypeFromCustomFlag();
    {
        std::lock_guard lock(m_mutex);
        if (!m_queryServerAddressesInfo)
            return;
        m_configUrl.clear();
        m_isSuccessEntranceConfigRep = false;
    }
    Complete(2, false, kNoAddresses);
}

void MeetingFrontManager::LoginTypeFromCustomFlag()
{
    setLoginType(m_isCustomServerAddress ? 1 : 0);
}

void MeetingFrontManager::Complete(qint64 kind, bool success, qint64 errorCode)
{
    QueryCompletion completion;
    {
        std::lock_guard lock(m_mutex);
        completion = std::move(m_queryServerAddressesInfo);
        // A moved-from std::function is in an unspecified state, so it is emptied explicitly for
        // the methods that test it.
        m_queryServerAddressesInfo = nullptr;
    }
    // Called after the lock is released, so the completion may use methods that take it, such as
    // configUrl.
    if (completion)
        completion(kind, success, errorCode);
}

MeetingFrontManager::QueryContext MeetingFrontManager::CurrentContext()
{
    QueryContext context;
    context.isPublic = isPublicLoginType();
    context.appKey = GlobalMethods::appKey(false);
    context.version = GlobalMethods::productVersion();
    auto config = std::make_shared<ClientConfigObj>();
    // Without a configuration, or when reading it fails, productId stays empty and the query still
    // goes out.
    if (auto adaptor = ConfDataContainerAdaptor::getInstance()->config(); adaptor && adaptor->ReadClientConfig(config))
        context.productId = config->strProductID;
    return context;
}

void MeetingFrontManager::QueryConfigServers(const QStringList& urls, const QueryContext& context)
{
    // The entries at positions 0, 2, 4 … are the configuration servers to ask.
    QList<std::shared_ptr<ServerResult>> found;
    QString foundUrl;
    for (qsizetype i = 0; i < urls.size(); i += 2)
    {
        // For the list "a;b;c" this asks a, and c only if a gave no records; b is never asked.
        found = ObtainServerAddresses(urls[i], context);
        if (!found.isEmpty())
        {
            foundUrl = urls[i];
            break;
        }
    }
    QString homepage;
    {
        std::lock_guard lock(m_mutex);
        m_serverAddresses = found;
        if (!found.isEmpty())
            m_configUrl = foundUrl;
    }
    if (found.isEmpty())
    {
        Complete(1, false, kNoAddresses);
        return;
    }
    homepage = serverAddressByUrlKey(QStringLiteral("ANALYSIS_HOMEPAGE"));
    if (!homepage.isNull())
    {
        // The user defaults belong to the main thread.
        platform::ui::QueueCall(this, [homepage] {
            shell::AppUserDefaults().SetObject(shell::kAnalysisHomepage, homepage.toStdString());
            shell::AppUserDefaults().Synchronize();
        });
    }
    Complete(1, true, 0);
}

QList<std::shared_ptr<ServerResult>> MeetingFrontManager::obtainServerAddressesWithUrl(const QString& url)
{
    return ObtainServerAddresses(url, CurrentContext());
}

// Empties the shared list before asking and returns the records without storing them, which
// QueryConfigServers does afterwards. Lookups by key therefore answer null while its request is
// running.
QList<std::shared_ptr<ServerResult>> MeetingFrontManager::ObtainServerAddresses(const QString& url,
                                                                                 const QueryContext& context)
{
    {
        std::lock_guard lock(m_mutex);
        m_serverAddresses.clear();
    }
    const QString address = url + (context.isPublic ? QStringLiteral("/conf/v2/servers/addresses")
                                                    : QStringLiteral("/tqapi/servers/addresses"));
    const std::optional<ServerAddressAnswer> answer = ServiceAgent::obtainServerAddressWithServerUrl(
        address, context.appKey, context.version, context.productId, NewText());
    if (!answer)
        return {};
    return std::get<0>(*answer);
}

QString MeetingFrontManager::serverAddressByUrlKey(const QString& key)
{
    std::lock_guard lock(m_mutex);
    // The first record of the type decides: if it has no addresses the answer is null, and a later
    // record of the same type is not tried.
    for (const std::shared_ptr<ServerResult>& record : m_serverAddresses)
        if (record->type == key)
            return record->addresses.isEmpty() ? QString() : record->addresses.first()->url;
    return QString();
}

QString MeetingFrontManager::configUrl()
{
    std::lock_guard lock(m_mutex);
    return m_configUrl;
}

bool MeetingFrontManager::isSuccessEntranceConfigRep()
{
    std::lock_guard lock(m_mutex);
    return m_isSuccessEntranceConfigRep;
}

QList<std::shared_ptr<ServerResult>> MeetingFrontManager::serverAddresses()
{
    std::lock_guard lock(m_mutex);
    return m_serverAddresses;
}
