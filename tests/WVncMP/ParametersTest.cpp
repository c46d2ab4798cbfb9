// Parameters, log channels, key remapping and the text helpers.
#include "LogCapture.h"

#include "WVncMP/rdr/Exception.h"
#include "WVncMP/rfb/Configuration.h"
#include "WVncMP/rfb/server/KeyRemapper.h"
#include "WVncMP/rfb/LogParameter.h"
#include "WVncMP/rfb/server/ServerCore.h"
#include "WVncMP/rfb/util.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <memory>
#include <string>

namespace {

using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

// Google Test builds a new fixture object for each TEST_F, so every test starts with an empty
// configuration of its own and leaves the global parameter list alone. As a member, m_conf
// outlives the parameters declared in a test body, which matters because they unlink themselves
// from it when destroyed.
class ParameterTest : public ::testing::Test
{
protected:
    rfb::Configuration m_conf{"Test"};
};

TEST_F(ParameterTest, BoolAcceptsItsWordsInAnyCase)
{
    rfb::BoolParameter p("Flag", "a flag", false, &m_conf);
    // The expected values alternate, starting from the default of false, so every accepted word
    // has to flip the stored value; a setter that returned true without storing would be caught.
    // The empty string counts as true.
    const struct
    {
        const char* text;
        bool value;
    } words[] = {{"YES", true}, {"no", false}, {"On", true}, {"off", false}, {"TRUE", true},
                 {"False", false}, {"1", true}, {"0", false}, {"", true}};
    for (const auto& w : words) {
        SCOPED_TRACE(w.text);
        EXPECT_TRUE(p.setParam(w.text));
        EXPECT_EQ(p.getValue(), w.value);
    }
    EXPECT_TRUE(p.isBool());
    EXPECT_TRUE(p.setParam());
    // The text form is normalised to "1" or "0" whichever word was used, and the default is kept
    // apart from the current value.
    EXPECT_EQ(p.getValueStr(), "1");
    EXPECT_EQ(p.getDefaultStr(), "0");
}

TEST_F(ParameterTest, BoolRefusesOtherWordsWithAnErrorOnConfig)
{
    // The logger has to exist before setLogParams runs, because the "channel:logger:level" item
    // finds it by name.
    CaptureLogger log("BOOLTEST");
    ASSERT_TRUE(rfb::LogWriter::setLogParams("Config:BOOLTEST:0"));
    // The default is true so that a refused word that wrongly stored false would show up in the
    // check of getValue.
    rfb::BoolParameter p("Flag", "a flag", true, &m_conf);
    EXPECT_FALSE(p.setParam("maybe"));
    EXPECT_TRUE(p.getValue());
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0].channel, "Config");
    EXPECT_EQ(log.lines[0].level, 0);
    EXPECT_EQ(log.lines[0].text, "Bool parameter Flag: invalid value 'maybe'");
}

TEST_F(ParameterTest, IntKeepsToItsRange)
{
    // Both text and integer setters apply the range 0 to INT_MAX. A refused value leaves the old
    // one in place: after "-1" the parameter still reads 3600.
    rfb::IntParameter p("Timeout", "seconds", 3600, 0, INT_MAX, &m_conf);
    EXPECT_FALSE(p.setParam("-1"));
    EXPECT_EQ(p.getValue(), 3600);
    EXPECT_TRUE(p.setParam("17"));
    EXPECT_EQ(static_cast<int>(p), 17);
    EXPECT_TRUE(p.setParam("junk")); // reads as 0, which is in range
    EXPECT_EQ(p.getValue(), 0);
    EXPECT_FALSE(p.setParam("99999999999"));
    EXPECT_FALSE(p.setParam(-5));
    EXPECT_TRUE(p.setParam(INT_MAX));
    EXPECT_EQ(p.getValueStr(), std::to_string(INT_MAX));
    EXPECT_EQ(p.getDefaultStr(), "3600");
    // Setting without a value means "true" for a Bool, but an Int has no such reading and refuses
    // it.
    EXPECT_FALSE(p.setParam());
}

TEST_F(ParameterTest, StringRefusesNull)
{
    rfb::StringParameter p("Name", "text", "first", &m_conf);
    EXPECT_TRUE(p.setParam("second"));
    EXPECT_EQ(p.getValue(), "second");
    EXPECT_EQ(p.getDefaultStr(), "first");
    try {
        p.setParam(static_cast<const char*>(nullptr));
        // FAIL records the failure and returns from the test, so the catch block handles only what
        // the library throws.
        FAIL();
    } catch (const rdr::Exception& e) {
        EXPECT_STREQ(e.str(), "setParam(<null>) not allowed");
    }
    // A null default is reported twice, as a line on stderr that names the parameter and as an
    // exception that doesn't, so the capture must begin before the constructor runs.
    CaptureStderr();
    try {
        rfb::StringParameter bad("Bad", "text", nullptr, &m_conf);
        FAIL();
    } catch (const rdr::Exception& e) {
        EXPECT_STREQ(e.str(), "Default value <null> not allowed");
    }
    EXPECT_EQ(GetCapturedStderr(), "Default value <null> for Bad not allowed\n");
}

TEST_F(ParameterTest, BinaryTakesHexText)
{
    const uint8_t def[2] = {0xab, 0x01};
    rfb::BinaryParameter p("Blob", "bytes", def, 2, &m_conf);
    EXPECT_EQ(p.getDefaultStr(), "ab01");
    EXPECT_EQ(p.getValueStr(), "ab01");
    // Two digits of either case make one byte, so six digits give three bytes; reading back yields
    // lower case.
    EXPECT_TRUE(p.setParam("0A1bFF"));
    EXPECT_EQ(p.getData(), (std::vector<uint8_t>{0x0a, 0x1b, 0xff}));
    EXPECT_EQ(p.getValueStr(), "0a1bff");
    // An odd number of digits fails and also empties the data, unlike Bool and Int, which keep
    // their old value on refusal.
    EXPECT_FALSE(p.setParam("abc"));
    EXPECT_TRUE(p.getData().empty());
    const uint8_t raw[3] = {1, 2, 3};
    p.setParam(raw, 3);
    EXPECT_EQ(p.getValueStr(), "010203");
}

TEST_F(ParameterTest, ImmutableParametersIgnoreSetters)
{
    rfb::IntParameter i("I", "", 1, INT_MIN, INT_MAX, &m_conf);
    rfb::BoolParameter b("B", "", false, &m_conf);
    rfb::StringParameter s("S", "", "x", &m_conf);
    i.setImmutable();
    b.setImmutable();
    s.setImmutable();
    // Setters on an immutable parameter report success although nothing changes, so the return
    // value can't tell a caller whether the new value took effect.
    EXPECT_TRUE(i.setParam("5"));
    EXPECT_TRUE(i.setParam(5));
    b.setParam(true);
    EXPECT_TRUE(b.setParam("yes"));
    EXPECT_TRUE(s.setParam("y"));
    EXPECT_EQ(i.getValue(), 1);
    EXPECT_FALSE(b.getValue());
    EXPECT_EQ(s.getValue(), "x");
}

TEST_F(ParameterTest, ParametersLinkNewestFirstAndUnlinkWhenDestroyed)
{
    rfb::IntParameter a("A", "", 0, INT_MIN, INT_MAX, &m_conf);
    {
        // The inner scope ends b's life while a is still linked, which shows that removing the
        // head makes the next parameter the head again.
        rfb::IntParameter b("B", "", 0, INT_MIN, INT_MAX, &m_conf);
        ASSERT_EQ(m_conf.head(), &b);
        EXPECT_EQ(b.next(), &a);
    }
    EXPECT_EQ(m_conf.head(), &a);
    EXPECT_EQ(a.next(), nullptr);
}

// Expects "Log" to be still empty, so this has to run before the LogChannels tests, which change
// that global parameter and leave it at "*::0".
TEST(GlobalParameters, ServerParametersAreRegisteredWithTheirDefaults)
{
    // Collecting the list into a map makes the check independent of the order in which the
    // parameters were registered.
    std::map<std::string, std::string> defaults;
    for (rfb::VoidParameter* p = rfb::Configuration::global()->head(); p; p = p->next())
        defaults[p->getName()] = p->getValueStr();
    EXPECT_STREQ(rfb::Configuration::global()->getName(), "Global");
    const std::map<std::string, std::string> expected = {
        {"MaxCutText", "262144"},       {"BlacklistThreshold", "5"},  {"BlacklistTimeout", "10"},
        {"IdleTimeout", "3600"},        {"ClientWaitTimeMillis", "20000"}, {"CompareFB", "1"},
        {"Protocol3.3", "0"},           {"AlwaysShared", "0"},        {"NeverShared", "0"},
        {"DisconnectClients", "1"},     {"AcceptKeyEvents", "1"},     {"AcceptPointerEvents", "1"},
        {"AcceptCutText", "1"},         {"SendCutText", "1"},         {"QueryConnect", "0"},
        {"SecurityTypes", "VncAuth"},   {"ReverseSecurityTypes", "None"}, {"PasswordFile", ""},
        {"Log", ""},                    {"RemapKeys", ""}};
    for (const auto& [name, value] : expected) {
        SCOPED_TRACE(name);
        // The presence check must come first: operator[] would insert an empty string for a
        // missing name, and that would match entries such as PasswordFile whose expected value is
        // empty.
        ASSERT_TRUE(defaults.count(name));
        EXPECT_EQ(defaults[name], value);
    }
    EXPECT_FALSE(rfb::Server::idleTimeout.setParam("-1"));
}

// ---- log channels

TEST(LogChannels, LevelDecidesWhatIsWritten)
{
    CaptureLogger log("LEVELTEST");
    rfb::LogWriter channel("LevelTestChannel");
    // Channel and logger names match without regard to case. The level is an inclusive limit: at
    // 30 the info message, itself level 30, is written, while the debug message is dropped.
    ASSERT_TRUE(rfb::LogWriter::setLogParams("leveltestchannel:leveltest:30"));
    channel.debug("hidden %d", 1);
    channel.info("shown %d", 2);
    channel.write(1, "connection %s", "up");
    channel.error("bad");
    ASSERT_EQ(log.lines.size(), 3u);
    EXPECT_EQ(log.lines[0].text, "shown 2");
    EXPECT_EQ(log.lines[0].level, 30);
    EXPECT_EQ(log.lines[1].level, 1);
    EXPECT_EQ(log.lines[2].text, "bad");
    EXPECT_EQ(log.lines[2].channel, "LevelTestChannel");
}

TEST(LogChannels, LongMessagesAreCut)
{
    CaptureLogger log("LONGTEST");
    rfb::LogWriter channel("LongTestChannel");
    ASSERT_TRUE(rfb::LogWriter::setLogParams("LongTestChannel:LONGTEST:100"));
    const std::string text(5000, 'z');
    channel.info("%s", text.c_str());
    ASSERT_EQ(log.lines.size(), 1u);
    // A message is cut to 4094 characters, so the last 906 of the 5000 are lost while the call
    // still delivers one line.
    EXPECT_EQ(log.lines[0].text, std::string(4094, 'z'));
}

TEST(LogChannels, LogParameterRoutesChannels)
{
    CaptureLogger log("ROUTETEST");
    rfb::LogWriter a("RouteA");
    rfb::LogWriter b("RouteB");

    ASSERT_TRUE(rfb::logParams.setParam("RouteA:ROUTETEST:100,RouteB:ROUTETEST:0"));
    EXPECT_EQ(a.getLogger(), &log);
    EXPECT_EQ(a.getLevel(), 100);

    // Setting "Log" first silences every channel; the items then apply in turn.
    ASSERT_TRUE(rfb::logParams.setParam("RouteB:ROUTETEST:30"));
    EXPECT_EQ(a.getLogger(), nullptr);
    EXPECT_EQ(b.getLevel(), 30);

    // A single colon fails; the value is stored and earlier items stay applied.
    CaptureStderr();
    EXPECT_FALSE(rfb::logParams.setParam("RouteA:ROUTETEST:5,RouteB:ROUTETEST"));
    EXPECT_EQ(GetCapturedStderr(), "failed to parse log params:RouteB:ROUTETEST\n");
    EXPECT_EQ(rfb::logParams.getValue(), "RouteA:ROUTETEST:5,RouteB:ROUTETEST");
    EXPECT_EQ(a.getLevel(), 5);
    EXPECT_EQ(b.getLogger(), nullptr);

    // An unregistered logger name leaves the channel without a logger.
    CaptureStderr();
    EXPECT_TRUE(rfb::logParams.setParam("RouteA:NOSUCHLOGGER:100"));
    EXPECT_EQ(GetCapturedStderr(), "no logger found! NOSUCHLOGGER\n");
    EXPECT_EQ(a.getLogger(), nullptr);

    CaptureStderr();
    // An unknown channel makes the call fail, whereas an unknown logger name above only detaches
    // the channel and still succeeds.
    EXPECT_FALSE(rfb::LogWriter::setLogParams("NoSuchChannel:ROUTETEST:1"));
    EXPECT_EQ(GetCapturedStderr(), "no logwriter found! NoSuchChannel\n");

    // The asterisk addresses every channel, including the library's own, such as "Config". With an
    // empty logger name, as in "*::0", it detaches them all and sets their level to 0.
    ASSERT_TRUE(rfb::logParams.setParam("*:ROUTETEST:100"));
    EXPECT_EQ(b.getLogger(), &log);
    EXPECT_EQ(rfb::LogWriter::getLogWriter("Config")->getLogger(), &log);
    ASSERT_TRUE(rfb::logParams.setParam("*::0"));
    EXPECT_EQ(b.getLogger(), nullptr);
    EXPECT_EQ(b.getLevel(), 0);
}

TEST(LogChannels, LibraryChannelsExist)
{
    for (const char* name : {"Config", "KeyRemapper", "PixelBuffer", "Cursor", "UpdateTracker"})
        EXPECT_NE(rfb::LogWriter::getLogWriter(name), nullptr) << name;
}

TEST(LogChannels, DestroyedLoggerIsDetached)
{
    rfb::LogWriter channel("DetachChannel");
    {
        // The logger dies before the channel does. Its destruction must both remove its name from
        // the registry and clear the channel's pointer, or the later error call would write
        // through a dangling pointer.
        CaptureLogger log("DETACHTEST");
        ASSERT_TRUE(rfb::LogWriter::setLogParams("DetachChannel:DETACHTEST:100"));
        EXPECT_EQ(rfb::Logger::getLogger("detachtest"), &log);
    }
    EXPECT_EQ(rfb::Logger::getLogger("DETACHTEST"), nullptr);
    EXPECT_EQ(channel.getLogger(), nullptr);
    channel.error("nobody listens");
}

// ---- key remapping

TEST(KeyRemapping, MappingsFromText)
{
    CaptureLogger log("KEYTEST");
    ASSERT_TRUE(rfb::LogWriter::setLogParams("KeyRemapper:KEYTEST:0"));
    // This is the shared instance that setting remapKeys rebuilds, so mappings persist until the
    // parameter is set again; the test ends by setting empty text, which clears them.
    rfb::KeyRemapper& km = rfb::KeyRemapper::defInstance();

    // The "<>" operator maps both ways, and a key without a mapping comes back unchanged.
    ASSERT_TRUE(rfb::remapKeys.setParam("0xffe1<>0xffe2"));
    EXPECT_EQ(km.remapKey(0xffe1), 0xffe2u);
    EXPECT_EQ(km.remapKey(0xffe2), 0xffe1u);
    EXPECT_EQ(km.remapKey(0x41), 0x41u);
    EXPECT_TRUE(log.lines.empty());

    // Items apply from left to right, so the second mapping of 0x10 wins. The unknown "=>" is
    // treated as one-way, leaving 0x50 unmapped, and "junk" is skipped without stopping the items
    // after it.
    rfb::remapKeys.setParam("0x10->0x20,0x10->0x30,0x40=>0x50,junk,0x60->0x70");
    EXPECT_EQ(km.remapKey(0x10), 0x30u);
    EXPECT_EQ(km.remapKey(0x40), 0x50u);
    EXPECT_EQ(km.remapKey(0x50), 0x50u);
    EXPECT_EQ(km.remapKey(0x60), 0x70u);
    EXPECT_EQ(km.remapKey(0xffe1), 0xffe1u); // the table was rebuilt
    ASSERT_EQ(log.lines.size(), 2u);
    EXPECT_EQ(log.lines[0].text, "warning: unknown operation =>, assuming ->");
    EXPECT_EQ(log.lines[1].text, "warning: bad mapping junk");

    // Immutable or not, the table follows the text.
    rfb::remapKeys.setParam("");
    EXPECT_EQ(km.remapKey(0x10), 0x10u);
}

// ---- text helpers

TEST(TextHelpers, HexConversions)
{
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(rfb::HexToBin("0A1b", &bytes));
    EXPECT_EQ(bytes, (std::vector<uint8_t>{0x0a, 0x1b}));
    // Failure, whether from an odd length or a bad digit, clears the output. Empty input also
    // gives an empty vector but succeeds, so only the return value tells them apart.
    EXPECT_FALSE(rfb::HexToBin("0A1", &bytes));
    EXPECT_TRUE(bytes.empty());
    EXPECT_FALSE(rfb::HexToBin("0g", &bytes));
    EXPECT_TRUE(bytes.empty());
    EXPECT_TRUE(rfb::HexToBin("", &bytes));
    EXPECT_TRUE(bytes.empty());

    const uint8_t raw[3] = {0x00, 0x9f, 0xfe};
    EXPECT_EQ(rfb::BinToHex(raw, 3), "009ffe");
    // Accepts a single digit value from 0 to 15; the neighbours on either side, -1 and 16, throw.
    EXPECT_EQ(rfb::IntToHex(11), 'b');
    EXPECT_THROW(rfb::IntToHex(16), rdr::Exception);
    EXPECT_THROW(rfb::IntToHex(-1), rdr::Exception);
}

TEST(TextHelpers, StrSplit)
{
    std::string first, second;
    EXPECT_TRUE(rfb::StrSplit("a:b:c", ':', &first, &second));
    EXPECT_EQ(first, "a");
    EXPECT_EQ(second, "b:c");
    // The last argument splits at the final separator instead of the first, so "a:b:c" gives "a:b"
    // and "c".
    EXPECT_TRUE(rfb::StrSplit("a:b:c", ':', &first, &second, true));
    EXPECT_EQ(first, "a:b");
    EXPECT_EQ(second, "c");
    // Without a separator the whole text goes to first and second is cleared; it still held "c"
    // from the call before.
    EXPECT_FALSE(rfb::StrSplit("abc", ':', &first, &second));
    EXPECT_EQ(first, "abc");
    EXPECT_TRUE(second.empty());
}

} // namespace
