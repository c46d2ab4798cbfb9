// An input stream over bytes held in memory that hands them out a piece at a time, as a
// socket does: a long payload is never wholly in its buffer when a decoder comes to it. Shared
// by the Video tests and the Video fuzz target.
#pragma once

#include "WVncMP/rdr/InStream.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

class TrickleInStream : public rdr::InStream
{
public:
    TrickleInStream(std::vector<uint8_t> data, size_t piece) : m_data(std::move(data)), m_nPiece(piece)
    {
        m_pPtr = m_pEnd = m_data.data();
    }
    size_t pos() const override { return static_cast<size_t>(m_pPtr - m_data.data()); }
    // The furthest byte ever handed out.
    size_t handedOut() const { return static_cast<size_t>(m_pEnd - m_data.data()); }

protected:
    size_t overrun(size_t itemSize, size_t nItems, bool) override
    {
        const size_t left = static_cast<size_t>(m_data.data() + m_data.size() - m_pEnd);
        m_pEnd += std::min(left, std::max(m_nPiece, itemSize));
        const size_t avail = static_cast<size_t>(m_pEnd - m_pPtr);
        return avail < itemSize ? 0 : std::min(nItems, avail / itemSize);
    }

private:
    std::vector<uint8_t> m_data;
    size_t m_nPiece;
};
