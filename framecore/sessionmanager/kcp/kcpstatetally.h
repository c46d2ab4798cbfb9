// The reliable-UDP states alive among one component's sessions. The manager thread gives the
// sessions their reliable-UDP turns (about every 10 ms) only while any is alive: a turn without
// one finds nothing to do. The first state to appear wakes the thread, which may be asleep
// until its next ten-second round.
#pragma once

#include "wbase/WNotify.h"

#include <atomic>
#include <cstdint>
#include <mutex>

class CKcpStateTally
{
public:
    // The manager thread's target, told when the first state appears.
    void SetWake(const WBASE_NOTIFY& notify)
    {
        std::lock_guard<std::mutex> guard(m_wakeMutex);
        m_wake = notify;
    }
    void Add()
    {
        if (m_nStates.fetch_add(1, std::memory_order_acq_rel) != 0)
            return;
        WBASE_NOTIFY wake;
        {
            std::lock_guard<std::mutex> guard(m_wakeMutex);
            wake = m_wake;
        }
        WBASELIB::DeliverNotify(wake, nullptr, 0);
    }
    void Remove() { m_nStates.fetch_sub(1, std::memory_order_acq_rel); }
    bool Any() const { return m_nStates.load(std::memory_order_acquire) != 0; }

private:
    std::atomic<uint32_t> m_nStates{0};
    std::mutex m_wakeMutex;
    WBASE_NOTIFY m_wake{};
};
