// The one process-wide object of the conference core: the framework, network and session
// components, the conference state machine and its message receivers, the login and network
// caches with the login address link and proxy set-up, the room list and the current room,
// and the embedded helpers. Main thread only, except where an operation says otherwise.
#pragma once

#include "meetingcore/records/CallUserManager.h"
#include "meetingcore/config/ConfConfig.h"
#include "meetingcore/protocol/ConfMsgProcessor.h"
#include "meetingcore/config/LoginParams.h"
#include "meetingcore/LoginStageTimer.h"
#include "meetingcore/records/RoomInfo.h"
#include "meetingcore/records/UserManager.h"
#include "meetingcore/confctrl/ClientUpdate.h"
#include "meetingcore/confctrl/states/ConfStateController.h"
#include "meetingcore/confctrl/ConfigChannel.h"
#include "meetingcore/confctrl/container/BackgroundRelease.h"
#include "meetingcore/confctrl/container/ContainerParts.h"
#include "meetingcore/confctrl/container/ContainerRecorderHost.h"
#include "meetingcore/confctrl/container/DeviceDataManager.h"
#include "meetingcore/confctrl/EntranceConfig.h"
#include "meetingcore/confctrl/states/IConfEventCallback.h"
#include "meetingcore/confctrl/states/SessionEventProcessor.h"
#include "platform/ISecretStore.h"

#include "confproto/WFileListItem.h"
#include "wbase/WNotify.h"

#include <cstdint>
#include <list>
#include <memory>
#include <string>

class IComponentFactory;
class IWNetwork;
class ISessionManager2;
class SessionMsgHandler;
class CommonMsgHandler;
class IAudioDevice;
class IVideoDevice;
class IVideoRenderManager;
class IMultiAVMP;
class IFileManager;
class IVncHostMP;
class IVncViewMP;
struct VncHostConfig;
struct VncViewConfig;
namespace multiwhiteboard {
class IWMultiWhiteBoard;
class IMultiWBGraphicsHelper;
class IMultiWhiteBoardNotify;
} // namespace multiwhiteboard

class CConfDataContainer : public IConfEventCallback
{
public:
    // The process-wide instance; its configuration keeps passwords in the desktop's secret store.
    static CConfDataContainer* GetInstance();

    // A container of its own (tests); `secrets` may be null (passwords are not remembered).
    explicit CConfDataContainer(std::unique_ptr<platform::ISecretStore> secrets);
    virtual ~CConfDataContainer();
    CConfDataContainer(const CConfDataContainer&) = delete;
    CConfDataContainer& operator=(const CConfDataContainer&) = delete;

    // Reads the product's and the user's configuration and gives the conference states their
    // session records: enough for the entry windows to show before Init.
    bool InitConfig(const char* configFile, const char* dataFolder);
    // Starts the framework, the module log, the network and session components and the
    // message receivers. Steps done before a failure stay for Release.
    bool Init(const char* componentFolder, const char* dataFolder);
    void Release();

    ConfigChannel* GetConfigChannel() { return &m_configChannel; }
    ClientUpdate* GetClientUpdate() { return &m_clientUpdate; }
    EntranceConfig* GetEntranceConfig() { return &m_entranceConfig; }
    LoginStageTimer* GetLoginStageTimer() { return &m_loginStageTimer; }
    ICallUserManager* GetCallUserManager() { return &m_callUserManager; }
    void* GetCallUserNotify() { return nullptr; }
    ConfStateController* GetStateController() const { return m_pConfStateController; }
    IConfConfig* GetConfConfig() const { return m_pConfConfig; }
    SessionMsgHandler* GetSessionMsgHandler() const { return m_pSessionMsgHandler; }
    SessionProcessorMap* GetSessionProcessorMap() const { return m_pSessionProcessorMap; }

    // Room list and current room.
    void AddRoomListInfo(const std::list<RoomInfo>& rooms);
    bool SetCurrentRoomInfo(uint32_t roomID, const std::string& roomNodeID);

    // Session ids.
    void SetLoginSessionID(uint16_t id) { m_wLoginSessionID = id; }
    uint16_t GetLoginSessionID() const { return m_wLoginSessionID; }
    void SetMainSessionID(uint16_t id) { m_wMainSessionID = id; }
    uint16_t GetMainSessionID() const { return m_wMainSessionID; }
    void CloseLoginSession();
    void CloseMainSession();
    void CloseMainRoomSession();

    // Parameter caches.
    void SetLoginInfoToCache(const LoginParam& param);
    void GetLoginInfoFromCache(LoginParam& param);
    void SetLoginNetworkParamToCache(const NetworkParam& param);
    void GetLoginNetworkParamFromCache(NetworkParam& param);
    // Caches the parameters and hands the proxy, its host resolved, to the network component.
    bool ApplyLoginNetworkParam(const NetworkParam& param);
    bool ApplyNetParam(const NetworkParam& param);
    bool MakeLoginAddrLink(LoginParam* login, const NetworkParam* net);
    // Any thread (the update check): reads only the product configuration, which locks itself.
    bool MakeLoginDomain(LoginParam* login, const NetworkParam* net);

    // Room entry: the media components, then the logins and the whiteboard. Every creation or
    // initialisation failure is logged and leaves its member empty; the meeting goes on without
    // that component.
    bool CreateComponent();
    bool LoginMediaAVMP(WBASE_NOTIFY* notify);
    bool InitFileComponent();
    bool LoginFileSvr();
    bool InitWBComponent();

    // Whiteboard.
    multiwhiteboard::IWMultiWhiteBoard* CreateWhiteBoard(multiwhiteboard::IMultiWhiteBoardNotify* notify);
    void UpdateWBOperateRight();

    // Remote video.
    bool StartRecvVideo(uint32_t userID, uint32_t renderID, int32_t mediaID);
    void StopRecvVideo(uint32_t userID, int32_t mediaID);

    // Desktop sharing; a running host or viewer is stopped and released before a new one.
    IVncHostMP* StartVncHost(const VncHostConfig* config);
    void StopVncHost();
    IVncViewMP* StartVncViewWithConfig(uint32_t userID, const VncViewConfig* config, WBASE_NOTIFY* notify);
    void StopVncView();

    // The room's shared files, as the file-list dispatcher reports them.
    void AddRoomFile(const WFILELISTITEM& item);
    void RenameRoomFile(const GUID& guid, const wchar_t* name);
    void MoveFile(const GUID& guid, const GUID& parent);

    // Group rooms of the current main room.
    void AddGroupRoom(const std::list<GroupRoomInfo>& rooms);
    void DelGroupRoom(const std::list<uint32_t>& roomIDs);
    bool GetGroupRoomInfo(uint32_t roomID, GroupRoomInfo& room);
    void UpdateGroupRoomInfo(const GroupRoomInfo& room);

    // Moves between the main room and one of its group rooms. The ready steps end the current
    // room's media, desktop sharing and whiteboard boards (the components stay created) and swap
    // the room's records; the switch steps log the media processor in to the now current room.
    // Each refuses (false) in the wrong mode. The main room's session stays open while the user
    // is in a group room, parked as m_wMainRoomSessionID; the switch back takes it back.
    bool ReadySwitchGroupRoom(uint32_t groupRoomID);
    bool SwitchGroupRoom(WBASE_NOTIFY* notify);
    bool ReadySwitchMainRoom();
    bool SwitchMainRoom(WBASE_NOTIFY* notify);
    void LeaveCurrentRoomMedia();

    // Leaves the room: logs out of the media server and the open sessions, releases the
    // components and clears the meeting's state.
    void ExitRoom();
    void DestroyComponent();

    // Local devices, kept by the device-data manager.
    IAudioDevice* GetAudioDevice() { return m_deviceDataManager.GetAudioDevice(); }
    IVideoDevice* GetVideoDevice(uint32_t index) { return m_deviceDataManager.GetVideoDevice(index); }
    uint32_t GetVideoDeviceCount() { return m_deviceDataManager.GetVideoDeviceCount(); }
    IVideoRenderManager* GetLocalRenderManager(uint32_t index) { return m_deviceDataManager.GetLocalRenderManager(index); }
    bool StartAudioDevices() { return m_deviceDataManager.StartAudioDevices(); }
    void InitAudioDevName() { m_deviceDataManager.InitAudioDevName(); }
    // Clears the last error code first; a failed device start sets it (256 capture, 257 playback).
    bool ApplyAudioParam(AudioParam& param, uint32_t userID);
    bool ApplyVideoParam(VideoParam& param, uint32_t userID);
    bool UpdateVideoParam(VideoParam& param, uint32_t userID);
    bool SetVideoDeviceParam(int32_t mediaID) { return m_deviceDataManager.SetVideoDeviceParam(mediaID); }
    void EnableVideoDevices(bool enable) { m_deviceDataManager.EnableVideoDevices(enable); }
    bool ModifyDeviceMap(int32_t cameraID) { return m_deviceDataManager.ModifyDeviceMap(cameraID); }
    bool ModifyDefaultDevice(int32_t cameraID) { return m_deviceDataManager.ModifyDefaultDevice(cameraID); }
    uint32_t StartRecvUserAudio(uint32_t userID)
    {
        return m_deviceDataManager.StartRecvUserAudio(userID, m_dwMixerAudioSourceID);
    }
    uint32_t StopRecvUserAudio(uint32_t userID)
    {
        return m_deviceDataManager.StopRecvUserAudio(userID, m_dwMixerAudioSourceID);
    }
    bool ApplyCameraParam(const CameraParam&, uint8_t) { return true; }

    // What opening a session to the login servers does with the container's front session.
    enum class FrontSession
    {
        None,    // the entrance request: the front session is left alone, the new one is not it
        Replace, // the login actions: the open front session is closed, the new one takes over
        Take,    // the room entry: the new one takes over, an open front session is not closed
    };
    // Opens a session to the login servers for an action: the action becomes the record's
    // event callback, the cached proxy is applied, the login address link is built when the
    // cache has none, and the session is requested with the application id. For a front
    // session (Replace, Take) stage 4 is timed and a new id becomes the login session. The new
    // session id, 0 when the session manager refused.
    uint16_t OpenLoginServerSession(IConfEventCallback* action, SessionEventProcessor* record, uint16_t appID,
                                    FrontSession front);
    // The login servers' address link from the cache, built (and cached) when it has none.
    // Resolves no name: the session layer does.
    std::string LoginSiteLink();

    // Members that the conference layer reads directly.
    IComponentFactory* m_pComponentFactory = nullptr;
    IWNetwork* m_pNetwork = nullptr;
    ISessionManager2* m_pSessionManager = nullptr;
    SessionMsgHandler* m_pSessionMsgHandler = nullptr;
    IAudioDevice* m_pAudioDevice = nullptr; // handed to the desktop-share host
    IVideoRenderManager* m_pRemoteRenderManager = nullptr;
    IMultiAVMP* m_pMultiAVMP = nullptr;
    IFileManager* m_pFileManager = nullptr;
    multiwhiteboard::IWMultiWhiteBoard* m_pWhiteBoard = nullptr;
    multiwhiteboard::IMultiWBGraphicsHelper* m_pWBGraphicsHelper = nullptr;
    IUnknown* m_pWebRequest = nullptr;
    IVncHostMP* m_pVncHost = nullptr;
    // Stopped desktop-share hosts whose end is still under way.
    BackgroundRelease m_stoppedHosts;
    IVncViewMP* m_pVncView = nullptr;
    ContainerRecorderHost m_recorderHost{*this};
    CConfRecorder m_confRecorder;
    CCallUserManager m_callUserManager;
    uint16_t m_wLoginSessionID = 0;
    uint16_t m_wMainSessionID = 0;
    RoomInfo m_curRoomInfo;
    LoginServerInfo m_serverInfo;
    RoomConfig m_roomConfig;
    uint32_t m_dwFrontUserID = 0;
    std::string m_strFrontNodeID;
    std::list<RoomInfo> m_lstRoomInfo;
    std::list<WFILELISTITEM> m_lstRoomFile;
    std::list<GroupRoomInfo> m_lstGroupRoom;
    IConfConfig* m_pConfConfig = nullptr;
    CConfMsgProcessor m_confMsgProcessor;
    CUserManager m_userManager;
    uint32_t m_dwMixerAudioSourceID = 0;
    bool m_bGroupRoomMode = false;
    RoomInfo m_mainRoomInfo;
    LoginServerInfo m_mainServerInfo;
    RoomConfig m_mainRoomConfig;
    uint16_t m_wMainRoomSessionID = 0;
    CUserManager m_mainUserManager;
    ConfStateController* m_pConfStateController = nullptr;
    CommonMsgHandler* m_pCommonMsgHandler = nullptr;
    FileNotifyDispatcher* m_pFileNotifyDispatcher = nullptr;
    SessionProcessorMap* m_pSessionProcessorMap = nullptr;
    AudioEnergy* m_pAudioEnergy = nullptr;
    CDeviceDataManager m_deviceDataManager{*this};
    // 0, or what the last ApplyAudioParam failed at: 256 capture start, 257 playback start.
    uint32_t m_nLastErrorCode = 0;
    LoginParam m_loginParamCache;
    NetworkParam m_networkParamCache;
    ClientUpdate m_clientUpdate{this};
    VideoParam m_roomAVSetting; // imposed by the room
    ConfigChannel m_configChannel;
    LoginStageTimer m_loginStageTimer;
    EntranceConfig m_entranceConfig{this};

private:
    void InitWebRequest();
    void CreateRemoteRenderManager(const ClientConfig& product);
    void CreateAVMPComponent(const ClientConfig& product);
    bool InitWBHelper(const std::string& dataFolder);
    void LogoutSession(uint16_t& sessionID, const RoomInfo& room, bool front);
    // The media login to the current room's media server; false without a media processor.
    bool LoginCurrentRoomMedia(WBASE_NOTIFY* notify);
    uint32_t LocalUserID();
    // Creates a component into out; false (out left empty) when the class cannot be made.
    bool Create(const CLSID& clsid, const IID& iid, void** out);
    template <typename T>
    static void ReleaseMember(T*& member)
    {
        if (!member)
            return;
        member->Release();
        member = nullptr;
    }
    void InitMsgHandlers();

    std::unique_ptr<platform::ISecretStore> m_secrets;
};
