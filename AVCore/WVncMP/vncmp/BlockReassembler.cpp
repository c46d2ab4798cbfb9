/*
 * Follows one block at a time by its sequence number, piece count and last index. Add first
 * decides whether a piece opens a new block, then hands a single piece straight to the reader,
 * drops one that does not fit, or copies it and delivers at the last index.
 */
#include "WVncMP/vncmp/BlockReassembler.h"

#include "WVncMP/vncmp/IVncMPMsgReader.h"
#include "log/Log.h"

#include <cstring>

namespace vncmp {

// Throws away any half-collected block. With capacity 0, a non-empty piece of a longer block fails
// the capacity test in Add.
void BlockReassembler::Reset(uint32_t capacity)
{
    m_buffer.reset(capacity ? new uint8_t[capacity] : nullptr);
    m_capacity = capacity;
    m_collected = 0;
    m_lastSequence = 0;
    m_lastCount = 0;
    m_lastIndex = 0;
    m_discarding = false;
}

bool BlockReassembler::Continues(uint8_t count, uint8_t index) const
{
    // The sum is an int: after index 255 it is 256, so index 0 does not follow.
    return !m_discarding && count == m_lastCount && index == m_lastIndex + 1 && index < count;
}

int32_t BlockReassembler::Add(uint16_t sequence, uint8_t count, uint8_t index, const uint8_t* payload,
                              uint32_t size, IVncMPMsgReader& reader)
{
    // The count test lets a first block numbered 0 open, although m_lastSequence starts at 0 too.
    const bool newBlock = m_lastCount == 0 || sequence != m_lastSequence;
    if (newBlock) {
        if (index != 0) {
            KES_LOGT("Invalid vnc begin data,last recv seqnum = %d,current data seqnum = %d,sub seqnum = %d,"
                     "sub count = %d,datalen = %d.",
                     m_lastSequence, sequence, index, count, size);
            // Leaves the state untouched: later pieces of the block whose start was missed end
            // here as well, and the block being collected can still go on.
            return 0;
        }
        // Taken in 32 bits: the step from 65,535 to 0 is reported as a gap too.
        if (m_lastCount != 0 && static_cast<uint32_t>(sequence) != static_cast<uint32_t>(m_lastSequence) + 1)
            KES_LOGT("Lost frame,last recv seqnum = %d,current data seqnum = %d,sub seqnum = %d, sub count = %d,"
                     "datalen = %d.",
                     m_lastSequence, sequence, index, count, size);
        m_lastSequence = sequence;
        m_lastCount = count;
        m_lastIndex = 0;
        m_collected = 0;
        m_discarding = false;
    }

    int32_t result = 0;
    if (count == 1) {
        result = reader.OnVncData(payload, size);
    } else if ((!newBlock && !Continues(count, index)) || index >= count || m_collected + size > m_capacity) {
        KES_LOGT("Invalid vnc frame data,seqnum = %d,sub seqnum = %d,sub count = %d,datalen = %d;"
                 "last sub seqnum = %d,sub count = %d,recved len = %d.",
                 sequence, index, count, size, m_lastIndex, m_lastCount, m_collected);
        m_collected = 0;
        m_discarding = true;
    } else {
        std::memcpy(m_buffer.get() + m_collected, payload, size);
        m_collected += size;
        // With count 3, index 2 completes the block. Had piece 1 been lost, 2 would not equal 0 +
        // 1 and the block would be dropped.
        if (index == count - 1) {
            const uint32_t length = m_collected;
            // Cleared before the call, so the collector is already empty while the reader runs.
            m_collected = 0;
            result = reader.OnVncData(m_buffer.get(), length);
        }
    }
    m_lastSequence = sequence;
    // A piece with another count does not redefine the block it claims to belong to.
    if (newBlock || count == 1)
        m_lastCount = count;
    m_lastIndex = index;
    return result;
}

} // namespace vncmp
