// The framework's timer service calls a timer's sink with a lock of its own held, and setting a
// timer takes that lock. The component's tick takes the component's connect lock, so the
// component must never set its timer while holding that lock: a tick of its own, due at that
// moment, would wait for the login while the login waits for the timer service.
#include "ComponentHarness.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using namespace avmptest;

// Inside every SetTimer, runs a tick of the caller on another thread, as the timer service
// would while the caller waits for its lock, and notes whether that tick could finish.
class TickInsideSetTimer final : public ITimerAllocator
{
public:
    ~TickInsideSetTimer()
    {
        for (std::thread& tick : m_ticks)
            tick.join();
    }
    HRESULT QueryInterface(REFIID iid, void** out) override
    {
        if (!out)
            return E_POINTER;
        *out = iid == IID_ITimerAllocator || iid == IID_IUnknown ? static_cast<ITimerAllocator*>(this) : nullptr;
        return *out ? S_OK : E_NOINTERFACE;
    }
    uint32_t AddRef() override { return 2; }
    uint32_t Release() override { return 1; }

    uint32_t SetTimer(uint32_t, const WBASE_NOTIFY* target) override
    {
        if (!target || target->nNotifyMode != WBASE_NOTIFYMODE_TIMERCALLBACK || !target->pTimerCallback)
            return 0;
        auto* sink = static_cast<IWTimer*>(target->pTimerCallback);
        auto finished = std::make_shared<bool>(false);
        std::unique_lock lock(m_mutex);
        m_ticks.emplace_back([this, sink, finished] {
            // An id the component never had: the tick has nothing to do but look.
            sink->OnTimer(kStrangerId);
            {
                std::lock_guard done(m_mutex);
                *finished = true;
            }
            m_changed.notify_all();
        });
        // Bounded only for the failure: a blocked tick finishes once the caller lets go, and the
        // destructor waits for it.
        if (!m_changed.wait_for(lock, std::chrono::seconds(10), [&] { return *finished; }))
            ++m_blocked;
        return ++m_lastId;
    }
    HRESULT KillTimer(uint32_t) override { return S_OK; }

    int Blocked()
    {
        std::lock_guard lock(m_mutex);
        return m_blocked;
    }
    uint32_t TimersSet()
    {
        std::lock_guard lock(m_mutex);
        return m_lastId;
    }

private:
    static constexpr uint32_t kStrangerId = 0x7A7A;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_blocked = 0;
    uint32_t m_lastId = 0;
    std::vector<std::thread> m_ticks;
};

class MultiAVMPTimerLock : public ComponentFixture
{
protected:
    void SetUp() override
    {
        ComponentFixture::SetUp();
        m_framework = std::make_unique<TestFramework>(m_home.Factory(), &m_tickTimers);
    }

    TickInsideSetTimer m_tickTimers;
};

TEST_F(MultiAVMPTimerLock, LoginSetsItsTickWithoutHoldingTheConnectLock)
{
    IMultiAVMP* avmp = Create();
    ASSERT_NE(avmp, nullptr);
    const WBASE_NOTIFY notify = m_probes[0].Notify();
    ASSERT_EQ(avmp->Login2(TestGuid(1), 1001, 11, kMediaApp, m_server.AddrLink().c_str(), &notify, false), S_OK);
    EXPECT_EQ(m_tickTimers.TimersSet(), 1u);
    EXPECT_EQ(m_tickTimers.Blocked(), 0) << "a tick due during the login would have waited for it";
}

} // namespace
