// The desktop-share viewer component: views, and optionally controls, the desktop another
// participant shares. It owns the share's session, the framing processor over it, a thread of
// its own and, once the server accepted its login, the RFB connection that draws the host's
// updates into a viewer window.
//
// Threads: the owner calls the interface; the session layer's callback only posts to the
// viewer thread's queue, which is the one hand-over; the viewer thread runs the session events,
// the framing and every RFB read, decode and draw. Writes toward the server (login, byes,
// queued pieces, the connection's messages) hold the send lock. The owner is notified from the
// viewer thread, never under a lock of the component.
#pragma once

#include "WVncMP/IImageGetter.h"
#include "WVncMP/IVncViewMP.h"
#include "WVncMP/VncViewConfig.h"
#include "WVncMP/vncmp/IVncMPMsgReader.h"
#include "WVncMP/vncmp/VncMPMsgProcessor.h"
#include "WVncMP/vncview/CViewWindow.h"
#include "framework/FrameUnknown.h"
#include "wbase/WElementAllocator.h"
#include "wbase/WMsgQueue.h"
#include "wbase/WNotify.h"
#include "wbase/WThread.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

class IMemoryAllocator;
class ISessionManager2;

namespace vncview {

class CVNCViewConnection;

// A message of the viewer thread; time is the tick of posting.
struct WBASE_MSGEX
{
    int32_t nMsgID = 0;
    void* pParam = nullptr;
    uint64_t nParam = 0;
    uint32_t dwTime = 0;
};

enum : int32_t
{
    VNCVIEW_MSG_SESSION = 1100, // pointer: the session event code; integer: the session id
    VNCVIEW_MSG_CONFIG = 1101,  // pointer: a VncViewConfig copy the thread deletes
    VNCVIEW_MSG_QUIT = 199,
};

class CVncViewMP : public IVncViewMP,
                   public IImageGetter,
                   public FRAMEWORKSDK::CFrameUnknown,
                   public WBASELIB::WThread,
                   public vncmp::IVncMPMsgReader
{
public:
    static constexpr uint32_t kReassemblyCapacity = 4194304;
    static constexpr uint32_t kQueueCapacity = 1000;
    static constexpr uint32_t kPoolBlock = 100;
    static constexpr uint32_t kWaitMs = 2000;
    // Session events taken for one announcement before the thread's other messages come first.
    static constexpr uint32_t kEventsPerTurn = 32;
    // A message that waited this long makes the connection skip drawing.
    static constexpr uint32_t kLateMs = 1000;

    // The class table's create function: null without hr; E_FAIL without a framework object.
    static FRAMEWORKSDK::INonDelegatingUnknown* CreateInstance(IUnknown* outer, IUnknown* framework, HRESULT* hr);

    CVncViewMP(IUnknown* outer, IUnknown* framework);
    ~CVncViewMP() override;

    HRESULT QueryInterface(REFIID iid, void** out) override { return GetOwner()->QueryInterface(iid, out); }
    uint32_t AddRef() override { return GetOwner()->AddRef(); }
    uint32_t Release() override { return GetOwner()->Release(); }
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** out) override;

    // IVncViewMP
    HRESULT Initialize(IUnknown* sessionManager, const WBASE_NOTIFY* notify) override;
    HRESULT StartView(const GUID* shareId, uint32_t localUserId, uint32_t remoteUserId, uint32_t checkCode,
                      uint16_t appId, const char* serverAddr, const VncViewConfig* config) override;
    HRESULT SetConfig(const VncViewConfig* config) override;
    HRESULT GetConfig(VncViewConfig* config) override;
    HRESULT StopView() override;
    HRESULT SetViewOption(uintptr_t option) override;

    // IImageGetter: the viewer has no picture to give.
    void* GetImage() override { return nullptr; }

    // vncmp::IVncMPMsgReader, on the viewer thread.
    int32_t OnViewLoginRep(const uint8_t* shareId, uint32_t firstValue, uint32_t secondValue,
                           uint16_t result) override;
    int32_t OnViewBye(const uint8_t* shareId, uint32_t firstUserId, uint32_t secondUserId) override;
    int32_t OnVncData(const uint8_t* data, uint32_t length) override;

    // The session layer's notification: posts the event to the viewer thread. Always true.
    static bool SessionNotify(uint32_t msgId, void* code, uint64_t sessionId, uint32_t reserved, void* user);

    bool LoggedIn() const { return m_bLoggedIn.load(); }
    // The connection's input side, where a window sends its keys and pointer (the memory window
    // sends none, so an owner that shows the frames itself sends them here): none before the
    // first login. For the owner's thread; valid until StopView.
    CViewWindow::Callback* Input();
    uint16_t SessionId() const { return m_sessionId.load(); }

protected:
    uint32_t ThreadProc() override;
    void OnFrameExit() override;

private:
    using Element = WBASELIB::WElementAllocator<WBASE_MSGEX>::it;

    void ReleaseServices();
    bool Post(int32_t id, void* pointer, uint64_t value);
    // Gives an element back, with the settings copy a config message carries.
    void Discard(Element* element);
    void Handle(const WBASE_MSGEX& msg);
    void ApplyConfig(const VncViewConfig& config);
    void HandleSession(uint16_t sessionId);
    void ProcessSessionEvent(const SESSION_EVENT2& event);
    // Closes the session the component holds, if any.
    void CloseSession();
    void Notify(uint32_t code, uint64_t first, uint64_t second);
    void ReportViewChange();
    // On the viewer thread when its queue stayed empty for a wait.
    void AskOwedUpdate();
    void RunLoop();

    IMemoryAllocator* m_pAllocator = nullptr;
    ISessionManager2* m_pSessions = nullptr;
    WBASE_NOTIFY m_notify{};

    vncmp::CVncMPMsgProcessor m_processor;
    // Guards the processor's send side and every write of the connection.
    std::recursive_mutex m_sendLock;
    // Held while a session is made and bound, so the thread sees its id and a bound processor.
    std::mutex m_sessionLock;
    std::atomic<uint16_t> m_sessionId{0};

    std::mutex m_stateLock; // guards the settings, the view option and the connection pointer
    VncViewConfig m_applied;
    VncViewConfig m_current;
    bool m_bMemoryRender = false;
    uintptr_t m_viewOption = 0;
    std::unique_ptr<CVNCViewConnection> m_connection;
    // What the bad-data report points to; written by the viewer thread only.
    VncViewConfig m_reportedConfig;

    GUID m_shareId{};
    uint32_t m_localUserId = 0;
    uint32_t m_remoteUserId = 0;
    uint32_t m_checkCode = 0;
    uint16_t m_appId = 0;

    std::atomic<bool> m_bStarted{false};
    std::atomic<bool> m_bLoggedIn{false};
    std::atomic<bool> m_bNotifyEnabled{false};
    std::atomic<bool> m_bStop{false};

    WBASELIB::WElementAllocator<WBASE_MSGEX> m_pool{kPoolBlock};
    WBASELIB::WMsgQueue<WBASE_MSGEX> m_queue{kQueueCapacity};
};

} // namespace vncview
