// One per-module file log: writes each call into "<root>/<YYYY-MM-DD>/<name>-HH-MM-SS.log"
// under its own lock, on the caller's thread.
#pragma once

#include "framework/FrameUnknown.h"
#include "framework/IWLog.h"
#include "framework/WLogFiles.h"
#include "wbase/WLock.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>

class WLogAllocator;

class WLogger : public IWLog, public FRAMEWORKSDK::CFrameUnknown
{
public:
    static constexpr uint32_t kSizeLimit = 10485760;
    // Longest text of one call; the buffer keeps room for "\r\n" and the terminator.
    static constexpr int kMaxText = 4093;

    // folder: the allocator's folder at creation (empty: the documents folder).
    WLogger(WLogAllocator* owner, const wchar_t* name, int level, uint32_t mask, bool client,
            const std::wstring& folder, FRAMEWORKSDK::WLogClock clock);
    ~WLogger() override;
    WLogger(const WLogger&) = delete;
    WLogger& operator=(const WLogger&) = delete;

    HRESULT QueryInterface(REFIID iid, void** out) override;
    uint32_t AddRef() override;
    uint32_t Release() override;

    HRESULT SetLogLevel(int level) override;
    HRESULT SetOutputMode(uint32_t mask) override;
    int GetLogLevel() override;
    uint32_t GetOutputMode() override;
    const wchar_t* GetLogName() override;
    HRESULT LogW(int level, const wchar_t* format, ...) override;
    HRESULT LogA(int level, const char* format, ...) override
        __attribute__((format(printf, 3, 4)));
    HRESULT LogVW(int level, const wchar_t* format, va_list args) override;
    HRESULT LogVA(int level, const char* format, va_list args) override
        __attribute__((format(printf, 3, 0)));
    HRESULT PrintW(const wchar_t* format, ...) override;
    HRESULT PrintA(const char* format, ...) override __attribute__((format(printf, 2, 3)));
    HRESULT PrintVW(const wchar_t* format, va_list args) override;
    HRESULT PrintVA(const char* format, va_list args) override
        __attribute__((format(printf, 2, 0)));

    // Lowers the count only: the allocator owns its logs and hands the same one out again.
    uint32_t NonDelegatingRelease() override;

    // The file being written, "" when none is open.
    std::string GetFilePath();
    bool IsClientLog() const { return m_bClient; }
    WLogAllocator* GetAllocator() const { return m_pOwner; }

private:
    HRESULT WriteNarrow(const char* format, va_list args) __attribute__((format(printf, 2, 0)));
    HRESULT WriteWide(const wchar_t* format, va_list args);
    // Stamp line (once per second) and prefix; the caller holds the lock.
    void BeginCall();
    // Ends the text with "\r\n" when it ends with "\n" and writes it; the caller holds the lock.
    void WriteText(char* text, size_t length);
    void Output(const char* piece, size_t length);
    void OpenFile();
    void CloseFile();

    const bool m_bClient;
    const uint32_t m_dwCreateMask;
    std::atomic<int> m_nLevel{0};
    const std::wstring m_strName;
    WLogAllocator* const m_pOwner;
    bool m_bFileOutput = false;
    bool m_bConsoleOutput = false;
    const std::string m_strPrefix;
    time_t m_tLastStamp = 0;
    FILE* m_pFile = nullptr;
    std::string m_strFilePath;
    uint32_t m_nBytesWritten = 0;
    const uint32_t m_nSizeLimit = kSizeLimit;
    WBASELIB::WLock m_lock;
    const std::wstring m_strFolder;
    const FRAMEWORKSDK::WLogClock m_clock;
};
