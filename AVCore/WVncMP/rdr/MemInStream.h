// Input stream over a block of memory the caller keeps alive; reading past its end throws
// rdr::EndOfStream.
#pragma once

#include "WVncMP/rdr/InStream.h"

namespace rdr {

class MemInStream : public InStream
{
public:
    MemInStream(const void* data, size_t length)
    {
        m_pStart = static_cast<const uint8_t*>(data);
        m_pPtr = m_pStart;
        m_pEnd = m_pStart + length;
    }

    size_t pos() const override { return static_cast<size_t>(m_pPtr - m_pStart); }

protected:
    size_t overrun(size_t, size_t, bool) override { return 0; }

private:
    const uint8_t* m_pStart;
};

} // namespace rdr
