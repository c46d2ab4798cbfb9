// Per-module file logs: the log allocator and the named logs it hands out.
//
// A log of level N writes lines of level N and below (the opposite of the leveled loggers).
// Every call writes straight into the day's file on the caller's thread.
#pragma once

#include "framework/IUnknown.h"

#include <cstdarg>
#include <cstdint>

// Output mask bits of CreateLog and SetOutputMode; bit 1 is accepted and does nothing.
enum : uint32_t
{
    WLOG_OUTPUT_FILE = 2,
    WLOG_OUTPUT_CONSOLE = 4,
};

class IWLog : public IUnknown
{
public:
    virtual HRESULT SetLogLevel(int level) = 0;
    // Bit 2 opens the day's file at once (unless one is open); clearing it closes the file.
    virtual HRESULT SetOutputMode(uint32_t mask) = 0;
    virtual int GetLogLevel() = 0;
    // The mask given at creation.
    virtual uint32_t GetOutputMode() = 0;
    virtual const wchar_t* GetLogName() = 0;
    // E_FAIL and nothing written when level is above the log's level; E_POINTER for a null
    // format. Text longer than 4093 characters is cut; wide text stops at its first non-ASCII
    // character.
    virtual HRESULT LogW(int level, const wchar_t* format, ...) = 0;
    virtual HRESULT LogA(int level, const char* format, ...)
        __attribute__((format(printf, 3, 4))) = 0;
    virtual HRESULT LogVW(int level, const wchar_t* format, va_list args) = 0;
    virtual HRESULT LogVA(int level, const char* format, va_list args)
        __attribute__((format(printf, 3, 0))) = 0;
    // Written whatever the level.
    virtual HRESULT PrintW(const wchar_t* format, ...) = 0;
    virtual HRESULT PrintA(const char* format, ...) __attribute__((format(printf, 2, 3))) = 0;
    virtual HRESULT PrintVW(const wchar_t* format, va_list args) = 0;
    virtual HRESULT PrintVA(const char* format, va_list args)
        __attribute__((format(printf, 2, 0))) = 0;

protected:
    ~IWLog() = default;
};

// {19B9932D-1068-4ADD-A642-0B95EBF338A9}
inline constexpr IID IID_IWLogAllocator = {
    0x19B9932D, 0x1068, 0x4ADD, {0xA6, 0x42, 0x0B, 0x95, 0xEB, 0xF3, 0x38, 0xA9}};

class IWLogAllocator : public IUnknown
{
public:
    // CreateLogEx with the client flag set unless the framework runs as a server.
    virtual HRESULT CreateLog(const wchar_t* name, int level, uint32_t mask, IWLog** out) = 0;
    // One log per exact name: a second call hands out the same log (adding a reference) and
    // ignores level, mask and flag. E_POINTER for a null name.
    virtual HRESULT CreateLogEx(const wchar_t* name, int level, uint32_t mask, bool client,
                                IWLog** out) = 0;
    // Retention of the day folders: 1 to 90 days are taken, other values ignored. S_OK.
    virtual HRESULT SetLogSaveDays(int days) = 0;

protected:
    ~IWLogAllocator() = default;
};
