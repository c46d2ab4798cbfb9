// The RFB client of one viewed share. The viewer component feeds it every block of the host's
// stream; it runs the client side of the handshake (security None only), creates the viewer
// window at server initialisation, draws every decoded rectangle into it, asks the host for one
// update at a time, sends the window's key, pointer and clipboard input when the settings allow
// it, and keeps the receive statistics.
//
// Threads: everything runs on the viewer thread except the input events and requestUpdate, which come from the
// window's thread, and getConfig, which the owner calls. Every write to the host (input events,
// update requests, the handshake's answers) runs whole under the owner's send lock, which also
// guards the framing processor's send side. The settings and what getConfig reports live under
// a lock of their own.
#pragma once

#include "WVncMP/VncViewConfig.h"
#include "WVncMP/rfb/viewer/CConnection.h"
#include "WVncMP/vncmp/VNCClientMsgReader.h"
#include "WVncMP/vncmp/VNCHostInStream.h"
#include "WVncMP/vncmp/VNCHostOutStream.h"
#include "WVncMP/vncview/CViewWindow.h"
#include "WVncMP/vncview/FrameStatistics.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace vncmp {
class CVncMPMsgProcessor;
}

namespace vncview {

class CVNCViewConnection : public rfb::CConnection, public CViewWindow::Callback, public CMsgHandlerEx
{
public:
    // Milliseconds of a monotonic clock, differences taken in 32 bits.
    using TickSource = std::function<uint32_t()>;

    // Without a tick source the system up-time clock is used.
    explicit CVNCViewConnection(TickSource ticks = {});
    ~CVNCViewConnection() override;

    // The given settings become current (the current ones previous), with the memory-render
    // flag and the frame sink (an IVncFrameSink*) for the window made at server initialisation.
    // Nothing is applied to a window here.
    void setConfig(const VncViewConfig& config, bool memoryRender, uintptr_t frameSink);
    // Applies the current settings to the window (a changed parent, the drawing rectangle).
    void applyConfig();
    // Binds the connection to the framing processor (not owned); sendLock guards its send
    // side and outlives the connection. Enters the protocol-version state. True.
    bool init(vncmp::CVncMPMsgProcessor* processor, std::recursive_mutex* sendLock);
    // One block of the host's stream, read in place. Exceptions of the RFB library propagate.
    // 1.
    int processData(const uint8_t* data, uint32_t length);
    // Drops the streams and the window.
    void close(const char* reason);
    // The current settings, with the drawing rectangle the window last reported.
    void getConfig(VncViewConfig* out);
    // Whether the window's drawing rectangle changed, with its two packed sizes.
    bool checkViewChanged(uint32_t* drawing, uint32_t* desktop);
    // The viewer thread is a second or more behind its queue: images are not drawn and no
    // update is asked for until it catches up.
    void setLate(bool late) { m_bLate = late; }

    CViewWindow* window() const { return m_window.get(); }
    // Update requests made by every connection since the last bit-rate line.
    static uint32_t PendingRequestCount();

    // rfb::CMsgHandler
    void setDesktopSize(int width, int height) override;
    void setCursor(int width, int height, const rfb::Point& hotspot, const void* data,
                   const void* mask) override;
    void setName(const char* name) override;
    void serverInit() override;
    void framebufferUpdateEnd() override;
    void setColourMapEntries(int firstColour, int nColours, const uint16_t* rgbs) override;
    void serverCutText(const char* text, int len) override;
    void fillRect(const rfb::Rect& r, uint32_t pixel) override;
    void imageRect(const rfb::Rect& r, const void* pixels) override;
    void copyRect(const rfb::Rect& r, int srcX, int srcY) override;

    // rfb::CConnection
    std::unique_ptr<rfb::CSecurity> createClientSecurity(int secType) override;
    void completeSecurity() override;

    // CViewWindow::Callback
    void keyEvent(uint32_t key, bool down) override;
    void pointerEvent(const rfb::Point& pos, int buttonMask) override;
    void clientCutText(const char* text, int len) override;
    void requestUpdate() override;
    void windowClosed() override;

    // CMsgHandlerEx
    void serverPixelFormatChanged(const rfb::PixelFormat& pf) override;

private:
    // A copy of the current settings.
    VncViewConfig Settings();
    // Notes the window's drawing rectangle for getConfig.
    void NoteWindowRect();
    void LogReceiveState(uint32_t now);
    // The viewer thread's request after an update: the receive-state line, then requestUpdate.
    void RequestNextUpdate();
    // Runs an input event's write under the send lock; an RFB failure is logged as what
    // failed.
    template <typename Write>
    void SendInput(const char* what, Write&& write);

    TickSource m_ticks;
    std::recursive_mutex* m_pSendLock = nullptr;
    vncmp::CVncMPMsgProcessor* m_pProcessor = nullptr;
    std::unique_ptr<vnchost::CVNCHostInStream> m_in;
    std::unique_ptr<vnchost::CVNCHostOutStream> m_out;
    CVNCClientMsgReader* m_pReader = nullptr; // owned by the base
    std::unique_ptr<CViewWindow> m_window;

    std::mutex m_configLock; // guards the settings and the noted rectangle
    VncViewConfig m_config;
    VncViewConfig m_previousConfig;
    bool m_bMemoryRender = false;
    uintptr_t m_frameSink = 0;
    tagRECT m_windowRect;
    bool m_bHasWindow = false;
    // The writer exists from completeSecurity on; input before it is dropped.
    std::atomic<bool> m_bCanSend{false};

    // Read and cleared under the send lock by requestUpdate, which the input thread may call.
    std::atomic<bool> m_bUpdateReceived{false};
    std::atomic<bool> m_bFullUpdateWanted{false};
    std::atomic<bool> m_bLate{false};
    FrameStatistics m_frameStats;
    uint32_t m_lastRateLine = 0;
};

} // namespace vncview
