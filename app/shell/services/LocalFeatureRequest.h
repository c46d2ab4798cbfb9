// What the feature model does to a request record before it sends it: the time stamp, the
// signature over it and the device description. And the device description as the core's
// client-property queries ask for it. Safe on any thread (each request has its own record).
#pragma once

#include "bridge/features/FeatureServices.h"
#include "bridge/features/LocalFeatureJSONModel.h"

#include <QJsonObject>

namespace shell {

void getCurrentTime(LocalFeatureJSONModel& model);
// getCurrentTime, then the signature over the key, the version and that time stamp.
void creatSign(LocalFeatureJSONModel& model);
// A new device description: the eight texts cpuModel, manufacturer, os, deviceName, deviceId,
// brand, deviceModel and osVersion.
void getDeviceParamsModel(LocalFeatureJSONModel& model);
QJsonObject getDeviceParamsDic(LocalFeatureJSONModel& model);

class DeviceParamsSource final : public IDeviceParamsSource
{
public:
    QMap<QString, QString> getDeviceParamsDic() override;
};

} // namespace shell
