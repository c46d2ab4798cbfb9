/*
 * Builds up and takes down the conference core, and keeps the login state that its actions share.
 * InitConfig loads the configuration, then Init obtains the factory, from it the network and
 * session components, and last the receivers that hang on the session manager; Release undoes this
 * in an order that lets users go before what they use. Between the two, OpenLoginServerSession
 * draws on both parameter caches: it applies the proxy, gets the address link and records the new
 * session's id. A session id of 0 means no session throughout.
 */
#include "meetingcore/confctrl/container/ConfDataContainer.h"

#include "frameclient/FrameClient.h"
#include "frameclient/FrameSdk.h"
#include "meetingcore/ConfLog.h"
#include "meetingcore/confctrl/messages/CommonMsgHandler.h"
#include "meetingcore/confctrl/actions/LoginAddrLink.h"
#include "meetingcore/confctrl/messages/SessionMsgHandler.h"
#include "sessionmanager/isessionmanager.h"
#include "wbase/WSysUtil.h"
#include "wnetwork/IWNetwork.h"

#include <arpa/inet.h>
#include <algorithm>
#include <cstring>

namespace {

// The outside web-request component: no module of this system registers it, so asking for
// it fails and the container goes on without it.
// {2CBDB34D-C74A-4C0F-8D31-17B7A20D4570}
constexpr CLSID CLSID_WebRequest = {0x2CBDB34D, 0xC74A, 0x4C0F, {0x8D, 0x31, 0x17, 0xB7, 0xA2, 0x0D, 0x45, 0x70}};
// {2CBDB34D-C74A-4C0F-8D31-17B7A20D4569}
constexpr IID IID_IWebRequest = {0x2CBDB34D, 0xC74A, 0x4C0F, {0x8D, 0x31, 0x17, 0xB7, 0xA2, 0x0D, 0x45, 0x69}};

} // namespace

CConfDataContainer* CConfDataContainer::GetInstance()
{
    // Built on the first call and destroyed at process exit, so the destructor may run long after
    // Release.
    static CConfDataContainer instance(platform::CreateDesktopSecretStore());
    return &instance;
}

CConfDataContainer::CConfDataContainer(std::unique_ptr<platform::ISecretStore> secrets) : m_secrets(std::move(secrets))
{
    // The configuration borrows a bare pointer, null when there is no store. m_secrets stays the
    // owner and, being a member, is destroyed after the destructor's body has deleted the
    // configuration.
    m_pConfConfig = new CConfConfig(m_secrets.get());
    m_pAudioEnergy = new AudioEnergy;
    m_pFileNotifyDispatcher = new FileNotifyDispatcher(this);
    m_pConfStateController = new ConfStateController(this);
}

CConfDataContainer::~CConfDataContainer()
{
    // The controller goes before the record map deleted further down, because its states and their
    // actions keep pointers into those records.
    delete m_pConfStateController;
    delete m_pFileNotifyDispatcher;
    delete m_pConfConfig;
    // Release was not called: the receivers must not outlive us in the message manager.
    delete m_pCommonMsgHandler;
    delete m_pSessionMsgHandler;
    delete m_pSessionProcessorMap;
    delete m_pAudioEnergy;
}

// A failed path or product configuration returns before any record map exists. The result of
// LoadConfigData is not looked at, so it cannot fail the call. A second call keeps the existing
// map, and with it the records that states may already point to.
bool CConfDataContainer::InitConfig(const char* configFile, const char* dataFolder)
{
    if (!m_pConfConfig->SetConfigPath(configFile, dataFolder) || !m_pConfConfig->LoadClientConfig())
        return false;
    m_pConfConfig->LoadConfigData();
    // The states a window makes before the core starts take their session records from here.
    if (!m_pSessionProcessorMap)
        m_pSessionProcessorMap = new SessionProcessorMap;
    m_pConfStateController->SetSessionProcessorMap(m_pSessionProcessorMap);
    return true;
}

// Expects InitConfig to have run, since the product configuration is read here. The order is fixed
// by need: the factory yields the network and session components, and the message handlers take
// the started session manager. A null folder is passed on as an empty path.
bool CConfDataContainer::Init(const char* componentFolder, const char* dataFolder)
{
    // Paths are UTF-8 on this platform.
    const std::wstring components = WBASELIB::Utf8ToWide(componentFolder ? componentFolder : "");
    const std::wstring data = WBASELIB::Utf8ToWide(dataFolder ? dataFolder : "");
    const HRESULT started = FrameClient_Start(false, components.c_str(), data.c_str(), &m_pComponentFactory);
    // A framework that some other user started already hands out no factory: the container
    // then has nothing to build on either.
    if (FAILED(started) || !m_pComponentFactory)
        return false;
    // A module log that already exists is kept and written to.
    if (!FrameGetModuleWLog())
        FrameCreateModuleWLog(m_pComponentFactory, L"TQDeskTop", 3, 2);
    // What the launch logged before the core started belongs at the head of its log.
    ConfLogWritePending();

    ClientConfig product;
    m_pConfConfig->ReadClientConfig(product);
    ConfLog("CConfDataContainer::Init\xEF\xBC\x8C" "ClientVision: %s,ClientProductID: %s,lsDefServer:%d. \n",
            product.strClientVersion.c_str(), product.strProductID.c_str(), static_cast<int>(product.lsDefServer.size()));

    void* network = nullptr;
    HRESULT hr = m_pComponentFactory->QueryInterface(IID_IWNetwork, &network);
    // A success code without a pointer counts as failure too; the log then shows hr = 00000000.
    if (FAILED(hr) || !network)
    {
        ConfLog("QueryInterface IID_IWNetwork failed,hr = %08x.\n", static_cast<unsigned>(hr));
        return false;
    }
    m_pNetwork = static_cast<IWNetwork*>(network);

    void* sessions = nullptr;
    hr = m_pComponentFactory->CreateComponent(CLSID_SessionManager2, IID_ISessionManager2, nullptr, &sessions);
    if (FAILED(hr) || !sessions)
    {
        ConfLog("CreateComponent CLSID_SessionManager2 failed,hr = %08x.\n", static_cast<unsigned>(hr));
        return false;
    }
    m_pSessionManager = static_cast<ISessionManager2*>(sessions);
    // On failure the member stays set, so Release still stops and releases the manager.
    if (FAILED(m_pSessionManager->Start(false)))
    {
        ConfLog("Start session manager failed.\n");
        return false;
    }
    // Returns nothing to check: without the web-request component m_pWebRequest stays null and the
    // start goes on.
    InitWebRequest();
    InitMsgHandlers();
    return true;
}

void CConfDataContainer::InitWebRequest()
{
    if (!m_pComponentFactory)
        return;
    void* web = nullptr;
    if (FAILED(m_pComponentFactory->CreateComponent(CLSID_WebRequest, IID_IWebRequest, nullptr, &web)) || !web)
        return;
    m_pWebRequest = static_cast<IUnknown*>(web);
    ConfLog("Init WebRequest Component Success.\n");
}

// Needs the session manager, whose pointer both the message processor and the session handler
// receive. The map and the two handlers are made only when absent, but the caches at the end are
// overwritten from the saved configuration on each call.
void CConfDataContainer::InitMsgHandlers()
{
    m_confMsgProcessor.SetLoginStageTimer(&m_loginStageTimer);
    m_confMsgProcessor.Init(m_pSessionManager);
    if (!m_pSessionProcessorMap)
        m_pSessionProcessorMap = new SessionProcessorMap;
    m_pConfStateController->SetSessionProcessorMap(m_pSessionProcessorMap);
    if (!m_pSessionMsgHandler)
    {
        // The function reads the parked main-room id whenever it is called. A value copied here
        // would not follow the room switches, which set and clear that id during a meeting.
        m_pSessionMsgHandler = new SessionMsgHandler(m_pSessionManager, m_pSessionProcessorMap,
                                                     [this] { return m_wMainRoomSessionID; });
        m_pSessionMsgHandler->SetStateController(m_pConfStateController);
        m_pSessionMsgHandler->SetConfWriter(&m_confMsgProcessor);
        m_pSessionMsgHandler->SetLoginStageTimer(&m_loginStageTimer);
    }
    if (!m_pCommonMsgHandler)
        m_pCommonMsgHandler = new CommonMsgHandler(this);
    m_pConfConfig->ReadLoginParam(m_loginParamCache);
    m_pConfConfig->ReadNetParam(m_networkParamCache);
}

void CConfDataContainer::Release()
{
    // Leaving the room comes first, while the session manager and the framework that the logouts
    // and media components rely on are still there.
    ExitRoom();
    // Stopped desktop-share hosts end before the framework and the session manager they use.
    m_stoppedHosts.WaitAll();
    // The update check's thread uses the network and session components: it ends before them.
    m_clientUpdate.Stop();
    m_entranceConfig.Done();
    FrameReleaseModuleWLog();
    if (m_pSessionManager)
        m_pSessionManager->Stop();
    if (m_pWebRequest)
    {
        m_pWebRequest->Release();
        m_pWebRequest = nullptr;
    }
    // The channel's centre belongs to the framework that is about to go.
    m_configChannel.Unbind();
    // The message processor was given the session manager in InitMsgHandlers, so it lets go before
    // the manager is released below.
    m_confMsgProcessor.Release();
    if (m_pSessionManager)
    {
        m_pSessionManager->Release();
        m_pSessionManager = nullptr;
    }
    if (m_pNetwork)
    {
        m_pNetwork->Release();
        m_pNetwork = nullptr;
    }
    // The framework is left only when Init obtained a factory, and after that factory's reference
    // is given back. The pointer is null afterwards, so a second Release does not call the exit
    // again.
    if (m_pComponentFactory)
    {
        m_pComponentFactory->Release();
        m_pComponentFactory = nullptr;
        FrameClient_Exit();
    }
    delete m_pAudioEnergy;
    m_pAudioEnergy = nullptr;
    delete m_pCommonMsgHandler;
    m_pCommonMsgHandler = nullptr;
    delete m_pSessionMsgHandler;
    m_pSessionMsgHandler = nullptr;
    // The states and their actions outlive a release and keep pointers into the records, so
    // the records stay for the next start; only the sessions they named are gone. Steps queued
    // until then are dropped.
    m_pConfStateController->SetSessionProcessorMap(nullptr);
    if (m_pSessionProcessorMap)
        for (auto& [state, record] : *m_pSessionProcessorMap)
            record->SetSessionID(0);
    // A number kept past this point could match a session of the next manager, and one of the
    // close methods would then end the wrong one.
    m_wLoginSessionID = 0;
    m_wMainSessionID = 0;
    m_wMainRoomSessionID = 0;
}

// Appends without looking for duplicates. If a room is listed twice, SetCurrentRoomInfo takes the
// earlier entry.
void CConfDataContainer::AddRoomListInfo(const std::list<RoomInfo>& rooms)
{
    m_lstRoomInfo.insert(m_lstRoomInfo.end(), rooms.begin(), rooms.end());
}

// A room is identified by its id together with its node, so the same id on two nodes means two
// rooms. A room that is not in the list is not refused: its id and node are set and the result is
// still true.
bool CConfDataContainer::SetCurrentRoomInfo(uint32_t roomID, const std::string& roomNodeID)
{
    // An empty node stands for the front node.
    const std::string& node = roomNodeID.empty() ? m_strFrontNodeID : roomNodeID;
    bool found = false;
    for (const RoomInfo& room : m_lstRoomInfo)
    {
        if (room.dwRoomID == roomID && room.strRoomNodeID == node)
        {
            m_curRoomInfo = room;
            found = true;
            break;
        }
    }
    if (!found)
    {
        m_curRoomInfo.dwRoomID = roomID;
        m_curRoomInfo.strRoomNodeID = node;
    }
    // Zero means that no application id is known for the room; the product's own id fills in,
    // whether or not the room was listed.
    if (m_curRoomInfo.wRoomAppID == 0)
    {
        ClientConfig product;
        m_pConfConfig->ReadClientConfig(product);
        m_curRoomInfo.wRoomAppID = product.wRoomAppID;
    }
    return true;
}

namespace {

// Takes the id by reference and sets it to 0 even when there is no session manager, so closing
// twice does nothing the second time.
void CloseSessionID(ISessionManager2* sessions, uint16_t& id)
{
    if (id == 0)
        return;
    if (sessions)
        sessions->CloseSession(id);
    id = 0;
}

} // namespace

void CConfDataContainer::CloseLoginSession()
{
    CloseSessionID(m_pSessionManager, m_wLoginSessionID);
}

void CConfDataContainer::CloseMainSession()
{
    CloseSessionID(m_pSessionManager, m_wMainSessionID);
}

void CConfDataContainer::CloseMainRoomSession()
{
    CloseSessionID(m_pSessionManager, m_wMainRoomSessionID);
}

void CConfDataContainer::SetLoginInfoToCache(const LoginParam& param)
{
    ConfLog("SetLoginInfoToCache %d %s.\n", param.nUserLoginType, param.strLastUserName.c_str());
    m_loginParamCache = param;
}

void CConfDataContainer::GetLoginInfoFromCache(LoginParam& param)
{
    ConfLog("GetLoginInfoFromCache.\n");
    param = m_loginParamCache;
}

// The ports are compared before the cache is overwritten, as afterwards they would be equal. With
// port 1000 cached and 2000 given, the link is cleared and LoginSiteLink builds a new one;
// switching bSetServerPort alone has the same effect.
void CConfDataContainer::SetLoginNetworkParamToCache(const NetworkParam& param)
{
    ConfLog("SetLoginNetworkParamToCache %d %d.\n", param.bSetServerPort, static_cast<int>(param.dwServerPort));
    // Another port makes another link: it is built anew on the next login.
    if (param.bSetServerPort != m_networkParamCache.bSetServerPort ||
        param.dwServerPort != m_networkParamCache.dwServerPort)
        m_loginParamCache.strLoginAddrLink.clear();
    m_networkParamCache = param;
    // A proxy type may still be filled in while the proxy is switched off; it is reset so that the
    // network component is not told to use it.
    if (!m_networkParamCache.bUserProxy && m_networkParamCache.Proxy.nProxyType != WNET_PROXY_NONE)
        m_networkParamCache.Proxy.nProxyType = WNET_PROXY_NONE;
    if (m_pNetwork)
        m_pNetwork->SetProxyConfig(&m_networkParamCache.Proxy);
}

void CConfDataContainer::GetLoginNetworkParamFromCache(NetworkParam& param)
{
    ConfLog("GetLoginNetworkParamFromCache.\n");
    param = m_networkParamCache;
}

// Works on the cached copy, not on the argument: both references below point into
// m_networkParamCache, so the resolved host stays in the cache. Without a network component the
// result is false, though the cache has been updated.
bool CConfDataContainer::ApplyLoginNetworkParam(const NetworkParam& param)
{
    SetLoginNetworkParamToCache(param);
    WNET_PROXY_CONFIG& proxy = m_networkParamCache.Proxy;
    const std::string& host = m_networkParamCache.strProxyAddr;
    in_addr dotted{};
    // Clears the whole field and copies at most its size less one byte, so the text is always
    // terminated and a longer one is cut. Clearing also removes the rest of a longer earlier
    // address.
    auto copyHost = [&proxy](const std::string& text) {
        std::memset(proxy.szProxyIP, 0, sizeof(proxy.szProxyIP));
        std::memcpy(proxy.szProxyIP, text.data(), std::min(text.size(), sizeof(proxy.szProxyIP) - 1));
    };
    // An empty host or a dotted IPv4 address is copied as it is; only other text is looked up. The
    // parsed value in dotted is not used, just the verdict.
    if (host.empty() || inet_pton(AF_INET, host.c_str(), &dotted) == 1)
        copyHost(host);
    else if (const std::optional<std::string> ip = ResolveIPv4(host))
        copyHost(*ip);
    else
        copyHost(host); // passed on as typed: the network component reports the failure
    if (!m_pNetwork)
        return false;
    return m_pNetwork->SetProxyConfig(&proxy) == 0;
}

// Does not report failure: every path returns true. When the login address is preferred but there
// is no login session, or its details cannot be read, the session manager keeps the preference it
// had. When it is not preferred, 0 is handed over.
bool CConfDataContainer::ApplyNetParam(const NetworkParam& param)
{
    if (!m_pSessionManager)
        return true;
    uint32_t preferred = 0;
    if (param.bPreferLoginIP)
    {
        SESSION_INFO info{};
        if (m_wLoginSessionID == 0 || FAILED(m_pSessionManager->GetSessionInfo(m_wLoginSessionID, &info)))
            return true;
        preferred = info.dwRemoteIP;
    }
    m_pSessionManager->SetPreferAddr(preferred);
    return true;
}

// Fills the link in the caller's record and leaves the cache alone; LoginSiteLink is what stores
// the result.
bool CConfDataContainer::MakeLoginAddrLink(LoginParam* login, const NetworkParam* net)
{
    if (!login || !net || !m_pConfConfig)
    {
        ConfLog("CConfDataContainer::MakeLoginAddrLink.\n");
        return false;
    }
    ClientConfig product;
    m_pConfConfig->ReadClientConfig(product);
    return BuildLoginAddrLink(*login, *net, product);
}

// Uses just its arguments and the product configuration. Reading the login or network cache here
// would race with the main thread, because the update check calls this from a thread of its own.
bool CConfDataContainer::MakeLoginDomain(LoginParam* login, const NetworkParam* net)
{
    if (!login || !net || !m_pConfConfig)
    {
        ConfLog("CConfDataContainer::MakeLoginDomain.\n");
        return false;
    }
    ClientConfig product;
    m_pConfConfig->ReadClientConfig(product);
    return BuildLoginDomain(*login, *net, product);
}

uint16_t CConfDataContainer::OpenLoginServerSession(IConfEventCallback* action, SessionEventProcessor* record,
                                                    uint16_t appID, FrontSession front)
{
    if (!record)
        return 0;
    // Set before the session is requested, so that the record already has its receiver when the
    // first session event arrives.
    record->SetEventCallback(action);
    WBASE_NOTIFY notify{};
    if (m_pSessionMsgHandler)
        m_pSessionMsgHandler->MakeSessionNotify(&notify);
    if (front == FrontSession::Replace)
        CloseLoginSession();
    NetworkParam net;
    GetLoginNetworkParamFromCache(net);
    // Applying the cached values to themselves leaves the ports equal, so the link is not cleared.
    // What it does is resolve the proxy host and hand it to the network component before the
    // session is created.
    ApplyLoginNetworkParam(net);
    const std::string link = LoginSiteLink();
    const bool frontSession = front != FrontSession::None;
    // Timing starts ahead of the request, so the stage includes the time CreateSession itself
    // takes.
    if (frontSession)
        m_loginStageTimer.BeginStage(4);
    const uint16_t id = m_pSessionManager && m_pSessionMsgHandler
                            ? m_pSessionManager->CreateSession(link.c_str(), 0, appID, &notify)
                            : 0;
    // The record gets the id even when it is 0, so a refused request does not leave it naming an
    // earlier session.
    record->SetSessionID(id);
    // On refusal the login id is not touched: after Replace it is already 0, after Take it still
    // names the previous front session.
    if (id != 0 && frontSession)
        SetLoginSessionID(id);
    return id;
}

// Works on a copy, so the login record is written back to keep the link for later calls. If
// building leaves the link empty, the next call tries again.
std::string CConfDataContainer::LoginSiteLink()
{
    LoginParam login;
    GetLoginInfoFromCache(login);
    if (login.strLoginAddrLink.empty())
    {
        NetworkParam net;
        GetLoginNetworkParamFromCache(net);
        MakeLoginAddrLink(&login, &net);
        SetLoginInfoToCache(login);
    }
    return login.strLoginAddrLink;
}
