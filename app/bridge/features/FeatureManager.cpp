#include "bridge/features/FeatureManager.h"

#include "bridge/features/ConfigChannelAdapter.h"
#include "bridge/features/FeatureServices.h"
#include "bridge/mainthread/QtMainThreadDispatcher.h"

#include <QCoreApplication>
#include <QJsonObject>
#include <QJsonValue>
#include <QThread>

namespace {

struct ServiceKeys
{
    const char* publicKey;
    const char* privateKey;
};

constexpr ServiceKeys kLocalFeatureKeys{"CONFIG_QUERY_LOCALFEATURES", "PRIVATE_CONFIG_LOCALFEATURES"};
constexpr ServiceKeys kNetworkFeatureKeys{"CONFIG_QUERY_NETFEATURES", "PRIVATE_CONFIG_NETFEATURES"};

// The front manager's address of the service, and the request address made of it: the address
// itself for a public login, the configuration server's base address followed by it for a
// private one.
QString ServiceUrl(ILoginFrontManager& front, const ServiceKeys& keys, QString* address)
{
    const bool isPublic = front.isPublicLoginType();
    *address = front.serverAddressByUrlKey(QString::fromLatin1(isPublic ? keys.publicKey : keys.privateKey));
    return isPublic ? *address : front.configUrl() + *address;
}

std::shared_ptr<LocalFeatureJSONModel> NewRequest(IGlobalMethods& globals, const QString& url)
{
    auto model = std::make_shared<LocalFeatureJSONModel>();
    model->appkey = globals.appKey(false);
    model->url = url;
    model->version = globals.productVersion();
    return model;
}

void ApplyCachedLocalFeatures(IFeatureModel& model)
{
    ConfigChannelAdapter::getInstance()->localFeatureSetWithDic(model.obtainLocalFeature().value_or(QJsonObject()));
}

// A JSON member read as the back end's boolean: true, or a non-zero number.
bool JsonFlag(const QJsonValue& value)
{
    return value.isBool() ? value.toBool() : value.toDouble() != 0;
}

// Main thread: the local request's outcome.
void ApplyLocalAnswer(const QJsonValue& features, const QString& error)
{
    const FeatureServices services = GetFeatureServices();
    if (!services.featureModel)
        return;
    if (!features.isObject())
    {
        ApplyCachedLocalFeatures(*services.featureModel);
        qWarning("%s", qUtf8Printable(error));
        return;
    }
    const QJsonObject answer = features.toObject();
    if (services.localFeatureVersion)
        services.localFeatureVersion->setLocalFeatureVersion(answer.value(QStringLiteral("featureVersion")).toInteger());
    if (JsonFlag(answer.value(QStringLiteral("isLatest"))))
    {
        ApplyCachedLocalFeatures(*services.featureModel);
        return;
    }
    ConfigChannelAdapter::getInstance()->localFeatureSetWithDic(answer);
    services.featureModel->saveFeatureToLocal();
}

// Main thread: the network request's outcome. The feature model reports a failure with an
// error (and an empty set): the switches already in the channel stay.
void ApplyNetworkAnswer(const QJsonValue& features, const QString& error)
{
    if (!features.isObject() || !error.isNull())
        return;
    ConfigChannelAdapter* adapter = ConfigChannelAdapter::getInstance();
    adapter->clear();
    adapter->setConfigDic(features.toObject());
}

} // namespace

void FeatureManager::localFeatureSet()
{
    const FeatureServices services = GetFeatureServices();
    if (!services.featureModel || !services.frontManager || !services.globalMethods)
        return;
    QString address;
    const QString url = ServiceUrl(*services.frontManager, kLocalFeatureKeys, &address);
    if (address.isEmpty())
    {
        ApplyCachedLocalFeatures(*services.featureModel);
        return;
    }
    localConfigFeature(NewRequest(*services.globalMethods, url));
}

void FeatureManager::localConfigFeature(const std::shared_ptr<LocalFeatureJSONModel>& model)
{
    const FeatureServices services = GetFeatureServices();
    if (!services.featureModel || !model)
        return;
    const qint64 version = services.localFeatureVersion ? services.localFeatureVersion->localFeatureVersion() : 0;
    services.featureModel->setLocalFeatureVersion(static_cast<int>(version));
    services.featureModel->obtainLocalFeatureWith(model, [](const QJsonValue& features, const QString& error) {
        postToMainThread([features, error] { ApplyLocalAnswer(features, error); });
    });
}

void FeatureManager::obtainNetworkFeatureWithCompanyID(quint64 companyId)
{
    const FeatureServices services = GetFeatureServices();
    if (!services.frontManager || !services.globalMethods)
        return;
    QString address;
    const QString url = ServiceUrl(*services.frontManager, kNetworkFeatureKeys, &address);
    // No service named: nothing is asked (a request to no address only fails, on the main
    // thread), and the channel keeps the values it has.
    if (address.isEmpty())
    {
        qInfo("networkFeature: no service address, nothing asked");
        return;
    }
    std::shared_ptr<LocalFeatureJSONModel> model = NewRequest(*services.globalMethods, url);
    model->bpartnerId = static_cast<qint64>(companyId);
    networkConfigureFeature(model);
}

void FeatureManager::networkConfigureFeature(const std::shared_ptr<LocalFeatureJSONModel>& model)
{
    const FeatureServices services = GetFeatureServices();
    if (!services.featureModel || !model)
        return;
    services.featureModel->obtainNetworkFeatureWith(model, [](const QJsonValue& features, const QString& error) {
        // Asked on the main thread while a room starts, the answer is applied before the call
        // returns: the core creates the room's components right after, on this thread, and
        // reads the switches from the channel as it does.
        const QCoreApplication* app = QCoreApplication::instance();
        if (app && QThread::currentThread() == app->thread())
            ApplyNetworkAnswer(features, error);
        else
            postToMainThread([features, error] { ApplyNetworkAnswer(features, error); });
    });
}

void FeatureManager::clearFeature()
{
    if (const std::shared_ptr<IFeatureModel> model = GetFeatureServices().featureModel)
        model->clearFeature();
}

void FeatureManager::printFeature()
{
    const FeatureServices services = GetFeatureServices();
    if (!services.featureModel || !services.globalMethods)
        return;
    qInfo("是测试版本吗:%d", services.globalMethods->isTestApp() ? 1 : 0);
    qInfo("networkFeatureParam:");
    const QJsonObject network = services.featureModel->obtainNetworkFeature().value_or(QJsonObject());
    const QMap<QString, QString> values = ConfigChannelAdapter::getInstance()->getConfigDicWithKeys(network.keys());
    for (auto it = values.begin(); it != values.end(); ++it)
        qInfo("key = %s and value = %s", qUtf8Printable(it.key()), qUtf8Printable(it.value()));
}
