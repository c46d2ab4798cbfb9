/*
 * Keeps the choice between public and private cloud in the user defaults and brings the user's own
 * choice back after a link login. setLoginType writes the current type and, outside link logins,
 * the one to return to; recoveryUrlLoginType compares the two and restores if they differ.
 * loginType answers from a cached member, while isPublicLoginType reads the defaults each time.
 */
#include "shell/MeetingFrontManager.h"

#include "bridge/container/ConfDataContainerAdaptor.h"
#include "shell/ShellDefaults.h"
#include "shell/TQLogAdaptor.h"

MeetingFrontManager& MeetingFrontManager::instance()
{
    static MeetingFrontManager manager;
    return manager;
}

MeetingFrontManager::MeetingFrontManager()
{
    ReloadForTesting();
}

void MeetingFrontManager::ReloadForTesting()
{
    m_loginType = shell::AppUserDefaults().Bool(shell::kPrivateNetworkLogin) ? 1 : 0;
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
    // Any type other than 1 is stored as public, though m_loginType keeps the number as given.
    defaults.SetObject(shell::kPrivateNetworkLogin, type == 1);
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
    const int64_t current = defaults.Integer(shell::kPrivateNetworkLogin);
    // If a user on public cloud opened a private cloud link, 0 is remembered and 1 is current, so
    // type 0 is set again.
    if (before->IntegerValue() != current)
        setLoginType(before->IntegerValue());
}

void MeetingFrontManager::saveLoginParamToConfig()
{
    if (!isOpenByLink())
        ConfDataContainerAdaptor::getInstance()->saveLoginInfoCacheToConfigOnLoginAction();
}

QString MeetingFrontManager::serverAddressByUrlKey(const QString& /*key*/)
{
    return QString();
}

QString MeetingFrontManager::configUrl()
{
    return QString();
}
