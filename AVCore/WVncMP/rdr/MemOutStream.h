// Growable output stream in memory: collects data whose length is known only at the end.
#pragma once

#include "WVncMP/rdr/OutStream.h"

#include <memory>

namespace rdr {

class MemOutStream : public OutStream
{
public:
    explicit MemOutStream(size_t initialCapacity = 1024);

    size_t length() const override { return static_cast<size_t>(m_pPtr - m_pStart.get()); }

    // Back to empty; the buffer is kept.
    void clear() { m_pPtr = m_pStart.get(); }
    const uint8_t* data() const { return m_pStart.get(); }

protected:
    // Grows to the larger of twice the capacity and what is written plus all nItems.
    size_t overrun(size_t itemSize, size_t nItems) override;

private:
    std::unique_ptr<uint8_t[]> m_pStart;
};

} // namespace rdr
