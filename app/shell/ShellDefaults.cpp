/*
 * Chooses the store behind the application's settings and fills in missing launch values.
 * AppUserDefaults prefers the replacement pointer and otherwise opens the settings file on first
 * use, keeping it for the rest of the process.
 */
#include "shell/ShellDefaults.h"

#include "platform/ISecretStore.h"
#include "platform/defaults/qt/QSettingsUserDefaults.h"

#include <QDir>
#include <QStandardPaths>

#include <memory>

namespace shell {

namespace {

platform::UserDefaults* g_defaults = nullptr;

platform::UserDefaults& SettingsFile()
{
    static const std::unique_ptr<platform::UserDefaults> file = [] {
        // The folder is created first, since it may not exist yet for a new user.
        const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
        QDir().mkpath(folder);
        const QString path = QDir(folder).filePath(QString::fromUtf8(platform::GetAppId()) + ".json");
        return std::make_unique<platform::QSettingsUserDefaults>(path.toStdString());
    }();
    return *file;
}

void SetIfAbsent(platform::UserDefaults& defaults, const char* key, const platform::PlistValue& value)
{
    // Presence decides, not content: a stored empty string or false is kept.
    if (!defaults.UserObject(key))
        defaults.SetObject(key, value);
}

} // namespace

platform::UserDefaults& AppUserDefaults()
{
    // The choice is made at each call, so a reference taken before a replacement still points to
    // the former store.
    return g_defaults ? *g_defaults : SettingsFile();
}

void SetAppUserDefaults(platform::UserDefaults* defaults)
{
    g_defaults = defaults;
}

void checkLocalConfig(platform::UserDefaults& defaults, const QString& analysisUrl)
{
    SetIfAbsent(defaults, kPrivateNetworkLogin, false);
    SetIfAbsent(defaults, kConfigRoomSrvAddr, ";");
    SetIfAbsent(defaults, kConfigLastloginSrvAddr, ";");
    SetIfAbsent(defaults, kConfigRoomName, ";");
    SetIfAbsent(defaults, kConfigRoomID, "0");
    SetIfAbsent(defaults, kConfigDataState, "0");
    SetIfAbsent(defaults, kConfigUserRight, "0");
    SetIfAbsent(defaults, kConfigLastUserID, "");
    SetIfAbsent(defaults, kConfigLastUserName, "");
    SetIfAbsent(defaults, kAnalysisHomepage, analysisUrl.toStdString());
    // One synchronisation after the last key covers the whole set.
    defaults.Synchronize();
}

} // namespace shell
