// The configuration adaptor against the real configuration store on temporary files: every
// group written through the adaptor and read back into a fresh object, the file as xmllint
// reads it, the adaptor's special cases and where the passwords go.
#include "bridge/ConfConfigAdaptor.h"
#include "frameclient/FrameSdk.h"
#include "framework/WLogAllocator.h"
#include "meetingcore/config/ConfConfig.h"
#include "platform/MemorySecretStore.h"

#include "QStringPrinter.h"
#include "TempDir.h"
#include "XmlLint.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <tuple>

namespace
{

namespace fs = std::filesystem;

// Every field the adaptor carries for a group, as references, so that one list fills an object
// and compares two.
auto Carried(CaptionParamObj& o)
{
    // The place of a field in a list decides the value it is filled with: strContent is fourth
    // here and so gets the text starting with "v4", which the key table in
    // EveryGroupReadsBackFieldForField expects. Inserting or moving a field in one of these lists
    // shifts the numbers of the fields after it.
    return std::tie(o.dwColor, o.nSize, o.nShowType, o.strContent);
}
// Reaches through ClientCapa and config, so both nested objects must exist before the call, as
// they do in a new ClientConfigObj. Record fields such as the device ID have no place here; a test
// of its own checks that a write keeps them.
auto Carried(ClientConfigObj& o)
{
    return std::tie(o.strClientVersion, o.strGroupName, o.strProductName, o.strProductID,
                    o.wFrontSrvAppID, o.wRoomAppID, o.Series, o.ClientType, o.TerminalType,
                    o.ClientCapa->nDownloadBitrate, o.ClientCapa->nClientMode, o.bUseVirtualChannel,
                    o.bSupportScreenDevice, o.bShowUserListTree, o.bOverlayNameOnLocal,
                    o.bOverlayNameOnRemote, o.nInitWndMode, o.nInitWndVideoRelayID,
                    o.nInitWndDataActive, o.nMaxVideoSplitCount, o.bDataFullMode, o.strAdConfigLink,
                    o.lsDefServer, o.mapAppCustomParam, o.config->bEnableWB, o.config->bEnableApp,
                    o.config->bEnableMedia, o.config->bEnableChat, o.config->bEnableFile,
                    o.config->bEnableVote, o.config->bEnableAudio, o.config->bEnableVideo,
                    o.config->bEnableMultiVideo, o.config->bEnableDualDisp, o.config->bEnableAVMix,
                    o.config->bWndMode, o.config->dwAudioBrdCount, o.config->dwVideoBrdCount,
                    o.config->dwVideoRcvCountChair, o.config->dwVideoRcvCountAttender,
                    o.config->dwVideoWidth, o.config->dwVideoHeight, o.config->dwVideoBitrate,
                    o.config->dwVideoFrameRate, o.config->dwMediaBitrate);
}
// The passwords are in the list, so the round trip also covers the way through the secret store.
auto Carried(LoginParamObj& o)
{
    return std::tie(o.bSetServerAddr, o.lsServerAddr, o.strLastServerAddr, o.lsUserName,
                    o.strLastUserName, o.lsNickName, o.strLastNickName, o.strUserPassword,
                    o.strRoomPassword, o.bLoginWithUnRegister, o.bSaveUserPassword,
                    o.nUserLoginType, o.strLoginAddrLink, o.dwLoginRoomID, o.bAutoLogin,
                    o.bRunFromCmdLine, o.strRunSeq);
}
auto Carried(SysParamObj& o)
{
    return std::tie(o.wLanguage, o.bNotifyP2PSoftware, o.strUpgradeSilentVersion, o.bAutoRun,
                    o.bShowDept);
}
// nCapDevIndex is compared too, although the store sets it from the channel number. The round trip
// therefore has to adjust it before writing.
auto Carried(VideoParamObj& o)
{
    return std::tie(o.nEncoderID, o.nEncoderMode, o.nFrameRate, o.nVBRQuality, o.nBitrate,
                    o.nKeyFrameInterval, o.nCapDevIndex, o.nWidth, o.nHeigth, o.nVideoInput,
                    o.nVideoStandand, o.bAutoAdjust, o.bDenoise, o.bShowSysTime, o.bShowUserName,
                    o.bVSlip, o.bDefCamera);
}
// The proxy settings sit in a nested object but share the same numbering: wProxyPort is sixth and
// is filled with 6 * 257 = 1542.
auto Carried(NetworkParamObj& o)
{
    return std::tie(o.bSetServerPort, o.dwServerPort, o.bUserProxy, o.Proxy->nProxyType,
                    o.Proxy->strProxyIP, o.Proxy->wProxyPort, o.Proxy->strUserName,
                    o.Proxy->strPassword, o.bEnableQos, o.bPreferLoginIP, o.bReuseUdpPort, o.dwMTU);
}
auto Carried(AVParamObj& o)
{
    return std::tie(o.wVideoPollTime, o.nVideoDispMode, o.bOpenScreenDevice,
                    o.bVNCShareStopVideoBrd, o.bMediaShareStopVideoBrd, o.nLastAudioCapDevCount,
                    o.nLastAudioPlayDevCount, o.strPhotoPath, o.strTestSoundAudioPath);
}
auto Carried(AudioParamObj& o)
{
    return std::tie(o.nCapDevIndex, o.nPlayDevIndex, o.nCapInput, o.nCapVolume, o.nPlayVolume,
                    o.bCapVolumeAutoAdjust, o.nEncoderID, o.nAEC, o.nANS, o.nFEC, o.nAGC, o.nVAD,
                    o.bAutoAdjust, o.bAudioEngine, o.strLastCapDevName, o.strLastPlayDevName);
}
auto Carried(CameraParamObj& o)
{
    return std::tie(o.nDevIndex, o.nCameraType, o.nControlPort, o.nBaudRate, o.nAddrCode);
}
auto Carried(FileParamObj& o)
{
    return std::tie(o.strDownloadFilePath, o.strFileFixedFolder);
}
auto Carried(RecordParamObj& o)
{
    return std::tie(o.nRecordType, o.nRecordQuality, o.nRecordProfile, o.nRecordRect, o.nRecordLeft,
                    o.nRecordTop, o.nRecordWidth, o.nRecordHeight, o.bClipUponWnd, o.bRecordAudio,
                    o.bRecordVideo, o.bRecordChat, o.bRecordWB, o.bRecordWE, o.bRecordVNC,
                    o.dwMaxFileSize, o.strRecordPath);
}
auto Carried(LocalRecordParamObj& o)
{
    return std::tie(o.bEnableLocalRecord, o.bRecordAudio, o.bRecordVideo, o.strRecordPath,
                    o.dwSaveDays, o.dwMaxFileSize);
}
// A read appends to lsPlayList, so these fields match only when the object read into began with an
// empty list.
auto Carried(MediaShareParamObj& o)
{
    return std::tie(o.nAudioEncoderID, o.nAudioFEC, o.nVideoEncoderID, o.nVideoFrameRate,
                    o.nVideoBitrate, o.bShareAudio, o.bShareVideo, o.bUserRawVideSize,
                    o.bAutoAdjust, o.bShowPlayList, o.lsPlayList);
}
auto Carried(MsgNotifyParamObj& o)
{
    return std::tie(o.bMsgFlashWindow, o.bMsgAudioNotify, o.bMsgPopupWindow, o.bMsgHotShow,
                    o.strMsgNotifyAudioPath, o.bKnockWndNotify, o.bKnockAudioNotify,
                    o.strKnockNotifyAudioPath, o.bShowUserTips, o.bSaveChatMsg,
                    o.strChatmsgSavePath);
}
// The numbering runs on from one nested object into the next, so UserName->nSize is fifth and gets
// 5 * 257 = 1285.
auto Carried(VideoOSDParamObj& o)
{
    return std::tie(o.DateTime->nPos, o.DateTime->nSize, o.DateTime->dwColor, o.UserName->nPos,
                    o.UserName->nSize, o.UserName->dwColor);
}
auto Carried(DocShareParamObj& o)
{
    return std::tie(o.nOutType, o.bSaveNotify, o.bSaveInServer);
}
auto Carried(HotKeyDefObj& o)
{
    return std::tie(o.bEnableHotKey, o.dwKeyMicMute, o.dwKeySoundMute, o.dwKeyFullWnd,
                    o.dwKeyCycleVideoLayout, o.dwKeyIncVolume, o.dwKeyDecVolume, o.dwKeySpeak,
                    o.dwKeyDataControl, o.dwKeyRecord, o.dwKeyQuit);
}
auto Carried(tagOEMInfoObj& o)
{
    return std::tie(o.sProductName, o.sCopyRight, o.sCopyRightURL, o.sMsgBoxTitle, o.sMainTitle,
                    o.sHotLine, o.sServiceLink, o.sManualFile, o.sTutorialLink, o.sFAQLink,
                    o.sErrSrvAddr, o.sErrUserName, o.sErrUserPwd, o.sErrSrvPath, o.sErrReportExe,
                    o.sVersion, o.sAboutInfo);
}

// Distinct values for every field: each number differs from its neighbours and from 0, texts
// carry characters outside ASCII, and 32-bit record fields get values that need all 32 bits.
class DistinctValues
{
public:
    // The counter rises before it is used, so the first field gets a value made from 1. Zero is
    // left out because a field that was skipped on the way could hold it by chance and still
    // compare equal.
    template <class T>
    requires std::is_integral_v<T>
    void operator()(T& value)
    {
        ++m_next;
        // An 8-byte field gets a value just above 2^31, such as 2147483649 for the first: it fits
        // 32 bits without sign but turns negative if a step takes it as signed. One-byte fields
        // alternate in sign, 1 giving -1 and 2 giving 2. For the rest, 257 puts the number into
        // both low bytes, so 6 gives 1542 and a cut to one byte would show as 6.
        if constexpr (sizeof(T) == 8)
            value = static_cast<T>(0x80000000u + m_next);
        else if constexpr (sizeof(T) == 1)
            value = static_cast<T>(m_next % 2 ? -m_next : m_next);
        else
            value = static_cast<T>(m_next * 257);
    }
    void operator()(QString& value) { value = QStringLiteral("v%1 会議 ü").arg(++m_next); }
    void operator()(QStringList& value)
    {
        // The braces are evaluated left to right, so the second entry sees the number already
        // raised. A list uses up one number, just as a single text does.
        value = {QStringLiteral("first %1").arg(++m_next),
                 QStringLiteral("second 会 %1").arg(m_next)};
    }
    void operator()(QMap<QString, QString>& value)
    {
        value = {{QStringLiteral("name%1").arg(++m_next), "value é"}};
    }

private:
    int m_next = 0;
};

// A call starts with a new counter, so the values depend only on the object's type and not on what
// was filled before.
template <class Object> std::shared_ptr<Object> Filled()
{
    auto object = std::make_shared<Object>();
    DistinctValues values;
    // The tuple holds references, so the fields of the object itself are written. The fold over
    // the comma operator runs left to right, which keeps the numbers in the order of the list.
    std::apply([&values](auto&... field) { (values(field), ...); }, Carried(*object));
    return object;
}

std::string FileText(const fs::path& path)
{
    // Binary mode keeps the bytes as they are. A file that cannot be opened gives an empty text
    // and no error, so a search that expects to find nothing needs another check that there was
    // something to search.
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A store over a throw-away product file, data folder and home, with the in-memory secret
// store, and the adaptor over it.
class ConfConfigAdaptorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        fs::create_directories(m_dir.Path() / "home");
        fs::create_directories(m_dir.Path() / "data");
        const char* home = std::getenv("HOME");
        // The text is copied at once, because the pointer from getenv may go stale when setenv
        // changes HOME below.
        m_oldHome = home ? home : "";
        setenv("HOME", (m_dir.Path() / "home").c_str(), 1);
        // The stream is a temporary and closes at the end of this statement, so the file is
        // complete before Open reads it. Later tests count on its server srv.example:1089 and its
        // parameter theme.
        std::ofstream(m_dir.File("config.xml"))
            << "<?xml version=\"1.0\" "
               "encoding=\"UTF-8\"?>\n<root><DefaultServerList><Server>srv.example:1089"
               "</Server></DefaultServerList><AppCustomParam><Param Name=\"theme\" Value=\"dark\"/>"
               "</AppCustomParam></root>";
        Open();
    }

    // HOME belongs to the whole process, so it is put back for the tests that run afterwards.
    void TearDown() override { setenv("HOME", m_oldHome.c_str(), 1); }

    // A fresh store over the same files and secrets, as at the next launch.
    void Open()
    {
        // The adaptor works on a plain pointer to the store, so it goes first. It stays null until
        // both loads have succeeded, because a failed ASSERT leaves this function early.
        m_adaptor.reset();
        // m_secrets is not replaced here, so the new store finds the passwords that were written
        // through the old one.
        m_config = std::make_unique<CConfConfig>(&m_secrets);
        // The paths have to be set before the loads, which read from them.
        m_config->SetConfigPath(m_dir.File("config.xml").c_str(), (m_dir.Path() / "data").c_str());
        ASSERT_TRUE(m_config->LoadClientConfig());
        ASSERT_TRUE(m_config->LoadConfigData());
        m_adaptor = std::make_unique<ConfConfigAdaptor>(m_config.get());
    }

    fs::path UserFile() const { return m_dir.Path() / "data" / "configData.xml"; }
    // Looks at the file and not at the store's memory. XPath's string() gives an empty text for a
    // missing node, so "" means that the key is empty or not there at all.
    std::string Key(const std::string& path)
    {
        return kes_test::XPath(UserFile(), "string(/Root/" + path + ")");
    }

    // Fills an object, writes it and reads it into a new one through the same store. adjust
    // changes the filled object before the write, for a field the store does not keep as given,
    // and the comparison then uses the adjusted values.
    template <class Object, class Write, class Read>
    void ExpectRoundTrip(const char* group, Write write, Read read,
                         void (*adjust)(Object&) = nullptr)
    {
        SCOPED_TRACE(group);
        auto written = Filled<Object>();
        if (adjust)
            adjust(*written);
        ASSERT_TRUE(write(*m_adaptor, written));
        auto back = std::make_shared<Object>();
        ASSERT_TRUE(read(*m_adaptor, back));
        // The tuples compare the values of the fields, not their addresses. A failure names the
        // group through SCOPED_TRACE but does not say which field differs.
        EXPECT_TRUE(Carried(*back) == Carried(*written));
    }

    // Members are destroyed from the last to the first: the adaptor before the store it points to,
    // the store before the secrets it uses, and the folder at the end. Keep this order when adding
    // one.
    kes_test::TempDir m_dir{"kes-bridge-conf"};
    std::string m_oldHome;
    platform::MemorySecretStore m_secrets;
    std::unique_ptr<CConfConfig> m_config;
    std::unique_ptr<ConfConfigAdaptor> m_adaptor;
};

// Extra arguments are pasted right behind o, without a comma in between, so they must bring their
// own. The camera line therefore has an empty argument before its 2, which gives the call (o , 2);
// without extras the call is just (o).
#define ROUND_TRIP(Object, Write, Read, ...)                                                       \
    ExpectRoundTrip<Object>(                                                                       \
        #Object, [](ConfConfigAdaptor& a, const auto& o) { return a.Write(o __VA_ARGS__); },       \
        [](ConfConfigAdaptor& a, const auto& o) { return a.Read(o __VA_ARGS__); })

// The product record holds fields its object does not carry; a read and a write back of the
// object leaves them as they were.
TEST_F(ConfConfigAdaptorTest, ClientConfigWrittenBackKeepsTheFieldsItsObjectLeavesOut)
{
    // Replaces the file SetUp wrote, so Open must run again for the store to see it.
    std::ofstream(m_dir.File("config.xml"))
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<root><EntranceSrvAppID>21</EntranceSrvAppID>"
           "<CameraVerticalMode>1</CameraVerticalMode><ClientEdition>3</ClientEdition>"
           "<FrontSrvAppID>22</FrontSrvAppID></root>";
    Open();
    // The device ID is set on the store and is not in the file above, so it shows that a write
    // through the object keeps such a value as well.
    m_config->SetDeviceID("device-7");
    auto object = std::make_shared<ClientConfigObj>();
    ASSERT_TRUE(m_adaptor->ReadClientConfig(object));
    // The one change made to the object. The record must then show 23 here and still 21, 1 and 3
    // from the file in the fields the object lacks.
    object->wFrontSrvAppID = 23;
    ASSERT_TRUE(m_adaptor->WriteClientConfig(object));

    ClientConfig record;
    ASSERT_TRUE(m_config->ReadClientConfig(record));
    EXPECT_EQ(record.wFrontSrvAppID, 23);
    EXPECT_EQ(record.wEntranceSrvAppID, 21);
    EXPECT_EQ(record.bCameraVerticalMode, 1);
    EXPECT_EQ(record.edition, 3);
    EXPECT_EQ(record.strDeviceID, "device-7");
}

TEST_F(ConfConfigAdaptorTest, EveryGroupReadsBackFieldForField)
{
    ROUND_TRIP(CaptionParamObj, WriteCaptionParam, ReadCaptionParam);
    ROUND_TRIP(ClientConfigObj, WriteClientConfig, ReadClientConfig);
    ROUND_TRIP(LoginParamObj, WriteLoginParam, ReadLoginParam);
    ROUND_TRIP(SysParamObj, WriteSysParam, ReadSysParam);
    ROUND_TRIP(NetworkParamObj, WriteNetParam, ReadNetParam);
    ROUND_TRIP(AVParamObj, WriteAVParam, ReadAVParam);
    ROUND_TRIP(AudioParamObj, WriteAudioParam, ReadAudioParam);
    // The camera number 2 goes to both calls and shows up in the file as the key Cam2.
    ROUND_TRIP(CameraParamObj, WriteCameraParam, ReadCameraParam, , 2);
    ROUND_TRIP(FileParamObj, WriteFileParam, ReadFileParam);
    ROUND_TRIP(RecordParamObj, WriteRecordParam, ReadRecordParam);
    ROUND_TRIP(LocalRecordParamObj, WriteLocalRecordParam, ReadLocalRecordParam);
    ROUND_TRIP(MediaShareParamObj, WriteMediaShareParam, ReadMediaShareParam);
    ROUND_TRIP(MsgNotifyParamObj, WriteMsgNotifyParam, ReadMsgNotifyParam);
    ROUND_TRIP(VideoOSDParamObj, WriteOSDParam, ReadOSDParam);
    ROUND_TRIP(DocShareParamObj, WriteDocShareParam, ReadDocShareParam);
    ROUND_TRIP(HotKeyDefObj, WriteHotKeyDefParam, ReadHotKeyDefParam);
    ROUND_TRIP(tagOEMInfoObj, WriteOEMInfoParam, ReadOEMInfoParam);
    // The store numbers each video channel's capture device after the channel.
    ExpectRoundTrip<VideoParamObj>(
        "VideoParamObj",
        [](ConfConfigAdaptor& a, const auto& o) { return a.WriteVideoParam(o, 3); },
        [](ConfConfigAdaptor& a, const auto& o) { return a.ReadVideoParam(o, 3); },
        [](VideoParamObj& o) { o.nCapDevIndex = 3; });

    // The water mark has no object: a plain number goes in and comes back by reference. The 0 that
    // timer starts from would reveal a read that changed nothing.
    ASSERT_TRUE(m_adaptor->WriteWaterMarkParam(45));
    qint64 timer = 0;
    ASSERT_TRUE(m_adaptor->ReadWaterMarkParam(timer));
    EXPECT_EQ(timer, 45);

    // The round trips above used one store for both calls, so its memory could have answered them.
    // After the save the file itself can be checked.
    ASSERT_TRUE(m_adaptor->saveConfig());
    ASSERT_TRUE(kes_test::XmlLintAccepts(UserFile()));
    // One value of each group where the user file keeps it (numbers as the store writes them).
    const std::pair<const char*, const char*> keys[] = {
        {"SubTitles/Content", "v4 会議 ü"},
        {"Login/LastUserName", "v5 会議 ü"},
        {"Login/NickName1", "second 会 6"},
        {"System/Language", "257"},
        {"Network/ProxyUserName", "v7 会議 ü"},
        {"Network/ProxyPort", "1542"},
        {"AVSetting/PhotoSavePath", "v8 会議 ü"},
        {"Audio/LastPlayDevName", "v16 会議 ü"},
        {"Cam2/AddrCode", "1285"},
        {"Video3/VideoEncoder", "257"},
        {"File/DownloadPath", "v1 会議 ü"},
        {"Record/RecordPath", "v17 会議 ü"},
        {"LocalRecord/RecordPath", "v4 会議 ü"},
        {"MediaShare/PlayItem1", "second 会 11"},
        {"MsgNotify/ChatMsgSavePath", "v11 会議 ü"},
        {"OSD/UserNameSize", "1285"},
        {"DocShare/OutType", "257"},
        {"HotKey/Enable", "-1"},
        {"OEM/HotLine", "v6 会議 ü"},
        {"OEM/AboutInfo", "v17 会議 ü"},
    };
    // The expected values follow from the lists: strLastUserName is fifth in the login list and
    // reads "v5", wProxyPort is sixth and reads 1542, and bEnableHotKey is a one-byte field in
    // first place and reads -1. NickName1 is the second name, as the list entries in the file
    // count from 0.
    for (const auto& [path, value] : keys)
        EXPECT_EQ(Key(path), value) << path;
}

TEST_F(ConfConfigAdaptorTest, NullTextPropertiesStayUnsetAndEmptyStoredTextsReplaceOthers)
{
    auto sys = Filled<SysParamObj>();
    ASSERT_TRUE(m_adaptor->WriteSysParam(sys));
    auto reader = std::make_shared<SysParamObj>();
    // A null text stays out of the read: the stored text starting with "v3" is not copied into it,
    // while wLanguage arrives in the same call.
    reader->strUpgradeSilentVersion = QString();
    ASSERT_TRUE(m_adaptor->ReadSysParam(reader));
    EXPECT_TRUE(reader->strUpgradeSilentVersion.isNull());
    EXPECT_EQ(reader->wLanguage, sys->wLanguage);

    // A null text written leaves the fresh record's empty text, which a read then copies.
    ASSERT_TRUE(m_adaptor->WriteSysParam(reader));
    // A text that differs from the stored one makes the copy visible; without it the empty result
    // could be an untouched property.
    sys->strUpgradeSilentVersion = "stale";
    ASSERT_TRUE(m_adaptor->ReadSysParam(sys));
    EXPECT_EQ(sys->strUpgradeSilentVersion, "");
}

TEST_F(ConfConfigAdaptorTest, PlayListDoublesOnASecondRead)
{
    auto share = std::make_shared<MediaShareParamObj>();
    share->lsPlayList = {"a.mp4", "b.mp4"};
    ASSERT_TRUE(m_adaptor->WriteMediaShareParam(share));
    auto reader = std::make_shared<MediaShareParamObj>();
    ASSERT_TRUE(m_adaptor->ReadMediaShareParam(reader));
    ASSERT_TRUE(m_adaptor->ReadMediaShareParam(reader));
    // A read appends the stored entries without clearing the list, so 2 entries read twice make 4.
    // A caller that wants just the stored list has to start from an empty one.
    EXPECT_EQ(reader->lsPlayList, (QStringList{"a.mp4", "b.mp4", "a.mp4", "b.mp4"}));
}

TEST_F(ConfConfigAdaptorTest, SearchAnswersTrueAndLeavesTheDictionary)
{
    // An entry is put in beforehand, so a search that cleared the map would show as well as one
    // that added to it.
    QMap<QString, qint64> software{{"known", 7}};
    EXPECT_TRUE(m_adaptor->SearchP2PSoftware(&software));
    EXPECT_EQ(software, (QMap<QString, qint64>{{"known", 7}}));
}

TEST_F(ConfConfigAdaptorTest, CustomParametersReadTheirValueOrEmpty)
{
    QString value = NewText();
    EXPECT_TRUE(m_adaptor->ReadAppCustomParam("theme", &value));
    EXPECT_EQ(value, "dark");
    // A failed lookup still writes to value: the old text goes and an empty, non-null one takes
    // its place. The returned bool, not the text, tells that the parameter is absent.
    value = "left over";
    EXPECT_FALSE(m_adaptor->ReadAppCustomParam("absent", &value));
    EXPECT_TRUE(value.isEmpty());
    EXPECT_FALSE(value.isNull());
}

TEST_F(ConfConfigAdaptorTest, BrandingWrittenBackKeepsTheStoredSubSwitch)
{
    tagOEMInfo stored;
    stored.sProductName = "Brand";
    stored.sSubSwitch = "sub-1";
    // Stored past the adaptor, because tagOEMInfoObj has no field that could carry sSubSwitch.
    ASSERT_TRUE(m_config->WriteOEMInfoParam(stored));

    auto info = std::make_shared<tagOEMInfoObj>();
    ASSERT_TRUE(m_adaptor->ReadOEMInfoParam(info));
    EXPECT_EQ(info->sProductName, "Brand");
    EXPECT_TRUE(m_adaptor->IsEqualOEMInfo(info));
    ASSERT_TRUE(m_adaptor->WriteOEMInfoParam(info));

    tagOEMInfo after;
    ASSERT_TRUE(m_config->ReadOEMInfoParam(after));
    EXPECT_EQ(after.sSubSwitch, "sub-1");
    // No saveConfig runs in this test, so the branding must reach the file through its write
    // alone.
    EXPECT_EQ(Key("OEM/SubSwitch"), "sub-1");

    // One differing field is enough for the comparison to answer false.
    info->sHotLine = "555-0100";
    EXPECT_FALSE(m_adaptor->IsEqualOEMInfo(info));
}

TEST_F(ConfConfigAdaptorTest, NullObjectsAreNeverWrittenAndFailTheirReads)
{
    auto login = std::make_shared<LoginParamObj>();
    login->strLastUserName = "kept";
    // Known values go into the store first, so a null write that stored an empty record would be
    // seen in the checks at the end.
    ASSERT_TRUE(m_adaptor->WriteLoginParam(login));
    auto room = std::make_shared<RoomConfigObj>();
    room->dwVideoWidth = 640;
    auto client = std::make_shared<ClientConfigObj>();
    // Holds the settings as they are before the null calls; its width is compared with the stored
    // one afterwards.
    ASSERT_TRUE(m_adaptor->ReadClientConfig(client));
    tagOEMInfo oem;
    oem.sProductName = "Brand";
    ASSERT_TRUE(m_config->WriteOEMInfoParam(oem));

    EXPECT_FALSE(m_adaptor->WriteLoginParam(nullptr));
    EXPECT_FALSE(m_adaptor->WriteNetParam(nullptr));
    EXPECT_FALSE(m_adaptor->WriteClientConfig(nullptr));
    EXPECT_FALSE(m_adaptor->WriteOEMInfoParam(nullptr));
    EXPECT_FALSE(m_adaptor->IsEqualOEMInfo(nullptr));
    EXPECT_FALSE(m_adaptor->WriteSysParam(nullptr));
    EXPECT_FALSE(m_adaptor->WriteVideoParam(nullptr, 0));
    m_adaptor->AdjustByRoomConfig(nullptr);
    // A null target does not give the same answer for these groups: the login and network reads
    // fail, while the system read still passes on its success.
    EXPECT_FALSE(m_adaptor->ReadLoginParam(nullptr));
    EXPECT_FALSE(m_adaptor->ReadNetParam(nullptr));
    EXPECT_TRUE(m_adaptor->ReadSysParam(nullptr)); // the read's own result

    LoginParam storedLogin;
    ASSERT_TRUE(m_config->ReadLoginParam(storedLogin));
    EXPECT_EQ(storedLogin.strLastUserName, "kept");
    ClientConfig storedClient;
    ASSERT_TRUE(m_config->ReadClientConfig(storedClient));
    EXPECT_EQ(storedClient.config.dwVideoWidth, client->config->dwVideoWidth);
    EXPECT_EQ(storedClient.lsDefServer, (std::list<std::string>{"srv.example:1089"}));
    tagOEMInfo storedOem;
    ASSERT_TRUE(m_config->ReadOEMInfoParam(storedOem));
    EXPECT_EQ(storedOem.sProductName, "Brand");

    // The same call with a real object does change the width, to 640, so the unchanged width after
    // the null call was no accident.
    m_adaptor->AdjustByRoomConfig(room);
    ASSERT_TRUE(m_config->ReadClientConfig(storedClient));
    EXPECT_EQ(storedClient.config.dwVideoWidth, 640u);
}

TEST_F(ConfConfigAdaptorTest, NewVideoObjectStoresZerosNotDefaults)
{
    auto defaults = std::make_shared<VideoParamObj>();
    m_adaptor->GetDefaultVideoParam(defaults);
    // Guards the test: with a default bitrate of 0, the checks below could not tell zeros taken
    // from the object from defaults filled in by the store.
    ASSERT_NE(defaults->nBitrate, 0); // the defaults are not zeros

    ASSERT_TRUE(m_adaptor->WriteVideoParam(std::make_shared<VideoParamObj>(), 1));
    VideoParam stored;
    ASSERT_TRUE(m_config->ReadVideoParam(stored, 1));
    EXPECT_EQ(stored.nBitrate, 0);
    EXPECT_EQ(stored.nFrameRate, 0);
    EXPECT_EQ(stored.bDenoise, 0);
    // MAX_VIDEOCHANNEL_COUNT itself is refused as a channel number, so a loop over channels must
    // stop before it.
    EXPECT_FALSE(
        m_adaptor->WriteVideoParam(std::make_shared<VideoParamObj>(), MAX_VIDEOCHANNEL_COUNT));
}

TEST_F(ConfConfigAdaptorTest, EmptyStoredDeviceNameKeepsTheObjects)
{
    auto written = Filled<AudioParamObj>();
    // For the device names an empty stored text leaves the object's text alone, unlike the system
    // group, where it replaces it. The capture name stays filled, so one read shows that the
    // non-empty name still comes through.
    written->strLastPlayDevName = "";
    ASSERT_TRUE(m_adaptor->WriteAudioParam(written));
    auto reused = std::make_shared<AudioParamObj>();
    reused->strLastPlayDevName = "Speakers";
    ASSERT_TRUE(m_adaptor->ReadAudioParam(reused));
    EXPECT_EQ(reused->strLastPlayDevName, "Speakers");
    EXPECT_EQ(reused->strLastCapDevName, written->strLastCapDevName);
}

TEST_F(ConfConfigAdaptorTest, WithoutAConfigurationEveryMethodAnswersFalse)
{
    ConfConfigAdaptor detached(nullptr);
    EXPECT_FALSE(detached.saveConfig());
    EXPECT_FALSE(detached.ReadSysParam(std::make_shared<SysParamObj>()));
    EXPECT_FALSE(detached.WriteLoginParam(std::make_shared<LoginParamObj>()));
    qint64 timer = 3;
    EXPECT_FALSE(detached.ReadWaterMarkParam(timer));
    // The number passed by reference keeps its 3, so a caller must look at the result before using
    // it.
    EXPECT_EQ(timer, 3);
}

// The passwords of a login and of the proxy, and the error-report password.
struct Passwords
{
    // The four texts differ, so a mix-up between them shows. They hold only letters, digits and
    // hyphens, which XML does not escape, so a plain search of the file would find them.
    QString user = "user-pw-Quokka7";
    QString room = "room-pw-Wombat3";
    QString proxy = "proxy-pw-Numbat5";
    QString report = "report-pw-Bilby9";

    // The searches loop over this list. A password added to the struct is looked for only once it
    // is added here too, with the size of the array raised.
    std::array<QString, 4> All() const { return {user, room, proxy, report}; }
};

// The module log of the conference core as the program has it: real files under a folder of
// the test's own.
class CoreFileLog : public IUnknown
{
public:
    explicit CoreFileLog(const fs::path& folder)
    {
        // The folder is set before the module log is created below, so the log files land in the
        // test's own folder from the start.
        m_allocator.SetLogFolder(folder.wstring().c_str());
        FrameReleaseModuleWLog();
        // Passes this object, whose QueryInterface hands out the allocator. EXPECT is used because
        // gtest's ASSERT returns from the function it stands in, which does not work in a
        // constructor.
        EXPECT_EQ(FrameCreateModuleWLog(this, L"TQDeskTop", 3, WLOG_OUTPUT_FILE), S_OK);
    }
    // The body runs before m_allocator is destroyed, so the module log is released while its
    // allocator still exists.
    ~CoreFileLog() { FrameReleaseModuleWLog(); }

    HRESULT QueryInterface(REFIID iid, void** out) override
    {
        // The allocator was built with this object as its outer one. In COM aggregation the plain
        // QueryInterface goes back to the outer object and would end up here again; the
        // non-delegating one answers for the allocator itself.
        if (iid == IID_IWLogAllocator)
            return m_allocator.NonDelegatingQueryInterface(iid, out);
        return E_NOINTERFACE;
    }
    // The counts are fixed: the object lives in a scope of the test and Release never deletes it.
    // It must therefore stay alive for as long as the module log uses it.
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }

private:
    WLogAllocator m_allocator{this};
};

class ConfConfigPasswords : public ConfConfigAdaptorTest
{
protected:
    // Writes the passwords through the adaptor, saves, and reads them back at a next launch.
    void WriteAndReadBack(const Passwords& pw)
    {
        auto login = std::make_shared<LoginParamObj>();
        login->strLastUserName = "ann";
        login->strUserPassword = pw.user;
        login->strRoomPassword = pw.room;
        login->bSaveUserPassword = 1;
        ASSERT_TRUE(m_adaptor->WriteLoginParam(login));
        auto net = std::make_shared<NetworkParamObj>();
        net->Proxy->strUserName = "proxy-user";
        net->Proxy->strPassword = pw.proxy;
        ASSERT_TRUE(m_adaptor->WriteNetParam(net));
        auto oem = std::make_shared<tagOEMInfoObj>();
        oem->sErrUserPwd = pw.report;
        ASSERT_TRUE(m_adaptor->WriteOEMInfoParam(oem));
        ASSERT_TRUE(m_adaptor->saveConfig());

        // Replaces the store after the save, so the values read below come from the files and the
        // secret store and not from the memory of the store that wrote them.
        Open();
        m_loginBack = std::make_shared<LoginParamObj>();
        ASSERT_TRUE(m_adaptor->ReadLoginParam(m_loginBack));
        m_netBack = std::make_shared<NetworkParamObj>();
        ASSERT_TRUE(m_adaptor->ReadNetParam(m_netBack));
        m_oemBack = std::make_shared<tagOEMInfoObj>();
        ASSERT_TRUE(m_adaptor->ReadOEMInfoParam(m_oemBack));
    }

    // Kept in the fixture because WriteAndReadBack must return void for its ASSERTs and so cannot
    // hand the objects back. They are null until it has got that far.
    std::shared_ptr<LoginParamObj> m_loginBack;
    std::shared_ptr<NetworkParamObj> m_netBack;
    std::shared_ptr<tagOEMInfoObj> m_oemBack;
};

TEST_F(ConfConfigPasswords, GoToTheSecretStoreNeverToTheFile)
{
    const Passwords pw;
    WriteAndReadBack(pw);

    ASSERT_TRUE(kes_test::XmlLintAccepts(UserFile()));
    EXPECT_EQ(Key("Login/LastUserName"), "ann");
    // The user name just above is in the file, so the group was saved and the empty password is
    // not the sign of a lost group.
    EXPECT_EQ(Key("Login/UserPwd"), "");
    EXPECT_EQ(Key("Network/ProxyUserName"), "proxy-user");
    EXPECT_EQ(Key("Network/ProxyUserPassword"), "");
    EXPECT_EQ(Key("OEM/ErrUserPwd"), "");
    // The whole file is searched, so a password under an unexpected key is found as well. For the
    // room password, which has no key of its own among the checks above, this search is the one
    // that covers it.
    const std::string file = FileText(UserFile());
    for (const QString& secret : pw.All())
        EXPECT_EQ(file.find(secret.toStdString()), std::string::npos) << secret.toStdString();
    std::string stored;
    // ASSERT on these lookups keeps stored from being compared while it still holds the text of
    // the lookup before.
    ASSERT_TRUE(m_secrets.Lookup(CConfConfig::kUserPwdSecret, stored));
    EXPECT_EQ(stored, pw.user.toStdString());
    ASSERT_TRUE(m_secrets.Lookup(CConfConfig::kProxyPwdSecret, stored));
    EXPECT_EQ(stored, pw.proxy.toStdString());
    ASSERT_TRUE(m_secrets.Lookup(CConfConfig::kErrUserPwdSecret, stored));
    EXPECT_EQ(stored, pw.report.toStdString());

    // At the next launch the passwords came back from the secret store.
    EXPECT_EQ(m_loginBack->strUserPassword, pw.user);
    EXPECT_EQ(m_netBack->Proxy->strPassword, pw.proxy);
    EXPECT_EQ(m_oemBack->sErrUserPwd, pw.report);
}

TEST_F(ConfConfigPasswords, NeverReachTheCoresLogFiles)
{
    const fs::path logs = m_dir.Path() / "logs";
    fs::create_directories(logs);
    {
        // The block ends the log before its files are read: leaving it destroys log, which
        // releases the module log.
        CoreFileLog log(logs);
        Open(); // the store logs which product file it read
        WriteAndReadBack(Passwords{});
        // The store goes while the log still runs, so anything it writes at its end is part of the
        // search too.
        m_adaptor.reset();
        m_config.reset();
    }
    std::string text;
    // Subfolders are read as well and the texts joined, so the search does not depend on how the
    // log arranges its files.
    for (const auto& entry : fs::recursive_directory_iterator(logs))
        if (entry.is_regular_file())
            text += FileText(entry.path());
    // An empty log would pass the search below and prove nothing. The name of the product file
    // must be there, since Open read it while the log was running.
    ASSERT_NE(text.find("config.xml"), std::string::npos)
        << "the core's log files were not written";
    // All returns its array by value, so the loop keeps the array alive although the temporary
    // Passwords is gone after the first step.
    for (const QString& secret : Passwords{}.All())
        EXPECT_EQ(text.find(secret.toStdString()), std::string::npos) << secret.toStdString();
}

} // namespace
