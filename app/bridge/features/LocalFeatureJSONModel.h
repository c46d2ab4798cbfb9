// The request model of the service back end, as far as the feature manager fills it. The
// application's feature model sends it with what it adds itself (the time stamp, the signature
// and the device description).
#pragma once

#include "bridge/ValueObject.h"

#include <QString>

struct LocalFeatureJSONModel : ValueObject
{
    QString url;
    QString appkey;
    QString version;
    // The company of a network feature request: the room's company id, carried whole.
    qint64 bpartnerId = 0;
};
