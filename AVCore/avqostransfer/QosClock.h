// The one clock of the QoS transport. Every time-out, age and interval of the FEC store, the
// NACK records, the FEC adjustment and the QoS clients reads a 32-bit millisecond tick from an
// IQosClock; intervals are unsigned 32-bit differences, so the tick may wrap.
//
// Objects hold a pointer to the clock they use and default to the system clock; tests hand in a
// clock they step by hand, so that the 600 ms and 30 s rules run without sleeping.
#pragma once

#include <atomic>
#include <cstdint>

namespace avqos_transfer {

class IQosClock
{
public:
    virtual uint32_t Now() const = 0;

protected:
    ~IQosClock() = default;
};

// WBASELIB::GetTickCount, the monotonic millisecond tick of the process.
const IQosClock& SystemQosClock();

// A clock that moves only when told to. Safe to read from any thread while a test advances it.
class ManualQosClock final : public IQosClock
{
public:
    explicit ManualQosClock(uint32_t start = 0) : m_now(start) {}
    uint32_t Now() const override { return m_now.load(std::memory_order_acquire); }
    void Set(uint32_t now) { m_now.store(now, std::memory_order_release); }
    void Advance(uint32_t ms) { m_now.fetch_add(ms, std::memory_order_acq_rel); }

private:
    std::atomic<uint32_t> m_now;
};

// Milliseconds from then to now across a wrap of the tick.
inline uint32_t TickElapsed(uint32_t now, uint32_t then)
{
    return now - then;
}

} // namespace avqos_transfer
