// Ids of whiteboard objects and boards: counter + (tick << 16) + base in 32-bit arithmetic.
//
// Every participant makes ids for the same room, so two clients must not walk the same
// sequence: the counter starts at a random value rather than at 0. Two ids made in one
// millisecond still differ by one, which is the form peers see.
#pragma once

#include <atomic>
#include <cstdint>

namespace multiwhiteboard {

class WBIdGenerator
{
public:
    explicit WBIdGenerator(uint32_t base);
    // A fixed start, for tests that need a known sequence.
    WBIdGenerator(uint32_t base, uint32_t start);

    // The next id at the current millisecond tick.
    uint32_t Next();
    // The next id at the given tick; the counter advances by one per call.
    uint32_t NextAt(uint32_t tick);

    // Restarts the counter; tests only.
    void SetStartForTesting(uint32_t start);

private:
    const uint32_t m_base;
    std::atomic<uint32_t> m_counter;
};

// The process-wide generators: graphics objects (base 655,360,000) and boards (65,536,000).
WBIdGenerator& GraphicsObjIdGenerator();
WBIdGenerator& BoardIdGenerator();

} // namespace multiwhiteboard
