// The RFB input of a desktop share: one received block, read in place. The share's framing
// hands over whole blocks and each holds whole RFB messages, so nothing is ever read from a
// descriptor: a message that reaches past the end of its block is a fault of the peer and ends
// the stream with an exception, never a read of the next block or of descriptor 0.
#pragma once

#include "WVncMP/rdr/FdInStream.h"

#include <cstddef>
#include <cstdint>

namespace vnchost {

class CVNCHostInStream : public rdr::FdInStream
{
public:
    // No descriptor, no time-out, a one-byte buffer of its own that is never filled.
    CVNCHostInStream();

    // The stream now reads this block in place; the caller keeps it alive while it is read.
    void SetData(const uint8_t* block, size_t length);
    // Bytes read from the current block.
    size_t GetConsumed() const { return static_cast<size_t>(m_pPtr - m_pBlock); }
    bool HasData() const { return m_pPtr < m_pEnd; }

protected:
    // Nothing lies behind the block: answers 0 to a reader that asks without waiting (the
    // connection's check for a next message) and throws for one that needs the bytes.
    size_t overrun(size_t itemSize, size_t nItems, bool wait) override;

private:
    const uint8_t* m_pBlock = nullptr;
};

} // namespace vnchost
