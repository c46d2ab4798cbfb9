// The records of the server-address answer: the servers of one purpose (ServerResult), one
// address (ServerAddresses) and the credentials that may come with an address (AddressesAttrs).
// Built once from an answer object and not changed afterwards.
#pragma once

#include "bridge/objects/ValueObject.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

struct AddressesAttrs : ValueObject
{
    // initWithDic: from an "attrs" value; a null or non-object value gives two empty texts.
    explicit AddressesAttrs(const QJsonValue& dic);

    QString userName;
    QString pwd;
};

struct ServerAddresses : ValueObject
{
    explicit ServerAddresses(const QJsonObject& dic);

    QString url;
    // "attrs" as it came; nothing when it was missing or null.
    std::optional<QJsonObject> attrs;
};

struct ServerResult : ValueObject
{
    // Elements of "addresses" that are not objects are skipped.
    explicit ServerResult(const QJsonObject& dic);

    QString type;
    QList<std::shared_ptr<ServerAddresses>> addresses;
};
