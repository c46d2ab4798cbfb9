// The host thread: its message loop, the session's events, the framing's messages (login
// reply, bye, RFB data, feedback), the share rectangle and the screen's changed areas.
#include "vnchost/CVncHostMP.h"

#include "WVncMP/rdr/Exception.h"
#include "WVncMP/vncmp/VNCHostSocket.h"
#include "log/Log.h"
#include "sessionmanager/isessionmanager.h"
#include "vnchost/CVNCHostConnection.h"
#include "vnchost/ShareGeometry.h"

#include <algorithm>
#include <exception>
#include <string>

namespace vnchost {

namespace {

// The loop wakes this often without a message, to serve updates that waited for a change,
// until the adaptation step sets its own wait.
constexpr uint32_t kWaitMs = 30;
// The login reply's server version that makes the host pace and adapt its own updates.
constexpr uint8_t kAdaptingServerVersion = 1;

SessionEndpoints EndpointsOf(ISessionManager2* sessions, uint16_t session)
{
    SESSION_INFO info{};
    SessionEndpoints endpoints;
    if (sessions && sessions->GetSessionInfo(session, &info) == S_OK) {
        endpoints.localIp = info.dwLocalIP;
        endpoints.localPort = info.wLocalPort;
        endpoints.peerIp = info.dwRemoteIP;
        endpoints.peerPort = info.wRemotePort;
    }
    return endpoints;
}

// A span of screen positions [start, start + length) as the frame-buffer positions whose
// grabbed pixels it covers: every step-th pixel from origin on is grabbed.
std::pair<int64_t, int64_t> FrameSpan(int64_t start, int64_t length, int64_t origin, int64_t step)
{
    const int64_t low = std::min(start, start + length) - origin;
    const int64_t high = std::max(start, start + length) - origin;
    const auto floorDiv = [](int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); };
    return {floorDiv(low + step - 1, step), floorDiv(high + step - 1, step)};
}

} // namespace

bool CVncHostMP::SessionCallback(uint32_t, void*, uint64_t sessionId, uint32_t, void* user)
{
    // Only posted: the session layer's thread never runs the host's work.
    return static_cast<CVncHostMP*>(user)->PostMessage(kMsgSessionEvent, nullptr, sessionId);
}

void CVncHostMP::Notify(uint32_t event)
{
    if (!m_bRunning.load())
        return;
    if (m_notify.nNotifyMode != WBASE_NOTIFYMODE_CALLBACK) {
        KES_LOGT("CVncHostMP::Notify:unknown mode[%d]", static_cast<int>(m_notify.nNotifyMode));
        return;
    }
    if (m_notify.pfnNotify)
        m_notify.pfnNotify(m_notify.nMsgID, nullptr, 0, event, m_notify.pUserData);
}

uint32_t CVncHostMP::ThreadProc()
{
    KES_LOGT("Entering message loop.");
    m_adaptation.ResetThreadState();
    uint32_t waitMs = kWaitMs;
    try {
        while (m_bRunning.load()) {
            WBASE_MSG msg{};
            const int result = GetMessage(waitMs, &msg);
            if (!m_bRunning.load() || ConnectionClosing())
                break;
            if (result == MSG_QUIT || (result == MSG_OK && msg.nMsgID == WBASELIB::WM_THREAD_QUIT))
                break;
            if (result == MSG_OK)
                Dispatch(msg);
            MarkDamage();
            if (m_bLoggedIn.load() && m_connection && m_serverVersion == kAdaptingServerVersion) {
                // The settings change on the caller's thread; the mode follows them here, so
                // that the calculator has one thread.
                m_adaptation.SetQualityBias(Settings().nQualityBias);
                waitMs = m_adaptation.AdaptAndSend(*this, waitMs);
                if (ConnectionClosing())
                    break;
            }
            if (m_connection && m_bRunning.load()) {
                // Requests that found nothing new wait for the changes marked since.
                m_server->tryUpdate();
                m_server->checkTimeouts();
            }
            if (ConnectionClosing())
                break;
        }
        if (ConnectionClosing()) {
            // One bad message from the server side ends the share; the reason is the RFB
            // library's.
            KES_LOGT("CVncHostMP: RFB connection closed: %s", m_connection->getCloseReason());
            KES_LOGT("CVncHostMP::ThreadProcEx, state break.");
        }
    } catch (rdr::Exception& e) {
        KES_LOGT("%s.", e.str());
    } catch (const std::exception& e) {
        // Out of memory for an update, say: the share ends, the process does not.
        KES_LOGT("%s.", e.what());
    }
    KES_LOGT("Server exited cleanly.");
    if (m_bRunning.load())
        Notify(kEventThreadEnded);
    else
        ReleaseConnection(); // stopped: StopHost left the connection to this thread
    return 0;
}

bool CVncHostMP::ConnectionClosing()
{
    return m_connection && m_connection->state() == rfb::SConnection::RFBSTATE_CLOSING;
}

void CVncHostMP::Dispatch(const WBASE_MSG& msg)
{
    switch (msg.nMsgID) {
    case kMsgSessionEvent: HandleSessionEvents(static_cast<uint16_t>(msg.nParam)); break;
    case kMsgApplyShareRect: ApplyShareRect(msg.nParam != 0); break;
    default: break; // kMsgFeedback only wakes the loop
    }
}

void CVncHostMP::HandleSessionEvents(uint16_t sessionId)
{
    if (!m_pSessionManager || sessionId == 0)
        return;
    // A stop ends the round at once: viewers that keep asking would otherwise keep the host
    // thread here for as long as they ask.
    while (m_bRunning.load()) {
        SESSION_EVENT2* event = m_pSessionManager->GetSessionEvent(sessionId);
        if (!event)
            break;
        const uint32_t code = event->dwEvent;
        // Events of a session that is no longer the share's are taken and dropped.
        if (sessionId != m_sessionId.load()) {
            m_pSessionManager->FreeSessionEvent(sessionId, event);
            continue;
        }
        ApplyShareRect(false);
        bool ended = false;
        switch (code) {
        case SESSION_EVENT_CREATED:
            m_processor.SendHostLogin(m_shareId, m_localUserId, m_checkCode);
            KES_LOGT("VNC Host session created.");
            break;
        case SESSION_EVENT_CREATE_FAILED:
            m_pSessionManager->FreeSessionEvent(sessionId, event);
            DropSession();
            Notify(kEventLoginFailed);
            KES_LOGT("VNC Host Session Create Failed.");
            return;
        case SESSION_EVENT_CLOSED:
            m_pSessionManager->FreeSessionEvent(sessionId, event);
            DropSession();
            m_bLoggedIn.store(false);
            KES_LOGT("VNC Host Session closed.");
            Notify(kEventShareEnded);
            return;
        case SESSION_EVENT_DATA:
            if (event->pData)
                m_processor.ParseMessage(event->pData, event->dwDataLen);
            // A reply or bye may have ended the session meanwhile.
            ended = m_sessionId.load() != sessionId;
            break;
        case SESSION_EVENT_SEND_READY: m_processor.FlushQueue(); break;
        default: break;
        }
        m_pSessionManager->FreeSessionEvent(sessionId, event);
        if (ended || ConnectionClosing())
            return;
    }
}

void CVncHostMP::DropSession()
{
    if (const uint16_t session = m_sessionId.exchange(0); session != 0 && m_pSessionManager)
        m_pSessionManager->CloseSession(session);
}

void CVncHostMP::ApplyShareRect(bool applyAnyway)
{
    const VncHostConfig settings = Settings();
    ShareRect rect;
    if (settings.nShareMode == 3 || settings.nShareMode == 4) {
        rect = {settings.rcShare[0], settings.rcShare[1], settings.rcShare[2], settings.rcShare[3]};
    } else {
        const auto size = m_platform.geometry ? m_platform.geometry->MainScreenSize() : std::nullopt;
        if (size)
            rect = ShareRectOfDisplay(size->width, size->height);
    }
    const bool changed = !(rect == m_desktop->GetShareRect());
    // Settings reach the connection whenever they change, so that withdrawn input rights end
    // at once, not only with the next change of the rectangle.
    if (m_connection && (changed || applyAnyway))
        m_connection->ApplyConfig(settings);
    if (changed)
        m_desktop->SetShareRect(rect);
}

void CVncHostMP::MarkDamage()
{
    if (!m_platform.damage)
        return;
    const std::vector<platform::ScreenRect> areas = m_platform.damage->Drain();
    if (areas.empty() || !m_connection)
        return;
    const ShareRect share = m_desktop->GetShareRect();
    const int64_t step = std::max<int32_t>(m_platform.screen->Step(), 1);
    for (const platform::ScreenRect& area : areas) {
        const auto [left, right] = FrameSpan(area.x, area.width, share.left, step);
        const auto [top, bottom] = FrameSpan(area.y, area.height, share.top, step);
        const int64_t x = std::clamp<int64_t>(left, 0, share.Width());
        const int64_t y = std::clamp<int64_t>(top, 0, share.Height());
        const int64_t r = std::clamp<int64_t>(right, 0, share.Width());
        const int64_t b = std::clamp<int64_t>(bottom, 0, share.Height());
        if (r > x && b > y)
            m_desktop->MarkChanged(static_cast<int32_t>(x), static_cast<int32_t>(y), static_cast<int32_t>(r - x),
                                   static_cast<int32_t>(b - y));
    }
}

void CVncHostMP::CreateConnection()
{
    m_socket = std::make_unique<CVNCHostSocket>(&m_processor, kHostOutBufferSize,
                                                EndpointsOf(m_pSessionManager, m_sessionId.load()));
    m_connection = new CVNCHostConnection(m_server.get(), m_socket.get(), *m_desktop, m_frames, &m_bRunning);
    m_connection->init();
    m_connection->ApplyConfig(Settings());
}

int32_t CVncHostMP::OnHostLoginRep(const uint8_t*, uint32_t, uint16_t result, uint8_t version)
{
    KES_LOGT("VNC Host Login Rep result:%d, version:%d.", result, version);
    // A reply that crossed StopHost starts nothing: the share and its sound are over.
    if (!m_bRunning.load())
        return 1;
    if (result != 0) {
        DropSession();
        m_bLoggedIn.store(false);
        Notify(kEventLoginFailed);
        return 1;
    }
    m_bLoggedIn.store(true);
    m_serverVersion = version;
    Notify(kEventLoggedIn);
    if (!m_connection)
        CreateConnection();
    StartAudioShare();
    return 1;
}

int32_t CVncHostMP::OnHostBye(const uint8_t*, uint32_t)
{
    DropSession();
    m_bLoggedIn.store(false);
    Notify(kEventShareEnded);
    KES_LOGT("Vnc Host Send Bye.");
    return 1;
}

int32_t CVncHostMP::OnVncData(const uint8_t* data, uint32_t length)
{
    if (!m_socket || !m_bRunning.load())
        return 1;
    m_socket->HostInStream().SetData(data, length);
    m_server->processSocketEvent(m_socket.get());
    return 1;
}

int32_t CVncHostMP::OnFeedBack(uint16_t total, uint16_t weak, uint16_t delay, uint16_t flowCmd)
{
    // The server's feedback comes every second while the share lasts; without it a share
    // nobody watches would end at the RFB server's idle time-out.
    if (m_connection)
        m_connection->KeepAlive();
    if (m_adaptation.OnFeedBack(total, weak, delay, flowCmd, m_processor.GetQueuedCount()))
        PostMessage(kMsgFeedback, nullptr, 0);
    return 1;
}

void CVncHostMP::ApplyVideoParams(int32_t frameRate, int32_t quality)
{
    SetRfbParameter("qualityLevel", std::to_string(quality).c_str());
    SetRfbParameter("frameRate", std::to_string(frameRate).c_str());
}

size_t CVncHostMP::QueuedCount()
{
    return m_processor.GetQueuedCount();
}

void CVncHostMP::RequestUpdate(bool incremental)
{
    if (!m_connection || m_connection->state() != rfb::SConnection::RFBSTATE_NORMAL)
        return;
    const rfb::PixelBuffer* pb = m_server->getPixelBuffer();
    if (!pb)
        return;
    m_connection->framebufferUpdateRequest(pb->getRect(), incremental);
}

} // namespace vnchost
