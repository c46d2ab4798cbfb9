// Installs a capturing file log as the process-wide module log for the life of the object, so
// that tests can read what the conference core logged.
#pragma once

#include "frameclient/FrameSdk.h"
#include "framework/IWLog.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

namespace conftest {

// Collects narrow-character log messages as finished lines and makes the collector the
// process-wide module log while a ModuleLogCapture lives. Its constructor hands the frame a small
// framework object; asked for the log allocator, that object returns one whose CreateLog gives out
// the collector. From there messages are formatted and appended under a mutex, and a test reads
// them as a copy through Lines. The helper objects are plain members of ModuleLogCapture, which
// alone decides how long they live.
class CapturingLog final : public IWLog
{
public:
    std::vector<std::string> Lines() const
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_lines;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_lines.clear();
    }

    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    // Counts nothing, because the object is a member of ModuleLogCapture and a Release must not
    // delete it.
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    HRESULT SetLogLevel(int) override { return S_OK; }
    HRESULT SetOutputMode(uint32_t) override { return S_OK; }
    int GetLogLevel() override { return 3; }
    uint32_t GetOutputMode() override { return 0; }
    const wchar_t* GetLogName() override { return L"TQDeskTop"; }
    // The wide-character calls report success but keep nothing, so a test cannot find their
    // messages in Lines.
    HRESULT LogW(int, const wchar_t*, ...) override { return S_OK; }
    HRESULT LogA(int, const char* format, ...) override
    {
        va_list args;
        va_start(args, format);
        Add(format, args);
        va_end(args);
        return S_OK;
    }
    HRESULT LogVW(int, const wchar_t*, va_list) override { return S_OK; }
    HRESULT LogVA(int, const char* format, va_list args) override
    {
        Add(format, args);
        return S_OK;
    }
    HRESULT PrintW(const wchar_t*, ...) override { return S_OK; }
    HRESULT PrintA(const char* format, ...) override
    {
        va_list args;
        va_start(args, format);
        Add(format, args);
        va_end(args);
        return S_OK;
    }
    HRESULT PrintVW(const wchar_t*, va_list) override { return S_OK; }
    HRESULT PrintVA(const char* format, va_list args) override
    {
        Add(format, args);
        return S_OK;
    }

private:
    // Formats into a local buffer before taking the lock, so threads wait only for the append. A
    // message longer than 8191 characters is cut off there, leaving room for the terminator.
    void Add(const char* format, va_list args)
    {
        char line[8192];
        std::vsnprintf(line, sizeof(line), format, args);
        std::lock_guard<std::mutex> guard(m_mutex);
        m_lines.emplace_back(line);
    }

    // Mutable so that the const Lines can lock it.
    mutable std::mutex m_mutex;
    std::vector<std::string> m_lines;
};

class ModuleLogCapture
{
public:
    // Releases the current module log before creating the new one. The members are complete by the
    // time this body runs, so the pointers passed on are usable.
    ModuleLogCapture()
    {
        FrameReleaseModuleWLog();
        FrameCreateModuleWLog(&m_framework, L"TQDeskTop", 3, 2);
    }
    // Runs before the members are destroyed, so the module log is released while the collector
    // still exists.
    ~ModuleLogCapture() { FrameReleaseModuleWLog(); }
    // A copy's helpers would point into the source object, and its destructor would release the
    // module log a second time.
    ModuleLogCapture(const ModuleLogCapture&) = delete;
    ModuleLogCapture& operator=(const ModuleLogCapture&) = delete;

    std::vector<std::string> Lines() const { return m_log.Lines(); }
    void Clear() { m_log.Clear(); }

private:
    class Allocator final : public IWLogAllocator
    {
    public:
        explicit Allocator(CapturingLog* log) : m_pLog(log) {}
        HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
        uint32_t AddRef() override { return 1; }
        uint32_t Release() override { return 1; }
        // Gives out the same collector whatever name, level or mask is asked for.
        HRESULT CreateLog(const wchar_t*, int, uint32_t, IWLog** out) override
        {
            *out = m_pLog;
            return S_OK;
        }
        HRESULT CreateLogEx(const wchar_t* name, int level, uint32_t mask, bool, IWLog** out) override
        {
            return CreateLog(name, level, mask, out);
        }
        HRESULT SetLogSaveDays(int) override { return S_OK; }

    private:
        CapturingLog* m_pLog;
    };
    class Framework final : public IUnknown
    {
    public:
        explicit Framework(IWLogAllocator* allocator) : m_pAllocator(allocator) {}
        HRESULT QueryInterface(REFIID iid, void** out) override
        {
            if (!(iid == IID_IWLogAllocator))
                return E_NOINTERFACE;
            *out = m_pAllocator;
            return S_OK;
        }
        uint32_t AddRef() override { return 1; }
        uint32_t Release() override { return 1; }

    private:
        IWLogAllocator* m_pAllocator;
    };

    // The order matters: each member takes the address of the one above it, and destruction runs
    // the other way round.
    CapturingLog m_log;
    Allocator m_allocator{&m_log};
    Framework m_framework{&m_allocator};
};

} // namespace conftest
