// Local feature rules: registered from the back end's description, chosen by the configuration
// centre from the client's properties, and the property answers the centre gets from the
// device description, from the main thread and from others.
#include "bridge/features/ConfigChannelAdapter.h"
#include "bridge/features/IGetClientPropertyAdaptor.h"
#include "framework/ConfigCenter.h"
#include "meetingcore/confctrl/ConfigChannel.h"

#include "FeatureTestBed.h"
#include "QStringPrinter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using featuretest::JsonObject;

// DeviceWith gives a device all of these, and the first rule test runs once for each. A name
// outside the list, such as "screenSize", serves as an absent property.
const char* const kClientProperties[] = {"cpuModel", "manufacturer", "os", "deviceName",
                                         "deviceId", "brand", "deviceModel", "osVersion"};

// Builds a full device in which one property has the wanted value and the others have fillers such
// as "device-os". The last insert replaces the filler, so a rule on another property cannot match
// by accident.
QMap<QString, QString> DeviceWith(const QString& property, const QString& value)
{
    QMap<QString, QString> params;
    for (const char* name : kClientProperties)
        params.insert(name, QString("device-") + name);
    params.insert(property, value);
    return params;
}

// Rules against the real configuration centre, with the inquiry handed to it.
class LocalFeatureRules : public ::testing::Test
{
protected:
    // The core has to be running before the adaptor hands the property inquiry to its
    // configuration centre. Without that inquiry the centre could not learn the device's
    // properties, and rules with conditions could not be chosen by them.
    void SetUp() override
    {
        ASSERT_TRUE(m_core.Started());
        ASSERT_TRUE(adaptor.SetPropInquiryInterface());
    }
    // Installs a new parameter object with each call instead of editing the old one, while the
    // other fakes stay the same. Rules already registered are kept, so a test can ask the same
    // rules about several devices. The thread test relies on this too: a map being read by another
    // thread is not changed here.
    void SetDevice(QMap<QString, QString> params)
    {
        m_fakes.deviceParams = std::make_shared<featuretest::FakeDeviceParams>(std::move(params));
        InstallFeatureServices({m_fakes.model, m_fakes.deviceParams, m_fakes.front, m_fakes.globals, m_fakes.versionDefault});
    }

    // The adaptor holds a pointer to this container, so the container is declared first and
    // destroyed last.
    featuretest::StartedContainer m_core;
    featuretest::InstalledFakes m_fakes;
    ConfigChannelAdapter adaptor{&m_core.container};
};

TEST_F(LocalFeatureRules, EachOfTheEightClientPropertiesChoosesARule)
{
    for (const char* property : kClientProperties)
    {
        // The rules of earlier rounds stay in the centre, so each property gets a feature name of
        // its own.
        const QString feature = QString("avcore.by.") + property;
        const QJsonObject description{{"features", QJsonObject{{feature, QJsonArray{
            QJsonObject{{"conditions", QJsonObject{{property, "wanted"}}}, {"value", "matched"}},
            QJsonObject{{"conditions", QJsonObject{{property, "other"}}}, {"value", "other-matched"}},
        }}}}};
        // The result is false although the rules are registered, as the reads below prove. It
        // cannot be used as a sign of success.
        EXPECT_FALSE(adaptor.localFeatureSetWithDic(description));

        SetDevice(DeviceWith(property, "wanted"));
        EXPECT_EQ(adaptor.localGet(feature), "matched") << property;
        SetDevice(DeviceWith(property, "other"));
        EXPECT_EQ(adaptor.localGet(feature), "other-matched") << property;
        // With neither rule matching and no rule without conditions to fall back on, the answer is
        // a null text, not an empty one.
        SetDevice(DeviceWith(property, "neither"));
        EXPECT_TRUE(adaptor.localGet(feature).isNull()) << property;
    }
}

TEST_F(LocalFeatureRules, ARuleOnSeveralPropertiesNeedsThemAll)
{
    // On a MacBookPro with 13.1 both rules hold, and the one with conditions is chosen. The
    // numbers 2 and 0 come back as the texts "2" and "0".
    EXPECT_FALSE(adaptor.localFeatureSetWithDic(JsonObject(R"({"features": {"avcore.gpu": [
        {"conditions": {"brand": "MacBookPro", "osVersion": "13.1"}, "value": 2},
        {"value": 0}]}})")));
    QMap<QString, QString> both = DeviceWith("brand", "MacBookPro");
    both.insert("osVersion", "13.1");
    SetDevice(both);
    EXPECT_EQ(adaptor.localGet("avcore.gpu"), "2");
    // One of the two differs: the rule without conditions is left.
    SetDevice(DeviceWith("brand", "MacBookPro"));
    EXPECT_EQ(adaptor.localGet("avcore.gpu"), "0");
}

// Each round registers another unconditional rule for the same feature, so every read also shows
// that the newest such rule gives the answer. Booleans become "True" and "False" with a capital,
// and numbers keep their short form: 0.1 stays "0.1".
TEST_F(LocalFeatureRules, RuleValuesAreStoredAsTheirTexts)
{
    const struct
    {
        const char* json;
        const char* text;
    } cases[] = {{"true", "True"},        {"false", "False"}, {"1", "1"},     {"1.5", "1.5"},
                 {"\"x\"", "x"},          {"0", "0"},         {"-2", "-2"},   {"1000000", "1000000"},
                 {"0.1", "0.1"},          {"\"\"", ""},       {"\"True\"", "True"}};
    for (const auto& c : cases)
    {
        const std::string description =
            std::string(R"({"features": {"avcore.value": [{"value": )") + c.json + "}]}}";
        adaptor.localFeatureSetWithDic(JsonObject(description.c_str()));
        const QString stored = adaptor.localGet("avcore.value");
        EXPECT_EQ(stored, QString(c.text)) << c.json;
        // QString treats null and empty as equal in a comparison, so the case with the empty value
        // needs this check to tell a stored empty text from no value.
        EXPECT_FALSE(stored.isNull()) << c.json;
    }
}

TEST_F(LocalFeatureRules, ConditionValuesThatAreNumbersOrBooleansMatchTheirTexts)
{
    // The conditions' 13 and true are turned into "13" and "True" before they are compared, which
    // is why the device below carries exactly those texts.
    adaptor.localFeatureSetWithDic(JsonObject(R"({"features": {
        "f.number": [{"conditions": {"osVersion": 13}, "value": "n"}],
        "f.boolean": [{"conditions": {"deviceId": true}, "value": "b"}]}})"));
    QMap<QString, QString> device = DeviceWith("osVersion", "13");
    device.insert("deviceId", "True");
    SetDevice(device);
    EXPECT_EQ(adaptor.localGet("f.number"), "n");
    EXPECT_EQ(adaptor.localGet("f.boolean"), "b");
}

TEST_F(LocalFeatureRules, ARuleWithoutConditionsHoldsOnEveryDevice)
{
    adaptor.localFeatureSetWithDic(JsonObject(R"({"features": {
        "f.absent": [{"value": "a"}], "f.empty": [{"conditions": {}, "value": "e"}]}})"));
    // The device has no properties at all, so a rule that asked for one would find nothing to
    // match. An absent and an empty "conditions" member count the same.
    SetDevice({});
    EXPECT_EQ(adaptor.localGet("f.absent"), "a");
    EXPECT_EQ(adaptor.localGet("f.empty"), "e");
}

TEST_F(LocalFeatureRules, AFeatureWithAnEmptyRuleArrayHasNoValue)
{
    adaptor.localFeatureSetWithDic(JsonObject(R"({"features": {"f.none": []}})"));
    EXPECT_TRUE(adaptor.localGet("f.none").isNull());
}

// The centre's questions to the property inquiry, without a container.
TEST(ClientPropertyAnswer, AnAbsentPropertyIsAnsweredEmptyWithLengthZero)
{
    featuretest::InstalledFakes fakes;
    fakes.deviceParams = std::make_shared<featuretest::FakeDeviceParams>(DeviceWith("os", "Linux"));
    InstallFeatureServices({fakes.model, fakes.deviceParams, fakes.front, fakes.globals, fakes.versionDefault});
    IGetClientPropertyAdaptor inquiry;

    char buffer[512];
    // The filler leaves no zero byte in the buffer, so the string comparison passes only if the
    // call writes the terminator itself.
    std::memset(buffer, 'x', sizeof(buffer));
    // The length goes in as the buffer's size and comes out as the text's bytes without the
    // terminator, 5 for "Linux". It must be set again before the next question, or that one would
    // be offered only 5 bytes.
    uint32_t length = sizeof(buffer);
    EXPECT_TRUE(inquiry.GetPropertyValue("os", buffer, &length));
    EXPECT_STREQ(buffer, "Linux");
    EXPECT_EQ(length, 5u);

    std::memset(buffer, 'x', sizeof(buffer));
    length = sizeof(buffer);
    // An unknown property still counts as answered: the result is true with an empty text. False
    // is kept for the null arguments tested at the end.
    EXPECT_TRUE(inquiry.GetPropertyValue("screenSize", buffer, &length));
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(length, 0u);

    // Nothing installed: every property is empty.
    InstallFeatureServices({});
    length = sizeof(buffer);
    EXPECT_TRUE(inquiry.GetPropertyValue("os", buffer, &length));
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(length, 0u);

    EXPECT_FALSE(inquiry.GetPropertyValue(nullptr, buffer, &length));
    EXPECT_FALSE(inquiry.GetPropertyValue("os", nullptr, &length));
    EXPECT_FALSE(inquiry.GetPropertyValue("os", buffer, nullptr));
}

TEST(ClientPropertyAnswer, ALongPropertyIsCutToTheBufferAtACharacterBoundary)
{
    featuretest::InstalledFakes fakes;
    QMap<QString, QString> device;
    device.insert("deviceName", QString(600, 'n'));
    device.insert("brand", QString(300, QChar(0x00E9))); // 600 bytes of two-byte characters
    fakes.deviceParams = std::make_shared<featuretest::FakeDeviceParams>(device);
    InstallFeatureServices({fakes.model, fakes.deviceParams, fakes.front, fakes.globals, fakes.versionDefault});
    IGetClientPropertyAdaptor inquiry;

    // As the configuration centre asks: a zeroed buffer of 512 bytes, guarded on both sides.
    struct Guarded
    {
        // The fields around the buffer hold a known pattern, so a write just before or just after
        // it becomes visible.
        char before[16];
        char buffer[512];
        char after[16];
    } area;
    std::memset(&area, 0x5A, sizeof(area));
    std::memset(area.buffer, 0, sizeof(area.buffer));
    uint32_t length = sizeof(area.buffer);
    ASSERT_TRUE(inquiry.GetPropertyValue("deviceName", area.buffer, &length));
    // One of the 512 bytes goes to the terminator, which leaves 511 of the 600 characters.
    EXPECT_EQ(length, 511u);
    EXPECT_EQ(std::string(area.buffer), std::string(511, 'n'));
    EXPECT_EQ(std::string(area.after, sizeof(area.after)), std::string(sizeof(area.after), '\x5A'));

    std::memset(area.buffer, 0, sizeof(area.buffer));
    length = sizeof(area.buffer);
    ASSERT_TRUE(inquiry.GetPropertyValue("brand", area.buffer, &length));
    EXPECT_EQ(length, 510u); // 511 would split a character
    EXPECT_EQ(QString::fromUtf8(area.buffer), QString(255, QChar(0x00E9)));

    // No room at all: nothing is written.
    length = 0;
    ASSERT_TRUE(inquiry.GetPropertyValue("deviceName", area.buffer, &length));
    EXPECT_EQ(length, 0u);
    // With a length of 0, a terminator placed at length minus one would land on the last byte of
    // this field.
    EXPECT_EQ(std::string(area.before, sizeof(area.before)), std::string(sizeof(area.before), '\x5A'));
}

// A configuration centre that records the rules it is given, then stores them as the real one.
// It lives on the test's stack: references are not counted.
class RecordingCentre final : public CConfigCenter
{
public:
    // Holds copies of the texts, so a rule can be checked after the call that delivered it has
    // returned.
    struct Rule
    {
        std::string key;
        std::vector<std::pair<std::string, std::string>> conditions;
        std::string value;
    };

    RecordingCentre() : CConfigCenter(nullptr) {}
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    bool LocalSet(const char* key, const CONFIG_CONDITION* conditions, int32_t count, const char* value) override
    {
        // The key and the value must not be null here, since a std::string cannot be built from a
        // null pointer.
        Rule rule{key, {}, value};
        for (int32_t i = 0; i < count; ++i)
            rule.conditions.emplace_back(conditions[i].szProperty, conditions[i].szValue);
        rules.push_back(std::move(rule));
        // The base class is named so that the rule is really stored and the caller gets the real
        // centre's result.
        return CConfigCenter::LocalSet(key, conditions, count, value);
    }

    std::vector<Rule> rules;
};

// Binds a container's channel directly to the recording centre, without a started core. What the
// adaptor registers then arrives in centre.rules, where key, conditions, value and order can be
// compared one by one.
class LocalFeatureRecords : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(m_container.GetConfigChannel()->InitWithFramework(static_cast<IConfigCenter*>(&centre)), 1);
    }
    // Ends the channel's link to the centre while both still exist.
    void TearDown() override { m_container.GetConfigChannel()->Unbind(); }

    // Declared before the container whose channel is bound to it, so it is destroyed after that
    // container.
    RecordingCentre centre;
    CConfDataContainer m_container{nullptr};
    ConfigChannelAdapter adaptor{&m_container};
    featuretest::QtLogLines log;
};

using Conditions = std::vector<std::pair<std::string, std::string>>;

// QJsonObject keeps its members sorted by key, so f.a is registered before f.b and "brand" comes
// before "os", whatever the order in the text. The rules inside one array keep their order. The
// empty array of f.none adds nothing, which leaves three rules.
TEST_F(LocalFeatureRecords, EveryRuleIsRegisteredInOrderWithItsConditions)
{
    adaptor.localFeatureSetWithDic(JsonObject(R"({"features": {
        "f.b": [{"conditions": {"os": "Linux", "brand": "x"}, "value": "1"}, {"value": false}],
        "f.a": [{"conditions": {"deviceId": "d"}, "value": 7}],
        "f.none": []}})"));
    ASSERT_EQ(centre.rules.size(), 3u);
    EXPECT_EQ(centre.rules[0].key, "f.a");
    EXPECT_EQ(centre.rules[0].conditions, (Conditions{{"deviceId", "d"}}));
    EXPECT_EQ(centre.rules[0].value, "7");
    EXPECT_EQ(centre.rules[1].key, "f.b");
    EXPECT_EQ(centre.rules[1].conditions, (Conditions{{"brand", "x"}, {"os", "Linux"}}));
    EXPECT_EQ(centre.rules[1].value, "1");
    EXPECT_EQ(centre.rules[2].key, "f.b");
    EXPECT_TRUE(centre.rules[2].conditions.empty());
    EXPECT_EQ(centre.rules[2].value, "False");
    EXPECT_TRUE(log.Lines().isEmpty());
}

TEST_F(LocalFeatureRecords, MalformedMembersAreSkippedWithALogLineAndTheRestRegistered)
{
    const struct
    {
        const char* description;
        // A key stands here once for each rule registered. In the last case three of the four
        // rules lack a usable value, so "f.a" appears once.
        std::vector<std::string> registered; // keys, in order
        const char* logged;                  // a part of the log line
    } cases[] = {
        {R"({"features": ["f.a"]})", {}, "features that are not an object"},
        {R"({"features": null})", {}, "features that are not an object"},
        {R"({"features": {"f.a": {"value": 1}, "f.b": [{"value": 1}]}})", {"f.b"}, "f.a: rules that are not an array"},
        {R"({"features": {"f.a": ["x", {"value": 1}]}})", {"f.a"}, "f.a: a rule that is not an object"},
        {R"({"features": {"f.a": [{"conditions": ["os"], "value": 1}, {"value": 2}]}})", {"f.a"},
         "f.a: conditions that are not an object"},
        {R"({"features": {"f.a": [{"conditions": {"os": {"v": 1}}, "value": 1}, {"value": 2}]}})", {"f.a"},
         "f.a: condition os is not"},
        {R"({"features": {"f.a": [{"conditions": {"os": null}, "value": 1}, {"value": 2}]}})", {"f.a"},
         "f.a: condition os is not"},
        {R"({"features": {"f.a": [{"value": null}, {"value": [1]}, {"conditions": {}}, {"value": 2}]}})", {"f.a"},
         "f.a: a value that is not"},
    };
    for (const auto& c : cases)
    {
        // The records and the log start afresh for each case, so a rule or a line from an earlier
        // one cannot satisfy this one.
        centre.rules.clear();
        featuretest::QtLogLines caseLog;
        EXPECT_FALSE(adaptor.localFeatureSetWithDic(JsonObject(c.description)));
        std::vector<std::string> keys;
        for (const RecordingCentre::Rule& rule : centre.rules)
            keys.push_back(rule.key);
        // A rule with a malformed condition must be dropped whole. Registered without that
        // condition, it would hold on more devices than its description says.
        EXPECT_EQ(keys, c.registered) << c.description;
        EXPECT_TRUE(caseLog.Contains(c.logged)) << c.description << "\n" << caseLog.Lines().join("\n").toStdString();
    }
    // A description without features registers nothing and is no fault.
    centre.rules.clear();
    featuretest::QtLogLines quiet;
    adaptor.localFeatureSetWithDic(JsonObject(R"({"isLatest": true})"));
    EXPECT_TRUE(centre.rules.empty());
    EXPECT_TRUE(quiet.Lines().isEmpty());
}

// The same limit applies to a condition's name and to its value. The letters take one byte each,
// so 1023 of the 2000 remain. The long name sorts before "os" and is therefore recorded first.
TEST_F(LocalFeatureRecords, ConditionTextsAreCutTo1023Bytes)
{
    const QString longText(2000, 'c');
    adaptor.localFeatureSetWithDic(QJsonObject{{"features", QJsonObject{{"f.long", QJsonArray{
        QJsonObject{{"conditions", QJsonObject{{"os", longText}, {longText, "v"}}}, {"value", "x"}}}}}}});
    ASSERT_EQ(centre.rules.size(), 1u);
    EXPECT_EQ(centre.rules[0].conditions,
              (Conditions{{std::string(1023, 'c'), "v"}, {"os", std::string(1023, 'c')}}));
}

TEST_F(LocalFeatureRecords, LocalSetPlacesEachConditionAtItsIndexAndCountsTheList)
{
    // The list below has three entries while the number passed is 1, yet all three are expected,
    // with the null entry keeping its place in the middle.
    auto first = std::make_shared<FeatureConfigCondition>();
    first->property = "os";
    first->value = "Linux";
    auto second = std::make_shared<FeatureConfigCondition>();
    second->property = "brand";
    second->value = "x";
    // The number given is not used; a null condition is two empty texts.
    EXPECT_TRUE(adaptor.localSet("f.set", {first, nullptr, second}, 1, "v"));
    ASSERT_EQ(centre.rules.size(), 1u);
    EXPECT_EQ(centre.rules[0].conditions, (Conditions{{"os", "Linux"}, {"", ""}, {"brand", "x"}}));

    // Refused: a null value, a null or empty name, a name holding a zero character.
    EXPECT_FALSE(adaptor.localSet("f.set", {}, 0, QString()));
    EXPECT_FALSE(adaptor.localSet(QString(), {}, 0, "v"));
    EXPECT_FALSE(adaptor.localSet("", {}, 0, "v"));
    // Passed on as a C string, this name would end at the zero character and the rule would be
    // stored under "f.set".
    EXPECT_FALSE(adaptor.localSet(QString("f.set") + QChar(0) + "x", {}, 0, "v"));
    // Still the one rule from above, so the refused calls did not reach the centre.
    EXPECT_EQ(centre.rules.size(), 1u);
}

// Core modules ask the centre on their own threads while the application replaces its device
// description: every answer comes from one description or the other, and the race checker
// stays quiet.
TEST_F(LocalFeatureRules, PropertyQuestionsFromOtherThreadsWhileTheDescriptionChanges)
{
    adaptor.localFeatureSetWithDic(JsonObject(R"({"features": {"avcore.threads": [
        {"conditions": {"os": "A"}, "value": "a"}, {"conditions": {"os": "B"}, "value": "b"}]}})"));
    // Set before the threads start: until the device has an "os" of A or B neither rule matches,
    // and an early question would count as wrong.
    SetDevice(DeviceWith("os", "A"));

    // The threads ask the channel itself, not the adaptor, so each question passes through the
    // centre to the property inquiry on the asking thread.
    ConfigChannel* channel = m_core.container.GetConfigChannel();
    std::atomic<int> answered{0};
    std::atomic<int> wrong{0};
    std::atomic<bool> stop{false};
    std::vector<std::thread> modules;
    for (int i = 0; i < 3; ++i)
        modules.emplace_back([&] {
            while (!stop.load())
            {
                // Both are set anew for each question, because the length is overwritten with the
                // answer's size.
                char buffer[512] = {};
                uint32_t length = sizeof(buffer);
                const bool found = channel->LocalGet("avcore.threads", buffer, &length) != 0;
                const std::string value = found ? buffer : "<none>";
                if (value != "a" && value != "b")
                    ++wrong;
                ++answered;
            }
        });
    // Round 1 installs "B", which differs from the "A" set above, and later rounds alternate. The
    // loop ends only after at least 100 changes and 300 answers, so the two sides have had time to
    // overlap.
    int round = 0;
    // The description changes until the modules have asked a few hundred times, whatever the
    // machine's load.
    while (answered.load() < 300 || round < 100)
        SetDevice(DeviceWith("os", ++round % 2 ? "B" : "A"));
    // Must come before the joins, since the threads loop until they see it.
    stop = true;
    for (std::thread& module : modules)
        module.join();
    // Read after the joins, when no thread can add to the count any more.
    EXPECT_EQ(wrong.load(), 0);
}

} // namespace
