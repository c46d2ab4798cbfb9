// The component's life cycle: creation, Initialize, Login2 and its UDP listens, DoConnect,
// Logout, the reconnect tick, the control session's callbacks and destruction.
#include "wmultiavmp/MultiAVMPImpl.h"

#include "wmultiavmp/IC2CTransfer.h"
#include "wmultiavmp/MediaLog.h"
#include "wmultiavmp/commands/MediaText.h"

#include "avqostransfer/AVQosManager.h"
#include "framework/IConfigCenter.h"
#include "framework/ITimerAllocator.h"
#include "log/LogMask.h"
#include "sessionmanager/isessionmanager.h"
#include "wbase/WSysUtil.h"

#include <cctype>
#include <string>

namespace wmultiavmp {

namespace {

// The caller's identifier as braced, lower-case GUID text; empty when a step yields nothing.
std::string GuidText(const GUID& guid)
{
    wchar_t wide[64] = {};
    // A result of zero or less means no text was written, and the caller then treats the GUID as
    // absent.
    if (WBASELIB::GUIDToWString(&guid, wide, 64) <= 0)
        return {};
    // One wide character needs at most four UTF-8 bytes, and the size passed below is one less
    // than the buffer, so the zero-filled last byte still ends the string.
    char utf8[64 * 4] = {};
    if (WBASELIB::WCharToUTF8(wide, utf8, sizeof(utf8) - 1) == 0 || utf8[0] == '\0')
        return {};
    std::string text(utf8);
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

} // namespace

FRAMEWORKSDK::INonDelegatingUnknown* CMultiAVMPImpl::CreateInstance(IUnknown* outer, IUnknown* framework,
                                                                    HRESULT* hr)
{
    HRESULT result = S_OK;
    CMultiAVMPImpl* self = framework ? new CMultiAVMPImpl(outer, framework, &result) : nullptr;
    if (!self || FAILED(result))
    {
        AVMP_LOG("ERR:CMultiAVMPImpl::CreateInstance Fail!\n");
        delete self;
        // A missing framework leaves result at S_OK because no constructor ran, so E_FAIL is
        // reported in its place; a failed constructor reports its own code.
        if (hr)
            *hr = FAILED(result) ? result : E_FAIL;
        return nullptr;
    }
    if (hr)
        *hr = S_OK;
    // The class has several interface bases, so the cast names the one through which the
    // non-delegating interface is returned.
    return static_cast<FRAMEWORKSDK::CFrameUnknown*>(self);
}

CMultiAVMPImpl::CMultiAVMPImpl(IUnknown* outer, IUnknown* framework, HRESULT* hr)
    : CFrameUnknown("MultiAVMP", outer, framework), CBaseSession(MEDIA_SESSION_TYPE_TCP)
{
    if (!framework)
    {
        if (hr)
            *hr = E_FAIL;
        return;
    }
    InitQosManager(framework, 0);
    // Records that a use of the QoS manager is held, so that Teardown gives it back exactly once.
    // The early return above leaves it false, and nothing is given back then.
    m_bQosManager = true;
    JoinFrameExit();
    if (hr)
        *hr = S_OK;
}

void CMultiAVMPImpl::OnFrameExit()
{
    AVMP_LOG("INF:CMultiAVMPImpl::OnFrameExit.\n");
    // The framework's services held here (timers, memory, configuration) go with the framework
    // object: given back now, not by a destruction that may come after it.
    Teardown();
}

CMultiAVMPImpl::~CMultiAVMPImpl() { Teardown(); }

// The order matters: the running sessions end first, then the sources go, then the session base
// stops, and only then are the interfaces they work with released.
void CMultiAVMPImpl::Teardown()
{
    Logout();
    RemoveAllSources();
    // The control thread is gone after Logout; the session base must not touch the interfaces
    // released below.
    CBaseSession::Stop();
    {
        // Login2 and the tick use these interfaces under the same lock, so neither can be halfway
        // through a connect while they are released.
        std::lock_guard<std::mutex> serial(m_connectMutex);
        m_global.Uninitialize();
    }
    // The exchange lets only the first of the two teardowns, at framework exit or at destruction,
    // release the QoS manager.
    if (m_bQosManager.exchange(false))
        UninitQosManager();
}

HRESULT CMultiAVMPImpl::QueryInterface(REFIID iid, void** out)
{
    return GetOwner()->QueryInterface(iid, out);
}

uint32_t CMultiAVMPImpl::AddRef()
{
    return GetOwner()->AddRef();
}

uint32_t CMultiAVMPImpl::Release()
{
    return GetOwner()->Release();
}

HRESULT CMultiAVMPImpl::NonDelegatingQueryInterface(REFIID iid, void** out)
{
    if (!out)
        return E_POINTER;
    if (iid == IID_IMultiAVMP)
        return GetInterface(static_cast<IMultiAVMP*>(this), out);
    if (iid == IID_IKvpAVMP)
        return GetInterface(static_cast<IKvpAVMP*>(this), out);
    return CFrameUnknown::NonDelegatingQueryInterface(iid, out);
}

HRESULT CMultiAVMPImpl::Initialize(IUnknown* audioDevice, IUnknown* renderManager, IUnknown* sessionManager)
{
    return Initialize(audioDevice, renderManager, sessionManager, nullptr);
}

HRESULT CMultiAVMPImpl::Initialize(IUnknown* audioDevice, IUnknown* renderManager, IUnknown* sessionManager,
                                   IConfigCenter* configCenter)
{
    if (!sessionManager)
        return E_POINTER;
    std::lock_guard<std::mutex> serial(m_connectMutex);
    // A second Initialize would leak the first set of references: start from a clean set.
    m_global.Uninitialize();
    const HRESULT hr = m_global.Initialize(GetFramework(), audioDevice, renderManager, sessionManager);
    if (hr != S_OK)
    {
        AVMP_LOG("ERR:CMultiAVMPImpl::Initialize Fail!\n");
        return hr;
    }
    // The session base receives the address of m_global, not a set of its own, which is why
    // Teardown stops the base before it uninitialises m_global.
    SetGlobalInterface(&m_global, configCenter);
    m_bInitialized = true;
    AVMP_LOG("INF:CMultiAVMPImpl::Initialize Success.\n");
    return S_OK;
}

HRESULT CMultiAVMPImpl::Login(const GUID& guid, uint32_t userId, uint32_t checkCode, uint16_t appId,
                              const char* serverAddrLink, const WBASE_NOTIFY* notify)
{
    return Login2(guid, userId, checkCode, appId, serverAddrLink, notify, false);
}

HRESULT CMultiAVMPImpl::Login2(const GUID& guid, uint32_t userId, uint32_t checkCode, uint16_t appId,
                               const char* serverAddrLink, const WBASE_NOTIFY* notify, bool reliable)
{
    // The check code is a credential: the line shows its mask, never the value.
    AVMP_LOG("INF:CMultiAVMPImpl::Login2 UserID[%u] CheckCode[%s] AppID[%u] ServerAddrLink[%s] Notify[%p] "
             "bReliable[%d].\n",
             userId, std::string(Kestrune::kMaskedValue).c_str(), static_cast<unsigned>(appId),
             serverAddrLink ? serverAddrLink : "", static_cast<const void*>(notify), reliable ? 1 : 0);
    if (!serverAddrLink || !notify)
        return E_POINTER;
    HRESULT hr = E_FAIL;
    IC2CTransfer* c2c = nullptr;
    {
        // Held from writing the login state to the end of DoConnect, so a tick cannot reconnect
        // with half of the old login and half of the new. The state lock inside it covers only the
        // writes, because the other threads read through Snapshot.
        std::lock_guard<std::mutex> serial(m_connectMutex);
        {
            std::lock_guard<std::mutex> guard(m_stateMutex);
            std::string text = GuidText(guid);
            // A GUID that yields no text leaves the previous text in place.
            if (!text.empty())
                m_state.guidText = text;
            m_state.userIdText = UIntToString(userId);
            m_state.checkCode = checkCode;
            m_state.appId = appId;
            m_state.loginAddr = serverAddrLink;
            m_state.currentServerAddr = serverAddrLink;
            m_state.notify = *notify;
        }
        // The listens are opened before the connect because a login reply can arrive on the
        // control thread soon after it and restart the receivers, which share these ports.
        OpenUdpListens("Login2");
        c2c = m_global.C2CTransfer();
        if (c2c)
            c2c->Start(&guid, userId, kC2CMulticastAddr, kC2CMulticastPort, this);
        hr = DoConnect();
    }
    // The connect lock has been released by the brace above, as StartTickTimer requires. S_OK only
    // means that the session was started; the login itself is answered later through the
    // notification.
    if (hr == S_OK)
        StartTickTimer();
    AVMP_LOG("INF:CMultiAVMPImpl::Login2 result, Audio udp listen[%d], Video udp listen[%d], C2C[%p] addr[%s]. "
             "result:%d\n",
             static_cast<int>(m_nAudioListen.load()), static_cast<int>(m_nVideoListen.load()),
             static_cast<void*>(c2c), serverAddrLink, static_cast<int>(hr));
    return hr;
}

// Finds one port each for audio and video, going upwards through the configured range. With 10000
// to 19999 and the first two ports taken, audio gets 10002, the loop leaves port at 10003, and the
// video search begins there. An id of 0 means that no listen was opened; that is logged and
// stored, but does not fail the login.
void CMultiAVMPImpl::OpenUdpListens(const char* caller)
{
    ISessionManager2* manager = m_global.SessionManager();
    const uint32_t last = m_lastUdpPort.load();
    // Wider than a port number on purpose: with a last port of 65535 the increment reaches 65536
    // and ends the loop, where 16 bits would wrap to 0.
    uint32_t port = m_firstUdpPort.load();
    uint32_t audio = 0;
    for (; manager && port <= last && audio == 0; ++port)
        audio = manager->AddUdpListen(0, static_cast<uint16_t>(port), false);
    if (audio == 0)
        AVMP_LOG("ERR:CMultiAVMPImpl::%s Create Audio Udp Listen Port Failed.\n", caller);
    m_nAudioListen.store(audio);
    // The video search goes on after the last port tried, and always tries at least one.
    uint32_t video = 0;
    // Reached when audio took the last port or found none: port is then last + 1, for example
    // 20000, and goes back to 19999 for the single video attempt.
    if (port > last)
        port = last;
    do
    {
        if (manager)
            video = manager->AddUdpListen(0, static_cast<uint16_t>(port), false);
        ++port;
    } while (manager && video == 0 && port <= last);
    if (video == 0)
        AVMP_LOG("ERR:CMultiAVMPImpl::%s Create Video Udp Listen Port Failed.\n", caller);
    m_nVideoListen.store(video);
}

void CMultiAVMPImpl::CloseUdpListens()
{
    ISessionManager2* manager = m_global.SessionManager();
    for (std::atomic<uint32_t>* listen : {&m_nAudioListen, &m_nVideoListen})
    {
        // Taking the id and leaving 0 means that a repeated close finds nothing to remove.
        const uint32_t id = listen->exchange(0);
        if (id != 0 && manager)
            manager->RemoveUdpListen(id);
    }
}

// Used for the first connect and for each reconnect of the tick, hence the Stop at the start; the
// caller holds m_connectMutex. The login command is not written here but in OnSessionCreated, once
// the session exists.
HRESULT CMultiAVMPImpl::DoConnect()
{
    CBaseSession::Stop();
    // A private copy keeps the address text valid during Start without holding the state lock,
    // which the session callbacks also need.
    const LoginState state = Snapshot();
    if (!CBaseSession::Start(state.appId, state.loginAddr.c_str(), 0))
    {
        AVMP_LOG("CMultiAVMPImpl::DoConnect start session fail.\n");
        // Clears up after the failed start. The reconnect state is not told of an attempt in this
        // case, since onConnectStart is reached only on success.
        CBaseSession::Stop();
        return E_FAIL;
    }
    m_nControlSessionId.store(GetSessionId());
    m_reconnect.onConnectStart();
    AVMP_LOG("CMultiAVMPImpl::DoConnect sucess.\n");
    return S_OK;
}

void CMultiAVMPImpl::StartTickTimer()
{
    ITimerAllocator* timers = m_global.TimerAllocator();
    // An existing timer is kept, so a second Login2 without a Logout in between does not add
    // another tick.
    if (m_nTimerId.load() != 0 || !timers)
        return;
    const WBASE_NOTIFY target = FrameTimerNotify(static_cast<IWTimer*>(this));
    const uint32_t id = timers->SetTimer(kReconnectTickMs, &target);
    uint32_t none = 0;
    // Two logins at once: the first timer stays, the second goes.
    if (id != 0 && !m_nTimerId.compare_exchange_strong(none, id))
        timers->KillTimer(id);
}

void CMultiAVMPImpl::StopTimer()
{
    // The id is cleared before the timer is killed, so a tick already under way no longer matches
    // it, and of several callers only one kills the timer.
    const uint32_t id = m_nTimerId.exchange(0);
    if (id != 0)
        if (ITimerAllocator* timers = m_global.TimerAllocator())
            timers->KillTimer(id);
}

// Also runs from Teardown when there was no login; the timer and listen ids are then 0 and their
// steps do nothing.
HRESULT CMultiAVMPImpl::Logout()
{
    AVMP_LOG("INF:CMultiAVMPImpl::Logout Start to logout.\n");
    if (IC2CTransfer* c2c = m_global.C2CTransfer())
        c2c->Stop();
    // Before the connect lock: a tick that is waiting for the lock sees the id gone and does
    // nothing, and the timer service may wait here for that tick to return.
    StopTimer();
    std::lock_guard<std::mutex> serial(m_connectMutex);
    // Receivers and senders stop before the UDP listens they share are closed, and the control
    // session goes last.
    StopAllReceivers();
    StopAllSenders();
    m_global.ClearPlaySyncTimes();
    CloseUdpListens();
    CBaseSession::Stop();
    {
        std::lock_guard<std::mutex> guard(m_stateMutex);
        m_pGlobalSink = nullptr;
    }
    // Grants belong to the login that ends here; kept, they could start a sender for a source
    // added afterwards.
    m_grants.Clear();
    AVMP_LOG("INF:CMultiAVMPImpl::Logout End to logout.\n");
    return S_OK;
}

// Decides under the connect lock what is due, then calls the host and the receivers without it.
// One tick does at most one of three things: tell the listener, reconnect by itself, or look after
// lost receivers.
HRESULT CMultiAVMPImpl::OnTimer(uint32_t timerId)
{
    IKvpAVMPListener* dueListener = nullptr;
    bool receivers = false;
    {
        std::lock_guard<std::mutex> serial(m_connectMutex);
        // Tested under the lock because Logout may have run while this tick waited for it. Zero is
        // refused separately, since it would equal the cleared id.
        if (timerId == 0 || timerId != m_nTimerId.load())
            return S_OK;
        if (m_reconnect.ShouldReconnect())
        {
            const LoginState state = Snapshot();
            // In connect mode the listener is told that a reconnect is due and DoConnect is not
            // called; without a listener the stored login is used again.
            if (m_bConnectMode.load() && state.listener)
                dueListener = state.listener;
            else
                DoConnect();
        }
        else
        {
            // Lost receivers are restarted only while the control session counts as connected.
            receivers = m_reconnect.IsConnected();
        }
    }
    // The listener is the host's code: it is told after the lock is let go. The receivers are
    // restarted outside it too (the receiver lock orders them against Logout), since the listener
    // hears of each first.
    if (dueListener)
        dueListener->OnConnectEvent(KVPAVMP_EVENT_RECONNECT);
    if (receivers)
        ReconnectLostReceivers();
    return S_OK;
}

CMultiAVMPImpl::LoginState CMultiAVMPImpl::Snapshot() const
{
    std::lock_guard<std::mutex> guard(m_stateMutex);
    return m_state;
}

void CMultiAVMPImpl::NotifyOwner(uint64_t wparam)
{
    const LoginState state = Snapshot();
    // The value travels in the pointer-sized parameter as a plain number, not as an address to
    // follow. The call is made from a copy of the state, so the owner's code runs without the
    // state lock.
    if (state.notify.nNotifyMode == WBASE_NOTIFYMODE_CALLBACK && state.notify.pfnNotify)
        state.notify.pfnNotify(state.notify.nMsgID, reinterpret_cast<void*>(static_cast<uintptr_t>(wparam)), 0, 0,
                               state.notify.pUserData);
}

std::string CMultiAVMPImpl::BuildUserToken() const
{
    const LoginState state = Snapshot();
    // With prefix 1, GUID text abc and user 7 this gives {1;abc};7 in connect mode and abc;7
    // otherwise.
    if (m_bConnectMode.load())
        return "{" + state.tokenPrefix + ";" + state.guidText + "};" + state.userIdText;
    return state.guidText + ";" + state.userIdText;
}

// Runs on the control thread after a login reply with result 0. The flag is set first, grants left
// from an earlier login are dropped, and only then are the subscriptions restarted on the new
// login.
void CMultiAVMPImpl::OnLoginEstablished()
{
    SetLoggedIn(true);
    m_reconnect.onConnectEstablished();
    m_grants.Clear();
    RestartAllReceivers();
}

void CMultiAVMPImpl::OnSessionCreated(uint16_t sessionId)
{
    m_nControlSessionId.store(sessionId);
    CBaseSession::OnSessionCreated(sessionId);
    const LoginState state = Snapshot();
    // In connect mode no login command is written here: the listener hears of the connection, and
    // the return skips the rest.
    if (m_bConnectMode.load())
    {
        if (state.listener)
            state.listener->OnConnectEvent(KVPAVMP_EVENT_CONNECTED);
        return;
    }
    // The check code keeps its 32 bits but is passed as signed, so 3000000000 goes out as
    // -1294967296.
    Writer().WriteLoginCmd(true, state.guidText.c_str(), state.userIdText.c_str(),
                           static_cast<int32_t>(state.checkCode), sessionId);
}

void CMultiAVMPImpl::OnSessionCreatFailed(uint16_t sessionId)
{
    CBaseSession::OnSessionCreatFailed(sessionId);
    // The owner hears 0 in either mode, while the listener is told only in connect mode. The
    // reconnect state is updated last, and the tick reads it to decide on another attempt.
    NotifyOwner(0);
    const LoginState state = Snapshot();
    if (m_bConnectMode.load() && state.listener)
        state.listener->OnConnectEvent(KVPAVMP_EVENT_CONNECT_FAILED);
    m_reconnect.onSessionCreateFail();
}

// Only logged, as is the reconnected callback below: m_reconnect is not told, so neither changes
// what the tick decides.
void CMultiAVMPImpl::OnSessionReconnecting(uint16_t sessionId)
{
    AVMP_LOG("WAR:CMultiAVMPImpl::OnSessionReconnecting SessionID[%d].\n", sessionId);
}

void CMultiAVMPImpl::OnSessionReconnected(uint16_t sessionId)
{
    AVMP_LOG("WAR:CMultiAVMPImpl::OnSessionReconnected SessionID[%d].\n", sessionId);
}

void CMultiAVMPImpl::OnSessionClosed(uint16_t sessionId)
{
    // Noted before the base class handles the close, so that the next tick already sees the
    // session as closed.
    m_reconnect.onSessionClosed();
    CBaseSession::OnSessionClosed(sessionId);
}

int CMultiAVMPImpl::OnSessionData(const uint8_t* data, uint32_t length, uint16_t sessionId)
{
    // The component passes itself as the command handler, so the handlers for login replies,
    // grants and the rest run on this same control thread before the call returns.
    DispatchMediaServerCmd(data, length, sessionId, *this);
    return 0;
}

// Gives the id from the latest login reply, or 0 before the first one.
HRESULT CMultiAVMPImpl::GetMixerUserID(int32_t* mixerUserId)
{
    if (!mixerUserId)
        return E_POINTER;
    *mixerUserId = m_nMixerUserId.load();
    return S_OK;
}

HRESULT CMultiAVMPImpl::EnableReuseUdpPort(bool enable)
{
    AVMP_LOG("INF:CMultiAVMPImpl::EnableReuseUdpPort Enable[%d].\n", enable ? 1 : 0);
    m_bReuseUdpPort.store(enable);
    return S_OK;
}

} // namespace wmultiavmp
