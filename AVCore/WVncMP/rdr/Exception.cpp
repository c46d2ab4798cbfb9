/*
 * Builds exception messages in a fixed array, piece by piece, cutting what exceeds the limit.
 */
#include "WVncMP/rdr/Exception.h"

#include <cstdio>
#include <cstring>

namespace rdr {

Exception::Exception(const char* message)
{
    m_szMessage[0] = '\0';
    append(message ? message : "Exception");
}

void Exception::append(const char* text)
{
    size_t used = std::strlen(m_szMessage);
    // The array has one byte more for the terminator: with 250 characters used, 5 more fit.
    size_t room = kMaxLength - used;
    size_t n = std::strlen(text);
    if (n > room)
        n = room;
    std::memcpy(m_szMessage + used, text, n);
    m_szMessage[used + n] = '\0';
}

SystemException::SystemException(const char* message, int error) : Exception(message), m_nErr(error)
{
    char buf[256];
    // GNU strerror_r may return a static string instead of filling buf.
    const char* text = strerror_r(error, buf, sizeof(buf));
    char number[24];
    std::snprintf(number, sizeof(number), "%d", error);
    // A long message leaves less room, so this suffix may be cut.
    append(": ");
    append(text);
    append(" (");
    append(number);
    append(")");
}

} // namespace rdr
