// Which login a remembered password may go to. A password is remembered for the server the
// user logged in at: the product's default servers, or one address and port of the user's own.
// A login somewhere else (a launch link can name any address and port) never gets it: it goes
// with the password the user types or the link itself carries. No state; any thread.
#pragma once

#include <QString>
#include <QtGlobal>

namespace shell {

// Where a login goes: the product's default servers, or the user's own address and port.
struct LoginDestination
{
    bool ownServer = false;
    QString address; // own server only
    quint64 port = 0; // own server only

    bool operator==(const LoginDestination&) const = default;
};

// The destination of a login record's switches: the own server's address and port count only
// when it is set.
LoginDestination LoginDestinationOf(bool ownServer, const QString& address, quint64 port);

// The password of a launch link's login: the link's own when it carries one; else the
// remembered password when the login goes to the very destination it was remembered for, and,
// for an account login, under the user name it was remembered with (a link without a name
// keeps that name); else none.
QString LinkLoginPassword(const QString& linkPassword, bool accountLogin, const QString& linkUserName,
                          const QString& rememberedUser, const QString& remembered,
                          const LoginDestination& rememberedFor, const LoginDestination& target);

} // namespace shell
