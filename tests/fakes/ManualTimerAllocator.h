// A timer service that runs on the test's own clock: nothing fires until the test advances it,
// so retry periods of seconds are checked without waiting.
#pragma once

#include "framework/ITimerAllocator.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

namespace fakes {

class ManualTimerAllocator final : public ITimerAllocator
{
public:
    HRESULT QueryInterface(REFIID iid, void** out) override
    {
        if (!out)
            return E_POINTER;
        if (iid == IID_ITimerAllocator || iid == IID_IUnknown)
        {
            *out = static_cast<ITimerAllocator*>(this);
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    uint32_t AddRef() override { return 2; }
    uint32_t Release() override { return 1; }

    uint32_t SetTimer(uint32_t intervalMs, const WBASE_NOTIFY* target) override
    {
        if (!target)
            return 0;
        std::lock_guard<std::mutex> guard(m_mutex);
        const uint32_t id = ++m_lastId;
        m_timers[id] = Timer{intervalMs, m_now + intervalMs, *target};
        return id;
    }
    HRESULT KillTimer(uint32_t timerId) override
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_timers.erase(timerId);
        return S_OK;
    }

    // Moves the clock on, firing every due timer once per period passed, in time order.
    void Advance(uint32_t ms)
    {
        const uint64_t end = Now() + ms;
        for (;;)
        {
            uint32_t id = 0;
            WBASE_NOTIFY target{};
            {
                std::lock_guard<std::mutex> guard(m_mutex);
                uint64_t due = end + 1;
                for (auto& [timerId, timer] : m_timers)
                    if (timer.due <= end && timer.due < due)
                    {
                        due = timer.due;
                        id = timerId;
                    }
                if (id == 0)
                {
                    m_now = end;
                    return;
                }
                Timer& timer = m_timers[id];
                m_now = timer.due;
                timer.due += timer.interval ? timer.interval : 1;
                target = timer.target;
            }
            // Called without the lock, as the real service does, so the sink may kill timers.
            if (target.nNotifyMode == WBASE_NOTIFYMODE_TIMERCALLBACK && target.pTimerCallback &&
                static_cast<IWTimer*>(target.pTimerCallback)->OnTimer(id) != S_OK)
                KillTimer(id);
        }
    }

    size_t LiveTimers()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_timers.size();
    }
    uint32_t IntervalOf(uint32_t id)
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        auto it = m_timers.find(id);
        return it == m_timers.end() ? 0 : it->second.interval;
    }

private:
    struct Timer
    {
        uint32_t interval = 0;
        uint64_t due = 0;
        WBASE_NOTIFY target{};
    };
    uint64_t Now()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_now;
    }

    std::mutex m_mutex;
    std::map<uint32_t, Timer> m_timers;
    uint32_t m_lastId = 0;
    uint64_t m_now = 0;
};

} // namespace fakes
