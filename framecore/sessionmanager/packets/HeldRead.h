// A read's pooled buffer kept out of the pool while packets handed on in place from it live, and
// the bound on what one reader's kept reads may hold. A kept read is charged with its buffer's
// whole capacity, however few of its bytes are still wanted: one small packet that the session
// queues keeps the whole buffer, so it is the buffer, not the packet, that the bound counts.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

namespace WBASELIB {
class WBuffer;
}

// Thread-safe: kept reads are let go on whichever thread releases their last packet.
class HeldReadBudget
{
public:
    explicit HeldReadBudget(uint64_t limit) : m_limit(limit) {}
    HeldReadBudget(const HeldReadBudget&) = delete;
    HeldReadBudget& operator=(const HeldReadBudget&) = delete;

    // Takes the bytes when they fit under the limit; false, and nothing taken, when they do not.
    bool TryCharge(uint64_t bytes);
    void Refund(uint64_t bytes) { m_held.fetch_sub(bytes, std::memory_order_acq_rel); }
    uint64_t Held() const { return m_held.load(std::memory_order_acquire); }
    uint64_t Limit() const { return m_limit; }

private:
    const uint64_t m_limit;
    std::atomic<uint64_t> m_held{0};
};

class HeldRead
{
public:
    // One reference for the caller, holding a reference to holder; null when the budget cannot
    // take the holder's capacity, or without memory.
    static HeldRead* Make(WBASELIB::WBuffer* holder, std::shared_ptr<HeldReadBudget> budget);

    void AddRef() { m_refs.fetch_add(1, std::memory_order_relaxed); }
    // The last release gives the buffer back to its pool and the charge back to the budget.
    void Release();
    WBASELIB::WBuffer* Holder() const { return m_holder; }

private:
    HeldRead(WBASELIB::WBuffer* holder, std::shared_ptr<HeldReadBudget> budget, uint64_t charge);
    ~HeldRead();
    HeldRead(const HeldRead&) = delete;
    HeldRead& operator=(const HeldRead&) = delete;

    std::atomic<uint32_t> m_refs{1};
    WBASELIB::WBuffer* m_holder;
    std::shared_ptr<HeldReadBudget> m_budget;
    uint64_t m_charge;
};

// Releases the caller's reference to a kept read at the end of a scope.
struct HeldReadRelease
{
    void operator()(HeldRead* read) const { read->Release(); }
};
using HeldReadRef = std::unique_ptr<HeldRead, HeldReadRelease>;
