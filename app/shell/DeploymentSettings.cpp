/*
 * Builds the settings from built-in defaults and lays the values of the deployment's INI file over
 * them. Read() first looks for the file, and an empty path returns the defaults untouched. Keys
 * are then taken one by one, so a file may give just some of them. No error is reported to the
 * caller.
 */
#include "shell/DeploymentSettings.h"

#include "platform/ISecretStore.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

#include <cstdlib>

namespace shell {

namespace {

QString DeploymentSettingsFile()
{
    const char* dirs = std::getenv("XDG_CONFIG_DIRS");
    QString list = dirs && *dirs ? QString::fromLocal8Bit(dirs) : QStringLiteral("/etc/xdg");
    const QString name = QString::fromUtf8(platform::GetAppId()) + "/deployment.conf";
    // Empty entries are skipped, so "/a::/b" searches /a and then /b.
    for (const QString& dir : list.split(':', Qt::SkipEmptyParts))
    {
        const QString path = QDir(dir).filePath(name);
        if (QFileInfo(path).isFile())
            return path;
    }
    return {};
}

void ReadKey(const QSettings& file, const char* key, QString& out)
{
    const QVariant value = file.value(QLatin1String(key));
    // A key that is present but empty still replaces the default with an empty string.
    if (value.isValid())
        out = value.toString();
}

} // namespace

DeploymentSettings DeploymentSettings::Read()
{
    DeploymentSettings settings;
    const QString path = DeploymentSettingsFile();
    if (path.isEmpty())
        return settings;
    const QSettings file(path, QSettings::IniFormat);
    ReadKey(file, "AppKeys/StandardRelease", settings.standardReleaseKey);
    ReadKey(file, "AppKeys/StandardDevelopment", settings.standardDevelopmentKey);
    ReadKey(file, "AppKeys/OtherRelease", settings.otherReleaseKey);
    ReadKey(file, "AppKeys/OtherDevelopment", settings.otherDevelopmentKey);
    ReadKey(file, "AppKeys/PrivateCloud", settings.privateCloudKey);
    settings.privateCloudKey = settings.privateCloudKey.toUpper();
    ReadKey(file, "Analysis/ReleaseUrl", settings.analysisReleaseUrl);
    ReadKey(file, "Analysis/TestUrl", settings.analysisTestUrl);
    ReadKey(file, "Privacy/BaseUrl", settings.privacyBaseUrl);
    ReadKey(file, "Tls/CaFile", settings.caFile);
    ReadKey(file, "Crash/Host", settings.crashHost);
    ReadKey(file, "Crash/UserName", settings.crashUserName);
    ReadKey(file, "Crash/Password", settings.crashPassword);
    // Qt reads "false", "0" and an empty text as false; another word, such as "no", keeps TLS
    // required.
    settings.crashRequireTls = file.value(QStringLiteral("Crash/RequireTls"), true).toBool();
    ReadKey(file, "Update/StorePrefix", settings.updateStorePrefix);
    ReadKey(file, "Update/StorePage", settings.updateStorePage);
    // A value that is no whole number of seconds in range keeps the default.
    bool number = false;
    // A missing key gives an empty text, which toInt rejects. "300" is taken, while "0", "301" and
    // "2.5" leave 5.
    const int limit = file.value(QStringLiteral("Quit/TimeLimitSeconds")).toString().toInt(&number);
    if (number && limit >= 1 && limit <= kMaxQuitTimeLimitSeconds)
        settings.quitTimeLimitSeconds = limit;
    return settings;
}

} // namespace shell
