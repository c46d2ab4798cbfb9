// The host component's caller-side operations: creation, the interfaces, Initialize,
// StartHost, the settings, volume, external media, GetImage and StopHost.
#include "vnchost/CVncHostMP.h"

#include "WVncMP/vncmp/VNCHostSocket.h"
#include "framework/IConfigCenter.h"
#include "framework/IMemoryAllocator.h"
#include "log/Log.h"
#include "sessionmanager/isessionmanager.h"
#include "vnchost/CVNCHostConnection.h"
#include "vnchost/GrabScale.h"
#include "vnchost/HostSecurityFactory.h"
#include "vnchost/ShareGeometry.h"
#include "vnchost/VncHostClass.h"

#include <cstring>

namespace vnchost {

namespace {

constexpr int32_t kSessionType = 2;
// Session options 0x1000 and 0x1001: the socket's send buffer and the network's send queue.
constexpr int32_t kSessionBufferOption = 0x1000;
constexpr int32_t kSessionQueueOption = 0x1001;
constexpr int32_t kSessionBufferBytes = 0x4000;

// Stands in for a display that cannot be reached: the viewers' input goes nowhere.
class NoInjector final : public platform::IInputInjector
{
public:
    void Key(uint32_t, bool) override {}
    void Motion(int32_t, int32_t) override {}
    void Button(uint32_t, bool) override {}
    void NudgeDisplayAwake() override {}
};

} // namespace

FRAMEWORKSDK::INonDelegatingUnknown* CreateVncHostMP(IUnknown* outer, IUnknown* framework, HRESULT* hr)
{
    return CVncHostMP::CreateInstance(outer, framework, hr);
}

FRAMEWORKSDK::INonDelegatingUnknown* CVncHostMP::CreateInstance(IUnknown* outer, IUnknown* framework, HRESULT* hr)
{
    if (!framework) {
        if (hr)
            *hr = E_FAIL;
        return nullptr;
    }
    return CreateWith(outer, framework, CreateX11HostPlatform(), hr);
}

FRAMEWORKSDK::INonDelegatingUnknown* CVncHostMP::CreateWith(IUnknown* outer, IUnknown* framework, HostPlatform parts,
                                                            HRESULT* hr)
{
    if (!framework) {
        if (hr)
            *hr = E_FAIL;
        return nullptr;
    }
    auto* self = new CVncHostMP(outer, framework, std::move(parts));
    if (hr)
        *hr = S_OK;
    return static_cast<FRAMEWORKSDK::CFrameUnknown*>(self);
}

CVncHostMP::CVncHostMP(IUnknown* outer, IUnknown* framework, HostPlatform parts)
    : CFrameUnknown("VncHostMP", outer, framework), m_platform(std::move(parts))
{
    platform::IInputInjector* injector = m_platform.injector.get();
    if (!injector) {
        m_noInjector = std::make_unique<NoInjector>();
        injector = m_noInjector.get();
    }
    if (!m_platform.screen)
        m_platform.screen = std::make_unique<HostScreenSource>(nullptr, nullptr, nullptr);
    m_desktop = std::make_unique<SCustomDesktop>(*m_platform.screen, *injector);
    m_security = std::make_unique<HostSecurityFactory>();
    m_server = std::make_unique<rfb::VNCServerST>("Mac Server", m_desktop.get(), m_security.get());
    FRAMEWORKSDK::CFramePtr<IConfigCenter> config;
    if (framework)
        framework->QueryInterface(IID_IConfigCenter, config.Out());
    m_sound = FRAMEWORKSDK::CFramePtr<VNCHostSoundSource>::Adopt(VNCHostSoundSource::Create(config.Get()));
    JoinFrameExit();
}

CVncHostMP::~CVncHostMP()
{
    StopHost();
    JoinHostThread();
    // The server stops the desktop it was given; both go before the parts they use.
    m_server.reset();
    m_desktop.reset();
    if (m_pSessionManager)
        m_pSessionManager->Release();
    if (m_pAllocator)
        m_pAllocator->Release();
}

void CVncHostMP::OnFrameExit()
{
    // The session manager and the pools go with the framework: the share and its thread end
    // before them.
    StopHost();
    JoinHostThread();
}

HRESULT CVncHostMP::QueryInterface(REFIID iid, void** out)
{
    return GetOwner()->QueryInterface(iid, out);
}

uint32_t CVncHostMP::AddRef()
{
    return GetOwner()->AddRef();
}

uint32_t CVncHostMP::Release()
{
    return GetOwner()->Release();
}

HRESULT CVncHostMP::NonDelegatingQueryInterface(REFIID iid, void** out)
{
    if (!out)
        return E_POINTER;
    if (iid == IID_IVncHostMP)
        return GetInterface(static_cast<IVncHostMP*>(this), out);
    if (iid == IID_IImageGetter)
        return GetInterface(static_cast<IImageGetter*>(this), out);
    return CFrameUnknown::NonDelegatingQueryInterface(iid, out);
}

HRESULT CVncHostMP::Initialize(IUnknown* sessionManager, const WBASE_NOTIFY* notify, IMultiAVMP* avmp,
                               IAudioDevice* audioDevice)
{
    KES_LOGT("host Initialize session[%p] notify[%p] avnet[%p], audiodevice[%p]", static_cast<void*>(sessionManager),
             static_cast<const void*>(notify), static_cast<void*>(avmp), static_cast<void*>(audioDevice));
    if (!sessionManager || !notify)
        return E_POINTER;
    ISessionManager2* sessions = nullptr;
    HRESULT hr = sessionManager->QueryInterface(IID_ISessionManager2, reinterpret_cast<void**>(&sessions));
    if (hr != S_OK || !sessions)
        return hr != S_OK ? hr : E_FAIL;
    IMemoryAllocator* allocator = nullptr;
    hr = GetFramework()->QueryInterface(IID_IMemoryAllocator, reinterpret_cast<void**>(&allocator));
    if (hr != S_OK || !allocator) {
        sessions->Release();
        return hr != S_OK ? hr : E_FAIL;
    }
    // A second Initialize replaces the first set of references.
    if (m_pSessionManager)
        m_pSessionManager->Release();
    if (m_pAllocator)
        m_pAllocator->Release();
    m_pSessionManager = sessions;
    m_pAllocator = allocator;
    m_notify = *notify;
    m_pAvmp = avmp;
    m_pAudioDevice = audioDevice;
    return S_OK;
}

HRESULT CVncHostMP::StartHost(const GUID* shareId, uint32_t localUserId, uint32_t checkCode, uint16_t appId,
                              const char* serverAddr, const VncHostConfig* config)
{
    if (!config || !serverAddr || !m_pSessionManager || !shareId)
        return E_POINTER;
    // A running share is ended before another starts, so one thread and session at most.
    if (m_bRunning.load())
        StopHost();
    JoinHostThread();
    KES_LOGT("StartHost LocalUserID[%d] appid[%d] server[%s]", static_cast<int>(localUserId), appId, serverAddr);
    m_adaptation.ResetParams();
    InternalSetConfig(*config);
    m_adaptation.SetQualityBias(config->nQualityBias);
    m_shareId = *shareId;
    m_localUserId = localUserId;
    m_checkCode = checkCode;
    m_appId = appId;
    if (m_platform.keepAwake)
        m_keepAwake = m_platform.keepAwake();

    // The session and the framing exist before the thread that serves their events starts.
    WBASE_NOTIFY sessionNotify{};
    sessionNotify.nNotifyMode = WBASE_NOTIFYMODE_CALLBACK;
    sessionNotify.pfnNotify = &CVncHostMP::SessionCallback;
    sessionNotify.nMsgID = kMsgSessionEvent;
    sessionNotify.pUserData = this;
    const uint16_t session = m_pSessionManager->CreateSession(serverAddr, kSessionType, appId, &sessionNotify);
    if (session == 0) {
        m_keepAwake.reset();
        return E_FAIL;
    }
    m_sessionId.store(session);
    if (!m_processor.Init(m_pSessionManager, m_pAllocator, this, session, kHostReassemblyCapacity)) {
        m_pSessionManager->CloseSession(session);
        m_sessionId.store(0);
        m_keepAwake.reset();
        return E_FAIL;
    }
    const int32_t bytes = kSessionBufferBytes;
    m_pSessionManager->SetSessionOption(session, kSessionBufferOption, &bytes, sizeof(bytes));
    m_pSessionManager->SetSessionOption(session, kSessionQueueOption, &bytes, sizeof(bytes));

    m_bRunning.store(true);
    Start();
    PostMessage(kMsgApplyShareRect, nullptr, 0);
    return S_OK;
}

HRESULT CVncHostMP::SetConfig(const VncHostConfig* config)
{
    if (!config)
        return E_POINTER;
    const bool soundBefore = Settings().bShareSound != 0;
    InternalSetConfig(*config);
    PostMessage(kMsgApplyShareRect, nullptr, 1);
    const bool soundNow = config->bShareSound != 0;
    if (soundNow != soundBefore) {
        if (soundNow)
            StartAudioShare();
        else
            StopAudioShare();
    }
    return S_OK;
}

HRESULT CVncHostMP::GetConfig(VncHostConfig* config)
{
    if (!config)
        return E_POINTER;
    *config = Settings();
    return S_OK;
}

VncHostConfig CVncHostMP::Settings() const
{
    std::lock_guard<std::mutex> guard(m_settingsLock);
    return m_settings;
}

void CVncHostMP::InternalSetConfig(const VncHostConfig& config)
{
    KES_LOGT("InternalSetConfig mode[%d] pos[%d %d %d %d] processid[%d] wnd[%p] bSupportsDesktopResize[%d] "
             "useMirror[%d]sound[%d] nQualityBias[%d] fn[%p]",
             config.nShareMode, config.rcShare[0], config.rcShare[1], config.rcShare[2], config.rcShare[3],
             static_cast<int>(config.dwSharedProcessID), config.hSharedWnd, config.bSupportsDesktopResize,
             config.bUseMirrorDriver, config.bShareSound, config.nQualityBias, config.pfnReserved);
    VncHostConfig copy = config;
    const ShareRect rounded = RoundShareRect({copy.rcShare[0], copy.rcShare[1], copy.rcShare[2], copy.rcShare[3]});
    copy.rcShare[0] = rounded.left;
    copy.rcShare[1] = rounded.top;
    copy.rcShare[2] = rounded.right;
    copy.rcShare[3] = rounded.bottom;
    std::lock_guard<std::mutex> guard(m_settingsLock);
    m_settings = copy;
}

void CVncHostMP::StartAudioShare()
{
    if (!m_bLoggedIn.load() || !m_pAudioDevice || !m_pAvmp || !Settings().bShareSound || m_bAudioStarted.load())
        return;
    if (m_sound->StartShareAudio(m_pAvmp, m_pAudioDevice, Settings().nShareMode) != S_OK) {
        KES_LOGT("set add source fail!");
        return;
    }
    m_bAudioStarted.store(true);
}

void CVncHostMP::StopAudioShare()
{
    if (!m_pAudioDevice || !m_bAudioStarted.load())
        return;
    m_sound->StopShareAudio();
    m_bAudioStarted.store(false);
}

HRESULT CVncHostMP::SetAudioVolume(int32_t volume)
{
    if (!m_bAudioStarted.load()) {
        KES_LOGT("ERR::CVncHostMP::SetAudioVolume, Audio share is not started.");
        return E_FAIL;
    }
    m_sound->SetVolumePercent(volume);
    return S_OK;
}

HRESULT CVncHostMP::GetAudioVolume(int32_t* volume)
{
    if (!volume)
        return E_POINTER;
    if (!m_bAudioStarted.load())
        return E_FAIL;
    *volume = m_sound->GetVolumeLevel();
    return S_OK;
}

HRESULT CVncHostMP::StopHost()
{
    KES_LOGT("StopHost");
    StopAudioShare();
    m_bAudioStarted.store(false);
    m_bLoggedIn.store(false);
    // From here on the host thread takes no further request and writes no further update,
    // and no notification follows StopHost.
    m_bRunning.store(false);
    // The farewell goes from this thread, not the host's: that one may be busy with an update
    // for a long while, and the relay and its viewers must see the share end now. The bye
    // touches nothing of the framing that the host thread uses.
    if (const uint16_t session = m_sessionId.exchange(0); session != 0 && m_pSessionManager) {
        // Sent twice: the server drops a share on the first that arrives.
        m_processor.SendHostBye(m_shareId, m_localUserId);
        m_processor.SendHostBye(m_shareId, m_localUserId);
        m_pSessionManager->CloseSession(session);
    }
    // Asked, not waited for: the thread ends once its current job is over and removes the
    // connection itself. Without a thread the removal is this thread's.
    WThread::PostQuitMessage();
    if (!WThread::IsRunning())
        ReleaseConnection();
    {
        std::lock_guard<std::mutex> guard(m_imageLock);
        m_imageGrabber.reset();
        std::vector<uint8_t>().swap(m_image);
    }
    m_keepAwake.reset();
    return S_OK;
}

void CVncHostMP::JoinHostThread()
{
    // Safe from any thread and holds no lock while it joins.
    WThread::Stop();
    ReleaseConnection();
}

void CVncHostMP::ReleaseConnection()
{
    std::lock_guard<std::mutex> serial(m_stopLock);
    m_processor.Destroy();
    if (m_socket) {
        // Deletes the connection and stops the desktop when it was the last one.
        m_server->removeSocket(m_socket.get());
        m_connection = nullptr;
        m_socket.reset();
    }
}

HRESULT CVncHostMP::InputVideoData(const void* data, uint32_t length)
{
    if (Settings().nShareMode != 4 || !data)
        return E_FAIL;
    m_frames.AppendFrame(static_cast<const uint8_t*>(data), length);
    return S_OK;
}

HRESULT CVncHostMP::InputAudioData(const void* data, uint32_t length)
{
    if (Settings().nShareMode != 4 || !m_bAudioStarted.load())
        return E_FAIL;
    m_sound->PutAudio(data, length);
    return S_OK;
}

const uint8_t* CVncHostMP::GetImage(int32_t* width, int32_t* height)
{
    std::lock_guard<std::mutex> guard(m_imageLock);
    const auto size = m_platform.imageGeometry ? m_platform.imageGeometry->MainScreenSize() : std::nullopt;
    if (!size || size->width <= 0 || size->height <= 0 || !m_platform.imageGrabbers)
        return nullptr;
    // A display that changed size gets a grabber and a buffer of its new size.
    if (!m_imageGrabber || !(m_imageSize == *size)) {
        m_imageGrabber = m_platform.imageGrabbers({0, 0, size->width, size->height});
        m_imageSize = *size;
    }
    if (!m_imageGrabber)
        return nullptr;
    const auto picture = m_imageGrabber->Grab();
    if (!picture || picture->width != size->width || picture->height != size->height)
        return nullptr;
    const size_t bytes = static_cast<size_t>(size->width) * static_cast<size_t>(size->height) * 4;
    try {
        m_image.resize(bytes);
    } catch (const std::bad_alloc&) {
        KES_LOGT("Malloc %d for image fail!.", static_cast<int>(bytes));
        return nullptr;
    }
    Subsample({picture->bgra, picture->width, picture->height, picture->width * 4}, 1,
              {m_image.data(), size->width, size->height, size->width * 4});
    if (width)
        *width = size->width;
    if (height)
        *height = size->height;
    return m_image.data();
}

} // namespace vnchost
