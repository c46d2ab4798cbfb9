#include "framework/WLogger.h"
#include "wbase/WSysUtil.h"

#include "log/Log.h"

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <sys/stat.h>

namespace {

constexpr size_t kBufferSize = 4096;

tm LocalTime(time_t t)
{
    tm local{};
    localtime_r(&t, &local);
    return local;
}

} // namespace

WLogger::WLogger(WLogAllocator* owner, const wchar_t* name, int level, uint32_t mask, bool client,
                 const std::wstring& folder, FRAMEWORKSDK::WLogClock clock)
    : CFrameUnknown("WLogger", nullptr, nullptr),
      m_bClient(client),
      m_dwCreateMask(mask),
      m_strName(name ? name : L""),
      m_pOwner(owner),
      m_strPrefix(FRAMEWORKSDK::WLogAsciiPrefix(name) + "  :  "),
      m_strFolder(folder),
      m_clock(clock ? std::move(clock) : FRAMEWORKSDK::DefaultWLogClock())
{
    SetLogLevel(level);
    SetOutputMode(mask);
}

WLogger::~WLogger()
{
    WBASELIB::WAutoLock guard(&m_lock);
    CloseFile();
}

HRESULT WLogger::QueryInterface(REFIID iid, void** out) { return GetOwner()->QueryInterface(iid, out); }
uint32_t WLogger::AddRef() { return GetOwner()->AddRef(); }
uint32_t WLogger::Release() { return GetOwner()->Release(); }

HRESULT WLogger::SetLogLevel(int level)
{
    m_nLevel.store(level, std::memory_order_relaxed);
    return S_OK;
}

HRESULT WLogger::SetOutputMode(uint32_t mask)
{
    WBASELIB::WAutoLock guard(&m_lock);
    m_bConsoleOutput = (mask & WLOG_OUTPUT_CONSOLE) != 0;
    if (mask & WLOG_OUTPUT_FILE)
    {
        m_bFileOutput = true;
        OpenFile();
    }
    else
    {
        CloseFile();
        m_bFileOutput = false;
    }
    return S_OK;
}

int WLogger::GetLogLevel() { return m_nLevel.load(std::memory_order_relaxed); }
uint32_t WLogger::GetOutputMode() { return m_dwCreateMask; }
const wchar_t* WLogger::GetLogName() { return m_strName.c_str(); }

HRESULT WLogger::LogW(int level, const wchar_t* format, ...)
{
    va_list args;
    va_start(args, format);
    const HRESULT hr = LogVW(level, format, args);
    va_end(args);
    return hr;
}

HRESULT WLogger::LogA(int level, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const HRESULT hr = LogVA(level, format, args);
    va_end(args);
    return hr;
}

HRESULT WLogger::LogVW(int level, const wchar_t* format, va_list args)
{
    if (!format)
        return E_POINTER;
    if (level > GetLogLevel())
        return E_FAIL;
    return WriteWide(format, args);
}

HRESULT WLogger::LogVA(int level, const char* format, va_list args)
{
    if (!format)
        return E_POINTER;
    if (level > GetLogLevel())
        return E_FAIL;
    return WriteNarrow(format, args);
}

HRESULT WLogger::PrintW(const wchar_t* format, ...)
{
    va_list args;
    va_start(args, format);
    const HRESULT hr = PrintVW(format, args);
    va_end(args);
    return hr;
}

HRESULT WLogger::PrintA(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const HRESULT hr = PrintVA(format, args);
    va_end(args);
    return hr;
}

HRESULT WLogger::PrintVW(const wchar_t* format, va_list args)
{
    return format ? WriteWide(format, args) : E_POINTER;
}

HRESULT WLogger::PrintVA(const char* format, va_list args)
{
    return format ? WriteNarrow(format, args) : E_POINTER;
}

uint32_t WLogger::NonDelegatingRelease()
{
    return DropRef();
}

std::string WLogger::GetFilePath()
{
    WBASELIB::WAutoLock guard(&m_lock);
    return m_pFile ? m_strFilePath : std::string();
}

HRESULT WLogger::WriteNarrow(const char* format, va_list args)
{
    WBASELIB::WAutoLock guard(&m_lock);
    BeginCall();
    char text[kBufferSize];
    // Two bytes stay free behind the longest text, so a final "\n" can become "\r\n".
    const int n = std::vsnprintf(text, kMaxText + 1, format, args);
    const size_t length = n < 0 ? 0 : std::min<size_t>(static_cast<size_t>(n), kMaxText);
    text[length] = '\0';
    WriteText(text, length);
    return S_OK;
}

HRESULT WLogger::WriteWide(const wchar_t* format, va_list args)
{
    WBASELIB::WAutoLock guard(&m_lock);
    BeginCall();
    // glibc leaves a cut wide text unterminated and answers -1; the zeroed tail terminates it.
    wchar_t wide[kBufferSize] = {};
    std::vswprintf(wide, kMaxText + 1, format, args);
    wide[kMaxText] = L'\0';
    std::string ascii = FRAMEWORKSDK::WLogAsciiPrefix(wide);
    char text[kBufferSize];
    std::memcpy(text, ascii.data(), ascii.size());
    text[ascii.size()] = '\0';
    WriteText(text, ascii.size());
    return S_OK;
}

void WLogger::BeginCall()
{
    const time_t now = m_clock();
    if (now != m_tLastStamp)
    {
        // The day of the month alone is enough for any log written at least monthly; a log idle
        // from the 5th of one month to the 5th of the next keeps its file.
        if (m_bFileOutput && m_tLastStamp != 0 &&
            LocalTime(now).tm_mday != LocalTime(m_tLastStamp).tm_mday)
        {
            CloseFile();
            OpenFile();
        }
        m_tLastStamp = now;
        char stamp[32] = {};
        ctime_r(&now, stamp);
        // "Www Mmm dd hh:mm:ss yyyy" without ctime's own line end.
        std::memcpy(stamp + 24, "\r\n", 3);
        Output(stamp, 26);
    }
    Output(m_strPrefix.data(), m_strPrefix.size());
}

void WLogger::WriteText(char* text, size_t length)
{
    if (length > 0 && text[length - 1] == '\n')
    {
        text[length - 1] = '\r';
        text[length++] = '\n';
        text[length] = '\0';
    }
    Output(text, length);
}

void WLogger::Output(const char* piece, size_t length)
{
    if (m_bConsoleOutput)
    {
        std::fwrite(piece, 1, length, stdout);
        std::fflush(stdout);
    }
    if (!m_bFileOutput || !m_pFile)
        return;
    // Checked before the piece, so a file ends on whole pieces and may pass the limit by one.
    if (m_nBytesWritten >= m_nSizeLimit)
    {
        CloseFile();
        OpenFile();
        if (!m_bFileOutput)
            return;
    }
    const size_t written = std::fwrite(piece, 1, length, m_pFile);
    std::fflush(m_pFile);
    m_nBytesWritten += static_cast<uint32_t>(written);
}

void WLogger::OpenFile()
{
    if (m_pFile)
        return;
    std::string path = FRAMEWORKSDK::WLogRoot(m_strFolder);
    // Failures are ignored here: the open below reports the path that could not be made.
    mkdir(path.c_str(), 0700);
    const tm local = LocalTime(m_clock());
    path += FRAMEWORKSDK::WLogDayFolderName(local) + "/";
    mkdir(path.c_str(), 0700);
    char time_part[32];
    std::snprintf(time_part, sizeof(time_part), "-%02d-%02d-%02d.log", local.tm_hour,
                  local.tm_min, local.tm_sec);
    // Opened within the same second as the previous file, the name repeats and "a+" continues it.
    path += FRAMEWORKSDK::WLogAsciiPrefix(m_strName.c_str()) + time_part;
    CloseFile();
    m_pFile = FrameOpenPrivateFile(path.c_str()); // log lines are the user's alone
    if (!m_pFile)
    {
        KES_LOGT("Failed to fopen %s.\n", path.c_str());
        m_bFileOutput = false;
        return;
    }
    m_strFilePath = path;
}

void WLogger::CloseFile()
{
    if (m_pFile)
        std::fclose(m_pFile);
    m_pFile = nullptr;
    m_nBytesWritten = 0;
}
