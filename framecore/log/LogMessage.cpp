#include "log/LogMessage.h"

#include "log/LogPlatform.h"
#include "wbase/WSysUtil.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cwchar>
#include <new>

namespace Kestrune {

namespace {

// Local time of the calling thread's last second: most lines of a thread fall in the same
// second, and localtime_r takes a process-wide lock.
struct LocalTimeCache
{
    time_t second = -1;
    struct tm local{};
};
thread_local LocalTimeCache t_localTime;

const struct tm& LocalTimeOf(const LogPlatformOps& ops, time_t second)
{
    LocalTimeCache& cache = t_localTime;
    if (cache.second != second)
    {
        cache.local = {};
        ops.LocalTime(&second, &cache.local);
        cache.second = second;
    }
    return cache.local;
}

// Decimal digits of v, right-aligned in at least width characters filled with fill.
char* PutUnsigned(char* out, uint64_t v, int width, char fill)
{
    char digits[24];
    int n = 0;
    do
    {
        digits[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v != 0);
    for (int i = n; i < width; ++i)
        *out++ = fill;
    while (n > 0)
        *out++ = digits[--n];
    return out;
}

char* PutSigned(char* out, int64_t v)
{
    if (v < 0)
    {
        *out++ = '-';
        return PutUnsigned(out, 0 - static_cast<uint64_t>(v), 0, '0');
    }
    return PutUnsigned(out, static_cast<uint64_t>(v), 0, '0');
}

} // namespace

std::streamsize LogStreamBuf::xsputn(const char* text, std::streamsize count)
{
    const size_t n = std::min(static_cast<size_t>(count), Room());
    std::memcpy(pptr(), text, n);
    Advance(n);
    // Surplus is dropped but reported as written, so the stream never enters a failed state.
    return count;
}

LogStream::LogStream(char* buffer, size_t capacity) : std::ostream(nullptr), m_buf(buffer, capacity)
{
    rdbuf(&m_buf);
}

LogMessage::LogMessage(ILogMgr* manager, const char* moduleName, int64_t id, LogLevel level,
                       const char* sourceFile, int line)
    : m_nId(id), m_level(level), m_pMgr(manager)
{
    WriteHeader(moduleName, sourceFile, line);
}

LogMessage::~LogMessage()
{
    Emit();
    delete m_pStream;
    delete[] m_pBuffer;
}

void LogMessage::WriteHeader(const char* moduleName, const char* sourceFile, int line)
{
    m_pBuffer = new char[kBufferSize];
    m_pStream = new LogStream(m_pBuffer, kMaxText);
    m_pStream->fill('0');

    const LogPlatformOps& ops = LogOps();
    const double now = ops.GetTime();
    const time_t whole = static_cast<time_t>(now);
    // Rounded: a double near 1.7e9 holds the fraction only to about 0.2 us, and truncating
    // would turn the clock's 1 us into 0.
    const int micros = std::min(
        999999, static_cast<int>(std::lround((now - static_cast<double>(whole)) * 1000000.0)));
    const struct tm& local = LocalTimeOf(ops, whole);

    LogStreamBuf& buf = m_pStream->Buffer();
    if (moduleName)
        buf.sputn(moduleName, static_cast<std::streamsize>(std::strlen(moduleName)));

    char head[96];
    char* p = head;
    *p++ = ' ';
    p = PutUnsigned(p, static_cast<unsigned>(local.tm_hour), 0, '0');
    *p++ = ':';
    p = PutUnsigned(p, static_cast<unsigned>(local.tm_min), 2, '0');
    *p++ = ':';
    p = PutUnsigned(p, static_cast<unsigned>(local.tm_sec), 2, '0');
    *p++ = '.';
    p = PutUnsigned(p, static_cast<unsigned>(micros), 6, '0');
    *p++ = ' ';
    *p++ = GetLogLevelLetter(m_level);
    *p++ = ' ';
    p = PutUnsigned(p, ops.GetThreadId(), 5, ' ');
    *p++ = ' ';
    buf.sputn(head, p - head);

    const char* file = ops.GetFileName(sourceFile ? sourceFile : "");
    buf.sputn(file, static_cast<std::streamsize>(std::strlen(file)));

    p = head;
    *p++ = ' ';
    p = PutSigned(p, line);
    *p++ = ']';
    *p++ = ' ';
    buf.sputn(head, p - head);

    m_nHeaderLength = static_cast<int>(buf.Size());
}

std::ostream& LogMessage::Format(const char* format, va_list args)
{
    if (!format)
        return *m_pStream;
    LogStreamBuf& buf = m_pStream->Buffer();
    // Formatted in place: the text may take what the header leaves of kMaxText, and no more
    // than the stream still has room for. The NUL lands inside the spare bytes of the buffer.
    const size_t limit = std::min(kMaxText - static_cast<size_t>(m_nHeaderLength), buf.Room());
    char* out = buf.Put();
    const int n = LogOps().FormatV(out, limit + 1, format, args);
    if (n > 0)
        buf.Advance(strnlen(out, std::min(static_cast<size_t>(n), limit)));
    return *m_pStream;
}

std::ostream& LogMessage::FormatW(const wchar_t* format, va_list args)
{
    const size_t limit = kMaxText - static_cast<size_t>(m_nHeaderLength);
    if (!format || limit == 0)
        return *m_pStream;
    wchar_t wide[kBufferSize];
    wide[0] = L'\0';
    LogOps().FormatVW(wide, limit, format, args);
    wide[limit - 1] = L'\0'; // a truncated result is not reported by its length
    char utf8[kBufferSize];
    if (WBASELIB::WCharToUTF8(wide, utf8, sizeof(utf8) - 1) > 0)
    {
        utf8[sizeof(utf8) - 1] = '\0';
        *m_pStream << utf8;
    }
    return *m_pStream;
}

std::ostream& LogMessage::Print(IPrintableObject* object)
{
    if (object)
    {
        if (const char* text = object->ToString())
            *m_pStream << text;
    }
    return *m_pStream;
}

std::ostream& LogMessage::GetStream() { return *m_pStream; }

void LogMessage::Emit()
{
    size_t n = m_pStream->Buffer().Size();
    m_pBuffer[n] = '\0';
    if (n > 0 && n <= kMaxText)
    {
        if (m_pBuffer[n - 1] == '\n')
            m_pBuffer[n - 1] = '\r';
        else
            m_pBuffer[n++] = '\r';
        m_pBuffer[n++] = '\n';
        m_pBuffer[n] = '\0';
    }
    if (m_pMgr)
        m_pMgr->WriteLog(m_nId, m_pBuffer, static_cast<unsigned>(n), m_level);
}

} // namespace Kestrune
