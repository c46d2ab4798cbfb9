// The back end's feature JSON as the configuration centre's texts.
#pragma once

#include "bridge/objects/FeatureConfigCondition.h"

#include <QJsonValue>
#include <QList>
#include <QString>

#include <memory>

// A boolean "True" or "False", a number its shortest decimal form (integers with every digit), a
// string itself; null for anything else.
QString FeatureValueText(const QJsonValue& value);

// One rule of a feature, {"conditions": {property: value, ...}, "value": value}, as its conditions
// and value text; a rule without "conditions" has none. False, with a log line, when a member has
// the wrong JSON type.
bool ReadFeatureRule(const QString& name, const QJsonValue& rule,
                     QList<std::shared_ptr<FeatureConfigCondition>>* conditions, QString* value);
