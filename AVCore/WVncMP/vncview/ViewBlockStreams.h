// The viewer connection's RFB streams over the desktop-share framing. The host writes every
// message and every update as one block, so the input reads one received block in place and
// has nothing behind it: a read past the block ends the stream (rdr::EndOfStream), and a check
// that does not wait answers 0. The output collects what the writer writes and hands it to the
// framing as one block at each flush.
#pragma once

#include "WVncMP/rdr/InStream.h"
#include "WVncMP/rdr/MemOutStream.h"

#include <cstddef>
#include <cstdint>
#include <functional>

namespace vncview {

class ViewBlockInStream : public rdr::InStream
{
public:
    // The stream reads data (length bytes, kept alive by the caller) from its start.
    void SetData(const uint8_t* data, size_t length)
    {
        m_pStart = data;
        m_pPtr = data;
        m_pEnd = data + length;
    }
    bool HasData() const { return m_pPtr < m_pEnd; }
    size_t pos() const override { return static_cast<size_t>(m_pPtr - m_pStart); }

protected:
    size_t overrun(size_t, size_t, bool) override { return 0; }

private:
    const uint8_t* m_pStart = nullptr;
};

class ViewBlockOutStream : public rdr::MemOutStream
{
public:
    using BlockSink = std::function<void(const uint8_t* data, size_t length)>;

    ViewBlockOutStream(size_t initialCapacity, BlockSink sink)
        : rdr::MemOutStream(initialCapacity), m_sink(std::move(sink))
    {
    }

    // Hands what was written since the last flush to the sink as one block.
    void flush() override
    {
        const size_t n = length();
        if (n != 0 && m_sink)
            m_sink(data(), n);
        clear();
    }

private:
    BlockSink m_sink;
};

} // namespace vncview
