/*
 * Builds and tears down one process-wide set of resources. Init is all or nothing: it makes the
 * buffer allocator, the event pool and the timer in turn, and a failure at any of these steps goes
 * through Clear, which skips what was not made. The initialised flag is set last. The accessors
 * then hand out raw pointers that stay owned here and end with Clear, while proxy and log settings
 * can be exchanged during operation.
 */
#include "wnetwork/globalconfig.h"

#include "wbase/WElementAllocator.h"
#include "wbase/WMemoryAllocator.h"
#include "wbase/WTimerManager.h"
#include "wnetwork/wnetlog.h"

#include <atomic>
#include <csignal>
#include <cstring>
#include <mutex>
#include <new>

namespace WNET_NETWORK {

namespace {

using EventPool = WBASELIB::WElementAllocator<WNET_EVENT2>;

// Written by Init and Clear only, while no other thread uses the library; the proxy record and
// the log handles may change at any time and are guarded or atomic.
struct GlobalState
{
    bool initialised = false;
    // True while previousSigpipe holds a disposition that still has to be put back.
    bool sigpipeSet = false;
    struct sigaction previousSigpipe = {};
    WBASELIB::WMemoryAllocator* memory = nullptr;
    // Not owned: Clear neither deletes nor resets it, unlike memory.
    std::atomic<WBASELIB::WMemoryAllocator*> testMemory{nullptr};
    EventPool* events = nullptr;
    WBASELIB::WTimerManager* timer = nullptr;
    std::mutex proxyMutex;
    WNET_PROXY_CONFIG proxy = {};
    std::atomic<Kestrune::ILogMgr*> logMgr{nullptr};
    std::atomic<int64_t> logger{0};
    // Keeps its value across Clear, which resets the manager and the handle but not the level.
    std::atomic<int> logLevel{2};
};

// Built on first use, so it is ready even for a caller that runs during static initialisation, and
// the language has it constructed once even when several threads arrive together.
GlobalState& State()
{
    static GlobalState state;
    return state;
}

void ResetProxy(GlobalState& s)
{
    std::lock_guard<std::mutex> guard(s.proxyMutex);
    // A plain memset could be dropped by the optimiser; explicit_bzero may not be.
    explicit_bzero(&s.proxy, sizeof(s.proxy));
    s.proxy.nProxyType = WNET_PROXY_NONE;
}

// Writes to a peer that has gone must fail with EPIPE, not end the process.
void IgnoreSigpipe(GlobalState& s)
{
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    if (sigaction(SIGPIPE, &ignore, &s.previousSigpipe) == 0)
        s.sigpipeSet = true;
}

// Dropping the flag makes a repeated call do nothing, so a second Clear does not overwrite a
// handler installed in the meantime.
void RestoreSigpipe(GlobalState& s)
{
    if (!s.sigpipeSet)
        return;
    sigaction(SIGPIPE, &s.previousSigpipe, nullptr);
    s.sigpipeSet = false;
}

} // namespace

uint32_t CGlobalConfig::Init(const char* /*logFolder*/)
{
    GlobalState& s = State();
    // Calls are not counted: after two Inits, a single Clear ends the library for both callers.
    if (s.initialised)
        return WNET_OK;
    IgnoreSigpipe(s);

    s.memory = new (std::nothrow) WBASELIB::WMemoryAllocator();
    if (!s.memory)
    {
        // No object exists yet, but the SIGPIPE disposition has already been changed and must be
        // put back.
        Clear();
        return WNET_ERR_NO_MEMORY;
    }
    if (!s.memory->Init(kBufferAlign, kBufferMaxSize, kBufferIncCount))
    {
        Clear();
        return WNET_ERR_FAILED;
    }
    WNET_LOG("CGlobalConfig::Initialized memory allocator.\n");

    s.events = new (std::nothrow) EventPool(kEventPoolGrowth);
    if (!s.events)
    {
        Clear();
        return WNET_ERR_NO_MEMORY;
    }
    WNET_LOG("CGlobalConfig::Initialized net event allocator.\n");

    s.timer = new (std::nothrow) WBASELIB::WTimerManager(kTimerTickMs, kTimerRangeMs, nullptr);
    if (!s.timer)
    {
        Clear();
        return WNET_ERR_NO_MEMORY;
    }
    // One 10-second level: the managers' 30-second timers need no finer tick.
    if (!s.timer->Start(true))
    {
        Clear();
        return WNET_ERR_FAILED;
    }
    WNET_LOG("CGlobalConfig::Started timer manager.\n");

    // A proxy set before Init is discarded here, so it has to be set afterwards.
    ResetProxy(s);
    s.initialised = true;
    return WNET_OK;
}

void CGlobalConfig::Clear()
{
    GlobalState& s = State();
    // Also runs for a half-finished Init, which has not yet marked the state initialised.
    RestoreSigpipe(s);
    if (s.memory)
    {
        s.memory->Clear();
        delete s.memory;
        s.memory = nullptr;
        WNET_LOG("CGlobalConfig::Cleared memory allocator.\n");
    }
    if (s.timer)
    {
        s.timer->Stop();
        delete s.timer;
        s.timer = nullptr;
        WNET_LOG("CGlobalConfig::Stoped timer manager.\n");
    }
    if (s.events)
    {
        s.events->Clear();
        delete s.events;
        s.events = nullptr;
        WNET_LOG("CGlobalConfig::Cleared net event allocator.\n");
    }
    // A later Init does not bring these back, so SetLogMgr must be called again. The same holds
    // after a failed Init, which also ends here.
    s.logMgr.store(nullptr, std::memory_order_release);
    s.logger.store(0, std::memory_order_release);
    ResetProxy(s);
    s.initialised = false;
}

bool CGlobalConfig::IsInitialized() { return State().initialised; }

WBASELIB::WMemoryAllocator* CGlobalConfig::GetMemoryAllocator()
{
    GlobalState& s = State();
    // Looked up on each call, so a test allocator takes effect at once, even before Init.
    if (WBASELIB::WMemoryAllocator* memory = s.testMemory.load(std::memory_order_acquire))
        return memory;
    return s.memory;
}

void CGlobalConfig::SetMemoryAllocatorForTesting(WBASELIB::WMemoryAllocator* memory)
{
    State().testMemory.store(memory, std::memory_order_release);
}

WBASELIB::WTimerManager* CGlobalConfig::GetTimerManager() { return State().timer; }

WNET_EVENT2* CGlobalConfig::AllocEvent()
{
    EventPool* pool = State().events;
    if (!pool)
        return nullptr;
    EventPool::it* element = pool->Alloc();
    if (!element)
        return nullptr;
    // FreeEvent releases whatever this field holds, so a pointer left from an earlier use would be
    // released again.
    element->data.pBuffer = nullptr;
    return &element->data;
}

void CGlobalConfig::FreeEvent(WNET_EVENT2* event)
{
    if (!event)
        return;
    if (event->pBuffer)
    {
        event->pBuffer->Release();
        event->pBuffer = nullptr;
    }
    // The caller holds the address of data, not of the pool element. The cast back is right only
    // while data is the element's first member.
    if (EventPool* pool = State().events)
        pool->Free(reinterpret_cast<EventPool::it*>(event));
}

// Returns a copy made under the lock, so the caller gets one whole record even while another
// thread replaces it, and later changes do not reach that copy.
WNET_PROXY_CONFIG CGlobalConfig::GetProxyConfig()
{
    GlobalState& s = State();
    std::lock_guard<std::mutex> guard(s.proxyMutex);
    return s.proxy;
}

void CGlobalConfig::SetProxyConfig(const WNET_PROXY_CONFIG* config)
{
    GlobalState& s = State();
    std::lock_guard<std::mutex> guard(s.proxyMutex);
    // Clearing leaves no credential of the old configuration behind.
    explicit_bzero(&s.proxy, sizeof(s.proxy));
    if (config)
        s.proxy = *config;
    else
        s.proxy.nProxyType = WNET_PROXY_NONE;
}

void CGlobalConfig::SetLogMgr(Kestrune::ILogMgr* manager, int64_t logger)
{
    GlobalState& s = State();
    // The release stores pair with the acquire loads in the getters: a thread that sees the new
    // manager also sees what was written to it before this call.
    s.logMgr.store(manager, std::memory_order_release);
    s.logger.store(logger, std::memory_order_release);
}

Kestrune::ILogMgr* CGlobalConfig::GetLogMgr() { return State().logMgr.load(std::memory_order_acquire); }

int64_t CGlobalConfig::GetLogger() { return State().logger.load(std::memory_order_acquire); }

// Relaxed order is enough because no other data is published through the level.
void CGlobalConfig::SetLogLevel(int level) { State().logLevel.store(level, std::memory_order_relaxed); }

int CGlobalConfig::GetLogLevel() { return State().logLevel.load(std::memory_order_relaxed); }

} // namespace WNET_NETWORK
