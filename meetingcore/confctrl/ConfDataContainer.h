// The one process-wide object of the conference core: the framework, network and session
// components, the conference state machine and its message receivers, the login and network
// caches with the login address link and proxy set-up, the room list and the current room,
// and the embedded helpers. Main thread only, except where an operation says otherwise.
#pragma once

#include "meetingcore/CallUserManager.h"
#include "meetingcore/ConfConfig.h"
#include "meetingcore/ConfMsgProcessor.h"
#include "meetingcore/LoginStageTimer.h"
#include "meetingcore/LoginParams.h"
#include "meetingcore/RoomInfo.h"
#include "meetingcore/UserManager.h"
#include "meetingcore/confctrl/ClientUpdate.h"
#include "meetingcore/confctrl/ConfStateController.h"
#include "meetingcore/confctrl/ConfigChannel.h"
#include "meetingcore/confctrl/ContainerParts.h"
#include "meetingcore/confctrl/EntranceConfig.h"
#include "meetingcore/confctrl/IConfEventCallback.h"
#include "meetingcore/confctrl/SessionEventProcessor.h"
#include "platform/ISecretStore.h"

#include <cstdint>
#include <list>
#include <memory>
#include <string>

class IComponentFactory;
class IWNetwork;
class ISessionManager2;
class SessionMsgHandler;
class CommonMsgHandler;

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

    bool InitConfig(const char* configFile, const char* dataFolder);
    // Starts the framework, the module log, the network and session components and the
    // message receivers. Steps done before a failure stay for Release.
    bool Init(const char* componentFolder, const char* dataFolder);
    void Release();

    ConfigChannel* GetConfigChannel() { return &m_configChannel; }
    ClientUpdate* GetClientUpdate() { return &m_clientUpdate; }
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

    // Leaves the meeting's components; the meeting itself comes with room entry.
    void ExitRoom();

    // Opens a session to the login servers for an action: the action becomes the record's
    // event callback, the cached proxy is applied, the login address link is built when the
    // cache has none, and the session is requested with the application id. A login action
    // (`frontLogin`) first closes the open front session, times stage 4 and keeps the new id
    // as the login session. The new session id, 0 when the session manager refused.
    uint16_t OpenLoginServerSession(IConfEventCallback* action, SessionEventProcessor* record, uint16_t appID,
                                    bool frontLogin);

    // Members that the conference layer reads directly.
    IComponentFactory* m_pComponentFactory = nullptr;
    IWNetwork* m_pNetwork = nullptr;
    ISessionManager2* m_pSessionManager = nullptr;
    SessionMsgHandler* m_pSessionMsgHandler = nullptr;
    IUnknown* m_pWebRequest = nullptr;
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
    CDeviceDataManager m_deviceDataManager;
    LoginParam m_loginParamCache;
    NetworkParam m_networkParamCache;
    ClientUpdate m_clientUpdate{this};
    VideoParam m_roomAVSetting; // imposed by the room
    ConfigChannel m_configChannel;
    LoginStageTimer m_loginStageTimer;
    EntranceConfig m_entranceConfig{this};

private:
    void InitWebRequest();
    void InitMsgHandlers();

    std::unique_ptr<platform::ISecretStore> m_secrets;
};
