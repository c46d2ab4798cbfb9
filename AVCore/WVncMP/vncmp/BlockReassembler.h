// Puts the numbered pieces of received blocks back together. A block of one piece is handed on
// as it stands; the pieces of a longer block are collected, in order, into a buffer of a
// capacity fixed when the buffer is made, and the block is handed on when its last piece is in.
// A piece that does not continue the block (out of order, a different count, past the count or
// past the capacity) is dropped, and so is every later piece of that block: a block with a hole
// is never handed on.
#pragma once

#include <cstdint>
#include <memory>

namespace vncmp {

class IVncMPMsgReader;

class BlockReassembler
{
public:
    // A buffer of capacity bytes (none for 0), and every counter back to 0.
    void Reset(uint32_t capacity);

    // One piece; the reader's result when a block is handed on, else 0.
    int32_t Add(uint16_t sequence, uint8_t count, uint8_t index, const uint8_t* payload, uint32_t size,
                IVncMPMsgReader& reader);

    uint32_t Capacity() const { return m_capacity; }
    uint32_t Collected() const { return m_collected; }

private:
    bool Continues(uint8_t count, uint8_t index) const;

    std::unique_ptr<uint8_t[]> m_buffer;
    uint32_t m_capacity = 0;
    uint32_t m_collected = 0;
    uint16_t m_lastSequence = 0;
    uint8_t m_lastCount = 0; // 0 until a first block arrived
    uint8_t m_lastIndex = 0;
    // Set by a dropped piece; the rest of its block is dropped too.
    bool m_discarding = false;
};

} // namespace vncmp
