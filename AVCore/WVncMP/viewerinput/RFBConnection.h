// The viewer's per-view connection controller. It turns the event filter's requests into RFB
// key and pointer events for the view's callbacks: view points become frame-buffer pixels,
// characters and modifier keys become keysyms (modifiers as the profile says). Around that:
// special-key sequences, paste, frame-buffer update requests, reading and writing a stand-alone
// connection's descriptor, the window's title and panels, and the window's operations (tracking
// rectangles, edge scrolling, full screen, the reconnect timer) against a neutral window.
//
// Main (input) thread only. The descriptor, when one is given, is owned and closed by
// TerminateConnection. A stand-alone connection never offers the Video encoding (8): on public
// servers that number is ZlibHex.
#pragma once

#include "viewerinput/ConnectionWindow.h"
#include "viewerinput/InputTimers.h"
#include "WVncMP/view/ViewEvent.h"
#include "viewerprefs/Profile.h"
#include "viewerprefs/StringTable.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vncview::input {

class EventFilter;

class RFBConnection
{
public:
    static constexpr double kFullscreenScrollSeconds = 0.05;
    static constexpr double kEdgeThickness = 10;
    static constexpr const char* kStatisticText = "Statistic data collection\nnot enabled at compiletime";

    // The filter that made the connection; it outlives the connection, as do the timers.
    RFBConnection(EventFilter& filter, IInputTimers& timers);
    ~RFBConnection();
    RFBConnection(const RFBConnection&) = delete;
    RFBConnection& operator=(const RFBConnection&) = delete;

    // server and owner may be null and are not owned.
    void InitWithServer(IServerData* server, const viewerprefs::Profile& profile, IConnectionOwner* owner);
    // As InitWithServer, with the descriptor of a stand-alone connection (owned from now on).
    void InitWithFileHandle(int descriptor, IServerData* server, const viewerprefs::Profile& profile,
                            IConnectionOwner* owner);

    // Neighbours, none owned; each may be null.
    void SetWindow(IConnectionWindow* window) { m_window = window; }
    IConnectionWindow* Window() const { return m_window; }
    void SetManager(IDisplayNameManager* manager) { m_manager = manager; }
    void SetReader(IRfbReader* reader) { m_reader = reader; }
    void SetGeneralPasteboard(const IPasteboard* pasteboard) { m_generalPasteboard = pasteboard; }
    // The texts of "ServerClosed" and "ServerError" (a format with one %s or %@).
    void SetStrings(viewerprefs::StringTable strings) { m_strings = std::move(strings); }
    // What asking for a frame-buffer update does; by default the viewer connection of the window
    // made last is asked (under its send lock).
    void SetUpdateRequester(std::function<void()> request) { m_requestUpdate = std::move(request); }
    // Called once when the connection ends, with the reason (none when the window closed).
    void SetTerminationHandler(std::function<void(const std::optional<std::string>&)> handler)
    {
        m_onTerminate = std::move(handler);
    }

    EventFilter& GetEventFilter() const { return m_filter; }
    const viewerprefs::Profile* GetProfile() const { return m_profile ? &*m_profile : nullptr; }
    int ConnectionHandle() const { return m_descriptor; }
    const std::string& Host() const { return m_host; }

    // ---- input toward the view's callbacks ----
    void MouseAt(view::ViewPoint point, uint32_t buttons);
    void SendKey(uint16_t character, bool pressed);
    void SendModifier(uint32_t modifier, bool pressed);
    void SendCmdOptEsc();
    void SendCtrlAltDel();
    void SendPauseKeyCode();
    void SendBreakKeyCode();
    void SendPrintKeyCode();
    void SendExecuteKeyCode();
    void SendInsertKeyCode();
    void SendDeleteKeyCode();
    // False (nothing typed) when the pasteboard holds neither a string nor file names.
    bool PasteFromPasteboard(const IPasteboard& pasteboard);
    void Paste();
    void ClearAllEmulationStates();

    // ---- drawing and update requests ----
    view::ViewRect VisibleRect() const;
    void PauseDrawing();
    void FlushDrawing();
    float FrameBufferUpdateSeconds() const { return m_frameBufferUpdateSeconds; }
    void SetFrameBufferUpdateSeconds(float seconds) { m_frameBufferUpdateSeconds = seconds; }
    void SetManualFrameBufferUpdates(bool manual) { m_hasManualFrameBufferUpdates = manual; }
    void QueueUpdateRequest();
    void ManuallyUpdateFrameBuffer();
    void CancelFrameBufferUpdateRequest();
    void RequestFrameBufferUpdate();

    // ---- the descriptor ----
    // Reads what the descriptor has and hands it to the reader; the toolkit calls it when the
    // descriptor is readable.
    void ReadAvailable();
    // Hands bytes to the reader until all are consumed; empty data means the server closed.
    void ReadData(const uint8_t* data, size_t length);
    // Writes all bytes; false when the connection ended instead.
    bool WriteBytes(const uint8_t* bytes, uint32_t length);
    // A 4-byte big-endian length, then the text's bytes up to its first NUL.
    bool WriteRFBString(const std::string& text);
    // Ends the connection: closes the window and the descriptor, stops the timers. Once.
    void TerminateConnection(const std::optional<std::string>& reason);
    bool Terminating() const { return m_terminating; }

    // ---- titles and panels ----
    void SetDisplayName(const std::string& name);
    const std::string& Title() const { return m_titleString; }
    void OpenNewTitlePanel();
    void SetNewTitle();
    void OpenOptions();
    void UpdateStatistics();
    void RingBell();

    // ---- the window ----
    void WindowDidDeminiaturize();
    void WindowDidMiniaturize();
    void WindowWillClose();
    WindowSize WindowWillResize(const WindowSize& proposed) { return proposed; }
    void WindowDidResize();
    void WindowDidBecomeKey();
    void WindowDidResignKey();
    void ViewFrameDidChange();
    bool ConnectionIsFullscreen() const { return m_isFullscreen; }
    void ToggleFullscreenMode();
    void MakeConnectionWindowed();
    void MakeConnectionFullscreen() {}
    // The answer of the full-screen question; 1 goes full screen.
    void ConnectionWillGoFullscreen(int returnCode);
    void SetScrollers(bool horizontal, bool vertical);

    void InstallMouseMovedTrackingRect();
    void RemoveMouseMovedTrackingRect();
    void InstallFullscreenTrackingRects();
    void RemoveFullscreenTrackingRects();
    void MouseEntered(TrackingTag tag);
    void MouseExited(TrackingTag tag);
    void BeginFullscreenScrolling();
    void EndFullscreenScrolling();
    bool FullscreenScrolling() const { return m_autoscrollTimer != nullptr; }

    void ResetReconnectTimer() { m_reconnectTimer.reset(); }
    void StartReconnectTimer() { ResetReconnectTimer(); }
    void ReconnectTimerTimeout();
    bool AutoReconnect() const { return m_autoReconnect; }

private:
    void Prepare(IServerData* server, const viewerprefs::Profile& profile, IConnectionOwner* owner);
    void FinishInit(IServerData* server);
    void SendKeySym(uint32_t keysym, bool pressed);
    void DoQueueUpdateRequest();
    WindowSize MaxSizeForWindowSize(const WindowSize& size) const;
    std::string ServerErrorText(int error) const;
    // Ends with "ServerClosed" for a broken pipe, else "ServerError".
    void EndForError(int error);
    void CloseDescriptor();

    EventFilter& m_filter;
    IInputTimers& m_timers;
    IConnectionWindow* m_window = nullptr;
    IDisplayNameManager* m_manager = nullptr;
    IRfbReader* m_reader = nullptr;
    IServerData* m_server = nullptr;
    IConnectionOwner* m_owner = nullptr;
    const IPasteboard* m_generalPasteboard = nullptr;
    viewerprefs::StringTable m_strings;
    std::function<void()> m_requestUpdate;
    std::function<void(const std::optional<std::string>&)> m_onTerminate;
    std::optional<viewerprefs::Profile> m_profile;

    int m_descriptor = -1;
    std::string m_titleString;
    std::string m_realDisplayName;
    std::string m_host;
    bool m_terminating = false;
    uint32_t m_lastMask = 0;
    bool m_horizontalScroll = false;
    bool m_verticalScroll = false;
    bool m_updateRequested = false;
    bool m_autoReconnect = false;
    bool m_isFullscreen = false;
    view::ViewRect m_windowedFrame;
    uint32_t m_styleMask = 0;
    std::array<TrackingTag, 4> m_edgeTags{}; // left, top, right, bottom
    TrackingTag m_currentTrackingTag = 0;
    TrackingTag m_mouseMovedTrackingTag = 0;
    std::unique_ptr<IInputTimer> m_reconnectTimer;
    std::unique_ptr<IInputTimer> m_autoscrollTimer;
    std::unique_ptr<IInputTimer> m_frameUpdateTimer;
    float m_frameBufferUpdateSeconds = 0;
    bool m_hasManualFrameBufferUpdates = false;
};

} // namespace vncview::input
