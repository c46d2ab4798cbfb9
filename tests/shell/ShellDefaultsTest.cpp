// The user defaults the launch fills in, and the login type kept in them.
#include "shell/ShellDefaults.h"
#include "shell/UsageStatistics.h"
#include "shell/login/MeetingFrontManager.h"
#include "shell/services/FeatureModel.h"
#include "shell/services/ShellServices.h"

#include "platform/defaults/MemoryUserDefaults.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

// Covers three things: what checkLocalConfig adds to an empty store and leaves alone in a filled
// one, how the login type is kept and recovered around a link login, and what InstallShellServices
// publishes. Each test gets a fresh in-memory store, which SetUp installs as the app's user
// defaults. The code under test then works on that store, while the test seeds and inspects it
// directly. TearDown withdraws the pointer before the fixture, and the store with it, is
// destroyed.
class ShellDefaultsTest : public ::testing::Test
{
protected:
    void SetUp() override { shell::SetAppUserDefaults(&defaults); }
    void TearDown() override { shell::SetAppUserDefaults(nullptr); }

    platform::MemoryUserDefaults defaults;
};

TEST_F(ShellDefaultsTest, AFirstLaunchLeavesTheTenKeysAndNoOtherOfTheTable)
{
    shell::checkLocalConfig(defaults, QStringLiteral("https://stats.example"));
    std::set<std::string> keys;
    for (const auto& [key, value] : defaults.UserDomain())
        keys.insert(key);
    // Comparing whole sets fails on an extra key as well as on a missing one.
    EXPECT_EQ(keys, (std::set<std::string>{"privateNetworkLogin", "configRoomSrvAddr", "configLastloginSrvAddr",
                                           "configRoomName", "configRoomID", "configDataState", "configUserRight",
                                           "configLastUserID", "configLastUserName", "ANALYSIS_HOMEPAGE"}));
    EXPECT_FALSE(defaults.Bool("privateNetworkLogin"));
    EXPECT_EQ(defaults.String("configRoomSrvAddr"), ";");
    EXPECT_EQ(defaults.String("configRoomID"), "0");
    // The stored object is asked for its type: the last user's id is kept as a string, not as a
    // number.
    EXPECT_TRUE(defaults.UserObject("configLastUserID")->IsString());
    EXPECT_EQ(defaults.String("configLastUserName"), "");
    EXPECT_EQ(defaults.String("ANALYSIS_HOMEPAGE"), "https://stats.example");
    // Only a lower bound, so the number of synchronizations stays free to change.
    EXPECT_GE(defaults.SynchronizeCount(), 1);
}

TEST_F(ShellDefaultsTest, StoredValuesSurviveTheDefaults)
{
    defaults.SetObject("ANALYSIS_HOMEPAGE", "https://queried.example");
    defaults.SetObject("configRoomName", "Weekly");
    // A first launch leaves false here, so a default written over the stored value would show.
    defaults.SetObject("privateNetworkLogin", true);
    shell::checkLocalConfig(defaults, QStringLiteral("https://stats.example"));
    EXPECT_EQ(defaults.String("ANALYSIS_HOMEPAGE"), "https://queried.example");
    EXPECT_EQ(defaults.String("configRoomName"), "Weekly");
    EXPECT_TRUE(defaults.Bool("privateNetworkLogin"));
}

TEST_F(ShellDefaultsTest, TheLoginTypeAndTheTypeBeforeALinkLogin)
{
    MeetingFrontManager& manager = MeetingFrontManager::instance();
    EXPECT_TRUE(manager.isPublicLoginType());
    // With openByLink not set, setting the type also records it as the one to return to: 1 is kept
    // as true in beforeUrlLoginType.
    manager.setLoginType(1);
    EXPECT_FALSE(manager.isPublicLoginType());
    EXPECT_EQ(manager.loginType(), 1);
    EXPECT_TRUE(defaults.Bool("beforeUrlLoginType"));

    // Opened by a link: the type before it stays.
    defaults.SetObject("openByLink", true);
    EXPECT_TRUE(manager.isOpenByLink());
    manager.setLoginType(0);
    EXPECT_TRUE(manager.isPublicLoginType());
    EXPECT_TRUE(defaults.Bool("beforeUrlLoginType"));

    // Back from the link login: the type before it returns.
    defaults.SetObject("openByLink", false);
    // The link login left type 0 in force, and the recorded true brings back type 1.
    manager.recoveryUrlLoginType();
    EXPECT_FALSE(manager.isPublicLoginType());
    EXPECT_EQ(manager.loginType(), 1);
}

TEST_F(ShellDefaultsTest, WithoutATypeBeforeALinkLoginNothingIsRecovered)
{
    MeetingFrontManager& manager = MeetingFrontManager::instance();
    // Written straight to the store, because setLoginType would also record beforeUrlLoginType,
    // which has to be absent here.
    defaults.SetObject("privateNetworkLogin", true);
    manager.recoveryUrlLoginType();
    EXPECT_FALSE(defaults.UserObject("beforeUrlLoginType").has_value());
    EXPECT_FALSE(manager.isPublicLoginType());
}

} // namespace

namespace {

TEST_F(ShellDefaultsTest, TheFeatureSwitchesReachTheShellsServices)
{
    // The feature services are shared by the whole process, so the current set is kept and put
    // back at the end for the tests that follow.
    const FeatureServices before = GetFeatureServices();
    shell::InstallShellServices();
    const FeatureServices services = GetFeatureServices();
    ASSERT_NE(services.localFeatureVersion, nullptr);
    EXPECT_EQ(services.localFeatureVersion->localFeatureVersion(), 0);
    services.localFeatureVersion->setLocalFeatureVersion(7);
    // The value set through the service must land in the defaults installed by SetUp.
    EXPECT_EQ(defaults.Integer("localFeatureVersion"), 7);
    ASSERT_NE(services.frontManager, nullptr);
    defaults.SetObject("privateNetworkLogin", true);
    EXPECT_FALSE(services.frontManager->isPublicLoginType());
    // isNull() holds only for a null QString; an empty string that is not null would fail here.
    EXPECT_TRUE(services.frontManager->serverAddressByUrlKey(QStringLiteral("ANALYSIS_HOMEPAGE")).isNull());
    ASSERT_NE(services.globalMethods, nullptr);
    EXPECT_FALSE(services.globalMethods->isTestApp());
    // Compares addresses: the service must be the singleton itself, not a second model with its
    // own state.
    EXPECT_EQ(services.featureModel.get(), &FeatureModel::instance());
    // The device description reports the usage-statistics agent's identifier.
    ASSERT_NE(services.deviceParams, nullptr);
    const QMap<QString, QString> device = services.deviceParams->getDeviceParamsDic();
    EXPECT_EQ(device.size(), 8);
    EXPECT_EQ(device.value("deviceId"), UsageStatistics::instance().deviceID());
    InstallFeatureServices(before);
}

} // namespace
