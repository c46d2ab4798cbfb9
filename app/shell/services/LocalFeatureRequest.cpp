/*
 * Fills a request record in place before it is sent. The feature model calls creatSign for the
 * time stamp and signature and getDeviceParamsModel for the device description; DeviceParamsSource
 * runs the same description through a throwaway record to serve it as a map of texts.
 */
#include "shell/services/LocalFeatureRequest.h"

#include "shell/services/ArchiveDeviceInfos.h"
#include "shell/services/ServiceSign.h"

namespace shell {

void getCurrentTime(LocalFeatureJSONModel& model)
{
    model.timestamp = ServiceTimestamp();
}

void creatSign(LocalFeatureJSONModel& model)
{
    // The stamp must be set first: the signature covers it, and the body has to carry the very
    // value that was signed.
    getCurrentTime(model);
    model.sign = ServiceSign(model.appkey, model.version, model.timestamp);
}

void getDeviceParamsModel(LocalFeatureJSONModel& model)
{
    // Gathered anew each time, which reads files and calls uname, so the cost falls on the calling
    // thread.
    const std::shared_ptr<DeviceInfos> info = ArchiveDeviceInfos::getDeviceInfo();
    model.deviceParamsDic = QJsonObject{{QStringLiteral("cpuModel"), info->cpuModel},
                                        {QStringLiteral("manufacturer"), info->manufacturer},
                                        {QStringLiteral("os"), info->os},
                                        {QStringLiteral("deviceName"), info->deviceName},
                                        {QStringLiteral("deviceId"), info->deviceId},
                                        {QStringLiteral("brand"), info->brand},
                                        {QStringLiteral("deviceModel"), info->deviceModel},
                                        {QStringLiteral("osVersion"), info->osVersion}};
}

QJsonObject getDeviceParamsDic(LocalFeatureJSONModel& model)
{
    getDeviceParamsModel(model);
    return model.deviceParamsDic;
}

QMap<QString, QString> DeviceParamsSource::getDeviceParamsDic()
{
    // Only the description is wanted, so this record is neither stamped nor signed.
    LocalFeatureJSONModel model;
    const QJsonObject params = shell::getDeviceParamsDic(model);
    QMap<QString, QString> texts;
    for (auto it = params.begin(); it != params.end(); ++it)
        texts.insert(it.key(), it.value().toString());
    return texts;
}

} // namespace shell
