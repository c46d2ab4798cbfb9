/*
 * Couples one session manager to one worker thread: the manager's notify callback puts session
 * numbers into m_pending and wakes the worker, which the derived class drains in Run().
 * OpenManager has to succeed before either listen method, as both call through m_manager. StopHost
 * undoes it all and finds nothing left to do when called again.
 */
#include "testbed/common/LoopbackSessionHost.h"

#include <arpa/inet.h>

#include <random>

namespace testbed::common {

namespace {

constexpr uint16_t kPortsTried = 200;

} // namespace

LoopbackSessionHost::~LoopbackSessionHost()
{
    // The derived part is already gone here, so this call reaches only the base's empty
    // OnManagerStopping; an override runs only if the derived destructor calls StopHost itself.
    StopHost();
}

bool LoopbackSessionHost::OpenManager(IComponentFactory* factory)
{
    if (!factory || m_manager)
        return false;
    if (factory->CreateComponent(CLSID_SessionManager2, IID_ISessionManager2, nullptr,
                                 reinterpret_cast<void**>(&m_manager)) != S_OK ||
        !m_manager)
    {
        m_manager = nullptr;
        return false;
    }
    if (m_manager->Start(true) != S_OK)
    {
        // This path runs OnManagerStopping too, so an override must cope with a manager whose
        // Start failed.
        StopHost();
        return false;
    }
    return true;
}

void LoopbackSessionHost::CallbackNotify(WBASE_NOTIFY& notify, WBASE_NOTIFY_PROC proc, void* user, uint32_t msgID)
{
    notify.nNotifyMode = WBASE_NOTIFYMODE_CALLBACK;
    notify.pfnNotify = proc;
    notify.nMsgID = msgID;
    notify.pUserData = user;
}

bool LoopbackSessionHost::QueueSession(uint32_t, void*, uint64_t session, uint32_t, void* user)
{
    auto* self = static_cast<LoopbackSessionHost*>(user);
    {
        std::lock_guard<std::mutex> guard(self->m_queueMutex);
        // A set merges repeats: two events for session 5 before the worker looks leave one entry,
        // so the worker must read all that session has.
        self->m_pending.insert(static_cast<uint16_t>(session));
    }
    self->m_cv.notify_one();
    return true;
}

uint16_t LoopbackSessionHost::ListenTcp(uint16_t port)
{
    const uint32_t loopback = inet_addr("127.0.0.1");
    if (port != 0)
        return m_manager->AddTcpListen(loopback, port, false) != 0 ? port : 0;
    std::random_device seed;
    const uint16_t base = static_cast<uint16_t>(20000 + seed() % 30000);
    // The base is at most 49999, so the last port tried is at most 50198 and the 16-bit counter
    // cannot wrap.
    for (uint16_t p = base; p < base + kPortsTried; ++p)
        if (m_manager->AddTcpListen(loopback, p, false) != 0)
            return p;
    return 0;
}

uint16_t LoopbackSessionHost::ListenUdp(uint16_t first)
{
    const uint32_t loopback = inet_addr("127.0.0.1");
    // Counted in 32 bits so the run ends at 65535 instead of wrapping: from 65500 it tries 36
    // ports.
    for (uint32_t p = first; p < uint32_t{first} + kPortsTried && p <= 0xFFFF; ++p)
        if (m_manager->AddUdpListen(loopback, static_cast<uint16_t>(p), false) != 0)
            return static_cast<uint16_t>(p);
    return 0;
}

void LoopbackSessionHost::StartWorker()
{
    m_quit = false;
    m_thread = std::thread([this] { Run(); });
}

void LoopbackSessionHost::StopHost()
{
    {
        // Set under the mutex, so a worker that tests m_quit while holding it cannot miss the wake
        // between its test and its wait. The join then comes before the manager's release, as
        // Run() may still be using it.
        std::lock_guard<std::mutex> guard(m_queueMutex);
        m_quit = true;
    }
    m_cv.notify_all();
    if (m_thread.joinable())
        m_thread.join();
    if (m_manager)
    {
        OnManagerStopping();
        m_manager->Stop();
        m_manager->Release();
        m_manager = nullptr;
    }
}

} // namespace testbed::common
