// The feature manager with fakes of the application's services, over the process-wide
// configuration channel adaptor bound to the real configuration centre of a started container.
#include "bridge/features/ConfigChannelAdapter.h"
#include "bridge/features/FeatureManager.h"
#include "bridge/mainthread/QtMainThreadDispatcher.h"
#include "meetingcore/confctrl/ConfigChannel.h"

#include "FeatureTestBed.h"
#include "MainThreadEvents.h"
#include "QStringPrinter.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using featuretest::JsonObject;

// The stored set gives its switch the value "cached", while answers in these tests use "answered"
// and seeded values use "before", so a value read back shows which source was applied last. A
// local set maps each key to an array of objects with a value; the network answers below map a key
// straight to its value.
const char* const kCachedSet = R"({"featureVersion": 3, "features": {"avcore.cached": [{"value": "cached"}]}})";

// Drives FeatureManager from both ends: the fakes keep each request until the test calls its
// completion, and the outcome is read back through the adapter over the real channel. A test sets
// up the fakes, calls FeatureManager, answers the kept request and pumps the main thread before it
// checks. The channel, the dispatcher and the installed services outlive a single test, so the
// fixture sets them up per test and undoes that in TearDown and in its members' destructors.
class FeatureManagerTest : public ::testing::Test
{
protected:
    // The dispatcher comes first because googletest still runs TearDown after a failed ASSERT
    // here, and TearDown calls through m_dispatcher. The container has to be running before the
    // channel is bound to it, and the adapter is connected last, once the channel has something
    // behind it.
    void SetUp() override
    {
        m_dispatcher = InstallQtMainThreadDispatcher();
        ASSERT_TRUE(m_core.Started());
        ASSERT_EQ(ProcessChannel()->Init(&m_core.container), 1);
        ASSERT_TRUE(Adapter()->SetPropInquiryInterface());
    }
    // Runs before the members are destroyed, so the channel lets go of m_core.container while that
    // container still exists. Otherwise the process-wide channel would stay bound to a dead object
    // when the next test starts.
    void TearDown() override
    {
        ProcessChannel()->Unbind();
        m_dispatcher->Release();
        SetMainThreadDispatcher(nullptr);
    }

    static ConfigChannel* ProcessChannel() { return CConfDataContainer::GetInstance()->GetConfigChannel(); }
    static ConfigChannelAdapter* Adapter() { return ConfigChannelAdapter::getInstance(); }

    // Runs what was posted to the main thread so far.
    static void RunPostedTasks()
    {
        // The flag is set by a task posted last, so the wait relies on tasks running in the order
        // they were posted: once it is true, the earlier ones have run too. A failed ASSERT in
        // this helper ends the helper, not the calling test.
        bool ran = false;
        postToMainThread([&ran] { ran = true; });
        ASSERT_TRUE(ProcessMainThreadEventsUntil([&ran] { return ran; }));
    }

    // A public login with a network-feature address.
    void WithNetworkFeatureService()
    {
        fakes.front->addresses.insert("CONFIG_QUERY_NETFEATURES", "https://features.example/net");
    }
    // A public login with a local-feature address and a cached local set.
    void WithLocalFeatureService()
    {
        fakes.front->addresses.insert("CONFIG_QUERY_LOCALFEATURES", "https://features.example/local");
        // Without a stored set, falling back to the cache could not be told apart from doing
        // nothing.
        fakes.model->storedLocal = JsonObject(kCachedSet);
    }
    // Runs the local request and answers it on the main thread.
    void AnswerLocalRequest(const QJsonValue& answer, const QString& error)
    {
        FeatureManager::localFeatureSet();
        // The count must be exactly one, so a test that calls this helper repeatedly has to clear
        // localRequests before each call. The completion then runs on the calling thread.
        ASSERT_EQ(fakes.model->localRequests.size(), 1u);
        fakes.model->localRequests[0].completion(answer, error);
        RunPostedTasks();
    }

    // Declared first, so it is destroyed last: the fakes are uninstalled before the container is
    // released and HOME is restored.
    featuretest::StartedContainer m_core;
    featuretest::InstalledFakes fakes;
    std::shared_ptr<QtMainThreadDispatcher> m_dispatcher;
};

TEST_F(FeatureManagerTest, RequestsGoToThePublicAddressOrThePrivateOneUnderTheConfigurationServer)
{
    const struct
    {
        bool isPublic;
        const char* localUrl;
        const char* networkUrl;
    } cases[] = {{true, "https://pub.example/local", "https://pub.example/net"},
                 {false, "https://cfg.example/tqapi/local", "https://cfg.example/tqapi/net"}};
    fakes.front->addresses = {{"CONFIG_QUERY_LOCALFEATURES", "https://pub.example/local"},
                              {"CONFIG_QUERY_NETFEATURES", "https://pub.example/net"},
                              {"PRIVATE_CONFIG_LOCALFEATURES", "/tqapi/local"},
                              {"PRIVATE_CONFIG_NETFEATURES", "/tqapi/net"}};
    fakes.front->baseUrl = "https://cfg.example";
    fakes.versionDefault->version = 7;
    for (const auto& c : cases)
    {
        fakes.front->isPublic = c.isPublic;
        fakes.model->localRequests.clear();
        fakes.model->networkRequests.clear();
        // Back to the fake's initial value, so the second round cannot pass on the 7 left by the
        // first.
        fakes.model->localFeatureVersion = -1;

        FeatureManager::localFeatureSet();
        ASSERT_EQ(fakes.model->localRequests.size(), 1u);
        const LocalFeatureJSONModel& local = *fakes.model->localRequests[0].model;
        EXPECT_EQ(local.url, c.localUrl);
        // The fake returns "public-key" when asked with true, so this value in both rounds means
        // the manager asks for the key with false even for a public login.
        EXPECT_EQ(local.appkey, "login-type-key");
        // This is the fake's fixed product version; the stored feature version 7 travels
        // separately, through setLocalFeatureVersion.
        EXPECT_EQ(local.version, "4.2.0.7");
        EXPECT_EQ(fakes.model->localFeatureVersion, 7);

        // The ID is above 2147483647, so passing it through a signed 32-bit integer would turn it
        // into -294967295.
        FeatureManager::obtainNetworkFeatureWithCompanyID(4000000001u);
        ASSERT_EQ(fakes.model->networkRequests.size(), 1u);
        const LocalFeatureJSONModel& network = *fakes.model->networkRequests[0].model;
        EXPECT_EQ(network.url, c.networkUrl);
        EXPECT_EQ(network.appkey, "login-type-key");
        EXPECT_EQ(network.version, "4.2.0.7");
        EXPECT_EQ(network.bpartnerId, 4000000001);
    }
}

TEST_F(FeatureManagerTest, WithoutALocalFeatureAddressTheCachedSetIsAppliedAndNothingAsked)
{
    fakes.model->storedLocal = JsonObject(kCachedSet);
    // A private login finds only a private address: the public one is not used.
    fakes.front->isPublic = false;
    fakes.front->addresses.insert("CONFIG_QUERY_LOCALFEATURES", "https://pub.example/local");
    FeatureManager::localFeatureSet();
    EXPECT_TRUE(fakes.model->localRequests.empty());
    EXPECT_EQ(Adapter()->localGet("avcore.cached"), "cached");
    // Still the initial -1: with no request to make, the model is not told a version, not even the
    // 3 of the cached set.
    EXPECT_EQ(fakes.model->localFeatureVersion, -1);
}

TEST_F(FeatureManagerTest, AnAnswerMarkedLatestAppliesTheCachedSetEvenWithSwitchesInIt)
{
    WithLocalFeatureService();
    AnswerLocalRequest(JsonObject(R"({"isLatest": true, "featureVersion": 9, "features": {
        "avcore.cached": [{"value": "answered"}], "avcore.new": [{"value": "answered"}]}})"),
                       QString());
    EXPECT_EQ(Adapter()->localGet("avcore.cached"), "cached");
    EXPECT_TRUE(Adapter()->localGet("avcore.new").isNull());
    EXPECT_EQ(fakes.versionDefault->version, 9);
    EXPECT_TRUE(fakes.model->saveThreads.empty());
}

// The two versions move in opposite directions: the stored 3 is handed to the model with the
// request, and the answer's 12 replaces it afterwards. The JSON boolean true reads back from the
// channel as the text "True".
TEST_F(FeatureManagerTest, ANewSetIsAppliedSavedAndItsVersionStored)
{
    WithLocalFeatureService();
    fakes.versionDefault->version = 3;
    AnswerLocalRequest(JsonObject(R"({"isLatest": false, "featureVersion": 12, "features": {
        "avcore.cached": [{"value": "answered"}], "avcore.new": [{"value": true}]}})"),
                       QString());
    EXPECT_EQ(fakes.model->localFeatureVersion, 3);
    EXPECT_EQ(Adapter()->localGet("avcore.cached"), "answered");
    EXPECT_EQ(Adapter()->localGet("avcore.new"), "True");
    EXPECT_EQ(fakes.model->saveThreads.size(), 1u);
    EXPECT_EQ(fakes.versionDefault->version, 12);
}

TEST_F(FeatureManagerTest, AFailedLocalRequestAppliesTheCachedSetAndLogsTheError)
{
    // Three answers that are not objects, each delivered with an error text.
    const QJsonValue noSet[] = {QJsonValue(QJsonValue::Undefined), QJsonValue(QJsonValue::Null), QJsonValue("text")};
    for (const QJsonValue& answer : noSet)
    {
        WithLocalFeatureService();
        fakes.model->localRequests.clear();
        fakes.versionDefault->version = 5;
        // Seeded anew in each round, so "cached" has to come from this round's fallback and not
        // from the one before.
        ASSERT_TRUE(Adapter()->localSet("avcore.cached", {}, 0, "before"));
        featuretest::QtLogLines log;
        AnswerLocalRequest(answer, "The request timed out.");
        EXPECT_EQ(Adapter()->localGet("avcore.cached"), "cached");
        EXPECT_TRUE(log.Contains("The request timed out.")) << log.Lines().join("\n").toStdString();
        EXPECT_TRUE(fakes.model->saveThreads.empty());
        // Applying the cached set, whose own version is 3, does not touch the stored version.
        EXPECT_EQ(fakes.versionDefault->version, 5);
    }
}

// Without a network-feature address (the loopback site names none) nothing is asked: a request
// to no address only fails, and the switches stay as they are.
TEST_F(FeatureManagerTest, WithoutANetworkFeatureAddressNothingIsAsked)
{
    ASSERT_TRUE(Adapter()->set("avcore.earlier", "1"));
    // The channel does not return the text it was given ("1" reads back as "True"), so the later
    // comparison uses the value as read.
    const QString before = Adapter()->get("avcore.earlier");
    for (const bool isPublic : {true, false})
    {
        fakes.front->isPublic = isPublic;
        // A base address alone is not enough: the private login still lacks the path to put under
        // it.
        fakes.front->baseUrl = "https://cfg.example";
        FeatureManager::obtainNetworkFeatureWithCompanyID(77);
        EXPECT_TRUE(fakes.model->networkRequests.empty()) << isPublic;
    }
    // Any change queued by the calls above would take effect here, before the check.
    RunPostedTasks();
    EXPECT_EQ(Adapter()->get("avcore.earlier"), before);
}

// An accepted answer replaces the whole set: avcore.earlier is missing from it and afterwards
// reads as null instead of keeping its value.
TEST_F(FeatureManagerTest, ANetworkAnswerReplacesTheSwitchesANullOrFailedOneChangesNothing)
{
    ASSERT_TRUE(Adapter()->set("avcore.earlier", "1"));
    WithNetworkFeatureService();
    FeatureManager::obtainNetworkFeatureWithCompanyID(77);
    ASSERT_EQ(fakes.model->networkRequests.size(), 1u);
    fakes.model->networkRequests[0].completion(JsonObject(R"({"avcore.a": "1", "avcore.b": "0"})"), QString());
    // Answered on the main thread, the set is in the channel before the answer's call returns.
    EXPECT_EQ(Adapter()->get("avcore.a"), "True");
    RunPostedTasks();
    EXPECT_TRUE(Adapter()->get("avcore.earlier").isNull());
    EXPECT_EQ(Adapter()->get("avcore.a"), "True");
    EXPECT_EQ(Adapter()->get("avcore.b"), "False");

    // The last row is an object, but an empty one with an error. The error has to win, because
    // replacing the set with that object would remove avcore.a and avcore.b.
    const struct
    {
        QJsonValue answer;
        QString error;
    } unchanged[] = {{QJsonValue(QJsonValue::Null), QString()},
                     {QJsonValue(QJsonValue::Undefined), "The network connection was lost."},
                     {QJsonObject(), "get nothing"}};
    for (const auto& c : unchanged)
    {
        // Clearing makes index 0 this round's request.
        fakes.model->networkRequests.clear();
        FeatureManager::obtainNetworkFeatureWithCompanyID(77);
        ASSERT_EQ(fakes.model->networkRequests.size(), 1u);
        fakes.model->networkRequests[0].completion(c.answer, c.error);
        RunPostedTasks();
        EXPECT_EQ(Adapter()->get("avcore.a"), "True") << c.error.toStdString();
        EXPECT_EQ(Adapter()->get("avcore.b"), "False") << c.error.toStdString();
    }
}

TEST_F(FeatureManagerTest, ACompletionOnAWorkerThreadReachesTheChannelOnTheMainThread)
{
    WithLocalFeatureService();
    WithNetworkFeatureService();
    ASSERT_TRUE(Adapter()->localSet("avcore.cached", {}, 0, "before"));
    ASSERT_TRUE(Adapter()->set("avcore.earlier", "1"));
    FeatureManager::localFeatureSet();
    FeatureManager::obtainNetworkFeatureWithCompanyID(1);
    ASSERT_EQ(fakes.model->localRequests.size(), 1u);
    ASSERT_EQ(fakes.model->networkRequests.size(), 1u);

    // Only the completions run on the worker; both requests were made on the main thread
    // beforehand.
    std::thread delivery([this] {
        fakes.model->localRequests[0].completion(
            JsonObject(R"({"featureVersion": 4, "features": {"avcore.cached": [{"value": "answered"}]}})"), QString());
        fakes.model->networkRequests[0].completion(JsonObject(R"({"avcore.a": "1"})"), QString());
    });
    // After the join both completions have returned, so the old values checked next cannot be
    // explained by a delivery still under way.
    delivery.join();
    // Delivered, but not yet applied: the main thread has not run since.
    EXPECT_EQ(Adapter()->localGet("avcore.cached"), "before");
    EXPECT_EQ(Adapter()->get("avcore.earlier"), "True");
    EXPECT_TRUE(fakes.model->saveThreads.empty());
    EXPECT_EQ(fakes.versionDefault->version, 0);

    RunPostedTasks();
    EXPECT_EQ(Adapter()->localGet("avcore.cached"), "answered");
    EXPECT_TRUE(Adapter()->get("avcore.earlier").isNull());
    EXPECT_EQ(Adapter()->get("avcore.a"), "True");
    ASSERT_EQ(fakes.model->saveThreads.size(), 1u);
    // Saving belongs to the part that moves to the main thread, not to the completion's own
    // thread.
    EXPECT_EQ(fakes.model->saveThreads[0], std::this_thread::get_id());
    EXPECT_EQ(fakes.versionDefault->version, 4);
}

// The model's last network set chooses the keys and the channel supplies the values. So
// avcore.unset, which the channel does not hold, and avcore.other, which the network set does not
// name, are both left out, and "1" is logged as "True".
TEST_F(FeatureManagerTest, PrintFeatureLogsTheChannelsValuesOfTheNetworkSwitches)
{
    fakes.globals->testApp = true;
    fakes.model->lastNetwork = JsonObject(R"({"avcore.a": "1", "avcore.b": "0", "avcore.unset": "1"})");
    ASSERT_TRUE(Adapter()->set("avcore.a", "1"));
    ASSERT_TRUE(Adapter()->set("avcore.b", "0"));
    ASSERT_TRUE(Adapter()->set("avcore.other", "1"));
    {
        // Capturing starts after the switches are set, because the list is compared whole and any
        // extra line would fail it.
        featuretest::QtLogLines log;
        FeatureManager::printFeature();
        EXPECT_EQ(log.Lines(), (QStringList{"是测试版本吗:1", "networkFeatureParam:",
                                            "key = avcore.a and value = True", "key = avcore.b and value = False"}));
    }
    fakes.globals->testApp = false;
    // With no network set the heading is still logged, with no keys after it.
    fakes.model->lastNetwork.reset();
    featuretest::QtLogLines log;
    FeatureManager::printFeature();
    EXPECT_EQ(log.Lines(), (QStringList{"是测试版本吗:0", "networkFeatureParam:"}));
}

TEST_F(FeatureManagerTest, ClearFeatureDropsTheModelsStoredSet)
{
    FeatureManager::clearFeature();
    EXPECT_EQ(fakes.model->clears, 1);
}

TEST_F(FeatureManagerTest, WithoutTheApplicationsServicesNothingIsAskedOrChanged)
{
    fakes.front->addresses.insert("CONFIG_QUERY_LOCALFEATURES", "https://features.example/local");
    ASSERT_TRUE(Adapter()->set("avcore.earlier", "1"));
    // Replaces the installed services with empty ones. The fixture's own pointers keep the fakes
    // alive, so their counters can still be read below. The local address inserted above rules out
    // a missing address as the reason for the silence.
    InstallFeatureServices({});
    featuretest::QtLogLines log;
    FeatureManager::localFeatureSet();
    FeatureManager::obtainNetworkFeatureWithCompanyID(1);
    FeatureManager::clearFeature();
    FeatureManager::printFeature();
    RunPostedTasks();
    EXPECT_TRUE(fakes.model->localRequests.empty());
    EXPECT_TRUE(fakes.model->networkRequests.empty());
    EXPECT_EQ(fakes.model->clears, 0);
    EXPECT_TRUE(log.Lines().isEmpty());
    EXPECT_EQ(Adapter()->get("avcore.earlier"), "True");
}

} // namespace
