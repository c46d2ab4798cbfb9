/*
 * Ties a pooled buffer's lifetime to a counted object and its capacity to a shared budget, both
 * given back when the last reference goes.
 */
#include "sessionmanager/packets/HeldRead.h"

#include "wbase/WMemoryAllocator.h"

#include <new>
#include <utility>

bool HeldReadBudget::TryCharge(uint64_t bytes)
{
    uint64_t held = m_held.load(std::memory_order_acquire);
    do
    {
        // The first test keeps the subtraction from wrapping, and subtracting avoids an overflow
        // of held + bytes. With limit 100 and 70 held, 30 fits and 31 does not.
        if (bytes > m_limit || held > m_limit - bytes)
            return false;
    } while (!m_held.compare_exchange_weak(held, held + bytes, std::memory_order_acq_rel));
    return true;
}

HeldRead* HeldRead::Make(WBASELIB::WBuffer* holder, std::shared_ptr<HeldReadBudget> budget)
{
    if (!holder || !budget)
        return nullptr;
    const uint64_t charge = holder->GetBufferSize();
    if (!budget->TryCharge(charge))
        return nullptr;
    auto* read = new (std::nothrow) HeldRead(holder, budget, charge);
    // No destructor runs for a failed allocation, so the charge is returned here.
    if (!read)
        budget->Refund(charge);
    return read;
}

HeldRead::HeldRead(WBASELIB::WBuffer* holder, std::shared_ptr<HeldReadBudget> budget, uint64_t charge)
    : m_holder(holder), m_budget(std::move(budget)), m_charge(charge)
{
    m_holder->AddRef();
}

HeldRead::~HeldRead()
{
    m_holder->Release();
    m_budget->Refund(m_charge);
}

void HeldRead::Release()
{
    if (m_refs.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete this;
}
