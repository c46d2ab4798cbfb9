// The synchronous requests to the service back end: the configuration servers' server-address
// query and the update information, both JSON POSTs that block their caller for at most the
// back end's time-out (ServiceHttp.h). The server's certificate is always checked. No state
// between requests; safe on any thread.
#pragma once

#include "shell/services/ServerResult.h"

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>

#include <memory>
#include <optional>
#include <variant>

// The answer of the address query: every record when no type was asked for, else the addresses
// of the answer's last record.
using ServerAddressAnswer = std::variant<QList<std::shared_ptr<ServerResult>>, QList<std::shared_ptr<ServerAddresses>>>;

class ServiceAgent
{
public:
    ServiceAgent() = delete;

    // Nothing when the answer's "result" is null (logged "server addresses is null"); an empty
    // list when the answer has no list under "result" (a failed request included). A null
    // productId is sent as an empty text.
    static std::optional<ServerAddressAnswer> obtainServerAddressWithServerUrl(const QString& url, const QString& appKey,
                                                                               const QString& version,
                                                                               const QString& productId,
                                                                               const QString& type);
    // Pure JSON: the JSON body with both JSON headers; otherwise "content=" and the JSON text,
    // not percent-encoded, with "Accept" alone. The answer of postWithServerUrl as it came.
    static std::optional<QJsonObject> updateInformationWithServerUrl(const QString& url, const QString& appKey,
                                                                     const QString& curVersion, quint64 bpartnerId,
                                                                     const QString& language, const QString& productId,
                                                                     bool bSendPureJson);
    // Posts the prefix followed by the dictionary as indented JSON. An empty object when no answer
    // arrived, nothing when the answer is not a JSON object, else the answer.
    static std::optional<QJsonObject> postWithServerUrl(const QString& url, const QJsonObject& contentDic,
                                                        const QMap<QString, QString>& header,
                                                        const QString& contentPrefix);
};
