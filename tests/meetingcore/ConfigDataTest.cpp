// The user file: its sections written and read back, checked by xmllint, and the rules of
// particular keys.
#include "ConfigTestDir.h"

#include "meetingcore/config/ConfConfig.h"

#include <cstring>
#include <memory>

namespace {

using conftest::XPath;

// Writes settings through CConfConfig and checks them from two sides: XPath queries on the user
// file, and a second store that loads the same file. Hand-written files supply the input a store
// would not produce itself, such as gaps, duplicates, overlong text and unknown elements. A file
// has to be in place before Open, because the store loads it there; later changes on disk are seen
// after Reload or a new Open. The remaining tests pin down defaults, limits per key and the calls
// that must be refused.
class ConfigData : public conftest::ConfigDir
{
protected:
    // The paths must be set before the two loads. EXPECT does not stop the test, so a store is
    // returned even when a load failed, and the checks that follow may then fail as well.
    std::unique_ptr<CConfConfig> Open(const std::filesystem::path& data)
    {
        auto config = std::make_unique<CConfConfig>();
        config->SetConfigPath(Product().c_str(), data.c_str());
        EXPECT_TRUE(config->LoadClientConfig());
        EXPECT_TRUE(config->LoadConfigData());
        return config;
    }
    std::unique_ptr<CConfConfig> Open() { return Open(Data()); }

    // XPath's string() gives "" for a missing element as well as for an empty one. Where the
    // difference matters, the tests use count() too.
    std::string Key(const std::string& section, const std::string& key)
    {
        return XPath(UserFile(), "string(/Root/" + section + "/" + key + ")");
    }
};

// Thirty names, matching the count checked after the first save. AppShareParam is left out on
// purpose of that check, since a fresh store does not write it.
const char* const kSections[] = {
    "System",   "Login",       "Audio",       "Video0",     "Video1",    "Video2",
    "Video3",   "Video4",      "Video5",      "Cam0",       "Cam1",      "Cam2",
    "Cam3",     "Cam4",        "Cam5",        "File",       "Record",    "SubTitles",
    "Network",  "AVSetting",   "LocalRecord", "MediaShare", "MsgNotify", "OSD",
    "DocShare", "HotKey",      "WaterMark",   "OEM",        "UpdateCfg", "UserLastConfigInfo"};

// Every record of the store set away from its defaults.
void FillEverySection(CConfConfig& config)
{
    SysParam sys{3, 0, "9.9", 1, 1};
    config.WriteSysParam(sys);

    LoginParam login;
    // Reading before changing keeps the defaults in the fields not set here; the write hands over
    // the whole record. The same pattern is used for most records below.
    config.ReadLoginParam(login);
    login.lsServerAddr = {"s1:1089", "s2:1089"};
    login.strLastServerAddr = "s2:1089";
    login.lsUserName = {"alice", "\xE5\xBC\xA0\xE4\xB8\x89"}; // UTF-8 text stays UTF-8
    login.strLastUserName = "alice";
    // The characters & and < must be escaped in XML, so this name proves both the escaping and the
    // way back.
    login.lsNickName = {"Al & <Co>"};
    login.strLastNickName = "Al & <Co>";
    login.bSetServerAddr = 1;
    login.bSaveUserPassword = 1;
    login.nUserLoginType = 2;
    login.dwLoginRoomID = 4000000000u; // past the signed range: "%d" and back
    login.bLoginWithUnRegister = 1;
    login.bAutoLogin = 1;
    login.dwMeetingModel = 3;
    login.bExitNormalOnMeetingRoom = 0;
    login.bMainSpeakerWhenException = 1;
    login.strLastLoginRoomName = "Room 1";
    config.WriteLoginParam(login);

    AudioParam audio;
    config.ReadAudioParam(audio);
    audio.nCapDevIndex = 2;
    audio.nCapVolume = 55;
    audio.nAGC = 1;
    audio.strLastCapDevName = "USB mic";
    audio.strLastPlayDevName = "Speakers";
    config.WriteAudioParam(audio);

    for (uint8_t i = 0; i < MAX_VIDEOCHANNEL_COUNT; ++i)
    {
        VideoParam video;
        config.ReadVideoParam(video, i);
        // The channel number is part of the value, so a mix-up between channels shows: channel 5
        // must read back 100005.
        video.nBitrate = 100000 + i;
        video.nWidth = 640;
        video.nHeigth = 480;
        video.bVSlip = 1;
        config.WriteVideoParam(video, i);
    }
    ClientConfig client;
    config.ReadClientConfig(client);
    for (uint8_t i = 0; i < MAX_VIDEOCHANNEL_COUNT; ++i)
    {
        // The third value differs per channel as well: camera 3 gets 5 + 3 = 8, which is read back
        // as nControlPort.
        CameraParam camera{i, 2, 5 + i, 4800, 7};
        config.WriteCameraParam(camera, i); // multi-video is on by default
    }
    config.WriteFileParam({"/srv/recv", "/srv/fixed"});
    RecordParam record;
    config.ReadRecordParam(record);
    record.nRecordType = 1;
    record.bRecordVNC = 0;
    record.dwMaxFileSize = 900;
    record.strRecordPath = "/srv/rec";
    config.WriteRecordParam(record);
    config.WriteCaptionParam({"Welcome", 0x123456, 3, 2});
    NetworkParam net;
    config.ReadNetParam(net);
    net.bSetServerPort = 1;
    net.dwServerPort = 2000;
    net.bUserProxy = 1;
    // Differs from the default, which the file shows as 16387, that is 0x4003.
    net.Proxy.nProxyType = 0x4001;
    net.Proxy.wProxyPort = 3128;
    std::strcpy(net.Proxy.szUserName, "proxyuser");
    net.strProxyAddr = "proxy.example";
    net.bEnableQos = 1;
    net.dwMTU = 1400;
    config.WriteNetParam(net);
    AVParam av;
    config.ReadAVParam(av);
    av.strPhotoPath = "/srv/photo";
    av.nVideoDispMode = 1;
    av.nLastAudioPlayDevCount = 3;
    config.WriteAVParam(av);
    config.WriteLocalRecordParam({1, 0, 1, "/srv/local", 30, 800});
    MediaShareParam share;
    config.ReadMediaShareParam(share);
    share.nVideoBitrate = 256000;
    share.lsPlayList = {"/m/a.mp4", "/m/b.mp4"};
    config.WriteMediaShareParam(share);
    MsgNotifyParam notify;
    config.ReadMsgNotifyParam(notify);
    notify.bMsgPopupWindow = 1;
    notify.strChatmsgSavePath = "/srv/chat";
    notify.bAllowVoicePrompts = 1;
    config.WriteMsgNotifyParam(notify);
    // The two colours differ, so swapped entries would be noticed; the second one is read back as
    // UserName.
    config.WriteOSDParam({{1, 1, 0xFF}, {2, 3, 0xFF00}});
    config.WriteDocShareParam({1, 0, 1});
    // Ten different key values, so two exchanged fields cannot go unseen: 11 comes back as
    // dwKeyMicMute and 20 as dwKeyQuit.
    HotKeyDef keys{1, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
    config.WriteHotKeyDefParam(keys);
    config.WriteWaterMarkParam(9);
    tagOEMInfo oem;
    oem.sProductName = "Brand";
    oem.sAboutInfo = "About";
    oem.sErrSrvAddr = "bad server";
    config.WriteOEMInfoParam(oem);
    config.WriteUserLastConfigInfo({42, 4242, "2026-01-02 03:04"});
    // Without this write the second store would have no saved value to read: a plain save of a
    // fresh store leaves the section out.
    config.WriteAppShareParam({2, 1, 1});
}

} // namespace

TEST_F(ConfigData, NewFileGetsEverySectionButAppShare)
{
    auto config = Open();
    ASSERT_TRUE(std::filesystem::exists(UserFile())); // created at once
    EXPECT_TRUE(conftest::XmlLintAccepts(UserFile()));
    // Loading alone creates a valid file with an empty Root; the sections arrive with SaveConfig.
    EXPECT_EQ(XPath(UserFile(), "count(/Root/*)"), "0");
    ASSERT_TRUE(config->SaveConfig());
    EXPECT_TRUE(conftest::XmlLintAccepts(UserFile()));
    // The total of 30 together with one hit per listed name rules out both duplicates and
    // unexpected sections.
    EXPECT_EQ(XPath(UserFile(), "count(/Root/*)"), "30");
    for (const char* section : kSections)
        EXPECT_EQ(XPath(UserFile(), std::string("count(/Root/") + section + ")"), "1") << section;
    EXPECT_EQ(XPath(UserFile(), "count(/Root/AppShareParam)"), "0");
    // Defaults as written: "%d" numbers, "0"/"1" flags, paths in the throw-away home.
    EXPECT_EQ(Key("SubTitles", "ShowType"), "88888");
    // Colours are stored in decimal: 65280 is 0xFF00.
    EXPECT_EQ(Key("SubTitles", "Color"), "65280");
    EXPECT_EQ(Key("Network", "ProxyType"), "16387");
    EXPECT_EQ(Key("Video4", "VideoCapture"), "4");
    EXPECT_EQ(Key("Cam4", "DevIndex"), "4");
    EXPECT_EQ(Key("Record", "RecordPath"), Docs() + "Record");
    // The two sound keys follow different rules: the message sound is stored as a bare file name,
    // the knock sound as a full path.
    EXPECT_EQ(Key("MsgNotify", "MsgAudioPath"), "notify.wav");
    EXPECT_EQ(Key("MsgNotify", "KnockAudioPath"), Docs() + "Sound/knocking.wav");
    EXPECT_EQ(XPath(UserFile(), "count(/Root/UpdateCfg/LastUpdate)"), "0");
    EXPECT_EQ(XPath(UserFile(), "count(/Root/AVSetting/TestSoundAudioPath)"), "0");
    // No temporary file may stay behind after a save.
    EXPECT_FALSE(std::filesystem::exists(UserFile().string() + ".tmp"));
}

TEST_F(ConfigData, EverySectionReadsBackAsWritten)
{
    auto first = Open();
    FillEverySection(*first);
    // Nothing has called SaveConfig yet, so these checks show that the Write… calls reach the file
    // by themselves.
    EXPECT_TRUE(conftest::XmlLintAccepts(UserFile()));
    EXPECT_EQ(Key("Login", "UserName1"), "\xE5\xBC\xA0\xE4\xB8\x89");
    EXPECT_EQ(Key("Login", "NickName0"), "Al & <Co>");
    // 4000000000 does not fit a signed 32-bit number: 4000000000 - 4294967296 = -294967296.
    // Reading it back into the unsigned field restores the original value.
    EXPECT_EQ(Key("Login", "LoginRoomID"), "-294967296");
    first->SaveConfig(); // the sections no Write… call reached (UpdateCfg)
    // The first store is gone before the second opens, so what is read below must come from the
    // file.
    first.reset();

    auto second = Open();
    LoginParam login;
    second->ReadLoginParam(login);
    EXPECT_EQ(login.lsServerAddr, (std::list<std::string>{"s1:1089", "s2:1089"}));
    EXPECT_EQ(login.lsUserName.back(), "\xE5\xBC\xA0\xE4\xB8\x89");
    EXPECT_EQ(login.strLastNickName, "Al & <Co>");
    EXPECT_EQ(login.dwLoginRoomID, 4000000000u);
    EXPECT_EQ(login.nUserLoginType, 2);
    EXPECT_EQ(login.bExitNormalOnMeetingRoom, 0);
    EXPECT_EQ(login.strLastLoginRoomName, "Room 1");
    SysParam sys;
    second->ReadSysParam(sys);
    EXPECT_EQ(sys.wLanguage, 3);
    EXPECT_EQ(sys.strUpgradeSilentVersion, "9.9");
    AudioParam audio;
    second->ReadAudioParam(audio);
    EXPECT_EQ(audio.nCapVolume, 55);
    EXPECT_EQ(audio.strLastPlayDevName, "Speakers");
    VideoParam video;
    second->ReadVideoParam(video, 5);
    EXPECT_EQ(video.nBitrate, 100005);
    EXPECT_EQ(video.bVSlip, 1);
    CameraParam camera;
    second->ReadCameraParam(camera, 3);
    EXPECT_EQ(camera.nControlPort, 8);
    FileParam file;
    second->ReadFileParam(file);
    EXPECT_EQ(file.strDownloadFilePath, "/srv/recv");
    EXPECT_EQ(file.strFileFixedFolder, Docs()); // never written
    RecordParam record;
    second->ReadRecordParam(record);
    EXPECT_EQ(record.bRecordVNC, 0);
    EXPECT_EQ(record.strRecordPath, "/srv/rec");
    CaptionParam caption;
    second->ReadCaptionParam(caption);
    EXPECT_EQ(caption.dwColor, 0x123456u);
    NetworkParam net;
    second->ReadNetParam(net);
    EXPECT_EQ(net.dwServerPort, 2000u);
    EXPECT_EQ(net.Proxy.nProxyType, 0x4001u);
    EXPECT_EQ(net.Proxy.wProxyPort, 3128);
    EXPECT_STREQ(net.Proxy.szUserName, "proxyuser");
    EXPECT_STREQ(net.Proxy.szProxyIP, ""); // the host is resolved when applied, not stored
    EXPECT_EQ(net.strProxyAddr, "proxy.example");
    EXPECT_EQ(net.dwMTU, 1400u);
    AVParam av;
    second->ReadAVParam(av);
    EXPECT_EQ(av.strPhotoPath, "/srv/photo");
    EXPECT_EQ(av.nLastAudioPlayDevCount, 3);
    LocalRecordParam local;
    second->ReadLocalRecordParam(local);
    EXPECT_EQ(local.dwSaveDays, 30u);
    EXPECT_EQ(local.strRecordPath, "/srv/local");
    MediaShareParam share;
    second->ReadMediaShareParam(share);
    EXPECT_EQ(share.nVideoBitrate, 256000);
    EXPECT_EQ(share.lsPlayList, (std::vector<std::string>{"/m/a.mp4", "/m/b.mp4"}));
    MsgNotifyParam notify;
    second->ReadMsgNotifyParam(notify);
    EXPECT_EQ(notify.bMsgPopupWindow, 1);
    EXPECT_EQ(notify.bAllowVoicePrompts, 1);
    // Stored as notify.wav and completed with the Sound folder on reading.
    EXPECT_EQ(notify.strMsgNotifyAudioPath, Docs() + "Sound/notify.wav");
    VideoOSDParam osd;
    second->ReadOSDParam(osd);
    EXPECT_EQ(osd.UserName.dwColor, 0xFF00u);
    DocShareParam doc;
    second->ReadDocShareParam(doc);
    EXPECT_EQ(doc.bSaveInServer, 1);
    EXPECT_EQ(doc.bSaveNotify, 0);
    HotKeyDef keys;
    second->ReadHotKeyDefParam(keys);
    EXPECT_EQ(keys.dwKeyQuit, 20u);
    EXPECT_EQ(keys.dwKeyMicMute, 11u);
    int32_t watermark = 0;
    second->ReadWaterMarkParam(watermark);
    EXPECT_EQ(watermark, 9);
    tagOEMInfo oem;
    second->ReadOEMInfoParam(oem);
    EXPECT_EQ(oem.sAboutInfo, "About");
    UserLastConfigInfo last;
    second->ReadUserLastConfigInfo(last);
    EXPECT_EQ(last.dwRoomID, 4242u);
    EXPECT_EQ(last.strLastTime, "2026-01-02 03:04");
    AppShareParam app;
    second->ReadAppShareParam(app);
    EXPECT_EQ(app.nQualityBias, 2);

    // Nothing is lost on the way: a second save writes the same file.
    const std::string before = conftest::ReadFile(UserFile());
    second->SaveConfig();
    // The comparison covers the whole text, so a changed order or number format would fail too,
    // not just a lost value.
    EXPECT_EQ(conftest::ReadFile(UserFile()), before);
}

TEST_F(ConfigData, LoginListsAndPasswordKey)
{
    // Four addresses give two entries: the empty ServerAddr1 is skipped without ending the list,
    // the second "a" is dropped as a duplicate, and "b" after it is still found.
    conftest::WriteFile(UserFile(), R"(<?xml version="1.0" encoding="UTF-8"?>
<Root><Login><ServerAddr0>a</ServerAddr0><ServerAddr1></ServerAddr1><ServerAddr2>a</ServerAddr2>
<ServerAddr3>b</ServerAddr3><SetServerAddr>0</SetServerAddr></Login>
<Network><ProxyUserName>)" + std::string(80, 'u') + R"(</ProxyUserName></Network></Root>)");
    // Must be written before Open, which loads the product file. Without default servers there,
    // the flag reads 1 although the user file says 0.
    WriteProduct("<root/>");
    auto config = Open();
    LoginParam login;
    config->ReadLoginParam(login);
    EXPECT_EQ(login.lsServerAddr, (std::list<std::string>{"a", "b"}));
    EXPECT_EQ(login.bSetServerAddr, 1); // no default servers in the product file
    NetworkParam net;
    config->ReadNetParam(net);
    // The 80 characters are cut to 63, leaving room for the terminator in the fixed buffer.
    EXPECT_EQ(std::string(net.Proxy.szUserName), std::string(63, 'u'));

    // The file held no user names, so the list starts empty and ends with 12. Ten are written,
    // user0 to user9, and the last two are dropped.
    for (int i = 0; i < 12; ++i)
        login.lsUserName.push_back("user" + std::to_string(i));
    login.bSaveUserPassword = 0;
    login.strUserPassword = "secret";
    config->WriteLoginParam(login);
    EXPECT_EQ(Key("Login", "UserName9"), "user9");
    EXPECT_EQ(XPath(UserFile(), "count(/Root/Login/UserName10)"), "0");
    EXPECT_EQ(Key("Login", "ServerAddr2"), ""); // written empty
    // The key itself stays, with an empty value: the count shows it exists and the next check that
    // it holds nothing.
    EXPECT_EQ(XPath(UserFile(), "count(/Root/Login/UserPwd)"), "1");
    EXPECT_EQ(Key("Login", "UserPwd"), "");
    // Searches the whole file, so the password may not turn up under another key either.
    EXPECT_EQ(conftest::ReadFile(UserFile()).find("secret"), std::string::npos);
}

TEST_F(ConfigData, ChannelRulesAndMediaIdsOutsideTheTable)
{
    conftest::WriteFile(UserFile(), R"(<?xml version="1.0"?>
<Root><Video2><AutoAdjust>1</AutoAdjust><VideoWidth>1920</VideoWidth><VideoHeight>1080</VideoHeight></Video2></Root>)");
    auto config = Open();
    VideoParam video;
    ASSERT_TRUE(config->ReadVideoParam(video, 2));
    EXPECT_EQ(video.bAutoAdjust, 0); // written, never read
    EXPECT_EQ(video.nWidth, 1280);    // capped by the client's limits ...
    EXPECT_EQ(video.nHeigth, 720);
    video.nBitrate = 5;
    // Writes the capped copy to channel 1. Channel 2 must still hold 1920 in the file, which shows
    // that the cap touched the copy handed out and not the record.
    config->WriteVideoParam(video, 1);
    EXPECT_EQ(Key("Video2", "VideoWidth"), "1920"); // ... the stored record keeps its size

    ClientConfig client;
    config->ReadClientConfig(client);
    // With multi-video off, a camera write for any channel tried here lands in record 0: index 3
    // is written below, yet record 0 returns device 9 and record 3 keeps its default 3.
    client.config.bEnableMultiVideo = 0;
    config->WriteClientConfig(client);
    CameraParam camera{9, 1, 1, 1200, 3};
    ASSERT_TRUE(config->WriteCameraParam(camera, 3));
    CameraParam out;
    config->ReadCameraParam(out, 0);
    EXPECT_EQ(out.nDevIndex, 9);
    config->ReadCameraParam(out, 3);
    EXPECT_EQ(out.nDevIndex, 3);
    EXPECT_EQ(Key("Cam0", "BaudRate"), "1200");
    // Six elements, one per channel: the redirected write added no extra section.
    EXPECT_EQ(XPath(UserFile(), "count(/Root/*[starts-with(name(), 'Cam')])"), "6");

    // Valid channels are 0 to 5, so 6 is the first one outside and 255 the largest a uint8_t can
    // hold.
    for (uint8_t bad : {uint8_t(6), uint8_t(255)})
    {
        VideoParam untouched;
        // A value no default would give, so the check after the refused read proves that the
        // caller's record was left alone.
        untouched.nBitrate = -7;
        EXPECT_FALSE(config->ReadVideoParam(untouched, bad));
        EXPECT_EQ(untouched.nBitrate, -7);
        EXPECT_FALSE(config->WriteVideoParam(untouched, bad));
        EXPECT_FALSE(config->ReadCameraParam(out, bad));
        EXPECT_FALSE(config->WriteCameraParam(camera, bad));
    }
}

TEST_F(ConfigData, PlayListCountIsBoundedAndStopsAtAGap)
{
    std::string items;
    for (int i = 0; i < 250; ++i)
        items += "<PlayItem" + std::to_string(i) + ">f" + std::to_string(i) + "</PlayItem" +
                 std::to_string(i) + ">";
    conftest::WriteFile(UserFile(), "<Root><MediaShare><PlayListCount>250</PlayListCount>" + items +
                                        "</MediaShare></Root>");
    auto config = Open();
    MediaShareParam share;
    config->ReadMediaShareParam(share);
    // The file claims 250 entries and really has them, so the limit of 100 comes from the store.
    EXPECT_EQ(share.lsPlayList.size(), 100u);
    // Neither count is trusted: -3 still yields the items present, and 5 stops at the missing
    // PlayItem2, so "d" at index 3 is not reached.
    for (const char* count : {"-3", "5"})
    {
        conftest::WriteFile(UserFile(), std::string("<Root><MediaShare><PlayListCount>") + count +
                                            "</PlayListCount><PlayItem0>a</PlayItem0>"
                                            "<PlayItem1>b</PlayItem1><PlayItem3>d</PlayItem3>"
                                            "</MediaShare></Root>");
        config = Open();
        // The same record is reused, so this also shows that reading replaces the list instead of
        // appending to it.
        config->ReadMediaShareParam(share);
        EXPECT_EQ(share.lsPlayList, (std::vector<std::string>{"a", "b"})) << count;
    }
    share.lsPlayList.assign(120, "x");
    config->WriteMediaShareParam(share);
    EXPECT_EQ(Key("MediaShare", "PlayListCount"), "100");
    // Items are numbered from 0, so PlayItem99 is the hundredth and last one allowed.
    EXPECT_EQ(XPath(UserFile(), "count(/Root/MediaShare/PlayItem99)"), "1");
}

TEST_F(ConfigData, SoundPathsAndHandKeptValues)
{
    conftest::WriteFile(UserFile(), R"(<Root><MsgNotify><MsgAudioPath>ding.wav</MsgAudioPath>
<KnockAudioPath>knock.wav</KnockAudioPath></MsgNotify><UpdateCfg><Timer>60</Timer>
<LastUpdate>1234</LastUpdate></UpdateCfg><Mine>kept</Mine></Root>)");
    auto config = Open();
    MsgNotifyParam notify;
    config->ReadMsgNotifyParam(notify);
    EXPECT_EQ(notify.strMsgNotifyAudioPath, Docs() + "Sound/ding.wav");
    EXPECT_EQ(notify.strKnockNotifyAudioPath, Docs() + "Sound/knock.wav");
    // Both paths lie outside the Sound folder. The knock path survives whole, but the message path
    // is reduced to msg.oga, so after reopening it points into the Sound folder instead of
    // /usr/share/sounds.
    notify.strKnockNotifyAudioPath = "/usr/share/sounds/knock.oga";
    notify.strMsgNotifyAudioPath = "/usr/share/sounds/msg.oga";
    config->WriteMsgNotifyParam(notify);
    EXPECT_EQ(Key("MsgNotify", "MsgAudioPath"), "msg.oga");
    EXPECT_EQ(Key("MsgNotify", "KnockAudioPath"), "/usr/share/sounds/knock.oga");
    config->SaveConfig();
    // A save must carry the existing LastUpdate along, while a fresh store writes no such key.
    EXPECT_EQ(Key("UpdateCfg", "LastUpdate"), "1234");
    EXPECT_EQ(XPath(UserFile(), "string(/Root/Mine)"), "kept"); // unknown elements stay

    config = Open();
    config->ReadMsgNotifyParam(notify);
    EXPECT_EQ(notify.strMsgNotifyAudioPath, Docs() + "Sound/msg.oga");
    EXPECT_EQ(notify.strKnockNotifyAudioPath, "/usr/share/sounds/knock.oga");
    uint32_t timer = 0, lastUpdate = 0;
    config->ReadUpdateTimer(timer, lastUpdate);
    EXPECT_EQ(timer, 60u);
    EXPECT_EQ(lastUpdate, 1234u);

    // A section with no sound keys keeps the absolute defaults as they are.
    conftest::WriteFile(UserFile(), "<Root><MsgNotify/></Root>");
    config = Open();
    config->ReadMsgNotifyParam(notify);
    EXPECT_EQ(notify.strMsgNotifyAudioPath, Docs() + "Sound/notify.wav");
    EXPECT_EQ(notify.strKnockNotifyAudioPath, Docs() + "Sound/knocking.wav");
}

TEST_F(ConfigData, OemComparison)
{
    auto config = Open();
    tagOEMInfo oem;
    oem.sProductName = "P";
    oem.sAboutInfo = "A";
    config->WriteOEMInfoParam(oem);
    EXPECT_TRUE(config->IsEqualOEMInfo(oem));
    tagOEMInfo other = oem;
    other.sAboutInfo = "B";
    EXPECT_FALSE(config->IsEqualOEMInfo(other));
    // Starts again from an equal copy so that one field differs at a time; this one was not set in
    // oem, and it still counts in the comparison.
    other = oem;
    other.sErrUserPwd = "x";
    EXPECT_FALSE(config->IsEqualOEMInfo(other));
}

TEST_F(ConfigData, FreshStoreDefaults)
{
    auto config = Open();
    VideoParam video;
    // The default device index follows the channel number, here 4, for video and for the camera
    // below.
    config->ReadVideoParam(video, 4);
    EXPECT_EQ(video.nCapDevIndex, 4);
    EXPECT_EQ(video.nBitrate, 307200);
    CameraParam camera;
    config->ReadCameraParam(camera, 4);
    EXPECT_EQ(camera.nDevIndex, 4);
    EXPECT_EQ(camera.nBaudRate, 9600);
    FileParam file;
    config->ReadFileParam(file);
    EXPECT_EQ(file.strFileFixedFolder, Docs());
    EXPECT_EQ(file.strDownloadFilePath, Docs() + "RecvFiles");
    AVParam av;
    config->ReadAVParam(av);
    EXPECT_EQ(av.strTestSoundAudioPath, Docs() + "Sound/LoopyMusic.wav");
    AudioParam audio;
    config->ReadAudioParam(audio);
    EXPECT_EQ(audio.nCapDevIndex, 255);
    EXPECT_EQ(audio.nEncoderID, 6);
    // Starts at 9 so that the final 0 must have been set by the call.
    uint32_t timer = 0, lastUpdate = 9;
    config->ReadUpdateTimer(timer, lastUpdate);
    EXPECT_EQ(timer, 604800u);
    EXPECT_EQ(lastUpdate, 0u);
}

TEST_F(ConfigData, ReloadStartsFromDefaultsAndNeedsBothPaths)
{
    auto config = Open();
    CaptionParam caption{"in memory", 1, 1, 1};
    config->WriteCaptionParam(caption);
    // Replaces the file behind the open store and gives just one key, so the other fields show
    // where Reload takes its values from.
    conftest::WriteFile(UserFile(), "<Root><SubTitles><Size>7</Size></SubTitles></Root>");
    ASSERT_TRUE(config->Reload());
    config->ReadCaptionParam(caption);
    EXPECT_EQ(caption.nSize, 7);
    EXPECT_EQ(caption.strContent, ""); // the default, not the value held before
    EXPECT_EQ(caption.nShowType, 88888);

    CConfConfig noFolder;
    // The product path is valid and the data folder is empty, which is enough to make both Reload
    // and LoadConfigData fail.
    noFolder.SetConfigPath(Product().c_str(), "");
    EXPECT_FALSE(noFolder.Reload());
    EXPECT_FALSE(noFolder.LoadConfigData());
}
