// One condition of a local feature rule: the client property must have this value. Both texts
// start null; whoever makes a condition sets them.
#pragma once

#include "bridge/objects/ValueObject.h"

#include <QString>

struct FeatureConfigCondition : ValueObject
{
    QString property;
    QString value;
};
