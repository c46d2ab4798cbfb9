/*
 * Reads the service's JSON answer into plain fields without ever failing: each helper falls back
 * to a neutral value when a member is missing or cannot be read.
 */
#include "shell/update/UpdateVersionModel.h"

#include <QJsonValue>

namespace {

// A number is not converted to text; it gives a null string.
QString Text(const QJsonObject& dic, const char* key)
{
    const QJsonValue value = dic.value(QLatin1String(key));
    return value.isString() ? value.toString() : QString();
}

// The service sends its numbers and switches either as JSON numbers and booleans or as texts.
qint64 Number(const QJsonObject& dic, const char* key)
{
    const QJsonValue value = dic.value(QLatin1String(key));
    if (value.isDouble())
        return value.toInteger();
    if (value.isBool())
        return value.toBool() ? 1 : 0;
    // The text " 3 " gives 3, and one that is not a whole number gives 0.
    if (value.isString())
        return value.toString().trimmed().toLongLong();
    return 0;
}

// Texts are handled here because Number would read "true" as 0. "True" and "1" are on, "0" and
// "no" are off.
bool Switch(const QJsonObject& dic, const char* key)
{
    const QJsonValue value = dic.value(QLatin1String(key));
    if (value.isString())
    {
        const QString text = value.toString().trimmed();
        return text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || text.toLongLong() != 0;
    }
    return Number(dic, key) != 0;
}

} // namespace

// An absent optionalUpdate reads as false, which OnUpdateVersion treats as a forced update.
UpdateVersionModel::UpdateVersionModel(const QJsonObject& dic)
    : flag(static_cast<qint32>(Number(dic, "flag"))),
      hasNewVersion(Switch(dic, "hasNewVersion")),
      optionalUpdate(Switch(dic, "optionalUpdate")),
      msg(Text(dic, "msg")),
      version(Text(dic, "newVersion")),
      title(Text(dic, "title")),
      desc(Text(dic, "desc")),
      updateUrl(Text(dic, "updateUrl"))
{
}
