#include "multiwhiteboard/graphics/WBIdGenerator.h"

#include "framework/FrameGuid.h"
#include "wbase/WClock.h"

namespace multiwhiteboard {

namespace {

constexpr uint32_t kGraphicsIdBase = 655360000;
constexpr uint32_t kBoardIdBase = 65536000;

// The system's random source; a client that cannot read it falls back to 0, which only brings
// back the chance of a collision, never a wrong id form.
uint32_t RandomStart()
{
    GUID random{};
    if (FAILED(FrameCreateGUID(&random)))
        return 0;
    return random.Data1;
}

} // namespace

WBIdGenerator::WBIdGenerator(uint32_t base) : WBIdGenerator(base, RandomStart()) {}

WBIdGenerator::WBIdGenerator(uint32_t base, uint32_t start) : m_base(base), m_counter(start) {}

uint32_t WBIdGenerator::Next() { return NextAt(WBASELIB::GetMilliseconds()); }

uint32_t WBIdGenerator::NextAt(uint32_t tick)
{
    const uint32_t counter = m_counter.fetch_add(1, std::memory_order_relaxed);
    // Unsigned arithmetic: the shift drops the tick's high half and the sum wraps, as peers expect.
    return counter + (tick << 16) + m_base;
}

void WBIdGenerator::SetStartForTesting(uint32_t start) { m_counter.store(start, std::memory_order_relaxed); }

WBIdGenerator& GraphicsObjIdGenerator()
{
    static WBIdGenerator generator(kGraphicsIdBase);
    return generator;
}

WBIdGenerator& BoardIdGenerator()
{
    static WBIdGenerator generator(kBoardIdBase);
    return generator;
}

} // namespace multiwhiteboard
