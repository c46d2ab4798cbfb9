/*
 * Runs one viewed desktop share: opens a session to the server, logs in, and feeds what arrives to
 * an RFB connection that draws it. Session callbacks and changed settings become queue messages
 * for one viewer thread. That thread pulls the session's events and gives their data to the
 * framing processor, which calls back with login replies, byes and VNC data; the connection is
 * created at the first accepted login. Initialize must come before StartView, and StopView must
 * end a view before another can start. Where the session lock and the send lock are held together,
 * the session lock is taken first.
 */
#include "WVncMP/vncview/CVncViewMP.h"

#include "WVncMP/rdr/Exception.h"
#include "WVncMP/rfb/HandshakeExceptions.h"
#include "WVncMP/vncview/CVNCViewConnection.h"
#include "framework/IMemoryAllocator.h"
#include "log/Log.h"
#include "sessionmanager/isessionmanager.h"
#include "sessionmanager/sessiondefine.h"
#include "wbase/WClock.h"

#include <cstring>
#include <exception>
#include <new>

namespace vncview {

namespace {

constexpr int32_t kSessionTypeReliable = 0;

void LogConfig(const char* what, const VncViewConfig& c, bool loggedIn)
{
    KES_LOGT("%s parent[%p] pos[%d %d %d %d] zoom[%d] enablemouse[%d] sendkeyboard[%d] sendpointer[%d] login[%d]",
             what, c.hWndParent, c.rcView.left, c.rcView.top, c.rcView.right, c.rcView.bottom, c.nZoomPercent,
             c.bEnableMouseAutoScroll, c.bSendKeyboardEvent, c.bSendPointerEvent, loggedIn ? 1 : 0);
}

} // namespace

FRAMEWORKSDK::INonDelegatingUnknown* CVncViewMP::CreateInstance(IUnknown* outer, IUnknown* framework, HRESULT* hr)
{
    if (!hr)
        return nullptr;
    if (!framework) {
        *hr = E_FAIL;
        return nullptr;
    }
    auto* object = new (std::nothrow) CVncViewMP(outer, framework);
    *hr = object ? S_OK : E_OUTOFMEMORY;
    // The caller gets the non-delegating unknown, because QueryInterface, AddRef and Release on
    // the object's interfaces forward to the owner, which may be an outer object.
    return object ? static_cast<FRAMEWORKSDK::CFrameUnknown*>(object) : nullptr;
}

CVncViewMP::CVncViewMP(IUnknown* outer, IUnknown* framework) : CFrameUnknown("VncViewMP", outer, framework)
{
    // m_pool is declared before m_queue and so is destroyed after it. Swapping the two members
    // would leave the queue with a dead allocator.
    m_queue.SetAllocator(&m_pool);
    JoinFrameExit();
}

CVncViewMP::~CVncViewMP()
{
    // The thread must end here, while the whole object still exists: it uses the queue, the locks
    // and the processor, which go right after this body.
    StopView();
    ReleaseServices();
}

void CVncViewMP::OnFrameExit()
{
    // The session manager and the allocator belong to the framework, which goes next.
    StopView();
    ReleaseServices();
}

void CVncViewMP::ReleaseServices()
{
    if (m_pSessions)
        m_pSessions->Release();
    if (m_pAllocator)
        m_pAllocator->Release();
    // Cleared because both OnFrameExit and the destructor come through here, and the second pass
    // must not release again.
    m_pSessions = nullptr;
    m_pAllocator = nullptr;
}

HRESULT CVncViewMP::NonDelegatingQueryInterface(REFIID iid, void** out)
{
    if (!out)
        return E_POINTER;
    if (iid == IID_IVncViewMP)
        return GetInterface(static_cast<IVncViewMP*>(this), out);
    if (iid == IID_IImageGetter)
        return GetInterface(static_cast<IImageGetter*>(this), out);
    return CFrameUnknown::NonDelegatingQueryInterface(iid, out);
}

// Both services are obtained before the old ones are let go, so a failed call leaves an earlier
// initialisation intact. The viewer thread reads m_notify without a lock, which works because a
// started view refuses the change.
HRESULT CVncViewMP::Initialize(IUnknown* sessionManager, const WBASE_NOTIFY* notify)
{
    if (!sessionManager || !notify)
        return E_POINTER;
    // A running view keeps what it was started with.
    if (m_bStarted)
        return E_FAIL;
    ISessionManager2* sessions = nullptr;
    HRESULT hr = sessionManager->QueryInterface(IID_ISessionManager2, reinterpret_cast<void**>(&sessions));
    if (FAILED(hr))
        return hr;
    IMemoryAllocator* allocator = nullptr;
    IUnknown* framework = GetFramework();
    hr = framework ? framework->QueryInterface(IID_IMemoryAllocator, reinterpret_cast<void**>(&allocator)) : E_FAIL;
    if (FAILED(hr)) {
        // The first query already took a reference, which has to be given back when the second
        // fails.
        sessions->Release();
        return hr;
    }
    if (m_pSessions)
        m_pSessions->Release();
    if (m_pAllocator)
        m_pAllocator->Release();
    m_pSessions = sessions;
    m_pAllocator = allocator;
    m_notify = *notify;
    return S_OK;
}

HRESULT CVncViewMP::StartView(const GUID* shareId, uint32_t localUserId, uint32_t remoteUserId, uint32_t checkCode,
                              uint16_t appId, const char* serverAddr, const VncViewConfig* config)
{
    if (!shareId || !serverAddr || !config || !m_pSessions)
        return E_POINTER;
    KES_LOGT("StartView LocalUserID[%d]  RemoteUserID[%d] parent[%p] pos[%d %d %d %d] zoom[%d] enablemouse[%d] "
             "sendkeyboard[%d] sendpointer[%d]",
             localUserId, remoteUserId, config->hWndParent, config->rcView.left, config->rcView.top,
             config->rcView.right, config->rcView.bottom, config->nZoomPercent, config->bEnableMouseAutoScroll,
             config->bSendKeyboardEvent, config->bSendPointerEvent);
    // A second start would leave a thread and a session behind that nothing stops.
    if (m_bStarted.exchange(true))
        return E_FAIL;
    // These members are written before Start(), so the viewer thread can read them without a lock.
    m_shareId = *shareId;
    m_localUserId = localUserId;
    m_remoteUserId = remoteUserId;
    m_checkCode = checkCode;
    m_appId = appId;
    {
        std::lock_guard<std::mutex> guard(m_stateLock);
        m_applied = *config;
        m_current = *config;
    }
    // StopView left both flags the other way round. They are reset before the thread starts, since
    // a thread that still saw m_bStop set would leave its loop at once.
    m_bNotifyEnabled = true;
    m_bStop = false;
    Start();

    // The thread checks a session event's id under this lock, so it sees the id stored and the
    // processor bound before it handles the first event.
    std::lock_guard<std::mutex> guard(m_sessionLock);
    WBASE_NOTIFY target{};
    target.nNotifyMode = WBASE_NOTIFYMODE_CALLBACK;
    target.pfnNotify = &CVncViewMP::SessionNotify;
    target.nMsgID = VNCVIEW_MSG_SESSION;
    // The session layer holds a bare pointer to this object, so the session must be closed before
    // the object goes; StopView does that.
    target.pUserData = this;
    const uint16_t session = m_pSessions->CreateSession(serverAddr, kSessionTypeReliable, appId, &target);
    m_sessionId = session;
    // Zero means no session was made. A failure here or in Init leaves the thread running and
    // m_bStarted set, so the owner has to call StopView before it can start again.
    if (session == 0)
        return E_FAIL;
    std::lock_guard<std::recursive_mutex> send(m_sendLock);
    return m_processor.Init(m_pSessions, m_pAllocator, this, session, kReassemblyCapacity) ? S_OK : E_FAIL;
}

// Before login the settings are only stored in m_current, where OnViewLoginRep picks them up for
// the new connection. After login the viewer thread also gets a message to apply them.
HRESULT CVncViewMP::SetConfig(const VncViewConfig* config)
{
    if (!config)
        return E_POINTER;
    const bool loggedIn = m_bLoggedIn;
    LogConfig("SetConfig", *config, loggedIn);
    {
        std::lock_guard<std::mutex> guard(m_stateLock);
        m_current = *config;
    }
    if (loggedIn) {
        // The thread gets a copy of its own: the owner may change the settings meanwhile.
        auto* copy = new (std::nothrow) VncViewConfig(*config);
        // A successful Post hands the copy to the queue, and Discard deletes it later. After a
        // failed one it still belongs to this method.
        if (copy && !Post(VNCVIEW_MSG_CONFIG, copy, 0))
            delete copy;
    }
    return S_OK;
}

HRESULT CVncViewMP::GetConfig(VncViewConfig* config)
{
    if (!config)
        return E_POINTER;
    // The lock is held across getConfig so that StopView cannot take the connection away during
    // the call. Without a connection the answer is m_applied, which a SetConfig before login does
    // not change.
    std::lock_guard<std::mutex> guard(m_stateLock);
    if (m_connection)
        m_connection->getConfig(config);
    else
        *config = m_applied;
    return S_OK;
}

CViewWindow::Callback* CVncViewMP::Input()
{
    std::lock_guard<std::mutex> guard(m_stateLock);
    return m_connection.get();
}

// Switches to memory rendering; nothing here switches back. The option travels as the frame sink
// address through setConfig and counts when the window is made at server initialisation, so it has
// to be set before that.
HRESULT CVncViewMP::SetViewOption(uintptr_t option)
{
    std::lock_guard<std::mutex> guard(m_stateLock);
    m_bMemoryRender = true;
    m_viewOption = option;
    return S_OK;
}

// The order matters: notifications go off first so the owner hears nothing of its own stop, the
// byes go out while the session is still open, and the processor and connection are taken down
// only after the thread that uses them has stopped. It also runs with no view started, from the
// destructor for instance; the session id is then zero and the session part is skipped.
HRESULT CVncViewMP::StopView()
{
    KES_LOGT("StopView");
    m_bLoggedIn = false;
    m_bNotifyEnabled = false;
    {
        std::lock_guard<std::mutex> guard(m_sessionLock);
        const uint16_t session = m_sessionId.exchange(0);
        if (session != 0) {
            {
                std::lock_guard<std::recursive_mutex> send(m_sendLock);
                // Sent twice: the server may miss one while the session winds down.
                m_processor.SendViewBye(m_shareId, m_localUserId, m_remoteUserId);
                m_processor.SendViewBye(m_shareId, m_localUserId, m_remoteUserId);
            }
            m_pSessions->CloseSession(session);
        }
    }
    // Set before the quit message is posted. That message has no handler and only wakes the
    // thread, which then finds the flag in its loop condition.
    m_bStop = true;
    Post(VNCVIEW_MSG_QUIT, nullptr, 0);
    m_queue.Interrupt();
    Stop();
    // Messages the thread never reached are drained here, which also deletes the settings copies
    // they carry.
    while (Element* left = m_queue.GetMsg(0))
        Discard(left);
    {
        std::lock_guard<std::recursive_mutex> send(m_sendLock);
        m_processor.Destroy();
    }
    // The pointer is moved out under the lock but closed outside it, so the window is not torn
    // down while m_stateLock is held.
    std::unique_ptr<CVNCViewConnection> connection;
    {
        std::lock_guard<std::mutex> guard(m_stateLock);
        connection = std::move(m_connection);
    }
    if (connection)
        connection->close("Close");
    m_bStarted = false;
    return S_OK;
}

bool CVncViewMP::SessionNotify(uint32_t, void* code, uint64_t sessionId, uint32_t, void* user)
{
    if (auto* self = static_cast<CVncViewMP*>(user))
        self->Post(VNCVIEW_MSG_SESSION, code, sessionId);
    return true;
}

bool CVncViewMP::Post(int32_t id, void* pointer, uint64_t value)
{
    Element* e = m_queue.AllocElement();
    if (!e)
        return false;
    // The posting time lets Handle tell how long the message waited.
    e->data = WBASE_MSGEX{id, pointer, value, WBASELIB::GetTickCount()};
    if (m_queue.PutMsg(e))
        return true;
    // The caller keeps what the pointer refers to when Post fails, so the element goes back
    // without it.
    e->data.pParam = nullptr;
    m_queue.FreeElement(e);
    return false;
}

void CVncViewMP::Discard(Element* element)
{
    if (element->data.nMsgID == VNCVIEW_MSG_CONFIG)
        delete static_cast<VncViewConfig*>(element->data.pParam);
    element->data = WBASE_MSGEX{};
    m_queue.FreeElement(element);
}

// An exception ends the loop for good; the view is not resumed, and the component stays started
// until StopView. Handlers are tried in order, so the specific types stand before rdr::Exception.
// Only bad data gets a report of its own.
uint32_t CVncViewMP::ThreadProc()
{
    bool badData = false;
    try {
        RunLoop();
    } catch (const rdr::EndOfStream& e) {
        KES_LOGT("Exception:%s.", e.str());
    } catch (const rfb::AuthCancelledException& e) {
        KES_LOGT("Exception:%s.", e.str());
    } catch (const rfb::AuthFailureException& e) {
        KES_LOGT("Exception:%s.", e.str());
    } catch (const rdr::BadDataException& e) {
        KES_LOGT("Exception:%s.", e.str());
        badData = true;
    } catch (const rdr::Exception& e) {
        KES_LOGT("Exception:%s.", e.str());
    } catch (const std::exception& e) {
        // Anything else (an allocation that failed) ends the thread too, not the process.
        KES_LOGT("Exception:%s.", e.what());
    }
    if (badData) {
        {
            std::lock_guard<std::mutex> guard(m_stateLock);
            // The report carries the address of this member, so the settings are copied into it
            // under the lock and the owner is called after the lock is released.
            m_reportedConfig = m_current;
        }
        Notify(VNCVIEW_NOTIFY_BAD_DATA, m_remoteUserId, reinterpret_cast<uintptr_t>(&m_reportedConfig));
    }
    Notify(VNCVIEW_NOTIFY_CLOSED, 0, 0);
    return 0;
}

void CVncViewMP::RunLoop()
{
    while (!m_bStop && !IsQuitting()) {
        Element* e = m_queue.GetMsg(static_cast<int>(kWaitMs));
        if (!e) {
            AskOwedUpdate();
            continue;
        }
        // The element goes back whatever the message throws.
        struct Release
        {
            CVncViewMP* self;
            Element* element;
            ~Release() { self->Discard(element); }
        } release{this, e};
        Handle(e->data);
    }
}

void CVncViewMP::AskOwedUpdate()
{
    CVNCViewConnection* connection = nullptr;
    {
        std::lock_guard<std::mutex> guard(m_stateLock);
        connection = m_connection.get();
    }
    // An update that ended while the thread was behind asked for no next one, and without a
    // request the host sends nothing more: once the queue ran dry the thread has caught up.
    // The connection asks only when no request is outstanding.
    if (connection && connection->state() == rfb::CConnection::RFBSTATE_NORMAL)
        connection->requestUpdate();
}

void CVncViewMP::Handle(const WBASE_MSGEX& msg)
{
    {
        std::lock_guard<std::mutex> guard(m_stateLock);
        // The unsigned difference survives the tick counter's wrap: posted at 0xFFFFFF00 and
        // handled at 0x300, a message waited 0x400, or 1024 ms, which is late. The flag then holds
        // for all the events this message takes.
        if (m_connection)
            m_connection->setLate(WBASELIB::GetTickCount() - msg.dwTime >= kLateMs);
    }
    switch (msg.nMsgID) {
    case VNCVIEW_MSG_CONFIG:
        if (msg.pParam)
            ApplyConfig(*static_cast<const VncViewConfig*>(msg.pParam));
        break;
    case VNCVIEW_MSG_SESSION: HandleSession(static_cast<uint16_t>(msg.nParam)); break;
    default: break;
    }
}

void CVncViewMP::ApplyConfig(const VncViewConfig& config)
{
    LogConfig("do SetConfig", config, m_bLoggedIn);
    CVNCViewConnection* connection = nullptr;
    bool memoryRender = false;
    uintptr_t option = 0;
    {
        std::lock_guard<std::mutex> guard(m_stateLock);
        m_applied = config;
        connection = m_connection.get();
        memoryRender = m_bMemoryRender;
        option = m_viewOption;
    }
    // The connection is made and deleted by this thread or after it stopped: it stays valid.
    if (connection) {
        connection->setConfig(config, memoryRender, option);
        connection->applyConfig();
    }
}

void CVncViewMP::HandleSession(uint16_t sessionId)
{
    {
        std::lock_guard<std::mutex> guard(m_sessionLock);
        // A message can outlive its session, for example when a view was stopped and started
        // again; its id no longer matches and it is dropped.
        if (sessionId != m_sessionId) {
            KES_LOGT("error,CVncViewMP::pMsg->lParam=%d, m_wSessionID=%d.", sessionId, m_sessionId.load());
            return;
        }
    }
    // The session layer announces an event only when it finds the queue empty, so every event
    // queued behind it is taken: a turn's worth now, the rest after the thread's other messages.
    // A host that sends faster than this thread draws never lets the queue run dry, and new
    // settings and the view's reports must not wait for it to.
    for (uint32_t taken = 0; m_sessionId == sessionId && sessionId != 0; ++taken) {
        // Events 0 to 31 are handled, then the message is posted again before a 33rd is fetched.
        // If that post fails, the loop goes on until no event is left, since nothing else would
        // announce the remaining ones.
        if (taken == kEventsPerTurn && Post(VNCVIEW_MSG_SESSION, nullptr, sessionId))
            break;
        SESSION_EVENT2* event = m_pSessions->GetSessionEvent(sessionId);
        if (!event)
            break;
        {
            // The event goes back even when decoding throws through to ThreadProc. The id is the
            // parameter, because handling the event may already have set m_sessionId to zero.
            struct Free
            {
                ISessionManager2* sessions;
                uint16_t id;
                SESSION_EVENT2* event;
                ~Free() { sessions->FreeSessionEvent(id, event); }
            } free{m_pSessions, sessionId, event};
            ProcessSessionEvent(*event);
        }
        ReportViewChange();
    }
}

void CVncViewMP::ReportViewChange()
{
    CVNCViewConnection* connection = nullptr;
    {
        std::lock_guard<std::mutex> guard(m_stateLock);
        connection = m_connection.get();
    }
    uint32_t drawing = 0, desktop = 0;
    // Each size is width << 16 | height, so 1920 by 1080 arrives as 0x07800438. The owner is
    // called with no lock held and may call back into the component.
    if (connection && connection->checkViewChanged(&drawing, &desktop))
        Notify(VNCVIEW_NOTIFY_VIEW_CHANGED, drawing, desktop);
}

void CVncViewMP::ProcessSessionEvent(const SESSION_EVENT2& event)
{
    switch (event.dwEvent) {
    case SESSION_EVENT_CREATED: {
        {
            std::lock_guard<std::recursive_mutex> send(m_sendLock);
            m_processor.SendViewLogin(m_shareId, m_localUserId, m_remoteUserId, m_checkCode);
        }
        KES_LOGT("VNC view session created.");
        break;
    }
    case SESSION_EVENT_CREATE_FAILED:
        CloseSession();
        Notify(VNCVIEW_NOTIFY_LOGIN_FAILED, 0, 0);
        KES_LOGT("VNC view Session Create Failed.");
        break;
    case SESSION_EVENT_CLOSED:
        CloseSession();
        m_bLoggedIn = false;
        KES_LOGT("VNC view Session closed.");
        Notify(VNCVIEW_NOTIFY_CLOSED, 0, 0);
        break;
    // The processor calls OnViewLoginRep, OnViewBye or OnVncData from inside this call, on this
    // thread. The send lock is not held, so input from the window's thread can be sent while a
    // long update is decoded.
    case SESSION_EVENT_DATA:
        if (event.pData)
            m_processor.ParseMessage(event.pData, event.dwDataLen);
        break;
    case SESSION_EVENT_SEND_READY: {
        std::lock_guard<std::recursive_mutex> send(m_sendLock);
        m_processor.FlushQueue();
        break;
    }
    default: break;
    }
}

void CVncViewMP::CloseSession()
{
    std::lock_guard<std::mutex> guard(m_sessionLock);
    // The exchange lets either this thread or StopView close the session, whichever comes first;
    // the other finds zero and does nothing.
    const uint16_t session = m_sessionId.exchange(0);
    if (session != 0)
        m_pSessions->CloseSession(session);
}

void CVncViewMP::Notify(uint32_t code, uint64_t first, uint64_t second)
{
    if (!m_bNotifyEnabled || m_notify.nNotifyMode != WBASE_NOTIFYMODE_CALLBACK || !m_notify.pfnNotify)
        return;
    m_notify.pfnNotify(m_notify.nMsgID, reinterpret_cast<void*>(static_cast<uintptr_t>(first)), second, code,
                       m_notify.pUserData);
}

int32_t CVncViewMP::OnViewLoginRep(const uint8_t*, uint32_t, uint32_t, uint16_t result)
{
    if (result != 0) {
        CloseSession();
        m_bLoggedIn = false;
        KES_LOGT("VNC view Login Failed.");
        Notify(VNCVIEW_NOTIFY_LOGIN_FAILED, 0, 0);
        return 1;
    }
    m_bLoggedIn = true;
    // Sent before m_stateLock is taken, because that lock is not recursive and an owner that calls
    // SetConfig or GetConfig from the callback would block on it. The connection does not exist
    // yet at this point, so Input() still returns null.
    Notify(VNCVIEW_NOTIFY_LOGIN_OK, 0, 0);
    KES_LOGT("VNC view Login Success.");
    std::lock_guard<std::mutex> guard(m_stateLock);
    // A second successful login keeps the connection and what it has drawn.
    if (!m_connection) {
        auto connection = std::make_unique<CVNCViewConnection>();
        // m_current is used rather than m_applied, so settings changed between StartView and the
        // login take effect.
        connection->setConfig(m_current, m_bMemoryRender, m_viewOption);
        connection->init(&m_processor, &m_sendLock);
        // Stored only once it is configured and bound, so other threads do not meet a half-made
        // connection.
        m_connection = std::move(connection);
    }
    return 1;
}

int32_t CVncViewMP::OnViewBye(const uint8_t*, uint32_t, uint32_t)
{
    // This only reports. The session and the connection stay as they are until a session event or
    // StopView ends them.
    Notify(VNCVIEW_NOTIFY_CLOSED, 0, 0);
    return 1;
}

int32_t CVncViewMP::OnVncData(const uint8_t* data, uint32_t length)
{
    CVNCViewConnection* connection = nullptr;
    {
        std::lock_guard<std::mutex> guard(m_stateLock);
        connection = m_connection.get();
    }
    // Decoding runs outside m_stateLock so the owner's calls need not wait for it. Data that
    // arrives before a successful login is dropped with 0.
    return connection ? connection->processData(data, length) : 0;
}

} // namespace vncview
