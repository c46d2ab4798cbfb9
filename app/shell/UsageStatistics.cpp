#include "shell/UsageStatistics.h"

#include "shell/ShellDefaults.h"
#include "shell/TQLogAdaptor.h"

#include <QUuid>

namespace {

// Not a key of the application's table: the agent's own record.
constexpr char kDeviceIdKey[] = "UsageStatisticsDeviceID";

} // namespace

UsageStatistics& UsageStatistics::instance()
{
    static UsageStatistics agent;
    return agent;
}

void UsageStatistics::startWithAppkey(const QString& appKey, int reportPolicy, const QString& serverUrl,
                                      const QString& version, bool captureExceptions)
{
    m_started = true;
    TQLogAdaptor::Log(QStringLiteral("usage statistics (local only): key %1 policy %2 server %3 version %4 "
                                     "exceptions %5")
                          .arg(appKey)
                          .arg(reportPolicy)
                          .arg(serverUrl, version)
                          .arg(captureExceptions ? 1 : 0));
}

QString UsageStatistics::deviceID()
{
    platform::UserDefaults& defaults = shell::AppUserDefaults();
    std::string id = defaults.String(kDeviceIdKey);
    if (id.empty())
    {
        id = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
        defaults.SetObject(kDeviceIdKey, id);
        defaults.Synchronize();
    }
    return QString::fromStdString(id);
}

void UsageStatistics::event(const QString& name)
{
    m_events.append(name);
    TQLogAdaptor::Log(QStringLiteral("usage statistics event: %1").arg(name));
}

void UsageStatistics::ResetForTesting()
{
    m_started = false;
    m_events.clear();
}
