// The configuration record converters: the widths and directions of their fields, the lists
// and maps, the proxy's fixed text fields and the feature condition's buffers.
#include "bridge/converters/ConfigConverters.h"
#include "bridge/converters/MediaParamConverters.h"

#include "QStringPrinter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{

TEST(ConfigConverters, CaptionSizeAndShowTypeBothWays)
{
    CaptionParam record;
    record.nSize = 12;
    record.nShowType = 2;
    // All 32 bits set: the colour has to come through as an unsigned value in both directions.
    record.dwColor = 0xFFFFFFFFu;
    record.strContent = "caption";
    auto object = std::make_shared<CaptionParamObj>();
    ASSERT_TRUE(CPPTOOC_CaptionParam(record, object));
    EXPECT_EQ(object->nSize, 12);
    EXPECT_EQ(object->nShowType, 2);
    EXPECT_EQ(object->dwColor, 0xFFFFFFFFu);
    EXPECT_EQ(object->strContent, "caption");

    CaptionParam back;
    ASSERT_TRUE(OCTOCPP_CaptionParam(object, &back));
    EXPECT_EQ(back.nSize, 12);
    EXPECT_EQ(back.nShowType, 2);
    EXPECT_EQ(back.dwColor, 0xFFFFFFFFu);
    EXPECT_EQ(back.strContent, "caption");
}

// The edition travels only from the record to the object. On the way back the record keeps the
// edition it was made with.
TEST(ConfigConverters, SeriesAndClientTypeBothWaysEditionTowardsTheObjectOnly)
{
    ClientConfig record;
    record.Series = 3;
    record.ClientType = 5;
    record.edition = 2;
    record.ClientCapa = {512, 7};
    record.config.dwVideoWidth = 1920;
    auto object = std::make_shared<ClientConfigObj>();
    ASSERT_TRUE(CPPTOOC_ClientConfig(record, object));
    EXPECT_EQ(object->Series, 3);
    EXPECT_EQ(object->ClientType, 5);
    EXPECT_EQ(object->edition, 2);
    EXPECT_EQ(object->ClientCapa->nDownloadBitrate, 512);
    EXPECT_EQ(object->ClientCapa->nClientMode, 7);
    EXPECT_EQ(object->config->dwVideoWidth, 1920u);

    ClientConfig back;
    ASSERT_TRUE(OCTOCPP_ClientConfig(object, &back));
    EXPECT_EQ(back.Series, 3);
    EXPECT_EQ(back.ClientType, 5);
    // Compared with a new record's value, so the test does not fix what that default is.
    EXPECT_EQ(back.edition, ClientConfig{}.edition);
    EXPECT_EQ(back.ClientCapa.nDownloadBitrate, 512);
    EXPECT_EQ(back.config.dwVideoWidth, 1920u);
}

TEST(ConfigConverters, RoomSwitchesWidenByTheirSignAndTheWebSwitchIsNotCarried)
{
    RoomConfig record;
    record.bEnableVote = 0xFF;
    record.bEnableWB = 0xFF;
    record.bEnableWEB = 0;
    auto object = std::make_shared<RoomConfigObj>();
    ASSERT_TRUE(CPPTOOC_RoomConfig(record, object));
    // The same byte 0xFF widens differently by field: the vote switch is read as signed and gives
    // -1, the WB switch as unsigned and gives 255.
    EXPECT_EQ(object->bEnableVote, -1);
    EXPECT_EQ(object->bEnableWB, 255);
    EXPECT_EQ(object->bEnableWEB, 0);

    object->bEnableWEB = 0;
    object->bEnablePhoneInvite = 1;
    RoomConfig back;
    ASSERT_TRUE(OCTOCPP_RoomConfig(object, &back));
    // Towards the record the web switch is not written, so a new record keeps its default whatever
    // the object holds.
    EXPECT_EQ(back.bEnableWEB, RoomConfig{}.bEnableWEB);
    // Narrowing -1 to a byte gives 0xFF again, so the vote switch survives the round trip.
    EXPECT_EQ(back.bEnableVote, 0xFF);

    // The opposite pair of values: the object says 1, the record holds 0 and keeps it.
    object->bEnableWEB = 1;
    RoomConfig cleared;
    cleared.bEnableWEB = 0;
    ASSERT_TRUE(OCTOCPP_RoomConfig(object, &cleared));
    EXPECT_EQ(cleared.bEnableWEB, 0);
}

// The two directions settle a name held by both sides differently: towards the object the
// converted value replaces the old one, towards the record the existing value wins.
TEST(ConfigConverters, CustomParametersAreAddedToThoseTheTargetHolds)
{
    ClientConfig record;
    record.mapAppCustomParam = {{"alpha", "1"}, {"beta", "2"}};
    auto object = std::make_shared<ClientConfigObj>();
    object->mapAppCustomParam.insert("gamma", "3");
    object->mapAppCustomParam.insert("alpha", "old");
    ASSERT_TRUE(CPPTOOC_ClientConfig(record, object));
    // alpha, beta and gamma: alpha is overwritten, beta is added, and gamma, which the record
    // lacks, is not removed.
    EXPECT_EQ(object->mapAppCustomParam.size(), 3);
    EXPECT_EQ(object->mapAppCustomParam.value("alpha"), "1");
    EXPECT_EQ(object->mapAppCustomParam.value("gamma"), "3");

    // Towards the record an existing name keeps its value and a null value is left out.
    object->mapAppCustomParam.insert("delta", QString());
    ClientConfig back;
    back.mapAppCustomParam = {{"beta", "kept"}};
    ASSERT_TRUE(OCTOCPP_ClientConfig(object, &back));
    // The held beta plus alpha and gamma make three; delta has a null value and is left out.
    EXPECT_EQ(back.mapAppCustomParam.size(), 3u);
    EXPECT_EQ(back.mapAppCustomParam["beta"], "kept");
    // Asked with count, because the index operator would itself insert the missing name.
    EXPECT_EQ(back.mapAppCustomParam.count("delta"), 0u);
}

// Towards the object the old list is replaced, so "stale" disappears. Towards the record the
// entries are added at the end, so converting into a record that already holds servers makes its
// list grow.
TEST(ConfigConverters, ServerListsAreRefilledTowardsTheObjectAndAppendedTowardsTheRecord)
{
    ClientConfig record;
    record.lsDefServer = {"a:1", "b:2"};
    auto client = std::make_shared<ClientConfigObj>();
    client->lsDefServer = {"stale"};
    ASSERT_TRUE(CPPTOOC_ClientConfig(record, client));
    EXPECT_EQ(client->lsDefServer, (QStringList{"a:1", "b:2"}));

    LoginParam login;
    login.lsServerAddr = {"one.example", "two.example"};
    auto object = std::make_shared<LoginParamObj>();
    ASSERT_TRUE(CPPTOOC_LoginParam(login, object));
    LoginParam fresh;
    ASSERT_TRUE(OCTOCPP_LoginParam(object, &fresh));
    EXPECT_EQ(fresh.lsServerAddr.size(), 2u);
    LoginParam holding;
    holding.lsServerAddr = {"zero.example"};
    ASSERT_TRUE(OCTOCPP_LoginParam(object, &holding));
    EXPECT_EQ(holding.lsServerAddr,
              (std::list<std::string>{"zero.example", "one.example", "two.example"}));
}

// The meeting model stays 0 and the last room name keeps the object's text, although the record
// holds values for both. The fields that are carried widen by their type: the room number stays
// unsigned, while 0xFF in the login switch becomes -1.
TEST(ConfigConverters, LoginFieldsTheRecordDoesNotCarryStayAsTheyWere)
{
    LoginParam record;
    record.dwLoginRoomID = 0xFFFFFFFFu;
    record.bAutoLogin = 0xFF;
    record.strUserPassword = "secret";
    record.dwMeetingModel = 7;
    record.strLastLoginRoomName = "record room";
    auto object = std::make_shared<LoginParamObj>();
    object->strLastLoginRoomName = "object room";
    ASSERT_TRUE(CPPTOOC_LoginParam(record, object));
    EXPECT_EQ(object->dwLoginRoomID, 0xFFFFFFFFu);
    EXPECT_EQ(object->bAutoLogin, -1);
    EXPECT_EQ(object->strUserPassword, "secret");
    EXPECT_EQ(object->dwMeetingModel, 0u);
    EXPECT_EQ(object->strLastLoginRoomName, "object room");
}

TEST(ConfigConverters, NullTargetsAndSourcesAnswerFalse)
{
    EXPECT_FALSE(CPPTOOC_VideoParam(VideoParam{}, nullptr));
    EXPECT_FALSE(OCTOCPP_AudioParam(nullptr, nullptr));
    EXPECT_FALSE(OCTOCPP_CameraParam(std::make_shared<CameraParamObj>(), nullptr));
    EXPECT_FALSE(CPPTOOC_ClientConfig(ClientConfig{}, nullptr));
    EXPECT_FALSE(OCTOCPP_NetworkParam(nullptr, nullptr));
    LoginParam untouched;
    untouched.strLastUserName = "kept";
    // A null source is refused before anything is written, so the target keeps its contents.
    EXPECT_FALSE(OCTOCPP_LoginParam(nullptr, &untouched));
    EXPECT_EQ(untouched.strLastUserName, "kept");
}

// An empty text in the record counts as "nothing to say" and does not clear the object's text.
TEST(ConfigConverters, EmptyRecordTextsKeepTheObjectsTexts)
{
    AudioParam record;
    record.strLastCapDevName = "USB microphone";
    auto object = std::make_shared<AudioParamObj>();
    object->strLastPlayDevName = "Speakers";
    ASSERT_TRUE(CPPTOOC_AudioParam(record, object));
    EXPECT_EQ(object->strLastCapDevName, "USB microphone");
    EXPECT_EQ(object->strLastPlayDevName, "Speakers");
}

// Numbers have no such rule: the zeros of a new object overwrite the 9 and the 1 the record held.
TEST(ConfigConverters, VideoObjectMadeNewConvertsToZeros)
{
    VideoParam record;
    record.nEncoderID = 9;
    record.bDefCamera = 1;
    ASSERT_TRUE(OCTOCPP_VideoParam(std::make_shared<VideoParamObj>(), &record));
    EXPECT_EQ(record.nEncoderID, 0);
    EXPECT_EQ(record.bDefCamera, 0);

    auto camera = std::make_shared<CameraParamObj>();
    camera->nBaudRate = 9600;
    camera->nAddrCode = -1;
    CameraParam cameraRecord;
    ASSERT_TRUE(OCTOCPP_CameraParam(camera, &cameraRecord));
    EXPECT_EQ(cameraRecord.nBaudRate, 9600);
    EXPECT_EQ(cameraRecord.nAddrCode, -1);
}

// "é" is two bytes in UTF-8: after 62 ASCII bytes its second byte would be the 64th.
std::string SplitAt63()
{
    // The text is 62 + 2 + 4 = 68 bytes long. A plain cut after 63 bytes would keep the first byte
    // of the character and lose its second.
    return std::string(62, 'u') + "\xc3\xa9" + "tail";
}

// The text given to the proxy fields and what must be found in the record afterwards.
struct ProxyTextCase
{
    const char* name;
    std::string text;
    std::string stored;
};

TEST(ConfigConverters, ProxyTextsAreCutAtACharacterBoundaryAndZeroEnded)
{
    // The field holds 63 bytes and a closing zero. 70 letters are cut to 63 and exactly 63 fit
    // whole, but the text with the split character ends at 62, because the character is dropped as
    // a whole.
    const ProxyTextCase cases[] = {
        {"short", "proxy-user", "proxy-user"},
        {"70 characters", std::string(70, 'n'), std::string(63, 'n')},
        {"a character across the cut", SplitAt63(), std::string(62, 'u')},
        {"exactly 63", std::string(63, 'x'), std::string(63, 'x')},
    };
    for (const ProxyTextCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto object = std::make_shared<NetworkParamObj>();
        object->Proxy->strUserName = QString::fromStdString(c.text);
        object->Proxy->strPassword = QString::fromStdString(c.text);
        NetworkParam record;
        // Filled with letters beforehand, so a closing zero found later was written by the
        // converter and was not there already.
        std::memset(record.Proxy.szUserName, 'z', sizeof record.Proxy.szUserName);
        ASSERT_TRUE(OCTOCPP_NetworkParam(object, &record));
        EXPECT_EQ(std::string(record.Proxy.szUserName), c.stored);
        EXPECT_EQ(record.Proxy.szUserName[63], '\0');
        EXPECT_EQ(std::string(record.Proxy.szPassword), c.stored);
    }
    auto object = std::make_shared<NetworkParamObj>();
    // The address field is shorter: of 40 characters 31 remain, followed by the zero.
    object->Proxy->strProxyIP = QString(40, u'1');
    NetworkParam record;
    ASSERT_TRUE(OCTOCPP_NetworkParam(object, &record));
    EXPECT_EQ(std::string(record.Proxy.szProxyIP), std::string(31, '1'));
}

TEST(ConfigConverters, ProxyBlockBothWaysAndNullTextsLeaveTheirFields)
{
    NetworkParam record;
    record.dwServerPort = 1089;
    record.bUserProxy = 1;
    record.Proxy.nProxyType = 0x4003;
    record.Proxy.wProxyPort = 1080;
    std::strcpy(record.Proxy.szProxyIP, "10.0.0.1");
    // Reading has to stop at the end of the field by itself: all 64 letters arrive in the object
    // and nothing after them.
    std::memset(record.Proxy.szUserName, 'q', sizeof record.Proxy.szUserName); // no zero byte
    record.dwMTU = 1400;
    record.strProxyAddr = "typed.example";
    auto object = std::make_shared<NetworkParamObj>();
    ASSERT_TRUE(CPPTOOC_NetworkParam(record, object));
    EXPECT_EQ(object->dwServerPort, 1089u);
    EXPECT_EQ(object->Proxy->nProxyType, 0x4003);
    EXPECT_EQ(object->Proxy->wProxyPort, 1080);
    EXPECT_EQ(object->Proxy->strProxyIP, "10.0.0.1");
    EXPECT_EQ(object->Proxy->strUserName, QString(64, u'q'));
    EXPECT_EQ(object->dwMTU, 1400u);
    // The typed proxy address is not carried towards the object, nor, as the last check shows,
    // back into the record.
    EXPECT_TRUE(object->strProxyAddr.isEmpty());

    // A null text leaves the record's field alone, so the earlier address is still there after the
    // conversion.
    object->Proxy->strProxyIP = QString();
    NetworkParam back;
    std::strcpy(back.Proxy.szProxyIP, "kept");
    ASSERT_TRUE(OCTOCPP_NetworkParam(object, &back));
    EXPECT_STREQ(back.Proxy.szProxyIP, "kept");
    EXPECT_EQ(back.Proxy.nProxyType, 0x4003u);
    EXPECT_TRUE(back.strProxyAddr.empty());
}

// Each text gets a buffer of its own that ends in a zero: of 2000 characters 1023 are kept, and
// index 1023 holds the zero.
TEST(ConfigConverters, ClientPropertyBuffersHoldAtMost1023BytesAndAZero)
{
    auto condition = std::make_shared<FeatureConfigCondition>();
    condition->property = "os";
    condition->value = QString(2000, u'v');
    ClientProperty record;
    ASSERT_TRUE(OCTOCPP_ClientProperty(condition, &record));
    EXPECT_STREQ(record.property.get(), "os");
    EXPECT_EQ(std::strlen(record.value.get()), 1023u);
    EXPECT_EQ(record.value[1023], '\0');

    ClientProperty empty;
    // Unlike the other converters tested here, this one accepts a null source: it answers true and
    // gives two empty texts. Only a null target is refused.
    ASSERT_TRUE(OCTOCPP_ClientProperty(nullptr, &empty));
    EXPECT_STREQ(empty.property.get(), "");
    EXPECT_STREQ(empty.value.get(), "");
    // A condition whose texts were never set gives empty buffers as well, so both can be read as
    // strings without a check.
    ASSERT_TRUE(OCTOCPP_ClientProperty(std::make_shared<FeatureConfigCondition>(), &empty));
    EXPECT_STREQ(empty.value.get(), "");
    EXPECT_FALSE(OCTOCPP_ClientProperty(condition, nullptr));
}

} // namespace
