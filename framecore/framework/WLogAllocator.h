// The framework's allocator of per-module file logs, with the hourly removal of day folders
// older than the retention.
#pragma once

#include "framework/FrameUnknown.h"
#include "framework/IWLog.h"
#include "framework/WLogFiles.h"
#include "wbase/WLock.h"
#include "wbase/WThread.h"

#include <atomic>
#include <map>
#include <string>

class WLogger;

class WLogAllocator : public IWLogAllocator,
                      public FRAMEWORKSDK::CFrameUnknown,
                      public WBASELIB::WThread
{
public:
    static constexpr int kClientSaveDays = 7;
    static constexpr int kServerSaveDays = 30;
    static constexpr uint32_t kHousekeepingMs = 3600000;

    explicit WLogAllocator(IUnknown* outer);
    // Destroys every log, whatever references remain, and stops the housekeeping.
    ~WLogAllocator() override;

    HRESULT QueryInterface(REFIID iid, void** out) override;
    uint32_t AddRef() override;
    uint32_t Release() override;
    HRESULT CreateLog(const wchar_t* name, int level, uint32_t mask, IWLog** out) override;
    HRESULT CreateLogEx(const wchar_t* name, int level, uint32_t mask, bool client,
                        IWLog** out) override;
    HRESULT SetLogSaveDays(int days) override;

    HRESULT NonDelegatingQueryInterface(REFIID iid, void** out) override;

    // Retention 30 days for a server, 7 for a client; starts the housekeeping thread, whose
    // first pass runs at once.
    void Init(bool runAsServer);
    // Logs created later write under folder + "/log/". Null is ignored.
    void SetLogFolder(const wchar_t* folder);
    void StopThread();
    int GetLogSaveDays();

    // One housekeeping pass: removes the day folders (real folders, not links, named
    // "%4d-%2d-%2d…") whose modification time lies at least the retention back.
    void CheckLogSaveDays();
    // Replaces the wall clock of the housekeeping and of logs created afterwards.
    void SetClockForTesting(FRAMEWORKSDK::WLogClock clock);

    uint32_t ThreadProc() override;

private:
    std::map<std::wstring, WLogger*> m_logs;
    WBASELIB::WLock m_lock;
    bool m_bRunAsServer = false;
    int m_nSaveDays = kServerSaveDays;
    std::atomic<bool> m_bStop{false};
    std::wstring m_strLogFolder;
    FRAMEWORKSDK::WLogClock m_clock;
};
