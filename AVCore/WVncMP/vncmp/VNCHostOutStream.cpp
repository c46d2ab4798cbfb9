/*
 * Collects RFB output in one growing buffer and hands it to the processor as a single block on
 * flush. Writes go through the base class, which turns to overrun when the buffer is full;
 * m_pStart, m_pPtr and m_pEnd mark the start, the write position and the end.
 */
#include "WVncMP/vncmp/VNCHostOutStream.h"

#include "WVncMP/rdr/OutStream.h"
#include "WVncMP/vncmp/VncMPMsgProcessor.h"
#include "log/Log.h"

#include <cstring>
#include <memory>

namespace vnchost {

CVNCHostOutStream::CVNCHostOutStream(vncmp::CVncMPMsgProcessor* processor, size_t bufferSize)
    : rdr::FdOutStream(-1, -1, bufferSize), m_pProcessor(processor)
{
}

void CVNCHostOutStream::flush()
{
    const size_t pending = static_cast<size_t>(m_pPtr - m_pStart.get());
    if (pending > 0 && m_pProcessor)
        m_pProcessor->Write(m_pStart.get(), static_cast<uint32_t>(pending));
    // Rewinds even with no processor, so a detached stream does not keep growing.
    m_pPtr = m_pStart.get();
}

size_t CVNCHostOutStream::length() const
{
    return static_cast<size_t>(m_pPtr - m_pStart.get());
}

void CVNCHostOutStream::writeBytes(const void* src, size_t length)
{
    rdr::OutStream::writeBytes(src, length);
}

size_t CVNCHostOutStream::overrun(size_t itemSize, size_t nItems)
{
    const size_t used = static_cast<size_t>(m_pPtr - m_pStart.get());
    const size_t oldSize = m_nBufSize;
    const size_t newSize = oldSize + itemSize * nItems;
    auto grown = std::make_unique_for_overwrite<uint8_t[]>(newSize);
    std::memcpy(grown.get(), m_pStart.get(), used);
    m_pStart = std::move(grown);
    m_nBufSize = newSize;
    m_pPtr = m_pStart.get() + used;
    m_pEnd = m_pStart.get() + newSize;
    KES_LOGT("overrun success,old memory size = %d,data length = %d,new memory size = %d.", static_cast<int>(oldSize),
             static_cast<int>(used), static_cast<int>(newSize));
    // Room covers the whole request: with 2048 bytes, 2000 used and 100 items of 4, the new size
    // is 2448, fit is 112 and 100 is returned.
    const size_t fit = (newSize - used) / itemSize;
    return fit < nItems ? fit : nItems;
}

} // namespace vnchost
