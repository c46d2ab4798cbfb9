/*
 * Sends two kinds of query to the service: the server addresses, and the information for the
 * client's current version. Both build a JSON body and go through postWithServerUrl, which waits
 * for the answer on the calling thread. Only the address query is signed. No state is kept between
 * calls.
 */
#include "shell/services/ServiceAgent.h"

#include "shell/TQLogAdaptor.h"
#include "shell/services/ServiceHttp.h"
#include "shell/services/ServiceSign.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

QMap<QString, QString> JsonHeaderMap()
{
    // The map orders the headers by name and keeps one value for each name.
    QMap<QString, QString> map;
    for (const auto& [name, value] : shell::JsonHeaders())
        map.insert(QString::fromLatin1(name), QString::fromLatin1(value));
    return map;
}

} // namespace

std::optional<ServerAddressAnswer> ServiceAgent::obtainServerAddressWithServerUrl(const QString& url,
                                                                                  const QString& appKey,
                                                                                  const QString& version,
                                                                                  const QString& productId,
                                                                                  const QString& type)
{
    // Taken once and used twice: the signature and the body must carry the same time stamp, or
    // they would not match.
    const qint64 timestamp = shell::ServiceTimestamp();
    const QJsonObject body{{QStringLiteral("appkey"), appKey},
                           {QStringLiteral("version"), version},
                           {QStringLiteral("productId"), productId.isNull() ? NewText() : productId},
                           {QStringLiteral("type"), type.isNull() ? NewText() : type},
                           {QStringLiteral("sign"), shell::ServiceSign(appKey, version, timestamp)},
                           {QStringLiteral("timestamp"), timestamp}};
    const std::optional<QJsonObject> answer = postWithServerUrl(url, body, JsonHeaderMap(), QString());
    // An absent "result" is undefined, which isNull does not count as null. A failed transfer
    // arrives here as an empty object and so ends as an answer without addresses, while
    // {"result":null} ends as no answer at all.
    const QJsonValue result = answer ? answer->value(QLatin1String("result")) : QJsonValue(QJsonValue::Undefined);
    if (result.isNull())
    {
        TQLogAdaptor::Log(QStringLiteral("server addresses is null"));
        return std::nullopt;
    }
    QList<std::shared_ptr<ServerResult>> records;
    // A "result" that is no list, or elements that are no objects, carry no addresses.
    for (const QJsonValue& element : result.toArray())
        if (element.isObject())
            records.append(std::make_shared<ServerResult>(element.toObject()));
    // Without a type the caller gets the whole list of records; with one, just the addresses of a
    // single record.
    if (type.isEmpty())
        return ServerAddressAnswer(std::move(records));
    // The service answers only the type asked for.
    return ServerAddressAnswer(records.isEmpty() ? QList<std::shared_ptr<ServerAddresses>>() : records.last()->addresses);
}

std::optional<QJsonObject> ServiceAgent::updateInformationWithServerUrl(const QString& url, const QString& appKey,
                                                                        const QString& curVersion, quint64 bpartnerId,
                                                                        const QString& language,
                                                                        const QString& productId, bool bSendPureJson)
{
    // The cast is needed because QJsonValue takes signed 64-bit integers and has no form for
    // quint64.
    const QJsonObject body{{QStringLiteral("appkey"), appKey},
                           {QStringLiteral("curversion"), curVersion},
                           {QStringLiteral("bpartnerId"), static_cast<qint64>(bpartnerId)},
                           {QStringLiteral("lang"), language},
                           {QStringLiteral("productid"), productId}};
    // The flag picks the shape of the same body: bare JSON with the JSON headers, or the JSON text
    // behind "content=" with just an Accept header passed along.
    if (bSendPureJson)
        return postWithServerUrl(url, body, JsonHeaderMap(), QString());
    return postWithServerUrl(url, body, {{QStringLiteral("Accept"), QStringLiteral("application/json")}},
                             QStringLiteral("content="));
}

std::optional<QJsonObject> ServiceAgent::postWithServerUrl(const QString& url, const QJsonObject& contentDic,
                                                           const QMap<QString, QString>& header,
                                                           const QString& contentPrefix)
{
    shell::HttpHeaders headers;
    for (auto it = header.cbegin(); it != header.cend(); ++it)
        headers.append({it.key().toUtf8(), it.value().toUtf8()});
    // An empty prefix adds nothing, so the body is then the JSON text alone.
    const QByteArray body = contentPrefix.toUtf8() + QJsonDocument(contentDic).toJson(QJsonDocument::Indented);
    const std::optional<QByteArray> data = shell::PostToService(url, body, headers);
    // The two failures stay distinguishable: an empty object when the transfer failed, and
    // whatever JsonObjectFrom makes of the data when something came back.
    if (!data)
        return QJsonObject();
    return shell::JsonObjectFrom(*data);
}
