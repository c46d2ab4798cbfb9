// The request record of the service back end's feature requests and device report. The feature
// manager fills the address, key, version and company; the application's feature model adds
// the time stamp, the signature, the held set's version and the device description when it
// sends one, and the caller of the device report its meeting. Made per request.
#pragma once

#include "bridge/features/DeviceReportObjects.h"
#include "bridge/objects/ValueObject.h"

#include <QJsonObject>
#include <QString>

#include <memory>

struct LocalFeatureJSONModel : ValueObject
{
    QString url;
    QString appkey;
    QString version;
    int featureVersion = 0;
    QString sign;
    // Milliseconds since 1970-01-01 00:00 UTC; the value that was signed.
    qint64 timestamp = 0;
    // The company of a network feature request: the room's company id, carried whole.
    qint64 bpartnerId = 0;
    QJsonObject deviceParamsDic;
    QJsonObject eventInfoDic;
    QJsonObject meetingInfoDic;
    std::shared_ptr<EventInfoObj> eventObj = std::make_shared<EventInfoObj>();
    std::shared_ptr<MeetingInfoObj> meetingObj = std::make_shared<MeetingInfoObj>();
};
