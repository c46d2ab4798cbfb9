// The feature model and the device report against the testbed's back end over TLS: the network
// set, the local requests one after another, the stored local set, the report's body and log
// lines, and the empty answers of a server slower than the time-out.
#include "ServiceBackEnd.h"
#include "ServiceTestEnv.h"
#include "platform/defaults/MemoryUserDefaults.h"
#include "shell/ShellDefaults.h"
#include "shell/services/FeatureModel.h"
#include "shell/services/ServiceSign.h"

#include <QElapsedTimer>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

namespace {

using namespace servicetest;

// The same constant goes to backEnd.Script and, appended to the base address, into the request, so
// a scripted answer and the request meant for it always share a path.
const QString kLocal = QStringLiteral("/features/local");
const QString kNetwork = QStringLiteral("/features/network");
const QString kReport = QStringLiteral("/analysis/v2/clients/devices/");

// FeatureModel is a singleton whose state outlives each test. The fixture therefore gives it a
// fresh set of defaults and clears it before every test, and lets it come to rest afterwards.
class FeatureModelTest : public TlsBackEndTest
{
protected:
    void SetUp() override
    {
        // The back end comes first because requests need its address. The defaults go in before
        // clearFeature, so whatever the clearing reaches is this test's own store.
        TlsBackEndTest::SetUp();
        shell::SetAppUserDefaults(&defaults);
        model.clearFeature();
    }
    void TearDown() override
    {
        // Local requests and reports finish in the background. Waiting here keeps them from using
        // the defaults after the pointer is withdrawn and the member destroyed.
        model.WaitForIdleForTesting();
        shell::SetAppUserDefaults(nullptr);
    }

    // A new object for each call, so tests may add fields to it; the model also writes the time
    // stamp it used back into it.
    std::shared_ptr<LocalFeatureJSONModel> Request(const QString& path)
    {
        auto request = std::make_shared<LocalFeatureJSONModel>();
        request->url = backEnd.Base() + path;
        request->appkey = QStringLiteral("0123456789ABCDEF0123456789ABCDEF");
        request->version = QStringLiteral("2.3.1.0");
        return request;
    }
    // The last request's JSON body, its signature checked over the time stamp it carries.
    QJsonObject SignedBody()
    {
        // The expected signature is computed from the body's own key, version and time stamp, so
        // the check does not depend on the clock at the time of the test.
        const QJsonObject body = LastBody();
        EXPECT_EQ(body["sign"].toString(),
                  shell::ServiceSign(body["appkey"].toString(), body["version"].toString(), body["timestamp"].toInteger()));
        return body;
    }
    // A local request's outcome, waited for.
    std::pair<QJsonValue, QString> Local()
    {
        // The callback writes to this local by reference, which holds only because the wait below
        // ends before the function returns. A default QJsonValue is Null, not Undefined, so a
        // callback that never ran cannot pass for an Undefined answer.
        std::pair<QJsonValue, QString> outcome;
        model.obtainLocalFeatureWith(Request(kLocal), [&](const QJsonValue& features, const QString& error) {
            outcome = {features, error};
        });
        model.WaitForIdleForTesting();
        return outcome;
    }

    platform::MemoryUserDefaults defaults;
    FeatureModel& model = FeatureModel::instance();
};

TEST_F(FeatureModelTest, TheNetworkSetReplacesTheLastOne)
{
    backEnd.Script(kNetwork, R"({"result": [{"code": "a", "value": 1}, {"code": "b", "value": "x"}]})");
    QJsonValue features;
    // A non-null start value: the isNull check below then proves that the callback ran and passed
    // a null error.
    QString error = QStringLiteral("unset");
    auto request = Request(kNetwork);
    // Above 2147483647, the largest signed 32-bit number, so a narrowing on the way into the body
    // would show.
    request->bpartnerId = 4000000001;
    // No wait follows, unlike for local requests: the callback must have run by the time the call
    // returns.
    model.obtainNetworkFeatureWith(request, [&](const QJsonValue& f, const QString& e) {
        features = f;
        error = e;
    });
    // The list of code and value pairs becomes one object keyed by code, with values as strings:
    // the number 1 arrives as "1".
    const QJsonObject expected{{"a", "1"}, {"b", "x"}};
    EXPECT_EQ(features, QJsonValue(expected));
    EXPECT_TRUE(error.isNull());
    EXPECT_EQ(model.obtainNetworkFeature(), expected);
    const QJsonObject body = SignedBody();
    EXPECT_EQ(body.keys(), (QStringList{"appkey", "bpartnerId", "sign", "timestamp", "version"}));
    EXPECT_EQ(body["bpartnerId"].toInteger(), 4000000001);
    EXPECT_EQ(body["timestamp"].toInteger(), request->timestamp);

    // An empty list counts as an error and also drops the set of two kept from the first request.
    backEnd.Script(kNetwork, R"({"result": []})");
    model.obtainNetworkFeatureWith(Request(kNetwork), [&](const QJsonValue& f, const QString& e) {
        features = f;
        error = e;
    });
    EXPECT_EQ(features, QJsonValue(QJsonObject()));
    EXPECT_EQ(error, "get nothing");
    EXPECT_FALSE(model.obtainNetworkFeature());
}

// Each request waits 0.4 s at the server: one after the other they take 0.8 s at least.
TEST_F(FeatureModelTest, LocalRequestsRunOneAfterAnother)
{
    backEnd.Script(kLocal, R"({"result": {"isLatest": false, "featureVersion": 3, "x": 1}})", 0.4);
    // Differs from the 3 in the answer on purpose. The body checked at the end is the second
    // request's, sent after the first answer, and still carries 7: an answer does not change the
    // version that is sent.
    model.setLocalFeatureVersion(7);
    std::mutex mutex;
    std::vector<int> finished;
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < 2; ++i)
        model.obtainLocalFeatureWith(Request(kLocal), [&, i](const QJsonValue& features, const QString& error) {
            EXPECT_EQ(features.toObject()["featureVersion"].toInt(), 3);
            EXPECT_TRUE(error.isNull());
            // The callbacks are not bound to the test's thread; the lock guards the vector
            // whichever thread calls.
            std::lock_guard lock(mutex);
            finished.push_back(i);
        });
    model.WaitForIdleForTesting();
    // Run side by side, the two would be done after about 0.4 s. Only a lower bound is checked, so
    // a slow machine cannot fail it.
    EXPECT_GE(clock.elapsed(), 800);
    EXPECT_EQ(finished, (std::vector<int>{0, 1}));
    const QJsonObject body = SignedBody();
    EXPECT_EQ(body.keys(), (QStringList{"appkey", "deviceParams", "featureVersion", "sign", "timestamp", "version"}));
    EXPECT_EQ(body["featureVersion"].toInt(), 7);
    // Eight is also the number of device fields the report test lists by name.
    EXPECT_EQ(body["deviceParams"].toObject().size(), 8);
}

TEST_F(FeatureModelTest, OnlyANonEmptyLocalSetIsStored)
{
    // Nothing stored: nothing comes back and the set in memory stays.
    backEnd.Script(kLocal, R"({"result": {"isLatest": false, "featureVersion": 3}})");
    EXPECT_EQ(Local().first.toObject()["featureVersion"].toInt(), 3);
    EXPECT_FALSE(model.obtainLocalFeature());
    // The answer sits in memory only; saveFeatureToLocal is the separate step that puts it in the
    // store.
    EXPECT_TRUE(model.LocalFeatureDicForTesting());
    ASSERT_TRUE(model.saveFeatureToLocal());
    const std::optional<QJsonObject> stored = model.obtainLocalFeature();
    ASSERT_TRUE(stored);
    EXPECT_EQ((*stored)["featureVersion"].toInt(), 3);

    // An empty set, a null one and an answer without a set never erase the stored one.
    for (const char* answer : {R"({"result": {}})", R"({"result": null})", "{}"})
    {
        SCOPED_TRACE(answer);
        backEnd.Script(kLocal, answer);
        const auto [features, error] = Local();
        // Lets an empty object, Null and Undefined pass alike, since the three answers need not
        // give the same kind of value.
        EXPECT_FALSE(features.isObject() && !features.toObject().isEmpty());
        EXPECT_TRUE(error.isNull());
        // Saving is refused because the last answer left no set with content in memory; the
        // version 3 saved above stays readable.
        EXPECT_FALSE(model.saveFeatureToLocal());
        EXPECT_TRUE(model.obtainLocalFeature());
    }
    model.clearFeature();
    EXPECT_FALSE(model.obtainLocalFeature());
}

TEST_F(FeatureModelTest, TheDeviceReportAndItsLogLines)
{
    struct Case
    {
        const char* answer;
        const char* line;
    };
    // An empty object is enough for the success line; an answer that does not parse gives the
    // failure line.
    const Case cases[] = {{"{}", "设备信息上传分析成功"}, {"not json", "设备信息上传分析失败"}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.answer);
        backEnd.Script(kReport, c.answer);
        // One capture per case, made before the upload, so each check looks at its own upload's
        // lines.
        LogCapture log;
        auto request = Request(kReport);
        request->meetingObj->meetingStatus = QStringLiteral("in");
        request->meetingObj->bpartnerId = 42;
        // The exact comparison of the meeting object below fails if this field ever reaches the
        // body.
        request->meetingObj->roomName = QStringLiteral("not sent");
        // The report has no callback: its log line is the outcome the test can see, once the model
        // is idle.
        model.uploadDeviceInfosWithModel(request);
        model.WaitForIdleForTesting();
        EXPECT_TRUE(log.Has(QString::fromUtf8(c.line)));
        const QJsonObject body = SignedBody();
        EXPECT_EQ(body.keys(), (QStringList{"appkey", "device", "event", "meeting", "sign", "timestamp", "version"}));
        const QJsonObject device = body["device"].toObject();
        EXPECT_EQ(device.keys(), (QStringList{"brand", "cpuModel", "deviceId", "deviceModel", "deviceName", "manufacturer",
                                              "os", "osVersion"}));
        for (const QJsonValue& value : device)
            EXPECT_TRUE(value.isString());
        EXPECT_EQ(body["meeting"].toObject(), (QJsonObject{{"meetingStatus", "in"}, {"bpartnerId", 42}}));
        const QJsonObject event = body["event"].toObject();
        EXPECT_EQ(event.size(), 2);
        EXPECT_EQ(event["code"].toString(), "POST_CLIENT_DATA");
        EXPECT_TRUE(QDateTime::fromString(event["time"].toString(), "yyyy-MM-dd HH:mm:ss").isValid());
    }
}

TEST_F(FeatureModelTest, ASlowServerGivesTheEmptyAnswers)
{
    ScopedServiceTimeout timeout;
    for (const QString& path : {kLocal, kNetwork, kReport})
        backEnd.Script(path, "{\"result\": [{\"code\": \"a\", \"value\": 1}]}", 1.5);
    QJsonValue features;
    QString error;
    model.obtainNetworkFeatureWith(Request(kNetwork), [&](const QJsonValue& f, const QString& e) {
        features = f;
        error = e;
    });
    EXPECT_EQ(features, QJsonValue(QJsonObject()));
    EXPECT_FALSE(error.isEmpty());
    // A time-out must stay distinguishable from a server that answered with an empty list.
    EXPECT_NE(error, "get nothing");
    const auto [local, localError] = Local();
    // A failed local request gives Undefined, where the network request gives an empty object.
    EXPECT_TRUE(local.isUndefined());
    EXPECT_FALSE(localError.isEmpty());
    LogCapture log;
    model.uploadDeviceInfosWithModel(Request(kReport));
    model.WaitForIdleForTesting();
    EXPECT_TRUE(log.Has(QStringLiteral("设备信息上传分析失败")));
}

} // namespace
