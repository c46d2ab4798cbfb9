// The feature switches of the service back end: the network set (the company's switches, asked
// synchronously) and the local set (this client's, versioned, asked one request at a time on a
// queue of its own and kept across launches under the user default "config_Feature"); and the
// device report, posted in the background. Every POST checks the server's certificate.
//
// The two sets and the held version are guarded by one lock; the user default is read and
// written on the main thread only (obtainLocalFeature, saveFeatureToLocal, clearFeature), as the
// feature manager calls them.
#pragma once

#include "bridge/features/FeatureServices.h"

#include <QDateTime>
#include <QJsonObject>
#include <QMap>
#include <QThreadPool>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class FeatureModel final : public IFeatureModel
{
public:
    // Made on first use (from any thread); never released.
    static FeatureModel& instance();

    void setLocalFeatureVersion(int version) override;
    int localFeatureVersion() const;
    // Queues the request; the completion runs on the queue's thread.
    void obtainLocalFeatureWith(const std::shared_ptr<LocalFeatureJSONModel>& model,
                                FeatureCompletion completion) override;
    // Blocks until the answer or the time-out; the completion runs on the calling thread with
    // the new set (key → text), or an empty one and the error ("get nothing" for an answer
    // without switches).
    void obtainNetworkFeatureWith(const std::shared_ptr<LocalFeatureJSONModel>& model,
                                  FeatureCompletion completion) override;
    std::optional<QJsonObject> obtainLocalFeature() override;
    bool saveFeatureToLocal() override;
    void clearFeature() override;
    std::optional<QJsonObject> obtainNetworkFeature() override;
    // Posts the device report in the background and returns at once; the outcome is logged.
    void uploadDeviceInfosWithModel(const std::shared_ptr<LocalFeatureJSONModel>& model);

    // One JSON POST (indented body, JSON headers). The completion gets the answer object, or
    // nothing and the error: the transport's, or none when the answer was not a JSON object.
    using PostCompletion = std::function<void(const std::optional<QJsonObject>& answer, const QString& error)>;
    void postWithServerUrl(const QString& url, const QJsonObject& contentDic, const PostCompletion& completion);

    // The report's event time: local date and time as "yyyy-MM-dd HH:mm:ss".
    static QString FormatEventTime(const QDateTime& time);

    // Tests: waits until the local requests and reports queued so far have finished.
    void WaitForIdleForTesting();
    // Tests: the in-memory local set.
    std::optional<QJsonObject> LocalFeatureDicForTesting() const;

private:
    FeatureModel();

    void RunLocalRequest(const std::shared_ptr<LocalFeatureJSONModel>& model, const FeatureCompletion& completion);

    mutable std::mutex m_mutex;
    QMap<QString, QString> m_networkFeatureDic;
    std::optional<QJsonObject> m_localFeatureDic;
    int m_localFeatureVersion = 0;
    // At most one thread: local requests run strictly one after another.
    QThreadPool m_localFeatureQueue;
    QThreadPool m_reportQueue;
};
