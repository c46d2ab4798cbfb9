// Endless input stream of random bytes from the kernel (getrandom).
#pragma once

#include "WVncMP/rdr/InStream.h"

namespace rdr {

class RandomStream : public InStream
{
public:
    static constexpr size_t kBufferSize = 256;

    RandomStream();
    RandomStream(const RandomStream&) = delete;
    RandomStream& operator=(const RandomStream&) = delete;

    size_t pos() const override;

protected:
    size_t overrun(size_t itemSize, size_t nItems, bool wait) override;

private:
    size_t m_nOffset = 0;
    uint8_t m_buf[kBufferSize];
};

} // namespace rdr
