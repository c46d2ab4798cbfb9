// The sender's store of recently sent data units, from which NACK requests are answered. A unit
// is kept for about a second: entries leave from the oldest once they are 1000 ms old, but the
// newest 4 × k always stay, so a slow stream can still be repaired. Buffers are pooled; the
// pool gives back two fifths of itself after five consecutive purges that found it mostly idle.
#pragma once

#include "avqostransfer/QosClock.h"

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <vector>

namespace avqos_transfer {

class FecRetransStore
{
public:
    struct Unit
    {
        const uint8_t* data = nullptr;
        uint32_t length = 0;
    };

    void SetClock(const IQosClock* clock) { m_clock = clock ? clock : &SystemQosClock(); }
    void SetStreamID(uint32_t streamId) { m_streamId = streamId; }

    // key = group sequence number × 32 + index. An existing entry for the key is kept. keepCount
    // is the number of newest units that survive however old they are (4 × k).
    void Save(uint16_t key, const uint8_t* unit, uint32_t length, uint32_t keepCount);
    // The stored unit of the key, if any. Valid until the next Save or Clear.
    bool Get(uint16_t key, Unit* out) const;
    // Drops every unit; their buffers stay in the pool.
    void Clear();

    size_t StoredCount() const { return m_units.size(); }
    size_t PoolSize() const { return m_pool.size(); }
    size_t FreeCount() const { return m_free.size(); }

private:
    struct Stored
    {
        uint32_t length;
        std::vector<uint8_t>* buffer;
    };
    std::vector<uint8_t>* TakeBuffer();
    void Release(std::vector<uint8_t>* buffer) { m_free.push_back(buffer); }
    void ShrinkPool();

    const IQosClock* m_clock = &SystemQosClock();
    uint32_t m_streamId = 0;
    std::map<uint16_t, Stored> m_units;
    std::deque<std::pair<uint16_t, uint32_t>> m_queue; // key, time stored
    std::vector<std::unique_ptr<std::vector<uint8_t>>> m_pool;
    std::vector<std::vector<uint8_t>*> m_free;
    uint32_t m_shrinkCount = 0;
};

} // namespace avqos_transfer
