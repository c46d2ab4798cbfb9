// Test streams whose windows are deliberately small, so that every value and bulk transfer
// crosses window boundaries.
#pragma once

#include "WVncMP/rdr/InStream.h"
#include "WVncMP/rdr/OutStream.h"

#include <algorithm>
#include <cstring>
#include <vector>

// Serves a byte vector through a window of at most `window` bytes.
class ChunkedInStream : public rdr::InStream
{
public:
    ChunkedInStream(std::vector<uint8_t> data, size_t window)
        : m_data(std::move(data)), m_buf(window)
    {
        m_pPtr = m_pEnd = m_buf.data();
    }

    size_t pos() const override { return m_consumed + static_cast<size_t>(m_pPtr - m_buf.data()); }
    int refills() const { return m_refills; }

protected:
    size_t overrun(size_t itemSize, size_t nItems, bool) override
    {
        ++m_refills;
        if (itemSize > m_buf.size())
            return 0;
        size_t unread = static_cast<size_t>(m_pEnd - m_pPtr);
        m_consumed += static_cast<size_t>(m_pPtr - m_buf.data());
        std::memmove(m_buf.data(), m_pPtr, unread);
        size_t take = std::min(m_buf.size() - unread, m_data.size() - m_next);
        if (take)
            std::memcpy(m_buf.data() + unread, m_data.data() + m_next, take);
        m_next += take;
        m_pPtr = m_buf.data();
        m_pEnd = m_buf.data() + unread + take;
        size_t have = unread + take;
        if (have < itemSize)
            return 0;
        return std::min(nItems, have / itemSize);
    }

private:
    std::vector<uint8_t> m_data;
    std::vector<uint8_t> m_buf;
    size_t m_next = 0;
    size_t m_consumed = 0;
    int m_refills = 0;
};

// Collects written bytes through a window of `window` bytes; flush() passes them on.
class ChunkedOutStream : public rdr::OutStream
{
public:
    explicit ChunkedOutStream(size_t window) : m_buf(window)
    {
        m_pPtr = m_buf.data();
        m_pEnd = m_buf.data() + window;
    }

    size_t length() const override { return m_out.size() + static_cast<size_t>(m_pPtr - m_buf.data()); }
    void flush() override
    {
        m_out.insert(m_out.end(), m_buf.data(), m_pPtr);
        m_pPtr = m_buf.data();
    }
    // Bytes passed on so far (after flush, everything written).
    const std::vector<uint8_t>& bytes() const { return m_out; }

protected:
    size_t overrun(size_t itemSize, size_t nItems) override
    {
        flush();
        return std::min(nItems, m_buf.size() / itemSize);
    }

private:
    std::vector<uint8_t> m_buf;
    std::vector<uint8_t> m_out;
};
