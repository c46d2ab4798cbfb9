#include "meetingcore/confctrl/actions/RoomProbeTimer.h"

#include "framework/ITimerAllocator.h"
#include "frameclient/IComponentFactory.h"
#include "meetingcore/ConfLog.h"
#include "meetingcore/confctrl/messages/MsgMgr.h"

#include <atomic>
#include <utility>

namespace {

// Process-wide, so that no two armings of any timer share a number.
std::atomic<uint64_t> g_lastArming{0};

// On the timer service's thread: only posts. The timer keeps running until the main thread
// kills it, so that its id is never handed to another timer while this one still holds it.
int Tick(uint32_t /*timerId*/, void* arming)
{
    MsgMgr::GetInstance()->PostMsg(CONF_MSG_ROOM_PROBE_TIMER, reinterpret_cast<uintptr_t>(arming), 0, 0);
    return 0;
}

ITimerAllocator* TimersOf(IComponentFactory* factory)
{
    void* timers = nullptr;
    if (!factory || FAILED(factory->QueryInterface(IID_ITimerAllocator, &timers)))
        return nullptr;
    return static_cast<ITimerAllocator*>(timers);
}

} // namespace

FrameworkProbeTimer::FrameworkProbeTimer(IComponentFactory* const& factory) : m_factory(factory)
{
    MsgMgr::GetInstance()->AddHandler(this);
}

FrameworkProbeTimer::~FrameworkProbeTimer()
{
    MsgMgr::GetInstance()->RemoveHandler(this);
    Disarm();
}

void FrameworkProbeTimer::Arm(uint32_t ms, std::function<void()> due)
{
    Disarm();
    ITimerAllocator* timers = TimersOf(m_factory);
    if (!timers)
    {
        ConfLog("FrameworkProbeTimer: no timer service; the probe is not armed.\n");
        return;
    }
    m_arming = ++g_lastArming;
    const WBASE_NOTIFY target = FrameTimerNotify(&Tick, reinterpret_cast<void*>(static_cast<uintptr_t>(m_arming)));
    m_timerID = timers->SetTimer(ms, &target);
    timers->Release();
    if (m_timerID == 0)
        return;
    m_armedOn = m_factory;
    m_due = std::move(due);
}

void FrameworkProbeTimer::Disarm()
{
    m_due = nullptr;
    const uint32_t id = std::exchange(m_timerID, 0);
    IComponentFactory* armedOn = std::exchange(m_armedOn, nullptr);
    // A framework released since, or another one, no longer holds this id.
    if (id == 0 || armedOn != m_factory)
        return;
    if (ITimerAllocator* timers = TimersOf(m_factory))
    {
        timers->KillTimer(id);
        timers->Release();
    }
}

bool FrameworkProbeTimer::handleMsg(HandlerMsg* msg)
{
    if (!msg || msg->id != CONF_MSG_ROOM_PROBE_TIMER || msg->wparam != m_arming || !m_due)
        return false;
    std::function<void()> due = std::move(m_due);
    Disarm();
    // Last: what runs may end this timer's owner.
    due();
    return true;
}
