/*
 * Keeps one file log per name and clears out old day folders from a thread of its own. A log takes
 * the folder and clock set at the moment of its creation, and CreateLog also takes the client or
 * server role, so Init and SetLogFolder belong before the first log. The lock guards the map and
 * the settings; a housekeeping pass copies what it needs under the lock and does its disk work
 * without it.
 */
#include "framework/WLogAllocator.h"

#include "framework/WLogger.h"
#include "log/Log.h"
#include "wbase/WSysUtil.h"

#include <cstdio>
#include <dirent.h>
#include <new>
#include <sys/stat.h>
#include <vector>

WLogAllocator::WLogAllocator(IUnknown* outer)
    : CFrameUnknown("LogAllocator", outer, nullptr), m_clock(FRAMEWORKSDK::DefaultWLogClock())
{
}

WLogAllocator::~WLogAllocator()
{
    // The housekeeping reads this object's members, so it ends before anything goes.
    StopThread();
    WBASELIB::WAutoLock guard(&m_lock);
    // The map owns the logs: they are deleted here, not on their last Release, so a pointer kept
    // beyond this point dangles.
    for (auto& entry : m_logs)
        delete entry.second;
    m_logs.clear();
}

HRESULT WLogAllocator::QueryInterface(REFIID iid, void** out) { return GetOwner()->QueryInterface(iid, out); }
uint32_t WLogAllocator::AddRef() { return GetOwner()->AddRef(); }
uint32_t WLogAllocator::Release() { return GetOwner()->Release(); }

HRESULT WLogAllocator::NonDelegatingQueryInterface(REFIID iid, void** out)
{
    if (!out)
        return E_POINTER;
    if (iid == IID_IWLogAllocator)
        return GetInterface(static_cast<IWLogAllocator*>(this), out);
    return CFrameUnknown::NonDelegatingQueryInterface(iid, out);
}

HRESULT WLogAllocator::CreateLog(const wchar_t* name, int level, uint32_t mask, IWLog** out)
{
    // Read in a scope of its own, so the lock is free again when CreateLogEx takes it.
    bool client;
    {
        WBASELIB::WAutoLock guard(&m_lock);
        client = !m_bRunAsServer;
    }
    return CreateLogEx(name, level, mask, client, out);
}

HRESULT WLogAllocator::CreateLogEx(const wchar_t* name, int level, uint32_t mask, bool client,
                                   IWLog** out)
{
    if (!name)
        return E_POINTER;
    WBASELIB::WAutoLock guard(&m_lock);
    // Logs are never destroyed before the allocator, so a name always finds its first log.
    auto found = m_logs.find(name);
    // For a known name the level, mask and client arguments are ignored; the log keeps the
    // settings it has.
    if (found != m_logs.end())
        return GetInterface(static_cast<IWLog*>(found->second),
                                            reinterpret_cast<void**>(out));
    auto* log = new (std::nothrow) WLogger(this, name, level, mask, client, m_strLogFolder, m_clock);
    if (!log)
        return E_OUTOFMEMORY;
    m_logs.emplace(name, log);
    return GetInterface(static_cast<IWLog*>(log), reinterpret_cast<void**>(out));
}

HRESULT WLogAllocator::SetLogSaveDays(int days)
{
    // Values outside 1 to 90 leave the retention as it is, and the answer is still S_OK.
    if (days >= 1 && days <= 90)
    {
        WBASELIB::WAutoLock guard(&m_lock);
        m_nSaveDays = days;
    }
    return S_OK;
}

void WLogAllocator::Init(bool runAsServer)
{
    {
        WBASELIB::WAutoLock guard(&m_lock);
        m_bRunAsServer = runAsServer;
        // Overwrites any earlier SetLogSaveDays, so a custom retention has to be set after Init.
        m_nSaveDays = runAsServer ? kServerSaveDays : kClientSaveDays;
    }
    // Cleared before Start: a flag left set by an earlier StopThread would end the new thread
    // before its first pass.
    m_bStop.store(false);
    Start();
}

void WLogAllocator::SetLogFolder(const wchar_t* folder)
{
    if (!folder)
        return;
    WBASELIB::WAutoLock guard(&m_lock);
    m_strLogFolder = folder;
}

void WLogAllocator::StopThread()
{
    if (!IsRunning())
        return;
    m_bStop.store(true);
    Stop();
}

int WLogAllocator::GetLogSaveDays()
{
    WBASELIB::WAutoLock guard(&m_lock);
    return m_nSaveDays;
}

void WLogAllocator::SetClockForTesting(FRAMEWORKSDK::WLogClock clock)
{
    WBASELIB::WAutoLock guard(&m_lock);
    m_clock = clock ? std::move(clock) : FRAMEWORKSDK::DefaultWLogClock();
}

uint32_t WLogAllocator::ThreadProc()
{
    while (!m_bStop.load())
    {
        CheckLogSaveDays();
        WBASE_MSG msg;
        // The wait doubles as the hourly timer: any result but MSG_QUIT leads back to the flag
        // check and, while that is unset, to another pass.
        if (GetMessage(kHousekeepingMs, &msg) == MSG_QUIT)
            break;
    }
    return 0;
}

void WLogAllocator::CheckLogSaveDays()
{
    int saveDays;
    std::string root;
    time_t now;
    {
        WBASELIB::WAutoLock guard(&m_lock);
        saveDays = m_nSaveDays;
        root = FRAMEWORKSDK::WLogRoot(m_strLogFolder);
        now = m_clock();
    }
    KES_LOGT("CheckLogSaveDays,LogSaveDays = %d.\n", saveDays);

    DIR* dir = opendir(root.c_str());
    if (!dir)
        return;
    // Names are gathered first and the directory is closed before the removals, so it does not
    // change while being read.
    std::vector<std::string> dayFolders;
    while (dirent* entry = readdir(dir))
    {
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        int year, month, day;
        // Only the start of the name has to match, and the numbers are not checked as a date:
        // "2024-01-05-old" passes, "notes" does not.
        if (std::sscanf(name.c_str(), "%4d-%2d-%2d", &year, &month, &day) != 3)
            continue;
        dayFolders.push_back(name);
    }
    closedir(dir);

    for (const std::string& name : dayFolders)
    {
        const std::string path = root + name;
        struct stat info;
        // lstat: a link named like a day folder is never followed into another tree.
        if (lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
            continue;
        // Whole days, rounded down, from the folder's modification time and not from its name.
        // With a retention of 7, 604799 seconds give 6 and the folder stays; 604800 give 7 and it
        // goes.
        const int age = static_cast<int>(difftime(now, info.st_mtime) / 86400);
        KES_LOGT("Directory %s diffdays = %d.\n", path.c_str(), age);
        if (age >= saveDays)
        {
            FrameDeleteDirectory(path.c_str());
            KES_LOGT("Remove log directory: %s.\n", path.c_str());
        }
    }
}
