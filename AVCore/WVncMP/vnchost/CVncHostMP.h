// The desktop-share host component ("VncHostMP"): shares the local screen with the room as an
// RFB server whose one connection is the desktop-share server with every viewer behind it, its
// bytes carried by the share's framing over one session. The caller's operations run on the
// caller's thread; session events, the login reply, RFB traffic, grabs and injection run on
// the host's own thread, which also calls the caller's notify function (1 login succeeded,
// 2 login failed or no session, 3 the share ended from the server side, 4 the host thread
// ended while the share was running). The two threads share the settings under a lock and a
// few flags; the rest belongs to one of them.
#pragma once

#include "WVncMP/IVncHostMP.h"
#include "WVncMP/rfb/server/VNCServerST.h"
#include "WVncMP/vncmp/IVncMPMsgReader.h"
#include "WVncMP/vncmp/VncMPMsgProcessor.h"
#include "framework/FramePtr.h"
#include "framework/FrameUnknown.h"
#include "vnchost/HostH264FrameQueue.h"
#include "vnchost/HostPlatform.h"
#include "vnchost/HostVideoAdaptation.h"
#include "vnchost/IImageGetter.h"
#include "vnchost/SCustomDesktop.h"
#include "vnchost/VNCHostSoundSource.h"
#include "vnchost/VncHostConfig.h"
#include "wbase/WThread.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

class IMemoryAllocator;
class ISessionManager2;

namespace vnchost {

class CVNCHostConnection;
class CVNCHostSocket;

// Thread messages of the host thread.
inline constexpr uint32_t kMsgSessionEvent = 1100;
inline constexpr uint32_t kMsgApplyShareRect = 1101;
inline constexpr uint32_t kMsgFeedback = 1106;

// Notification events.
inline constexpr uint32_t kEventLoggedIn = 1;
inline constexpr uint32_t kEventLoginFailed = 2;
inline constexpr uint32_t kEventShareEnded = 3;
inline constexpr uint32_t kEventThreadEnded = 4;

// The host's output buffer; it grows when one update needs more.
inline constexpr size_t kHostOutBufferSize = 0x400000;
// Bytes the framing may collect of one received block.
inline constexpr uint32_t kHostReassemblyCapacity = 2048;

class CVncHostMP final : public IVncHostMP,
                         public IImageGetter,
                         public FRAMEWORKSDK::CFrameUnknown,
                         private WBASELIB::WThread,
                         private vncmp::IVncMPMsgReader,
                         private AdaptationTarget
{
public:
    // The class row's create function: the X11 desktop. Answers the non-delegating unknown,
    // or nothing (with *hr failed) without a framework object.
    static FRAMEWORKSDK::INonDelegatingUnknown* CreateInstance(IUnknown* outer, IUnknown* framework, HRESULT* hr);
    // The same over the parts given (tests hand in stand-ins).
    static FRAMEWORKSDK::INonDelegatingUnknown* CreateWith(IUnknown* outer, IUnknown* framework, HostPlatform parts,
                                                           HRESULT* hr);

    HRESULT QueryInterface(REFIID iid, void** out) override;
    uint32_t AddRef() override;
    uint32_t Release() override;
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** out) override;

    HRESULT Initialize(IUnknown* sessionManager, const WBASE_NOTIFY* notify, IMultiAVMP* avmp,
                       IAudioDevice* audioDevice) override;
    HRESULT StartHost(const GUID* shareId, uint32_t localUserId, uint32_t checkCode, uint16_t appId,
                      const char* serverAddr, const VncHostConfig* config) override;
    HRESULT SetConfig(const VncHostConfig* config) override;
    HRESULT GetConfig(VncHostConfig* config) override;
    HRESULT SetAudioVolume(int32_t volume) override;
    HRESULT GetAudioVolume(int32_t* volume) override;
    // Takes the stop before anything further is served, sends the bye twice, closes the
    // session and lets the keep-awake hold go, without waiting for the host thread: an update
    // it is grabbing or encoding is dropped, and the thread then removes the RFB connection and
    // ends. Releasing the component (or the framework's exit) waits for that end.
    HRESULT StopHost() override;
    HRESULT InputVideoData(const void* data, uint32_t length) override;
    HRESULT InputAudioData(const void* data, uint32_t length) override;

    const uint8_t* GetImage(int32_t* width, int32_t* height) override;

private:
    CVncHostMP(IUnknown* outer, IUnknown* framework, HostPlatform parts);
    ~CVncHostMP() override;

    void OnFrameExit() override;
    // Waits for the host thread's end, then removes what it served the share with.
    void JoinHostThread();
    // The framing's queue, the RFB connection and its socket; by the host thread as it ends on
    // a stop, else by the caller once no thread runs.
    void ReleaseConnection();

    // Host thread (CVncHostThread.cpp).
    uint32_t ThreadProc() override;
    void Dispatch(const WBASE_MSG& msg);
    void HandleSessionEvents(uint16_t sessionId);
    // Closes the session and forgets it.
    void DropSession();
    // The share rectangle for the display and the settings; the connection gets the settings
    // when the rectangle changed or when applyAnyway is set (a settings change).
    void ApplyShareRect(bool applyAnyway);
    // The changed areas of the screen, in frame-buffer coordinates, marked in the server.
    void MarkDamage();
    void CreateConnection();
    bool ConnectionClosing();
    void Notify(uint32_t event);

    // The adaptation step's view of the share (host thread).
    void ApplyVideoParams(int32_t frameRate, int32_t quality) override;
    size_t QueuedCount() override;
    void ApplyShareRect() override { ApplyShareRect(false); }
    void RequestUpdate(bool incremental) override;

    int32_t OnHostLoginRep(const uint8_t* shareId, uint32_t value, uint16_t result, uint8_t version) override;
    int32_t OnHostBye(const uint8_t* shareId, uint32_t userId) override;
    int32_t OnVncData(const uint8_t* data, uint32_t length) override;
    int32_t OnFeedBack(uint16_t total, uint16_t weak, uint16_t delay, uint16_t flowCmd) override;

    static bool SessionCallback(uint32_t msgId, void* p1, uint64_t p2, uint32_t reserved, void* user);

    VncHostConfig Settings() const;
    void InternalSetConfig(const VncHostConfig& config);
    void StartAudioShare();
    void StopAudioShare();

    ISessionManager2* m_pSessionManager = nullptr;
    IMemoryAllocator* m_pAllocator = nullptr;
    WBASE_NOTIFY m_notify{};
    IMultiAVMP* m_pAvmp = nullptr;
    IAudioDevice* m_pAudioDevice = nullptr;

    GUID m_shareId{};
    uint32_t m_localUserId = 0;
    uint32_t m_checkCode = 0;
    uint16_t m_appId = 0;
    std::atomic<uint16_t> m_sessionId{0};
    std::atomic<bool> m_bRunning{false};
    std::atomic<bool> m_bLoggedIn{false};
    std::atomic<bool> m_bAudioStarted{false};
    uint8_t m_serverVersion = 0;
    // The host thread's, once it runs; StartHost resets its parameters before it starts.
    HostVideoAdaptation m_adaptation;

    mutable std::mutex m_settingsLock;
    VncHostConfig m_settings; // under m_settingsLock

    HostPlatform m_platform;
    std::unique_ptr<platform::IInputInjector> m_noInjector;
    HostH264FrameQueue m_frames;
    // Made in the constructor, so never null; the host holds one reference.
    FRAMEWORKSDK::CFramePtr<VNCHostSoundSource> m_sound;
    std::unique_ptr<platform::IKeepAwake> m_keepAwake;

    std::mutex m_stopLock; // ReleaseConnection, from whichever thread gets there

    // Host thread while it runs; the caller's once no thread runs.
    vncmp::CVncMPMsgProcessor m_processor;
    std::unique_ptr<SCustomDesktop> m_desktop;
    std::unique_ptr<rfb::SSecurityFactory> m_security;
    std::unique_ptr<rfb::VNCServerST> m_server;
    std::unique_ptr<CVNCHostSocket> m_socket;
    CVNCHostConnection* m_connection = nullptr; // owned by the server's client list

    // GetImage's picture, on the caller's thread.
    std::mutex m_imageLock;
    std::unique_ptr<platform::IScreenGrabber> m_imageGrabber;
    platform::ScreenSize m_imageSize;
    std::vector<uint8_t> m_image;
};

} // namespace vnchost
