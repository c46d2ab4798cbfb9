/*
 * Turns feature JSON into text, one value or one whole rule at a time. ReadFeatureRule passes
 * every condition and the rule's own value through FeatureValueText, whose null result is the
 * shared sign of an unusable JSON type. An empty string is a valid text and has to stay distinct
 * from null.
 */
#include "bridge/features/FeatureJson.h"

#include "bridge/objects/ValueObject.h"

#include <QJsonObject>
#include <QLocale>
#include <QVariant>
#include <QtGlobal>

QString FeatureValueText(const QJsonValue& value)
{
    switch (value.type())
    {
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QJsonValue::Double:
    {
        // Integers keep every digit; 1000000 must not become "1e+06".
        const QVariant number = value.toVariant();
        if (number.typeId() == QMetaType::LongLong)
            return QString::number(number.toLongLong());
        // Numbers that are not whole take this path: 0.5 gives "0.5".
        return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    }
    case QJsonValue::String:
    {
        // A null text would read as a wrong type to ReadFeatureRule, so it is replaced by
        // NewText().
        const QString text = value.toString();
        return text.isNull() ? NewText() : text;
    }
    default:
        return QString();
    }
}

bool ReadFeatureRule(const QString& name, const QJsonValue& rule,
              QList<std::shared_ptr<FeatureConfigCondition>>* conditions, QString* value)
{
    if (!rule.isObject())
    {
        qWarning("local feature %s: a rule that is not an object, skipped", qUtf8Printable(name));
        return false;
    }
    const QJsonValue conditionsValue = rule.toObject().value(QStringLiteral("conditions"));
    if (!conditionsValue.isUndefined() && !conditionsValue.isObject())
    {
        qWarning("local feature %s: conditions that are not an object, rule skipped", qUtf8Printable(name));
        return false;
    }
    // A missing member converts to an empty object, so the loop does not run and the rule has no
    // conditions.
    const QJsonObject conditionsObject = conditionsValue.toObject();
    for (auto it = conditionsObject.begin(); it != conditionsObject.end(); ++it)
    {
        auto condition = std::make_shared<FeatureConfigCondition>();
        condition->property = it.key();
        condition->value = FeatureValueText(it.value());
        if (condition->value.isNull())
        {
            qWarning("local feature %s: condition %s is not a boolean, number or string, rule skipped",
                     qUtf8Printable(name), qUtf8Printable(it.key()));
            // Conditions read before this one are already in the caller's list, so the output
            // counts only when true is returned.
            return false;
        }
        conditions->append(std::move(condition));
    }
    *value = FeatureValueText(rule.toObject().value(QStringLiteral("value")));
    // A rule without "value" ends here too, since an undefined member has no text.
    if (value->isNull())
    {
        qWarning("local feature %s: a value that is not a boolean, number or string, rule skipped",
                 qUtf8Printable(name));
        return false;
    }
    return true;
}
