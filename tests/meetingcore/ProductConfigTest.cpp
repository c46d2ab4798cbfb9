// The product file, paths, defaults and the room's limits.
#include "ConfigTestDir.h"

#include "meetingcore/config/ConfConfig.h"

#include <atomic>
#include <thread>

namespace {

// Checks how the client's product record is loaded from XML, defaulted, lowered by a room's
// settings and copied between threads. Most tests write a product file, let the fixture point a
// new configuration object at it and load it, and then compare the copy that is read back. Changes
// to such a copy reach the configuration only through WriteClientConfig. The configuration object
// keeps its state through one test, so a later step sees what earlier loads and adjustments left
// behind.
class ProductConfig : public conftest::ConfigDir
{
protected:
    // Sets the paths before loading, since a load without them fails. The copy is returned even
    // when the load is expected to fail, so that a test can look at the defaults that remain.
    ClientConfig LoadProduct(bool expectOk = true)
    {
        m_config.SetConfigPath(Product().c_str(), Data().c_str());
        EXPECT_EQ(m_config.LoadClientConfig(), expectOk);
        ClientConfig client;
        m_config.ReadClientConfig(client);
        return client;
    }

    CConfConfig m_config;
};

} // namespace

TEST_F(ProductConfig, ReadsEveryElementAndKeepsFieldWidths)
{
    // The file sets many values that differ from the defaults, such as a width of 1920 against
    // 1280, so an element that was not read shows up as a wrong value.
    WriteProduct(R"(<root>
  <Version>5.2.1.0</Version><GroupName>G</GroupName><ProductName>P</ProductName>
  <ProductID>ID9</ProductID><FrontSrvAppID>70000</FrontSrvAppID>
  <EntranceSrvAppID>33</EntranceSrvAppID><RoomAppID>12</RoomAppID><ProductSeries>4</ProductSeries>
  <ClientType>5</ClientType><TerminalType>2</TerminalType><DownloadBitrate>128000</DownloadBitrate>
  <ClientMode>3</ClientMode><CameraVerticalMode>1</CameraVerticalMode>
  <SupportScreenDevice>1</SupportScreenDevice><ShowUserListTree>1</ShowUserListTree>
  <OverlayNameOnLocalVideo>0</OverlayNameOnLocalVideo>
  <OverlayNameOnRemoteVideo>1</OverlayNameOnRemoteVideo><InitWndMode>3</InitWndMode>
  <InitWndVideoRelayID>7</InitWndVideoRelayID><InitWndDataActive>0</InitWndDataActive>
  <MaxVideoSplitCount>9</MaxVideoSplitCount><ClientEdition>2</ClientEdition>
  <AdConfig>http://ad.example/x</AdConfig><EnableWB>0</EnableWB><EnableWEB>0</EnableWEB>
  <EnableVNC>0</EnableVNC><EnableMedia>0</EnableMedia><EnableChat>0</EnableChat>
  <EnableFile>0</EnableFile><EnableVote>0</EnableVote><EnableAudio>0</EnableAudio>
  <EnableVideo>0</EnableVideo><SupportMultiVideoChannel>0</SupportMultiVideoChannel>
  <SupportDualMode>0</SupportDualMode><MaxVideoWidth>1920</MaxVideoWidth>
  <MaxVideoHeight>1080</MaxVideoHeight><MaxVideoBitrate>2048</MaxVideoBitrate>
  <MaxFrameRate>25</MaxFrameRate><MaxMediaBitrate>1024</MaxMediaBitrate>
  <DefaultServerList><Server>a:1</Server><Server/><Server></Server><Server>b:2</Server></DefaultServerList>
  <AppCustomParam><Param Name="k" Value="first"/><Param Name="k" Value="second"/>
    <Param Name="noValue"/><Param Name="UserDataDirName" Value="u1"/></AppCustomParam>
</root>)");
    const ClientConfig c = LoadProduct();
    EXPECT_EQ(c.strClientVersion, "5.2.1.0");
    EXPECT_EQ(c.strProductName, "P");
    // 70000 - 65536 = 4464: a value too large for the 16-bit field is cut, not refused.
    EXPECT_EQ(c.wFrontSrvAppID, 4464); // low 16 bits of 70000
    EXPECT_EQ(c.wEntranceSrvAppID, 33);
    EXPECT_EQ(c.wRoomAppID, 12);
    EXPECT_EQ(c.Series, 4);
    EXPECT_EQ(c.TerminalType, 2);
    EXPECT_EQ(c.ClientCapa.nDownloadBitrate, 128000);
    EXPECT_EQ(c.ClientCapa.nClientMode, 3);
    EXPECT_EQ(c.bCameraVerticalMode, 1);
    EXPECT_EQ(c.bOverlayNameOnLocal, 0);
    EXPECT_EQ(c.nInitWndVideoRelayID, 7);
    EXPECT_EQ(c.nMaxVideoSplitCount, 9);
    EXPECT_EQ(c.edition, 2);
    EXPECT_EQ(c.strAdConfigLink, "http://ad.example/x");
    EXPECT_EQ(c.config.bEnableApp, 0);
    EXPECT_EQ(c.config.bEnableMultiVideo, 0);
    EXPECT_EQ(c.config.bEnableAVMix, 1); // not in the file
    EXPECT_EQ(c.config.dwVideoWidth, 1920u);
    EXPECT_EQ(c.config.dwMediaBitrate, 1024u);
    // No element of the file sets this count, so the default shows.
    EXPECT_EQ(c.config.dwAudioBrdCount, 300u);
    // Elements without a child are skipped.
    EXPECT_EQ(c.lsDefServer, (std::list<std::string>{"a:1", "b:2"}));
    // The file gives this name twice, and the later entry does not replace the earlier one.
    EXPECT_EQ(c.mapAppCustomParam.at("k"), "first");
    // A parameter without a Value attribute is left out of the map instead of being stored as
    // empty.
    EXPECT_EQ(c.mapAppCustomParam.count("noValue"), 0u);
    EXPECT_TRUE(m_config.IsHardwareClient());

    std::string path;
    m_config.GetConfigDataPath(path);
    // The UserDataDirName parameter adds one directory level: "/u1" goes between the data path and
    // "//configData.xml". The path is compared as text, so the doubled slash counts.
    EXPECT_EQ(path, Data().string() + "/u1//configData.xml");
    std::string value = "stale";
    EXPECT_FALSE(m_config.ReadAppCustomParam("absent", value));
    // A failed lookup empties the output, so a caller cannot mistake an older value for the
    // answer.
    EXPECT_EQ(value, "");
    EXPECT_FALSE(m_config.ReadAppCustomParam(nullptr, value));
}

TEST_F(ProductConfig, DefaultsAndAMissingServerList)
{
    WriteProduct("<root><ProductName>Only</ProductName></root>");
    const ClientConfig c = LoadProduct();
    EXPECT_EQ(c.strGroupName, "Brelvik");
    EXPECT_EQ(c.wFrontSrvAppID, 20);
    EXPECT_EQ(c.wEntranceSrvAppID, 0);
    EXPECT_EQ(c.TerminalType, 31);
    EXPECT_FALSE(m_config.IsHardwareClient());
    EXPECT_EQ(c.config.dwVideoWidth, 1280u);
    EXPECT_EQ(c.config.dwVideoBitrate, 512u);
    EXPECT_TRUE(c.lsDefServer.empty());
    LoginParam login;
    m_config.ReadLoginParam(login);
    // The file names no server, so the login record asks for one.
    EXPECT_EQ(login.bSetServerAddr, 1); // the user must name a server

    std::string path;
    m_config.GetConfigDataPath(path);
    // Without the directory parameter the file lies directly under the data path.
    EXPECT_EQ(path, Data().string() + "//configData.xml");
}

TEST_F(ProductConfig, UnreadableFilesKeepTheDefaults)
{
    // The name is readable before the text breaks off, yet it must not get into the record: a
    // failed load leaves no partial result.
    conftest::WriteFile(Product(), "<root><ProductName>broken");
    EXPECT_EQ(LoadProduct(false).strProductName, "TQDesktop");
    // XML names are case-sensitive, so "Root" is well-formed but not the root element the loader
    // looks for.
    WriteProduct("<Root><ProductName>wrong root</ProductName></Root>");
    EXPECT_EQ(LoadProduct(false).strProductName, "TQDesktop");
    std::filesystem::remove(Product());
    EXPECT_EQ(LoadProduct(false).strProductName, "TQDesktop");
    // This object was never given a path, so both the first load and a reload report failure.
    CConfConfig noPath;
    EXPECT_FALSE(noPath.LoadClientConfig());
    EXPECT_FALSE(noPath.Reload());
}

TEST_F(ProductConfig, RoomLowersSwitchesAndLimits)
{
    LoadProduct();
    RoomConfig room;
    room.bEnableWB = 0;
    room.bEnableMultiVideo = 1;
    room.bWndMode = 4;
    room.dwVideoWidth = 640;
    room.dwVideoHeight = 1080; // larger than the client's 720: the client keeps its own
    // Each limit ends at the smaller of the two sides: the client's 300 against the room's 16
    // gives 16.
    room.dwAudioBrdCount = 16;
    // The call returns the window mode in force afterwards, here the room's 4.
    EXPECT_EQ(m_config.AdjustByRoomConfig(room), 4);
    ClientConfig c;
    m_config.ReadClientConfig(c);
    EXPECT_EQ(c.config.bEnableWB, 0);
    EXPECT_EQ(c.config.bEnableMultiVideo, 1);
    EXPECT_EQ(c.config.bEnableAVMix, 0); // the room's default is off
    EXPECT_EQ(c.config.bWndMode, 4);
    EXPECT_EQ(c.config.dwVideoWidth, 640u);
    EXPECT_EQ(c.config.dwVideoHeight, 720u);
    EXPECT_EQ(c.config.dwAudioBrdCount, 16u);
    EXPECT_EQ(c.nInitWndMode, 4);

    // Adjustments build on each other: the client's width is now 640, so a later room with 1920
    // cannot raise it again.
    room.dwVideoWidth = 1920;
    room.bWndMode = 0;
    m_config.AdjustByRoomConfig(room);
    m_config.ReadClientConfig(c);
    EXPECT_EQ(c.config.dwVideoWidth, 640u);
    // A room window mode of 0 leaves the earlier 4 in place.
    EXPECT_EQ(c.nInitWndMode, 4);
}

TEST_F(ProductConfig, SmallOperations)
{
    // No file is loaded here: the record can be read and written on its defaults alone.
    m_config.SetDeviceID("dev-1");
    ClientConfig c;
    m_config.ReadClientConfig(c);
    EXPECT_EQ(c.strDeviceID, "dev-1");
    c.strProductName = "Written";
    m_config.WriteClientConfig(c);
    m_config.ReadClientConfig(c);
    EXPECT_EQ(c.strProductName, "Written");
    uint8_t flag = 0;
    std::string text;
    // A null output pointer is refused, even though the other one is valid.
    EXPECT_FALSE(m_config.GetFlagText(nullptr, &text));
    m_config.SetFlagText(3, "t");
    ASSERT_TRUE(m_config.GetFlagText(&flag, &text));
    EXPECT_EQ(flag, 3);
    EXPECT_EQ(text, "t");
    EXPECT_TRUE(m_config.CheckConfig());
    EXPECT_TRUE(m_config.SearchP2PSoftware());
    EXPECT_FALSE(m_config.GetReserved());
}

TEST_F(ProductConfig, UpdateCheckThreadCopiesWhileTheMainThreadWrites)
{
    LoadProduct();
    std::atomic<bool> stop{false};
    std::atomic<int> torn{0};
    // The update check copies the record from its own thread; a copy must never be torn.
    std::thread reader([&] {
        // The reader copies without pause until told to stop, so its copies overlap with the
        // writes below.
        while (!stop.load())
        {
            ClientConfig copy;
            m_config.ReadClientConfig(copy);
            // A copy made before the first write holds the loaded group name, so that name must be
            // one of the two accepted here.
            if (copy.strGroupName != "Brelvik" && copy.strGroupName != "Other")
                ++torn;
        }
    });
    RoomConfig room;
    for (int i = 0; i < 300; ++i)
    {
        ClientConfig c;
        // Reading, changing and writing back are separate calls, so this loop relies on being the
        // only writer; a second one could lose an update between them.
        m_config.ReadClientConfig(c);
        c.strGroupName = i % 2 ? "Other" : "Brelvik";
        m_config.WriteClientConfig(c);
        room.dwVideoWidth = static_cast<uint32_t>(2000 - i);
        m_config.AdjustByRoomConfig(room);
        m_config.SetDeviceID(i % 2 ? "a" : "b");
    }
    // The flag must be set before the join, as the reader's loop has no other end.
    stop = true;
    reader.join();
    EXPECT_EQ(torn.load(), 0);
}
