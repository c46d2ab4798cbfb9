/*
 * Turns the JSON of a server-address answer into records, from ServerResult down to its
 * ServerAddresses, with defaults in place of missing or mistyped fields instead of errors.
 */
#include "shell/services/ServerResult.h"

#include <QJsonArray>

AddressesAttrs::AddressesAttrs(const QJsonValue& dic)
{
    const QJsonObject attrs = dic.toObject();
    // The default applies to a missing key and also to a value that is not a text.
    userName = attrs.value(QLatin1String("username")).toString(NewText());
    pwd = attrs.value(QLatin1String("pwd")).toString(NewText());
}

ServerAddresses::ServerAddresses(const QJsonObject& dic) : url(dic.value(QLatin1String("url")).toString())
{
    const QJsonValue value = dic.value(QLatin1String("attrs"));
    // A list or a plain text under "attrs" is dropped just like a null.
    if (value.isObject())
        attrs = value.toObject();
}

ServerResult::ServerResult(const QJsonObject& dic) : type(dic.value(QLatin1String("type")).toString())
{
    for (const QJsonValue& element : dic.value(QLatin1String("addresses")).toArray())
        if (element.isObject())
            addresses.append(std::make_shared<ServerAddresses>(element.toObject()));
}
