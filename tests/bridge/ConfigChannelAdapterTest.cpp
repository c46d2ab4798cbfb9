// The configuration channel adaptor's plain switches against the real configuration centre,
// reached through the channel of a data container started on the real framework.
#include "bridge/features/ConfigChannelAdapter.h"
#include "bridge/features/IGetClientPropertyAdaptor.h"
#include "meetingcore/confctrl/ConfigChannel.h"

#include "FeatureTestBed.h"
#include "QStringPrinter.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using featuretest::JsonObject;

// Writes through the adaptor and reads back in two ways: through the adaptor itself and, with
// CoreRead, straight from the container's channel. Each test gets its own container and adaptor.
class ConfigChannelSwitches : public ::testing::Test
{
protected:
    // A fatal failure here keeps the test body from running on a container that did not start.
    void SetUp() override { ASSERT_TRUE(m_core.Started()); }

    // What a core module reads back.
    std::string CoreRead(const char* key)
    {
        char buffer[2048] = {};
        uint32_t length = sizeof(buffer);
        return m_core.container.GetConfigChannel()->Get(key, buffer, &length) ? std::string(buffer) : "<none>";
    }

    // Declared before the adaptor, which is given the container's address and so must be destroyed
    // first.
    featuretest::StartedContainer m_core;
    ConfigChannelAdapter adaptor{&m_core.container};
};

TEST_F(ConfigChannelSwitches, OnlyTheTextOneTurnsASwitchOn)
{
    // The whole text is compared, not its beginning or its meaning: "11" and "true" both store
    // "False".
    const struct
    {
        const char* given;
        const char* stored;
    } cases[] = {{"1", "True"}, {"0", "False"}, {"true", "False"}, {"yes", "False"}, {"", "False"}, {"11", "False"}};
    for (const auto& c : cases)
    {
        // A text other than "1" is not an error: set succeeds and stores "False".
        ASSERT_TRUE(adaptor.set("avcore.switch", c.given)) << c.given;
        EXPECT_EQ(CoreRead("avcore.switch"), c.stored) << c.given;
        EXPECT_EQ(adaptor.get("avcore.switch"), QString(c.stored)) << c.given;
    }
}

// The dictionary is written key by key and not undone: a refused key ends the loop, earlier keys
// stay stored and later ones are never reached.
TEST_F(ConfigChannelSwitches, AKeyTheChannelRefusesStopsTheDictionaryWithTheKeysBeforeItStored)
{
    // Keys come in the object's (sorted) order: the empty key is always the first.
    EXPECT_FALSE(adaptor.setConfigDic(JsonObject(R"({"": "1", "a.first": "1"})")));
    EXPECT_EQ(CoreRead("a.first"), "<none>");

    // A key holding a zero character would be read by the channel as "b": refused in its place.
    EXPECT_FALSE(adaptor.setConfigDic(JsonObject(R"({"a.first": "1", "b\u0000hidden": "1", "c.after": "1"})")));
    EXPECT_EQ(CoreRead("a.first"), "True");
    EXPECT_EQ(CoreRead("b"), "<none>");
    EXPECT_EQ(CoreRead("c.after"), "<none>");

    // With no key to refuse, an empty dictionary counts as success.
    EXPECT_TRUE(adaptor.setConfigDic(QJsonObject()));
}

TEST_F(ConfigChannelSwitches, TheDictionarysValuesArePassedAsTheirTexts)
{
    // Each value is first turned into text and then judged like a plain switch: the number 1
    // becomes "1" and is stored as "True".
    ASSERT_TRUE(adaptor.setConfigDic(JsonObject(R"({"n.one": 1, "n.zero": 0, "s.one": "1", "b.true": true, "s.on": "on"})")));
    EXPECT_EQ(CoreRead("n.one"), "True");
    EXPECT_EQ(CoreRead("n.zero"), "False");
    EXPECT_EQ(CoreRead("s.one"), "True");
    // A boolean's text is "True", and only "1" turns a switch on.
    EXPECT_EQ(CoreRead("b.true"), "False");
    EXPECT_EQ(CoreRead("s.on"), "False");
}

// A value of 1023 bytes and its closing zero make 1024. One byte more is not cut short but reads
// as null, as if the key were missing.
TEST_F(ConfigChannelSwitches, ValuesUpTo1023BytesReadBackLongerOnesAreNil)
{
    const std::string fits(1023, 'v');
    const std::string tooLong(1024, 'w');
    ConfigChannel* channel = m_core.container.GetConfigChannel();
    // Written straight to the channel, because the adaptor's set would store "True" or "False"
    // instead of the text. The channel takes both lengths, so the bound shows only on reading.
    ASSERT_EQ(channel->Set("k.fits", fits.c_str()), 1);
    ASSERT_EQ(channel->Set("k.long", tooLong.c_str()), 1);
    EXPECT_EQ(adaptor.get("k.fits"), QString::fromStdString(fits));
    EXPECT_TRUE(adaptor.get("k.long").isNull());

    // The same bound for a local feature's value.
    const QList<std::shared_ptr<FeatureConfigCondition>> none;
    ASSERT_TRUE(adaptor.localSet("f.fits", none, 0, QString::fromStdString(fits)));
    ASSERT_TRUE(adaptor.localSet("f.long", none, 0, QString::fromStdString(tooLong)));
    EXPECT_EQ(adaptor.localGet("f.fits"), QString::fromStdString(fits));
    EXPECT_TRUE(adaptor.localGet("f.long").isNull());
}

TEST_F(ConfigChannelSwitches, AStoredEmptyValueIsAnEmptyTextAndAMissingOneNil)
{
    // Set on the channel itself: an empty text given to the adaptor's set would be stored as
    // "False".
    ASSERT_EQ(m_core.container.GetConfigChannel()->Set("k.empty", ""), 1);
    EXPECT_TRUE(adaptor.get("k.empty").isEmpty());
    // Callers can tell the two cases apart only by isNull, since isEmpty is true for both.
    EXPECT_FALSE(adaptor.get("k.empty").isNull());
    EXPECT_TRUE(adaptor.get("k.missing").isNull());
    EXPECT_TRUE(adaptor.get(QString()).isNull());
    EXPECT_TRUE(adaptor.get("").isNull());
}

TEST_F(ConfigChannelSwitches, ADictionaryOfKeysLeavesOutTheKeysWithoutAValue)
{
    ASSERT_TRUE(adaptor.set("k.a", "1"));
    ASSERT_TRUE(adaptor.set("k.b", "0"));
    const QMap<QString, QString> values = adaptor.getConfigDicWithKeys({"k.a", "k.missing", "k.b", ""});
    // The missing key and the empty one get no entry at all, not an entry with a null text.
    EXPECT_EQ(values, (QMap<QString, QString>{{"k.a", "True"}, {"k.b", "False"}}));
    EXPECT_TRUE(adaptor.getConfigDicWithKeys({}).isEmpty());
}

TEST_F(ConfigChannelSwitches, RemoveChangesNothingAndClearEmptiesOnlyThePlainSwitches)
{
    ASSERT_TRUE(adaptor.set("k.kept", "1"));
    ASSERT_TRUE(adaptor.localSet("f.rule", {}, 0, "rule-value"));
    // Removing is refused even for a key that exists, and the value stays readable.
    EXPECT_FALSE(adaptor.remove("k.kept"));
    EXPECT_EQ(adaptor.get("k.kept"), "True");

    EXPECT_TRUE(adaptor.clear());
    EXPECT_TRUE(adaptor.get("k.kept").isNull());
    // Local features are kept apart from the plain switches, so clearing the switches leaves them
    // alone.
    EXPECT_EQ(adaptor.localGet("f.rule"), "rule-value");
}

// Without a container or a started framework, writes answer false. Without a container, reads give
// null and the channel is null as well, while the client property object exists all the same.
TEST(ConfigChannelAdapterUnbound, WithoutAContainerOrAFrameworkEveryOperationFails)
{
    ConfigChannelAdapter noContainer(nullptr);
    EXPECT_EQ(noContainer.config(), nullptr);
    EXPECT_NE(noContainer.getClientProperty(), nullptr);
    EXPECT_FALSE(noContainer.set("k", "1"));
    EXPECT_FALSE(noContainer.setConfigDic(JsonObject(R"({"k": "1"})")));
    EXPECT_TRUE(noContainer.get("k").isNull());
    EXPECT_FALSE(noContainer.localSet("f", {}, 0, "v"));
    EXPECT_TRUE(noContainer.localGet("f").isNull());
    EXPECT_FALSE(noContainer.SetPropInquiryInterface());
    EXPECT_FALSE(noContainer.clear());

    // A container whose framework is not started: its channel is taken but stays unbound.
    CConfDataContainer stopped{nullptr};
    ConfigChannelAdapter unbound(&stopped);
    // The channel is there although nothing works through it, so a non-null config() does not mean
    // that the adaptor is usable.
    EXPECT_EQ(unbound.config(), stopped.GetConfigChannel());
    EXPECT_FALSE(unbound.set("k", "1"));
    EXPECT_FALSE(unbound.SetPropInquiryInterface());
    EXPECT_FALSE(unbound.clear());
}

// Compares pointers only and stores nothing, so it leaves no values behind in the shared
// container.
TEST(ConfigChannelAdapterInstance, IsOneAdaptorOverTheProcessWideContainer)
{
    ConfigChannelAdapter* instance = ConfigChannelAdapter::getInstance();
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(ConfigChannelAdapter::getInstance(), instance);
    EXPECT_EQ(instance->config(), CConfDataContainer::GetInstance()->GetConfigChannel());
    EXPECT_NE(instance->getClientProperty(), nullptr);
}

} // namespace
