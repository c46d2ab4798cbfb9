/*
 * Serves one block at a time from the caller's memory: SetData moves the read window, and overrun
 * fetches nothing once the window is used up.
 */
#include "WVncMP/vncmp/VNCHostInStream.h"

#include "WVncMP/rdr/Exception.h"

namespace vnchost {

CVNCHostInStream::CVNCHostInStream() : rdr::FdInStream(-1, -1, 1)
{
    m_pBlock = m_pPtr;
}

void CVNCHostInStream::SetData(const uint8_t* block, size_t length)
{
    setWindow(block, length);
    m_pBlock = block;
}

size_t CVNCHostInStream::overrun(size_t, size_t, bool wait)
{
    if (!wait)
        return 0;
    throw rdr::Exception("CVNCHostInStream: message cut short at the end of its block");
}

} // namespace vnchost
