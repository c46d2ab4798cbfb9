// One FEC group as the decoder holds it: the units received so far, kept sorted by index, with
// their payloads in buffers that are allocated on first use and reused when the record is
// renumbered for a later group.
#pragma once

#include <cstdint>
#include <vector>

namespace avqos_transfer {

struct FecGroup
{
    uint32_t seq = 0;
    uint32_t count = 0;       // units held, at most k
    uint32_t nextIndex = 0;   // next data index to deliver
    uint16_t delivered = 0;   // data indexes delivered, by bit (a decoder that delivers on arrival)
    bool nackRequested = false;
    uint32_t lastInsert = 0;
    uint8_t heldIndex[16] = {};  // ascending
    uint8_t heldBuffer[16] = {}; // buffer slot of each held unit
    bool received[16] = {};      // per data index
    std::vector<std::vector<uint8_t>> buffers;

    // Forget the content; the buffers stay for the next group. Group numbers are 10 bits.
    void Reset(uint32_t newSeq)
    {
        seq = newSeq & 0x3FF;
        count = 0;
        nextIndex = 0;
        delivered = 0;
        nackRequested = false;
        for (bool& r : received)
            r = false;
    }
    uint8_t* Payload(uint32_t position) { return buffers[heldBuffer[position]].data(); }
    uint32_t DataHeld(uint32_t k) const
    {
        uint32_t n = 0;
        for (uint32_t p = 0; p < count; ++p)
            n += heldIndex[p] < k ? 1 : 0;
        return n;
    }
};

} // namespace avqos_transfer
