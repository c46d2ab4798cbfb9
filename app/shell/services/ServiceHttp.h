// The one HTTP exchange of the service back end: a POST through libcurl with the back end's
// time-out over the whole exchange (name resolution and connection included) and the server's
// certificate checked, peer and host name, against the system's authorities and the deployment's
// own authority file when one is set (DeploymentSettings::caFile). No status code is examined and
// nothing is retried. Safe on any thread; it blocks its caller for at most the time-out.
#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>

#include <optional>

namespace shell {

// The back end's time-out in milliseconds: 3000 unless a test has lowered it.
int ServiceTimeoutMs();
// Tests: another time-out (0: back to 3000).
void SetServiceTimeoutMsForTesting(int ms);

using HttpHeaders = QList<QPair<QByteArray, QByteArray>>;

// "Accept" and "Content-Type", both "application/json".
const HttpHeaders& JsonHeaders();

// The answer's body when one arrived (possibly empty), nothing on a transport failure, a refused
// certificate or the time-out; the failure is logged and, when asked for, its reason given.
std::optional<QByteArray> PostToService(const QString& url, const QByteArray& body, const HttpHeaders& headers,
                                        QString* error = nullptr);
// The answer as a JSON object; nothing when it is not one.
std::optional<QJsonObject> JsonObjectFrom(const QByteArray& data);

} // namespace shell
