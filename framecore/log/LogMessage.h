// One log line: a fixed header written at creation, text added through printf-style or wide
// formatting, printable objects or a stream, and emission to the manager when deleted.
//
// Line layout: "<module> H:MM:SS.uuuuuu <letter> <thread, width 5> <file> <line>] <text>\r\n",
// at most 4093 characters before the CR LF.
#pragma once

#include "log/ILogMgr.h"

#include <ostream>
#include <streambuf>

namespace Kestrune {

// Writes straight into a message's buffer; surplus text is dropped and the stream never fails.
class LogStreamBuf final : public std::streambuf
{
public:
    LogStreamBuf(char* buffer, size_t capacity) { setp(buffer, buffer + capacity); }
    size_t Size() const { return static_cast<size_t>(pptr() - pbase()); }
    size_t Room() const { return static_cast<size_t>(epptr() - pptr()); }
    // Where the next character goes; a caller may place up to Room() characters there itself
    // and count them with Advance.
    char* Put() const { return pptr(); }
    void Advance(size_t n) { pbump(static_cast<int>(n)); }

protected:
    int_type overflow(int_type ch) override { return traits_type::not_eof(ch); }
    std::streamsize xsputn(const char* text, std::streamsize count) override;
};

class LogStream final : public std::ostream
{
public:
    LogStream(char* buffer, size_t capacity);
    LogStreamBuf& Buffer() { return m_buf; }

private:
    LogStreamBuf m_buf;
};

class LogMessage final : public ILogMessage
{
public:
    static constexpr size_t kBufferSize = 4096;
    // Room for CR, LF and the closing NUL stays free.
    static constexpr size_t kMaxText = kBufferSize - 3;

    // Writes the header at once; a null manager drops the line on emission.
    LogMessage(ILogMgr* manager, const char* moduleName, int64_t id, LogLevel level,
               const char* sourceFile, int line);
    // Ends the line with one CR LF and hands it to the manager.
    ~LogMessage() override;
    LogMessage(const LogMessage&) = delete;
    LogMessage& operator=(const LogMessage&) = delete;

    std::ostream& Format(const char* format, va_list args) override;
    std::ostream& FormatW(const wchar_t* format, va_list args) override;
    std::ostream& Print(IPrintableObject* object) override;
    std::ostream& GetStream() override;

private:
    void WriteHeader(const char* moduleName, const char* sourceFile, int line);
    void Emit();

    int64_t m_nId;
    LogStream* m_pStream = nullptr;
    LogLevel m_level;
    char* m_pBuffer = nullptr;
    int m_nHeaderLength = 0;
    ILogMgr* m_pMgr;
};

} // namespace Kestrune
