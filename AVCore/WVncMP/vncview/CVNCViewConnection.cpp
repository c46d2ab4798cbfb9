/*
 * Runs the viewer's end of a desktop share: it feeds received blocks to the RFB protocol code,
 * draws the decoded rectangles in a window and writes input events and update requests back. init
 * must come before processData, which drives the rest: the handshake leads to serverInit, which
 * creates the window and asks for the first picture, and after that a finished update asks for the
 * next. The send lock guards writing to the host; the config lock guards the settings and the
 * window rectangle. The config lock may be taken while the send lock is held, never the reverse.
 */
#include "WVncMP/vncview/CVNCViewConnection.h"

#include "WVncMP/mem/CViewWindowMem.h"
#include "WVncMP/rdr/Exception.h"
#include "WVncMP/rfb/messages/CMsgWriter.h"
#include "WVncMP/rfb/security/CSecurity.h"
#include "WVncMP/vncmp/VNCClientMsgWriter.h"
#include "WVncMP/vncmp/VncMPMsgProcessor.h"
#include "WVncMP/view/CViewWindowView.h"
#include "frameclient/FrameSdk.h"
#include "log/Log.h"
#include "log/LogJson.h"
#include "wbase/WClock.h"

#include <cstdio>

namespace vncview {

namespace {

// The output stream's first size: update requests and input events are a few bytes each.
constexpr size_t kOutBufferBytes = 2048;
constexpr uint32_t kRateLineMs = 1000;
// Given to the window at server initialisation.
constexpr int kWindowIntParam = 200;

// Update requests of every connection since the last bit-rate line.
std::atomic<uint32_t> g_requestCount{0};

} // namespace

uint32_t CVNCViewConnection::PendingRequestCount()
{
    return g_requestCount.load(std::memory_order_relaxed);
}

CVNCViewConnection::CVNCViewConnection(TickSource ticks)
    : m_ticks(ticks ? std::move(ticks) : TickSource(&WBASELIB::GetTickCount))
{
    m_lastRateLine = m_ticks();
}

// close locks the send lock given to init, so that mutex must outlive the connection.
CVNCViewConnection::~CVNCViewConnection()
{
    close(nullptr);
}

// Only stores: an existing window changes when applyConfig runs, which compares the previous
// configuration to see whether the parent changed. The render mode and the sink take effect in
// serverInit, when the window is created.
void CVNCViewConnection::setConfig(const VncViewConfig& config, bool memoryRender, uintptr_t frameSink)
{
    std::lock_guard<std::mutex> guard(m_configLock);
    m_previousConfig = m_config;
    m_config = config;
    m_bMemoryRender = memoryRender;
    m_frameSink = frameSink;
}

VncViewConfig CVNCViewConnection::Settings()
{
    std::lock_guard<std::mutex> guard(m_configLock);
    return m_config;
}

void CVNCViewConnection::NoteWindowRect()
{
    if (!m_window)
        return;
    const tagRECT rect = m_window->getRect();
    // The rectangle is read before locking, and its copy lets getConfig answer without touching
    // the window.
    std::lock_guard<std::mutex> guard(m_configLock);
    m_windowRect = rect;
    m_bHasWindow = true;
}

void CVNCViewConnection::applyConfig()
{
    if (!m_window)
        return;
    // Copied out so that the lock is free again before the window is called: NoteWindowRect below
    // takes the same mutex, which is not recursive.
    VncViewConfig config, previous;
    {
        std::lock_guard<std::mutex> guard(m_configLock);
        config = m_config;
        previous = m_previousConfig;
    }
    if (config.hWndParent != previous.hWndParent)
        m_window->setParent(config.hWndParent);
    if (config.hWndParent)
        m_window->setRect(config.rcView);
    m_window->setMouseAutoScroll(config.bEnableMouseAutoScroll != 0);
    m_window->setZoomPercent(config.nZoomPercent);
    NoteWindowRect();
}

bool CVNCViewConnection::init(vncmp::CVncMPMsgProcessor* processor, std::recursive_mutex* sendLock)
{
    m_pProcessor = processor;
    m_pSendLock = sendLock;
    m_in = std::make_unique<vnchost::CVNCHostInStream>();
    // Flushed under the send lock: every write to the host holds it.
    m_out = std::make_unique<vnchost::CVNCHostOutStream>(processor, kOutBufferBytes);
    setStreams(m_in.get(), m_out.get());
    addSecType(rfb::secTypeNone);
    initialiseProtocol();
    return true;
}

int CVNCViewConnection::processData(const uint8_t* data, uint32_t length)
{
    if (!m_in || !data)
        return 1;
    m_in->SetData(data, length);
    // A block may hold several messages; each round handles one, and the state is looked at anew
    // because a round can end the handshake.
    while (m_in->HasData()) {
        const size_t before = m_in->GetConsumed();
        if (state() == RFBSTATE_NORMAL) {
            // Drawing (and the frame sink) runs without the send lock; update requests take it.
            processMsg();
        } else {
            // The handshake answers the host from inside processMsg.
            std::lock_guard<std::recursive_mutex> guard(*m_pSendLock);
            // The lock is recursive because serverInit and requestUpdate, reached from here, take
            // it again on this thread.
            processMsg();
        }
        // A round that reads nothing would repeat for ever, so the rest of the block is dropped.
        if (m_in->GetConsumed() == before) {
            KES_LOGT("VNCViewConnection Exception,processMsg failed,datalen = %d,current pos = %d.",
                     static_cast<int>(length), static_cast<int>(m_in->GetConsumed()));
            break;
        }
    }
    // Nothing of the block may be read once the caller frees it.
    m_in->SetData(nullptr, 0);
    return 1;
}

void CVNCViewConnection::close(const char* reason)
{
    if (reason && *reason)
        KES_LOGT("close,reason = %s.", reason);
    // An input call that waits for this lock finds sending off when it gets it. The window goes
    // only after the lock is let go. Without init there is no lock and no stream to detach.
    if (m_pSendLock) {
        std::lock_guard<std::recursive_mutex> guard(*m_pSendLock);
        m_bCanSend = false;
        m_pProcessor = nullptr;
        if (m_out)
            m_out->Detach();
    }
    m_window.reset();
    std::lock_guard<std::mutex> guard(m_configLock);
    m_bHasWindow = false;
}

void CVNCViewConnection::getConfig(VncViewConfig* out)
{
    std::lock_guard<std::mutex> guard(m_configLock);
    *out = m_config;
    // Neither window has a view handle to give.
    out->hWndViewer = nullptr;
    if (m_bHasWindow)
        out->rcView = m_windowRect;
}

bool CVNCViewConnection::checkViewChanged(uint32_t* drawing, uint32_t* desktop)
{
    return m_window && m_window->View(drawing, desktop);
}

void CVNCViewConnection::setDesktopSize(int width, int height)
{
    KES_LOGT("setDesktopSize %dx%d.", width, height);
    if (m_window)
        m_window->setSize(width, height);
    // The writer clamps pointer events to the size on the window's thread.
    std::lock_guard<std::recursive_mutex> guard(*m_pSendLock);
    // requestUpdate reads cp.width and cp.height under the same lock, so it cannot pair a new
    // width with an old height.
    rfb::CMsgHandler::setDesktopSize(width, height);
}

void CVNCViewConnection::setCursor(int width, int height, const rfb::Point& hotspot, const void* data,
                                   const void* mask)
{
    if (m_window)
        m_window->setCursor(width, height, hotspot, data, mask);
}

void CVNCViewConnection::setName(const char* name)
{
    if (m_window)
        m_window->setName(name);
    rfb::CMsgHandler::setName(name);
}

// init offers only secTypeNone, so a request for another type is answered with an exception.
std::unique_ptr<rfb::CSecurity> CVNCViewConnection::createClientSecurity(int secType)
{
    if (secType != rfb::secTypeNone)
        throw rdr::Exception("Unsupported secType?");
    return std::make_unique<rfb::CSecurityNone>();
}

void CVNCViewConnection::completeSecurity()
{
    setState(RFBSTATE_INITIALISATION);
    auto reader = std::make_unique<CVNCClientMsgReader>(this, this, getInStream(), m_ticks);
    // setReader takes ownership; this plain pointer stays so that LogReceiveState can ask for the
    // bit rate.
    m_pReader = reader.get();
    setReader(std::move(reader));
    setWriter(std::make_unique<CVNCClientMsgWriter>(&cp, getOutStream()));
    KES_LOGT("Authentication success!.");
    authenticated();
    writer()->writeClientInit(false);
    // Set last, so no input event or update request goes out ahead of the client's init message.
    m_bCanSend = true;
}

void CVNCViewConnection::serverInit()
{
    rfb::CConnection::serverInit();
    VncViewConfig config;
    bool memoryRender = false;
    uintptr_t sink = 0;
    {
        std::lock_guard<std::mutex> guard(m_configLock);
        config = m_config;
        memoryRender = m_bMemoryRender;
        sink = m_frameSink;
    }
    if (memoryRender)
        m_window = std::make_unique<mem::CViewWindowMem>(this, config.hWndParent,
                                                         reinterpret_cast<IVncFrameSink*>(sink));
    else
        m_window = std::make_unique<view::CViewWindowView>(this, config.hWndParent);
    m_window->setName(cp.name());
    m_window->setSize(cp.width, cp.height);
    m_window->setServerPF(cp.pf());
    if (config.hWndParent)
        m_window->setRect(config.rcView);
    m_window->setMouseAutoScroll(config.bEnableMouseAutoScroll != 0);
    m_window->setZoomPercent(config.nZoomPercent);
    m_window->setIntParam(kWindowIntParam);
    NoteWindowRect();
    KES_LOGT("requesting initial update.");
    {
        std::lock_guard<std::recursive_mutex> guard(*m_pSendLock);
        // Both flags prepare the first request: without m_bUpdateReceived, requestUpdate would
        // return at once, and m_bFullUpdateWanted makes it non-incremental, since the new window
        // has no picture yet to build on.
        m_bUpdateReceived = true;
        m_bFullUpdateWanted = true;
    }
    RequestNextUpdate();
}

void CVNCViewConnection::framebufferUpdateEnd()
{
    m_bUpdateReceived = true; // atomic: the input thread may be asking at the same time
    const uint32_t now = m_ticks();
    if (const auto record = m_frameStats.UpdateEnded(now)) {
        Kestrune::LogJson json;
        json.StartObject();
        json.AddString("title", "rcvframeinf");
        json.AddDouble("framerate", record->framerate);
        json.AddDouble("framevar", record->framevar);
        json.EndObject();
        KES_LOGT("%s", json.GetText());
    }
    if (!m_window)
        return;
    m_window->updateEnded();
    // When late, the picture is not shown and the next request is not made here; m_bUpdateReceived
    // stays set, so a later requestUpdate can still ask.
    if (m_bLate)
        return;
    m_window->present();
    NoteWindowRect();
    RequestNextUpdate();
}

void CVNCViewConnection::setColourMapEntries(int firstColour, int nColours, const uint16_t* rgbs)
{
    KES_LOGT("setColourMapEntries: first=%d, count=%d.", firstColour, nColours);
    if (!m_window)
        return;
    m_window->setColourMapEntries(firstColour, nColours, rgbs);
    m_window->colourMapChanged(firstColour, nColours);
}

void CVNCViewConnection::serverCutText(const char* text, int len)
{
    if (m_window && Settings().bServerCutText)
        m_window->serverCutText(text, len);
}

void CVNCViewConnection::fillRect(const rfb::Rect& r, uint32_t pixel)
{
    if (m_window)
        m_window->fillRect(r, pixel);
}

// While m_bLate is set, image rectangles are skipped; fills and copies are still drawn.
void CVNCViewConnection::imageRect(const rfb::Rect& r, const void* pixels)
{
    if (m_window && !m_bLate)
        m_window->imageRect(r, pixels);
}

void CVNCViewConnection::copyRect(const rfb::Rect& r, int srcX, int srcY)
{
    if (m_window)
        m_window->copyRect(r, srcX, srcY);
}

// Takes the lock before testing m_bCanSend, so close cannot shut sending off between the test and
// the write. An rdr::Exception is logged and stops here instead of passing to the caller of the
// input event; other exceptions pass through.
template <typename Write>
void CVNCViewConnection::SendInput(const char* what, Write&& write)
{
    if (!m_pSendLock)
        return;
    std::lock_guard<std::recursive_mutex> guard(*m_pSendLock);
    if (!m_bCanSend || !writer())
        return;
    try {
        write(*writer());
    } catch (const rdr::Exception& e) {
        KES_LOGT("%s Error = %s.", what, e.str());
    }
}

void CVNCViewConnection::keyEvent(uint32_t key, bool down)
{
    // Settings returns a copy and frees the config lock before SendInput takes the send lock; the
    // other input events do the same.
    if (!Settings().bSendKeyboardEvent)
        return;
    SendInput("Key Event", [&](rfb::CMsgWriter& w) { w.keyEvent(key, down); });
}

void CVNCViewConnection::pointerEvent(const rfb::Point& pos, int buttonMask)
{
    if (!Settings().bSendPointerEvent)
        return;
    SendInput("Point Event", [&](rfb::CMsgWriter& w) { w.pointerEvent(pos, buttonMask); });
}

void CVNCViewConnection::clientCutText(const char* text, int len)
{
    if (!Settings().bSendClipboard)
        return;
    SendInput("Client Cut Text Event", [&](rfb::CMsgWriter& w) {
        // Before the normal state the host could not take it.
        if (state() == RFBSTATE_NORMAL)
            w.clientCutText(text, len);
    });
}

void CVNCViewConnection::requestUpdate()
{
    // Also called from the input thread (the view's connection window): only the flags and the
    // write, all under the send lock, which every write of the viewer thread takes too.
    std::lock_guard<std::recursive_mutex> guard(*m_pSendLock);
    // At most one request per received update: the flag, cleared below, stops a second caller
    // until framebufferUpdateEnd sets it again.
    if (!m_bUpdateReceived)
        return;
    g_requestCount.fetch_add(1, std::memory_order_relaxed);
    const bool incremental = !m_bFullUpdateWanted;
    if (m_bCanSend && writer())
        writer()->writeFramebufferUpdateRequest(rfb::Rect(0, 0, cp.width, cp.height), incremental);
    m_bUpdateReceived = false;
    m_bFullUpdateWanted = false;
}

void CVNCViewConnection::RequestNextUpdate()
{
    // A quick test without the lock; requestUpdate tests again under it, as the input thread may
    // have asked in between.
    if (!m_bUpdateReceived)
        return;
    requestUpdate();
    // The line counts the request just made, then starts counting again.
    const uint32_t now = m_ticks();
    if (m_window && m_pReader && now - m_lastRateLine >= kRateLineMs)
        LogReceiveState(now);
}

void CVNCViewConnection::LogReceiveState(uint32_t now)
{
    const uint64_t elapsed = now - m_lastRateLine;
    const uint64_t requests = g_requestCount.load(std::memory_order_relaxed);
    const uint64_t bitrate = m_pReader->GetBitRate();
    const auto kbps = static_cast<uint32_t>(bitrate / 1000);
    // With 25 requests in 1250 ms at 4000000 bit/s, rps is 20 and kbpf is 4000000 / 20000 = 200.
    // With 1 request in 1500 ms rps is 0, and kbpf is set to 0 instead of dividing by zero.
    const uint64_t rps = requests * 1000 / elapsed;
    const auto kbpf = static_cast<uint32_t>(elapsed > requests * 1000 || rps == 0 ? 0 : bitrate / (rps * 1000));
    char text[96];
    std::snprintf(text, sizeof(text), "%ukbps,%urps,%ukbpf", kbps, static_cast<uint32_t>(rps), kbpf);
    if (IWLog* log = FrameGetModuleWLog())
        log->LogA(2, "Recv State : %s.", text);
    // A window without a parent shows the rates in place of its name.
    if (!Settings().hWndParent)
        m_window->setName(text);
    m_lastRateLine = now;
    g_requestCount.store(0, std::memory_order_relaxed);
}

void CVNCViewConnection::windowClosed()
{
    KES_LOGT("window closed.");
}

void CVNCViewConnection::serverPixelFormatChanged(const rfb::PixelFormat& pf)
{
    if (!m_window)
        return;
    // The server's format goes in first; cp then takes the format the window reports, not pf
    // itself.
    m_window->setServerPF(pf);
    const rfb::PixelFormat used = m_window->getPF();
    char text[256];
    used.print(text, sizeof(text));
    KES_LOGT("Using pixel format %s.", text);
    cp.setPF(used);
    const rfb::PixelFormat native = m_window->getNativePF();
    // A depth past the int's width has no count; the windows ignore the count anyway.
    const int depth = cp.pf().depth;
    // Depth 8 gives 256 entries; a negative depth or one of 31 or more gives 0. A true-colour
    // native format needs no colour map.
    if (!native.trueColour)
        m_window->colourMapChanged(0, depth >= 0 && depth < 31 ? 1 << depth : 0);
}

} // namespace vncview
