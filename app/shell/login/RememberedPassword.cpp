/*
 * Picks the password for a link login: the link's own if it has one, otherwise the remembered one,
 * but only for the same user and destination.
 */
#include "shell/login/RememberedPassword.h"

namespace shell {

LoginDestination LoginDestinationOf(bool ownServer, const QString& address, quint64 port)
{
    // Address and port are ignored here, so all such logins share one destination.
    if (!ownServer)
        return {};
    return {true, address.trimmed(), port};
}

QString LinkLoginPassword(const QString& linkPassword, bool accountLogin, const QString& linkUserName,
                          const QString& rememberedUser, const QString& remembered,
                          const LoginDestination& rememberedFor, const LoginDestination& target)
{
    if (!linkPassword.isEmpty())
        return linkPassword;
    const bool sameUser = !accountLogin || linkUserName.isEmpty() || linkUserName == rememberedUser;
    return sameUser && target == rememberedFor ? remembered : QStringLiteral("");
}

} // namespace shell
