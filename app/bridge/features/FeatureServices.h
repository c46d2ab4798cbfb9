// What the feature switches need of the application shell: the feature model with its requests
// and its cached local set, the device description that client properties are answered from, the
// login front manager's login type and service addresses, the application key and version, and
// the user default "localFeatureVersion". The bridge links no application code, so the
// application installs its implementations here once at start-up; tests install fakes.
#pragma once

#include "bridge/features/LocalFeatureJSONModel.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QMap>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// A feature request's outcome as the feature model reports it: an object when a feature set
// arrived, JSON null for the back end's null object, undefined when nothing arrived; the error
// text is null on success. It may be called on any thread.
using FeatureCompletion = std::function<void(const QJsonValue& features, const QString& error)>;

// FeatureModel: the back end's feature requests and the local set kept across launches.
class IFeatureModel
{
public:
    virtual ~IFeatureModel() = default;
    // The version of the local set the client holds, sent with the next local request.
    virtual void setLocalFeatureVersion(int version) = 0;
    // Queues a local feature request and returns at once.
    virtual void obtainLocalFeatureWith(const std::shared_ptr<LocalFeatureJSONModel>& model,
                                        FeatureCompletion completion) = 0;
    virtual void obtainNetworkFeatureWith(const std::shared_ptr<LocalFeatureJSONModel>& model,
                                          FeatureCompletion completion) = 0;
    // The stored local set, or nothing when none is stored.
    virtual std::optional<QJsonObject> obtainLocalFeature() = 0;
    // Stores the local set of the last answer; false when it is empty.
    virtual bool saveFeatureToLocal() = 0;
    virtual void clearFeature() = 0;
    // The switches of the last network answer, or nothing when it held none.
    virtual std::optional<QJsonObject> obtainNetworkFeature() = 0;
};

// LocalFeatureJSONModel's device description (getDeviceParamsDic): the client properties
// cpuModel, manufacturer, os, deviceName, deviceId, brand, deviceModel and osVersion. Called on
// whichever thread asks the configuration centre, so it must be safe on any thread.
class IDeviceParamsSource
{
public:
    virtual ~IDeviceParamsSource() = default;
    virtual QMap<QString, QString> getDeviceParamsDic() = 0;
};

// The login front manager (MeetingFrontManager) as far as the service addresses go.
class ILoginFrontManager
{
public:
    virtual ~ILoginFrontManager() = default;
    virtual bool isPublicLoginType() = 0;
    // The address of that type from the last server-address query; null when there is none.
    virtual QString serverAddressByUrlKey(const QString& key) = 0;
    // The configuration server's base address, which private-cloud addresses are relative to.
    virtual QString configUrl() = 0;
};

// GlobalMethods: the application key of the public or the current login type, the product
// version and whether this is a development build.
class IGlobalMethods
{
public:
    virtual ~IGlobalMethods() = default;
    virtual QString appKey(bool isPublic) = 0;
    virtual QString productVersion() = 0;
    virtual bool isTestApp() = 0;
};

// The user default "localFeatureVersion" (absent reads as 0).
class ILocalFeatureVersionDefault
{
public:
    virtual ~ILocalFeatureVersionDefault() = default;
    virtual qint64 localFeatureVersion() = 0;
    virtual void setLocalFeatureVersion(qint64 version) = 0;
};

struct FeatureServices
{
    std::shared_ptr<IFeatureModel> featureModel;
    std::shared_ptr<IDeviceParamsSource> deviceParams;
    std::shared_ptr<ILoginFrontManager> frontManager;
    std::shared_ptr<IGlobalMethods> globalMethods;
    std::shared_ptr<ILocalFeatureVersionDefault> localFeatureVersion;
};

// Replaces the installed services (an empty set uninstalls them). Any thread; a caller already
// using the old services keeps them until it is done.
void InstallFeatureServices(FeatureServices services);
// The installed services; members are null until installed. Any thread.
FeatureServices GetFeatureServices();
