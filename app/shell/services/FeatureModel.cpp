/*
 * Asks the service for two sets of feature switches and posts the device report. Each request
 * signs its record, builds a JSON body from it and goes through postWithServerUrl, which blocks
 * its thread and calls back before it returns. Network switches are fetched on the caller's
 * thread, local ones on a single-thread queue, reports on another pool. A fetched local set lives
 * in memory until saveFeatureToLocal writes it to the user defaults, from where obtainLocalFeature
 * loads it again. The lock is not recursive, so it is released before a completion runs.
 */
#include "shell/services/FeatureModel.h"

#include "platform/defaults/PlistJson.h"
#include "shell/ShellDefaults.h"
#include "shell/TQLogAdaptor.h"
#include "shell/services/LocalFeatureRequest.h"
#include "shell/services/ServiceHttp.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>

namespace {

// A switch's value as the channel takes it: a text as it stands, a number as its decimal text.
QString SwitchText(const QJsonValue& value)
{
    // The number 1 becomes "1" and true becomes "true"; a null, a list or an object becomes an
    // empty text.
    return value.isString() ? value.toString() : value.toVariant().toString();
}

} // namespace

FeatureModel& FeatureModel::instance()
{
    // Never released: requests queued at exit may still refer to it.
    static FeatureModel* const model = new FeatureModel;
    return *model;
}

FeatureModel::FeatureModel()
{
    // One thread also means that answers replace m_localFeatureDic in the order the requests were
    // queued.
    m_localFeatureQueue.setMaxThreadCount(1);
}

void FeatureModel::setLocalFeatureVersion(int version)
{
    std::lock_guard lock(m_mutex);
    m_localFeatureVersion = version;
}

int FeatureModel::localFeatureVersion() const
{
    std::lock_guard lock(m_mutex);
    return m_localFeatureVersion;
}

// Calls the completion exactly once, on the calling thread and before returning. The callers in
// this class rely on that when their lambdas capture locals by reference. The completion is not
// tested, so it must be callable.
void FeatureModel::postWithServerUrl(const QString& url, const QJsonObject& contentDic, const PostCompletion& completion)
{
    QString error;
    const std::optional<QByteArray> data =
        shell::PostToService(url, QJsonDocument(contentDic).toJson(QJsonDocument::Indented), shell::JsonHeaders(), &error);
    if (!data)
        completion(std::nullopt, error);
    else
        completion(shell::JsonObjectFrom(*data), QString());
}

void FeatureModel::obtainNetworkFeatureWith(const std::shared_ptr<LocalFeatureJSONModel>& model,
                                            FeatureCompletion completion)
{
    // A null record ends the call without running the completion.
    if (!model)
        return;
    // Signing must come before the body is built, because it also sets the time stamp that the
    // body copies.
    shell::creatSign(*model);
    const QJsonObject body{{QStringLiteral("appkey"), model->appkey},
                           {QStringLiteral("version"), model->version},
                           {QStringLiteral("sign"), model->sign},
                           {QStringLiteral("bpartnerId"), model->bpartnerId},
                           {QStringLiteral("timestamp"), model->timestamp}};
    std::optional<QJsonObject> answer;
    QString error;
    postWithServerUrl(model->url, body, [&](const std::optional<QJsonObject>& a, const QString& e) {
        answer = a;
        error = e;
    });
    QMap<QString, QString> switches;
    // No answer, no "result" and a "result" that is not a list all end up as an empty list here.
    const QJsonArray result = answer ? answer->value(QLatin1String("result")).toArray() : QJsonArray();
    for (const QJsonValue& element : result)
    {
        // An element without a code names no switch.
        const QJsonObject entry = element.toObject();
        // When a code occurs twice, the later element wins.
        if (entry.value(QLatin1String("code")).isString())
            switches.insert(entry.value(QLatin1String("code")).toString(), SwitchText(entry.value(QLatin1String("value"))));
    }
    // The test is on the raw list, not on the switches found: a list such as [{"value":1}] gives
    // an empty set and no error. An error already reported by the transport is kept.
    if (result.isEmpty() && error.isNull())
        error = QStringLiteral("get nothing");
    {
        // The held set is replaced even after a failed request, so obtainNetworkFeature then has
        // nothing to return. The block ends before the completion runs, which may therefore call
        // back into this object.
        std::lock_guard lock(m_mutex);
        m_networkFeatureDic = switches;
    }
    QJsonObject features;
    for (auto it = switches.cbegin(); it != switches.cend(); ++it)
        features.insert(it.key(), it.value());
    if (completion)
        completion(features, error);
}

void FeatureModel::obtainLocalFeatureWith(const std::shared_ptr<LocalFeatureJSONModel>& model,
                                          FeatureCompletion completion)
{
    if (!model)
        return;
    // The shared pointer keeps the record alive until the request has run. The queue's thread
    // writes the signature, device description and version into it, so the caller must leave the
    // record alone until the completion.
    m_localFeatureQueue.start([this, model, completion = std::move(completion)] { RunLocalRequest(model, completion); });
}

void FeatureModel::RunLocalRequest(const std::shared_ptr<LocalFeatureJSONModel>& model,
                                   const FeatureCompletion& completion)
{
    // Signing happens when the request's turn comes, not when it is queued, so time spent waiting
    // does not age the time stamp.
    shell::creatSign(*model);
    shell::getDeviceParamsModel(*model);
    // Read at the same late moment: a version set after queueing but before the run is the one
    // sent.
    model->featureVersion = localFeatureVersion();
    const QJsonObject body{{QStringLiteral("appkey"), model->appkey},
                           {QStringLiteral("version"), model->version},
                           {QStringLiteral("featureVersion"), model->featureVersion},
                           {QStringLiteral("deviceParams"), model->deviceParamsDic},
                           {QStringLiteral("sign"), model->sign},
                           {QStringLiteral("timestamp"), model->timestamp}};
    postWithServerUrl(model->url, body, [&](const std::optional<QJsonObject>& answer, const QString& error) {
        // Without an answer object the held set stays as it was, and the completion gets an
        // undefined value with the error.
        if (!answer)
        {
            if (completion)
                completion(QJsonValue(QJsonValue::Undefined), error);
            return;
        }
        const QJsonValue result = answer->value(QLatin1String("result"));
        {
            std::lock_guard lock(m_mutex);
            // An answer whose "result" is no object clears the held set; for {"result":null} the
            // completion gets the null and a later saveFeatureToLocal returns false.
            m_localFeatureDic = result.isObject() ? std::optional<QJsonObject>(result.toObject()) : std::nullopt;
        }
        if (completion)
            completion(result, error);
    });
}

std::optional<QJsonObject> FeatureModel::obtainLocalFeature()
{
    const std::optional<platform::PlistValue> stored = shell::AppUserDefaults().Object(shell::kConfigFeature);
    // A missing default, or one that is no dictionary, leaves the held set untouched.
    if (!stored || !stored->IsDictionary())
        return std::nullopt;
    // The stored value crosses over to Qt's types as JSON text; text that does not parse to an
    // object gives an empty set.
    const QJsonObject set = QJsonDocument::fromJson(QByteArray::fromStdString(platform::WritePlistJson(*stored))).object();
    std::lock_guard lock(m_mutex);
    m_localFeatureDic = set;
    return set;
}

bool FeatureModel::saveFeatureToLocal()
{
    std::optional<QJsonObject> set;
    {
        // Copies the set out, so that conversion and the user defaults are handled without the
        // lock.
        std::lock_guard lock(m_mutex);
        set = m_localFeatureDic;
    }
    // Nothing fetched and an empty set are both refused here, before the stored copy is touched.
    if (!set || set->isEmpty())
        return false;
    std::optional<platform::PlistValue> value =
        platform::ParsePlistJson(QJsonDocument(*set).toJson(QJsonDocument::Compact).toStdString());
    if (!value)
        return false;
    platform::UserDefaults& defaults = shell::AppUserDefaults();
    // The old value is removed only after the new one has been converted, so a failed conversion
    // leaves the stored set in place.
    defaults.RemoveObject(shell::kConfigFeature);
    defaults.SetObject(shell::kConfigFeature, *value);
    defaults.Synchronize();
    return true;
}

void FeatureModel::clearFeature()
{
    {
        std::lock_guard lock(m_mutex);
        // Holds an empty object rather than nothing; saveFeatureToLocal treats the two alike.
        m_localFeatureDic = QJsonObject();
    }
    shell::AppUserDefaults().RemoveObject(shell::kConfigFeature);
    shell::AppUserDefaults().Synchronize();
}

std::optional<QJsonObject> FeatureModel::obtainNetworkFeature()
{
    std::lock_guard lock(m_mutex);
    // Not asked yet, a failed request and an answer without switches all look the same to the
    // caller.
    if (m_networkFeatureDic.isEmpty())
        return std::nullopt;
    QJsonObject features;
    for (auto it = m_networkFeatureDic.cbegin(); it != m_networkFeatureDic.cend(); ++it)
        features.insert(it.key(), it.value());
    return features;
}

QString FeatureModel::FormatEventTime(const QDateTime& time)
{
    // 12:30 UTC on a computer two hours ahead of UTC is written as 14:30:00.
    return QLocale().toString(time.toLocalTime(), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

void FeatureModel::uploadDeviceInfosWithModel(const std::shared_ptr<LocalFeatureJSONModel>& model)
{
    if (!model)
        return;
    // This pool keeps its default thread limit, so reports may run side by side. Each one writes
    // into its record, which is why every report needs a record of its own.
    m_reportQueue.start([this, model] {
        shell::creatSign(*model);
        shell::getDeviceParamsModel(*model);
        model->eventInfoDic = QJsonObject{{QStringLiteral("code"), QStringLiteral("POST_CLIENT_DATA")},
                                          {QStringLiteral("time"), FormatEventTime(QDateTime::currentDateTime())}};
        // Without a meeting a default record stands in, so the body has both meeting keys in
        // either case.
        const std::shared_ptr<MeetingInfoObj> meeting = model->meetingObj ? model->meetingObj
                                                                          : std::make_shared<MeetingInfoObj>();
        model->meetingInfoDic = QJsonObject{{QStringLiteral("meetingStatus"), meeting->meetingStatus},
                                            {QStringLiteral("bpartnerId"), meeting->bpartnerId}};
        const QJsonObject body{{QStringLiteral("appkey"), model->appkey},     {QStringLiteral("version"), model->version},
                               {QStringLiteral("sign"), model->sign},         {QStringLiteral("timestamp"), model->timestamp},
                               {QStringLiteral("device"), model->deviceParamsDic},
                               {QStringLiteral("event"), model->eventInfoDic},
                               {QStringLiteral("meeting"), model->meetingInfoDic}};
        postWithServerUrl(model->url, body, [](const std::optional<QJsonObject>& answer, const QString&) {
            // Success here means that a JSON object came back; what the object says is not looked
            // at.
            TQLogAdaptor::Log(answer ? QStringLiteral("设备信息上传分析成功") : QStringLiteral("设备信息上传分析失败"));
        });
    });
}

void FeatureModel::WaitForIdleForTesting()
{
    m_localFeatureQueue.waitForDone();
    m_reportQueue.waitForDone();
}

std::optional<QJsonObject> FeatureModel::LocalFeatureDicForTesting() const
{
    std::lock_guard lock(m_mutex);
    return m_localFeatureDic;
}
