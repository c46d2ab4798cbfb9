// The meeting's components of the data container: their creation at room entry, the logins to
// the room's media and file servers, the whiteboard's set-up, and leaving the room.
#include "meetingcore/confctrl/container/ConfDataContainer.h"

#include "meetingcore/ConfLog.h"
#include "meetingcore/config/VideoParamUtil.h"

#include "WAVDevice/IAudioDevice.h"
#include "WVideo/IVideoRenderManager.h"
#include "confproto/IFileManager.h"
#include "frameclient/IComponentFactory.h"
#include "multiwhiteboard/IMultiWBGraphicsHelper.h"
#include "multiwhiteboard/IWMultiWhiteBoard.h"
#include "multiwhiteboard/MultiWhiteBoardModule.h"
#include "sessionmanager/isessionmanager.h"
#include "wbase/WSysUtil.h"
#include "wmultiavmp/IMultiAVMP.h"

namespace {

// A terminal of this type has the media processor even with local audio and video off.
constexpr int32_t kMediaOnlyTerminal = 6;
// Counts the terminator's place, so LoginFileSvr keeps at most 255 wide characters of a user's
// name.
constexpr size_t kFileUserNameChars = 256;

} // namespace

// Every failure leaves *out null, a missing factory and a success code without an object included,
// so a caller may store the pointer without testing the result again. CreateRemoteRenderManager
// relies on this.
bool CConfDataContainer::Create(const CLSID& clsid, const IID& iid, void** out)
{
    *out = nullptr;
    if (!m_pComponentFactory)
        return false;
    if (FAILED(m_pComponentFactory->CreateComponent(clsid, iid, nullptr, out)) || !*out)
    {
        *out = nullptr;
        return false;
    }
    return true;
}

uint32_t CConfDataContainer::LocalUserID()
{
    return m_userManager.GetLocalUserID();
}

// The order matters: the audio device and the render manager are made first because the media
// processor takes both in its Initialize, and the cameras and the audio source can only be added
// once the processor is there. A part that fails is logged and its pointer stays null; the result
// is true all the same, so users of a component test its pointer.
bool CConfDataContainer::CreateComponent()
{
    ClientConfig product;
    m_pConfConfig->ReadClientConfig(product);
    m_deviceDataManager.CreateAudioDevice();
    CreateRemoteRenderManager(product);
    CreateAVMPComponent(product);
    m_deviceDataManager.AddVideoDevicesToAVMP();
    IAudioDevice* audio = m_deviceDataManager.GetAudioDevice();
    // Audio goes in as media id 0, the same id the audio device manager uses when it starts, stops
    // or adjusts audio on the processor.
    if (audio && product.config.bEnableAudio && m_pMultiAVMP &&
        FAILED(m_pMultiAVMP->AddSource(MULTIAV_MEDIATYPE_AUDIO, 0, audio)))
        ConfLog("add audio device failed.\n");
    ConfLog("Initializing record component.\n");
    // The recorder gets the host object rather than the components themselves, and asks it for
    // them when needed. DestroyComponent undoes this binding before anything else.
    m_confRecorder.Bind(&m_recorderHost);
    SysParam sys;
    m_pConfConfig->ReadSysParam(sys);
    // Both user lists get the setting, the current room's and the one that keeps the main room's
    // users during a stay in a group room.
    m_userManager.SetShowUserTree(sys.bShowDept != 0);
    m_mainUserManager.SetShowUserTree(sys.bShowDept != 0);
    ConfLog("Finished to create component.\n");
    return true;
}

// With video off neither the cameras nor the render manager are made. The camera devices are
// requested before the test for an existing render manager, so a repeated call still reaches them.
void CConfDataContainer::CreateRemoteRenderManager(const ClientConfig& product)
{
    ConfLog("Creating video device.\n");
    if (!product.config.bEnableVideo)
        return;
    m_deviceDataManager.CreateVideoDevices(true);
    if (m_pRemoteRenderManager)
        return;
    void* render = nullptr;
    if (!Create(CLSID_VideoRenderManager, IID_IVideoRenderManager, &render))
        ConfLog("Create Remote VideoRenderManager Failed.\n");
    // After a failed Create this stores null, and the media processor is then initialized without
    // a render manager.
    m_pRemoteRenderManager = static_cast<IVideoRenderManager*>(render);
}

// Makes the processor once, if audio, video or the terminal type calls for it. With both switched
// off, type 6 still gets one, while type 1 leaves m_pMultiAVMP null and the media calls of the
// container do nothing.
void CConfDataContainer::CreateAVMPComponent(const ClientConfig& product)
{
    ConfLog("Initializing multiavmp component.\n");
    if (!product.config.bEnableAudio && !product.config.bEnableVideo && product.TerminalType != kMediaOnlyTerminal)
        return;
    if (m_pMultiAVMP)
        return;
    void* avmp = nullptr;
    if (!Create(wmultiavmp::CLSID_MultiAVMP, IID_IMultiAVMP, &avmp))
    {
        // The meeting goes on without media, as without any other component.
        ConfLog("Create videomp component failed.\n");
        return;
    }
    m_pMultiAVMP = static_cast<IMultiAVMP*>(avmp);
    // The audio device and the render manager may be null here, when their medium is off or their
    // creation failed. A processor that does not initialize is given up, so the later null tests
    // treat the meeting as one without media.
    if (FAILED(m_pMultiAVMP->Initialize(m_deviceDataManager.GetAudioDevice(), m_pRemoteRenderManager,
                                        m_pSessionManager)))
    {
        ConfLog("Initialize videomp failed.\n");
        ReleaseMember(m_pMultiAVMP);
    }
}

bool CConfDataContainer::LoginMediaAVMP(WBASE_NOTIFY* notify)
{
    ConfLog("CConfDataContainer::LoginMediaAVMP.\n");
    return LoginCurrentRoomMedia(notify);
}

// Uses whatever m_serverInfo and m_curRoomInfo hold now, so the records of the target room must be
// in place before the call, as in SwitchGroupRoom and SwitchMainRoom. True means that a login was
// requested; the outcome is not known here.
bool CConfDataContainer::LoginCurrentRoomMedia(WBASE_NOTIFY* notify)
{
    if (!m_pMultiAVMP)
        return false;
    const LoginServerEntry& av = m_serverInfo.AVServer;
    m_pMultiAVMP->Login(av.guid, m_curRoomInfo.dwRoomUserID, av.dwCheckCode, av.wAppID, av.strAddr.c_str(), notify);
    return true;
}

// Has to run before InitWBComponent, which makes no whiteboard without a file manager. A failed
// login also gives false, but the file manager is then kept and LoginFileSvr can be called again.
bool CConfDataContainer::InitFileComponent()
{
    ConfLog("CConfDataContainer::InitFileComponent.\n");
    void* files = nullptr;
    if (!Create(CLSID_FileManager2, IID_IFileManager, &files))
    {
        ConfLog("CConfDataContainer::InitFileComponent failed2.\n");
        return false;
    }
    m_pFileManager = static_cast<IFileManager*>(files);
    std::string folder;
    m_pConfConfig->GetUserDataDir(folder);
    // The name is appended without a separator, so the user's data folder has to end in one:
    // "/home/u/" gives "/home/u/~tqf.tmp/".
    folder += "~tqf.tmp/";
    if (FAILED(m_pFileManager->Init(m_pSessionManager, folder.c_str(), folder.c_str())))
    {
        // The meeting goes on without shared files.
        ConfLog("CConfDataContainer::InitFileComponent failed.\n");
        ReleaseMember(m_pFileManager);
        return false;
    }
    return LoginFileSvr();
}

// Needs the local user in m_userManager, since it returns false before touching the connection if
// that entry is not there yet.
bool CConfDataContainer::LoginFileSvr()
{
    ConfLog("CConfDataContainer::LoginFileSvr.\n");
    ClientConfig product;
    m_pConfConfig->ReadClientConfig(product);
    bool result = false;
    if (m_pFileManager)
    {
        RoomUserInfo local;
        if (!m_userManager.GetUser(LocalUserID(), local))
            return false;
        LoginParam login;
        GetLoginInfoFromCache(login);
        // An earlier login is ended first, which lets the method serve for a repeated login as
        // well as the first.
        m_pFileManager->Logout();
        // Someone who joined without an account is known by nickname and gets name type 0 below; a
        // registered user goes by user name and the cached login type.
        std::wstring name =
            WBASELIB::Utf8ToWide((login.bLoginWithUnRegister ? login.strLastNickName : login.strLastUserName).c_str());
        // A name of 300 characters is cut to 255, a shorter one stays whole.
        if (name.size() > kFileUserNameChars - 1)
            name.resize(kFileUserNameChars - 1);
        const uint8_t nameType = login.bLoginWithUnRegister ? 0 : static_cast<uint8_t>(login.nUserLoginType);
        const LoginFileServer& server = m_serverInfo.FilesServer;
        const HRESULT hr = m_pFileManager->Login(
            server.wAppID, server.strAddr.c_str(), m_curRoomInfo.strRoomNodeID.c_str(), product.TerminalType,
            static_cast<int32_t>(m_curRoomInfo.dwRoomID), nameType, m_strFrontNodeID.c_str(), name.c_str(),
            login.strUserPassword.c_str(), login.strRoomPassword.c_str(), m_pFileNotifyDispatcher->AsFileListNotify());
        result = SUCCEEDED(hr);
    }
    ConfLog("CConfDataContainer::LoginFileSvr return:%d.\n", result ? 1 : 0);
    return result;
}

// True also covers the cases where no whiteboard is wanted or possible: no factory, no file
// manager, or the whiteboard switched off. False is left for a board that could not be created or
// set up.
bool CConfDataContainer::InitWBComponent()
{
    ConfLog("CConfDataContainer::InitWBComponent.\n");
    ClientConfig product;
    m_pConfConfig->ReadClientConfig(product);
    if (!m_pComponentFactory || !m_pFileManager || !product.config.bEnableWB)
        return true;
    void* board = nullptr;
    if (!Create(multiwhiteboard::CLSID_MultiWhiteBoard, multiwhiteboard::IID_IWMultiWhiteBoard, &board))
    {
        ConfLog("Create MultiWhiteBoard Component Failed.\n");
        return false;
    }
    ConfLog("Create MultiWhiteBoard Component success.\n");
    m_pWhiteBoard = static_cast<multiwhiteboard::IWMultiWhiteBoard*>(board);
    std::string folder;
    m_pConfConfig->GetUserDataDir(folder);
    return InitWBHelper(folder);
}

// The folder is set before Initialize, and the graphics helper comes after it because the helper
// is bound to the initialized board.
bool CConfDataContainer::InitWBHelper(const std::string& dataFolder)
{
    m_pWhiteBoard->SetWBFolder((dataFolder + "~tqwb.tmp/").c_str());
    if (FAILED(m_pWhiteBoard->Initialize(m_pSessionManager, m_pFileManager)))
    {
        ConfLog("Initialize MultiWhiteBoard Failed.\n");
        return false;
    }
    void* helper = nullptr;
    if (!Create(multiwhiteboard::CLSID_MultiWBGraphicsHelper, multiwhiteboard::IID_IMultiWBGraphicsHelper, &helper))
    {
        ConfLog("Create MultiWBGraphicsHelper Component Failed.\n");
        return false;
    }
    m_pWBGraphicsHelper = static_cast<multiwhiteboard::IMultiWBGraphicsHelper*>(helper);
    m_pWBGraphicsHelper->Initialize(m_pWhiteBoard);
    DocShareParam docs;
    m_pConfConfig->ReadDocShareParam(docs);
    m_pWhiteBoard->SetDefaultConvertDocOutType(static_cast<uint32_t>(docs.nOutType));
    return true;
}

// The logout messages travel on the session, so it is selected first and closed only after they
// are written. Since sessionID is a reference and ends as 0, a second call does nothing: after
// LeaveCurrentRoomMedia has closed the front session, ExitRoom skips it.
void CConfDataContainer::LogoutSession(uint16_t& sessionID, const RoomInfo& room, bool front)
{
    if (sessionID == 0)
        return;
    m_confMsgProcessor.SetSessionID(sessionID);
    if (front)
    {
        m_confMsgProcessor.WriteFrontRoomLoginOutReq(room.strRoomNodeID.c_str(), room.dwRoomID);
        m_confMsgProcessor.WriteFrontUserLogoutReq();
    }
    else
        m_confMsgProcessor.WriteLogoutReq(room.dwRoomUserID, room.dwRoomID, room.strRoomSrvNodeID.c_str());
    if (m_pSessionManager)
        m_pSessionManager->CloseSession(sessionID);
    sessionID = 0;
}

// Tells the servers first and takes the components down afterwards, while the session manager can
// still send.
void CConfDataContainer::ExitRoom()
{
    ConfLog("Start to exit room.\n");
    if (m_pMultiAVMP)
        m_pMultiAVMP->Logout();
    LogoutSession(m_wLoginSessionID, m_curRoomInfo, true);
    LogoutSession(m_wMainSessionID, m_curRoomInfo, false);
    // Holds a session only when the main room's was parked for a group room. It belongs to that
    // room, so it is logged out with m_mainRoomInfo and not with the current room's records.
    LogoutSession(m_wMainRoomSessionID, m_mainRoomInfo, false);
    DestroyComponent();
    m_dwMixerAudioSourceID = 0;
    // Left set, this flag would make ReadySwitchGroupRoom refuse the first switch of the next
    // meeting.
    m_bGroupRoomMode = false;
    m_lstRoomFile.clear();
    m_userManager.Clear();
    m_mainUserManager.Clear();
    m_lstGroupRoom.clear();
    ConfLog("Finished to exit room.\n");
}

// The recorder and the desktop sharing stop first, as they work with the audio device and the
// media processor released further down. The null tests let this run after a partial creation or a
// second time.
void CConfDataContainer::DestroyComponent()
{
    m_confRecorder.Unbind();
    StopVncHost();
    // The host has ended before the devices and the media processor it used go.
    m_stoppedHosts.WaitAll();
    StopVncView();
    m_deviceDataManager.ReleaseAudioDevice();
    // Cleared and not released: StartVncHost took this pointer from the device manager, which has
    // just given up its own reference.
    m_pAudioDevice = nullptr;
    if (m_pMultiAVMP)
    {
        m_pMultiAVMP->RemoveAllSources();
        // ExitRoom has logged out already, but a direct call of this method has not.
        m_pMultiAVMP->Logout();
        ReleaseMember(m_pMultiAVMP);
    }
    ReleaseMember(m_pRemoteRenderManager);
    m_deviceDataManager.ReleaseVideoDevices();
    if (m_pFileManager)
    {
        m_pFileManager->Logout();
        ReleaseMember(m_pFileManager);
    }
    if (m_pWhiteBoard)
    {
        m_pWhiteBoard->Destroy();
        ReleaseMember(m_pWhiteBoard);
    }
    ReleaseMember(m_pWBGraphicsHelper);
}

// The error code is cleared first because the device manager writes it only on failure: 257 for
// playback, 256 for capture, and 256 if both fail, as capture comes second. The result tells
// whether the local user has audio, not whether the devices started.
bool CConfDataContainer::ApplyAudioParam(AudioParam& param, uint32_t userID)
{
    m_nLastErrorCode = 0;
    return m_deviceDataManager.ApplyAudioParam(param, userID);
}

// The size is adjusted first, with the configured camera orientation, so the device manager works
// with the final values.
bool CConfDataContainer::ApplyVideoParam(VideoParam& param, uint32_t userID)
{
    ClientConfig product;
    m_pConfConfig->ReadClientConfig(product);
    VideoParamUtil::AdjustSize(param, product.bCameraVerticalMode != 0);
    return m_deviceDataManager.ApplyVideoParam(param, userID);
}

// Makes the same size adjustment as ApplyVideoParam, so both ways into the device manager agree on
// the picture size.
bool CConfDataContainer::UpdateVideoParam(VideoParam& param, uint32_t userID)
{
    ClientConfig product;
    m_pConfConfig->ReadClientConfig(product);
    VideoParamUtil::AdjustSize(param, product.bCameraVerticalMode != 0);
    return m_deviceDataManager.UpdateVideoParam(param, userID);
}
