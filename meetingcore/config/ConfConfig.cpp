// The store as a whole: defaults, paths, the product file, loading and saving the user file,
// and the secret-store handling of its password keys.
#include "meetingcore/config/ConfConfig.h"

#include "meetingcore/ConfLog.h"
#include "platform/ISecretStore.h"
#include "wbase/WSysUtil.h"

#include <cstdio>
#include <cstdlib>
#include <type_traits>

using tinyxml2::XMLDocument;
using tinyxml2::XMLElement;

// Each name serves twice: ReadSecretKey and WriteSecretKey use the same key for the user file and
// for the secret store.
std::vector<std::string> ConfConfigSecretNames()
{
    return {CConfConfig::kUserPwdSecret, CConfConfig::kProxyPwdSecret, CConfConfig::kErrUserPwdSecret};
}

// The secret store may be null; the functions that use it check first.
CConfConfig::CConfConfig(platform::ISecretStore* secrets) : m_pSecrets(secrets)
{
    // Texts, lists and maps start empty and the two update values are set by their
    // initialisers; SetDefaults does the rest (and leaves those two alone).
    SetDefaults();
}

CConfConfig::~CConfConfig()
{
    m_persist.Close();
}

// Gives the caller a snapshot to read or edit without holding the lock. Do not call it with
// m_clientLock held: a std::mutex must not be locked twice by one thread.
ClientConfig CConfConfig::CopyClientConfig() const
{
    std::lock_guard<std::mutex> guard(m_clientLock);
    return m_clientConfig;
}

// Puts the parameters back to built-in values without touching any file. wEntranceSrvAppID,
// lsDefServer and strDeviceID are left as they are, so a device id from SetDeviceID outlasts both
// this call and LoadClientConfig.
void CConfConfig::SetDefaults()
{
    // The folder names below are appended directly, so the paths are right only if this one ends
    // in a separator.
    const std::string docs = GetDocumentsPath();
    {
        std::lock_guard<std::mutex> guard(m_clientLock);
        ClientConfig& c = m_clientConfig;
        c.strClientVersion = "0.0.0.0";
        c.strGroupName = "Brelvik";
        c.strProductName = "TQDesktop";
        c.strProductID = "TQO001";
        c.wFrontSrvAppID = 20;
        c.wRoomAppID = 11;
        c.Series = 1;
        c.ClientType = 1;
        c.TerminalType = 31;
        c.ClientCapa = {256000, 1};
        c.bCameraVerticalMode = 0;
        c.bUseVirtualChannel = 0;
        c.bSupportScreenDevice = 0;
        c.bShowUserListTree = 0;
        c.bOverlayNameOnLocal = 1;
        c.bOverlayNameOnRemote = 0;
        c.nInitWndMode = 1;
        c.nInitWndVideoRelayID = 0;
        c.nInitWndDataActive = 1;
        c.nMaxVideoSplitCount = 16;
        c.bDataFullMode = 1;
        c.edition = 1;
        c.strAdConfigLink.clear();
        c.mapAppCustomParam.clear();
        // The client's own switches and limits, which each room may lower.
        RoomConfig& r = c.config;
        // Starts from the RoomConfig initialisers; switches not named below, such as bEnableWB,
        // keep the value given there.
        r = RoomConfig{};
        r.bEnableMultiVideo = 1;
        r.bEnableDualDisp = 1;
        r.bEnableAVMix = 1;
        // These are upper bounds. A room that allows 50 brings the 300 down to 50 in
        // AdjustByRoomConfig.
        r.dwAudioBrdCount = r.dwVideoBrdCount = 300;
        r.dwVideoRcvCountChair = r.dwVideoRcvCountAttender = 300;
        r.dwVideoWidth = 1280;
        r.dwVideoHeight = 720;
        r.dwVideoBitrate = 512;
        r.dwVideoFrameRate = 15;
        r.dwMediaBitrate = 256;
    }

    m_loginParam = LoginParam{};
    m_loginParam.nUserLoginType = 1;
    m_loginParam.bExitNormalOnMeetingRoom = 1;

    // The proxy address is cleared after the defaults are filled in, so it ends up empty whatever
    // they put there.
    GetDefaultNetParam(m_netParam);
    m_netParam.strProxyAddr.clear();

    m_sysParam = SysParam{};
    m_sysParam.bNotifyP2PSoftware = 1;

    m_avParam = AVParam{};
    m_avParam.strPhotoPath = docs + "Photo";
    m_avParam.strTestSoundAudioPath = docs + "Sound/LoopyMusic.wav";
    m_avParam.wVideoPollTime = 15;
    m_avParam.nVideoDispMode = 2;
    m_avParam.bVNCShareStopVideoBrd = 1;
    m_avParam.bMediaShareStopVideoBrd = 1;

    m_audioParam.nCapDevIndex = 255;
    m_audioParam.nPlayDevIndex = 255;
    m_audioParam.nCapVolume = 100;
    m_audioParam.nPlayVolume = 100;
    GetDefaultAudioParam(m_audioParam);

    // The counter is a uint8_t, so MAX_VIDEOCHANNEL_COUNT has to stay at 255 or below; with a
    // larger count it would wrap to 0 and the loop would not end.
    for (uint8_t i = 0; i < MAX_VIDEOCHANNEL_COUNT; ++i)
    {
        // Each channel starts with the device of its own number: channel 2 gets capture device
        // index 2.
        m_videoParam[i].nCapDevIndex = i;
        m_videoParam[i].nVideoInput = 0;
        m_videoParam[i].nVideoStandand = 1;
        GetDefaultVideoParam(m_videoParam[i]);
        m_cameraParam[i] = {i, 0, 0, 9600, 1};
    }

    m_fileParam.strDownloadFilePath = docs + "RecvFiles";
    m_fileParam.strFileFixedFolder.clear();

    // This value and the brace lists after it are matched to fields by position. A field inserted
    // or moved in one of these structs shifts the values behind it, often without a compile error.
    m_recordParam = RecordParam{2, 2, 2, 1, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 500, docs + "Record"};
    m_localRecordParam = LocalRecordParam{0, 1, 1, docs + "LocalRecord", 7, 500};
    m_mediaShareParam = MediaShareParam{7, 1, 3, 15, 128000, 1, 1, 1, 1, 1, {}};
    m_appShareParam = AppShareParam{};

    GetDefaultMsgNotifyParam(m_msgNotifyParam);
    GetDefaultOSDParam(m_osdParam);
    m_docShareParam = DocShareParam{2, 1, 0};
    GetDefaultHotKeyDefParam(m_hotKeyDef);
    m_nWaterMarkTimer = 1;
    m_userLastConfigInfo = UserLastConfigInfo{};
    m_captionParam = CaptionParam{"", 0xFF00, 2, 88888};
}

// Only stores the paths; nothing is read until one of the load functions runs. A null argument
// counts as empty.
bool CConfConfig::SetConfigPath(const char* productFile, const char* dataFolder)
{
    m_strProductFile = productFile ? productFile : "";
    m_strDataFolder = dataFolder ? dataFolder : "";
    // Ends the folder with a slash so that names can be appended: "/data/app" becomes
    // "/data/app/". An empty folder stays empty, which LoadConfigData and Reload take as not set.
    if (!m_strDataFolder.empty() && m_strDataFolder.back() != '/')
        m_strDataFolder += '/';
    return true;
}

bool CConfConfig::SetDeviceID(const char* deviceID)
{
    std::lock_guard<std::mutex> guard(m_clientLock);
    m_clientConfig.strDeviceID = deviceID ? deviceID : "";
    return true;
}

// Joins the data folder and the UserDataDirName parameter of the product file: "/data/" and "user"
// give "/data/user/". Without that parameter the result is the data folder itself, so the product
// file should be loaded first.
bool CConfConfig::GetUserDataDir(std::string& dir)
{
    std::string sub;
    ReadAppCustomParam("UserDataDirName", sub);
    dir = m_strDataFolder + sub;
    // With no folder and no parameter the result is "/", which is why LoadConfigData checks the
    // folder before it asks for a path.
    if (dir.empty() || dir.back() != '/')
        dir += '/';
    return true;
}

bool CConfConfig::GetConfigDataPath(std::string& path)
{
    GetUserDataDir(path);
    // The directory already ends in a slash, so the path holds two in a row; POSIX path lookup
    // treats them as one.
    path += "/configData.xml";
    return true;
}

// Reads the product file over the current configuration. When no path is set, the file does not
// parse or the root element is missing, it returns false and the configuration stays as it was.
bool CConfConfig::LoadClientConfig()
{
    if (m_strProductFile.empty())
        return false;
    std::printf("config.xml:%s\n", m_strProductFile.c_str());
    XMLDocument doc;
    if (doc.LoadFile(m_strProductFile.c_str()) != tinyxml2::XML_SUCCESS)
    {
        // TinyXML-2 reports the line but no column.
        std::printf("config.xml ErrorId:%d ErrorCol:%d ErrorRow:%d.\nErrorDesc:%s\n",
                    static_cast<int>(doc.ErrorID()), 0, doc.ErrorLineNum(),
                    doc.ErrorStr() ? doc.ErrorStr() : "");
        return false;
    }
    XMLElement* root = doc.FirstChildElement("root");
    if (!root)
    {
        ConfLog("LoadClientConfig Not Found room element!");
        return false;
    }

    // Editing a copy keeps the current value for a missing element, and the lock is not held while
    // the file is parsed. Other threads see either the old configuration or the complete new one.
    ClientConfig c = CopyClientConfig();
    // Returns false and leaves the target alone when the element is missing. An element that is
    // present but empty counts as found and yields an empty text.
    auto text = [root](const char* name, std::string& out) {
        XMLElement* element = root->FirstChildElement(name);
        if (!element)
            return false;
        out = element->GetText() ? element->GetText() : "";
        CutUtf8(out, CXmlPersist::kMaxText);
        return true;
    };
    // Numbers go through atoi and keep the field's width, as the file has always been read.
    auto number = [&text](const char* name, auto& out) {
        std::string value;
        // An empty element therefore sets 0: an empty MaxVideoWidth turns 1280 into 0, while a
        // missing one leaves 1280. The cast keeps only the low bits of a narrow field, so 256 in
        // ShowUserListTree is stored as 0.
        if (text(name, value))
            out = static_cast<std::remove_reference_t<decltype(out)>>(std::atoi(value.c_str()));
    };
    text("Version", c.strClientVersion);
    text("GroupName", c.strGroupName);
    text("ProductName", c.strProductName);
    text("ProductID", c.strProductID);
    number("FrontSrvAppID", c.wFrontSrvAppID);
    number("EntranceSrvAppID", c.wEntranceSrvAppID);
    number("RoomAppID", c.wRoomAppID);
    number("ProductSeries", c.Series);
    number("ClientType", c.ClientType);
    number("TerminalType", c.TerminalType);
    number("DownloadBitrate", c.ClientCapa.nDownloadBitrate);
    number("ClientMode", c.ClientCapa.nClientMode);
    number("CameraVerticalMode", c.bCameraVerticalMode);
    number("SupportScreenDevice", c.bSupportScreenDevice);
    number("ShowUserListTree", c.bShowUserListTree);
    number("OverlayNameOnLocalVideo", c.bOverlayNameOnLocal);
    number("OverlayNameOnRemoteVideo", c.bOverlayNameOnRemote);
    number("InitWndMode", c.nInitWndMode);
    number("InitWndVideoRelayID", c.nInitWndVideoRelayID);
    number("InitWndDataActive", c.nInitWndDataActive);
    number("MaxVideoSplitCount", c.nMaxVideoSplitCount);
    number("ClientEdition", c.edition);
    text("AdConfig", c.strAdConfigLink);
    RoomConfig& r = c.config;
    number("EnableWB", r.bEnableWB);
    number("EnableWEB", r.bEnableWEB);
    number("EnableVNC", r.bEnableApp);
    number("EnableMedia", r.bEnableMedia);
    number("EnableChat", r.bEnableChat);
    number("EnableFile", r.bEnableFile);
    number("EnableVote", r.bEnableVote);
    number("EnableAudio", r.bEnableAudio);
    number("EnableVideo", r.bEnableVideo);
    number("SupportMultiVideoChannel", r.bEnableMultiVideo);
    number("SupportDualMode", r.bEnableDualDisp);
    number("MaxVideoWidth", r.dwVideoWidth);
    number("MaxVideoHeight", r.dwVideoHeight);
    number("MaxVideoBitrate", r.dwVideoBitrate);
    number("MaxFrameRate", r.dwVideoFrameRate);
    number("MaxMediaBitrate", r.dwMediaBitrate);

    // The copy still holds the servers of the last load, and the loop appends. Without this a
    // second load would list them twice. It also means that a file without DefaultServerList
    // leaves no servers.
    c.lsDefServer.clear();
    if (XMLElement* list = root->FirstChildElement("DefaultServerList"))
    {
        for (XMLElement* server = list->FirstChildElement("Server"); server;
             server = server->NextSiblingElement("Server"))
        {
            // The value of an element's first child is its text. A Server element with no content
            // has no child and is skipped.
            if (const tinyxml2::XMLNode* node = server->FirstChild())
            {
                std::string value = node->Value() ? node->Value() : "";
                CutUtf8(value, CXmlPersist::kMaxText);
                c.lsDefServer.push_back(value);
            }
        }
    }
    // This function only ever sets the flag. It goes back when SetDefaults rebuilds m_loginParam,
    // as Reload does first.
    if (c.lsDefServer.empty())
        m_loginParam.bSetServerAddr = 1; // the user must give a server address
    // The map is not cleared here, so names already in the copy also keep their old values. Reload
    // picks up changed values because SetDefaults empties the map beforehand.
    if (XMLElement* params = root->FirstChildElement("AppCustomParam"))
    {
        for (XMLElement* param = params->FirstChildElement("Param"); param;
             param = param->NextSiblingElement("Param"))
        {
            const char* name = param->Attribute("Name");
            const char* value = param->Attribute("Value");
            if (name && value)
                c.mapAppCustomParam.emplace(name, value); // the first value of a name stays
        }
    }

    std::lock_guard<std::mutex> guard(m_clientLock);
    m_clientConfig = std::move(c);
    return true;
}

// Fills the parameters from the user file, section by section. Returns false only when no data
// folder is set.
bool CConfConfig::LoadConfigData()
{
    ConfLog("Config.xml:%s\n", m_strProductFile.c_str());
    // Without a data folder the file would land in the file system's root.
    if (m_strDataFolder.empty())
        return false;
    // Runs only when the product name is empty. SetDefaults supplies a name, so a caller who needs
    // values from the product file has to call LoadClientConfig beforehand.
    if (CopyClientConfig().strProductName.empty())
        LoadClientConfig();
    std::string path;
    // Comes after the product file because the directory depends on its UserDataDirName; with the
    // old parameters another file could be opened.
    GetConfigDataPath(path);
    m_persist.Open(path);

    ReadSystemSection();
    ReadLoginSection();
    ReadAudioSection();
    ReadVideoSections();
    ReadCameraSections();
    ReadFileSection();
    ReadRecordSection();
    ReadCaptionSection();
    ReadNetworkSection();
    ReadAVSection();
    ReadLocalRecordSection();
    ReadMediaShareSection();
    ReadMsgNotifySection();
    ReadOSDSection();
    ReadDocShareSection();
    ReadHotKeySection();
    ReadWaterMarkSection();
    ReadOEMSection();
    ReadUpdateSection();
    ReadUserLastSection();
    ReadAppShareSection();
    return true;
}

bool CConfConfig::SaveConfig()
{
    // Every section, then one save of the file: a save per section would write and sync the
    // whole file twenty times, and a crash between two of them would leave a mix.
    m_persist.DeferSaves();
    WriteSystemSection();
    WriteLoginSection();
    WriteAudioSection();
    WriteVideoSections();
    WriteCameraSections();
    WriteFileSection();
    WriteRecordSection();
    WriteCaptionSection();
    WriteNetworkSection();
    WriteAVSection();
    WriteLocalRecordSection();
    WriteMediaShareSection();
    WriteMsgNotifySection();
    WriteOSDSection();
    WriteDocShareSection();
    WriteHotKeySection();
    WriteWaterMarkSection();
    WriteOEMSection();
    WriteUpdateSection();
    WriteUserLastSection();
    m_persist.SaveDeferred();
    return true;
}

// Goes from the most general source to the most specific: built-in values, then the product file,
// then the user file, so that a later source overrides an earlier one.
bool CConfConfig::Reload()
{
    // Checked before SetDefaults, so a store without its paths keeps its present values. If the
    // product file fails to load afterwards, the defaults are already in place.
    if (m_strProductFile.empty() || m_strDataFolder.empty())
        return false;
    SetDefaults();
    if (!LoadClientConfig())
        return false;
    return LoadConfigData();
}

bool CConfConfig::IsHardwareClient()
{
    std::lock_guard<std::mutex> guard(m_clientLock);
    // The built-in terminal type is 31, so this is false until the product file or
    // WriteClientConfig sets 2.
    return m_clientConfig.TerminalType == 2;
}

bool CConfConfig::ReadClientConfig(ClientConfig& config)
{
    config = CopyClientConfig();
    return true;
}

bool CConfConfig::ReadAppCustomParam(const char* key, std::string& value)
{
    // Cleared before any check, so a failed lookup leaves an empty text. GetUserDataDir ignores
    // the return value and relies on this.
    value.clear();
    if (!key)
        return false;
    std::lock_guard<std::mutex> guard(m_clientLock);
    auto it = m_clientConfig.mapAppCustomParam.find(key);
    if (it == m_clientConfig.mapAppCustomParam.end())
        return false;
    value = it->second;
    return true;
}

// Replaces the whole configuration in memory, including strDeviceID and the server list, and
// writes no file. Start from ReadClientConfig to change single fields.
bool CConfConfig::WriteClientConfig(const ClientConfig& config)
{
    std::lock_guard<std::mutex> guard(m_clientLock);
    m_clientConfig = config;
    return true;
}

// Narrows the client's own configuration to what the room allows and returns the room's window
// mode. The result is stored, so after a room with width 640 a later one with 1920 still finds
// 640, until the configuration is loaded or written afresh.
uint8_t CConfConfig::AdjustByRoomConfig(const RoomConfig& room)
{
    std::lock_guard<std::mutex> guard(m_clientLock);
    RoomConfig& c = m_clientConfig.config;
    // A switch stays on only if both sides have it on, and the result is stored as 0 or 1. A new
    // switch in RoomConfig is not limited by the room until it is listed here.
    for (auto flag : {&RoomConfig::bEnableWB, &RoomConfig::bEnableWEB, &RoomConfig::bEnableApp,
                      &RoomConfig::bEnableMedia, &RoomConfig::bEnableChat, &RoomConfig::bEnableFile,
                      &RoomConfig::bEnableVote, &RoomConfig::bEnableAudio, &RoomConfig::bEnableVideo,
                      &RoomConfig::bEnableMultiVideo, &RoomConfig::bEnableDualDisp,
                      &RoomConfig::bEnableAVMix})
        c.*flag = (room.*flag && c.*flag) ? 1 : 0;
    c.bWndMode = room.bWndMode;
    for (auto limit : {&RoomConfig::dwAudioBrdCount, &RoomConfig::dwVideoBrdCount,
                       &RoomConfig::dwVideoRcvCountChair, &RoomConfig::dwVideoRcvCountAttender,
                       &RoomConfig::dwVideoWidth, &RoomConfig::dwVideoHeight,
                       &RoomConfig::dwVideoBitrate, &RoomConfig::dwVideoFrameRate,
                       &RoomConfig::dwMediaBitrate})
    {
        // Keeps the smaller value: 1280 against 640 gives 640, and 640 against 1280 stays 640. A
        // room value of 0 is taken as a limit of 0, not as "no limit".
        if (room.*limit < c.*limit)
            c.*limit = room.*limit;
    }
    // Mode 0 is copied into the room settings above but does not replace the initial window mode.
    if (room.bWndMode != 0)
        m_clientConfig.nInitWndMode = room.bWndMode;
    return room.bWndMode;
}

bool CConfConfig::GetFlagText(uint8_t* flag, std::string* text)
{
    if (!flag || !text)
        return false;
    *flag = m_bFlag;
    *text = m_strFlagText;
    return true;
}

bool CConfConfig::SetFlagText(uint8_t flag, const std::string& text)
{
    m_bFlag = flag;
    m_strFlagText = text;
    return true;
}

// Looks in the user file first and in the secret store second. If neither has the key, value keeps
// what the caller put in it.
void CConfConfig::ReadSecretKey(const char* key, std::string& value, size_t maxBytes)
{
    std::string plain;
    // An empty text has to count as absent, because both secret functions blank the key in the
    // file; otherwise the stored secret would not be looked up.
    if (m_persist.GetString(key, plain) && !plain.empty())
    {
        // An older file kept it in the clear: take it for this run, move it into the secret
        // store and blank the key, whether or not a store runs.
        CutUtf8(plain, maxBytes);
        value = plain;
        const bool moved = m_pSecrets && m_pSecrets->Store(key, plain);
        m_persist.SetString(key, "");
        ConfLog("CConfConfig: plain-text %s %s.\n", key,
                moved ? "moved to the secret store" : "removed, no secret store to keep it");
        return;
    }
    std::string stored;
    if (m_pSecrets && m_pSecrets->Lookup(key, stored))
    {
        CutUtf8(stored, maxBytes);
        value = stored;
    }
}

// Remembers or forgets a password in the secret store; the user file only ever receives an empty
// text. Without a store nothing is kept for the next run.
void CConfConfig::WriteSecretKey(const char* key, const std::string& value, bool remember)
{
    if (m_pSecrets)
    {
        // An empty value is forgotten and not stored, even with remember set. Dropping the old
        // entry matters because ReadSecretKey would otherwise bring it back at the next load.
        if (remember && !value.empty())
            m_pSecrets->Store(key, value);
        else
            m_pSecrets->Forget(key);
    }
    m_persist.SetString(key, "");
}
