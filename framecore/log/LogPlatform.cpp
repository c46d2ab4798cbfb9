/*
 * Supplies the logging code with its Linux system calls through a replaceable table of functions.
 * Callers reach the table through LogOps, which falls back to the built-in one when none is
 * installed, so logging works before InstallLogPlatform and after RemoveLogPlatform. Installing
 * also creates the writer factory, at most one at a time. A settable fixed time can stand in for
 * the system clock.
 */
#include "log/LogPlatform.h"

#include "log/LogTypes.h"
#include "log/LogWriterFactory.h"
#include "wbase/WClock.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <dirent.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

namespace Kestrune {

namespace {

// Microseconds since the epoch; 0 means that the real clock is used.
std::atomic<int64_t> g_fixedTimeUs{0};

double LinuxGetTime()
{
    if (const int64_t fixed = g_fixedTimeUs.load(std::memory_order_relaxed))
        return static_cast<double>(fixed) / 1e6;
    timeval tv{};
    gettimeofday(&tv, nullptr);
    return static_cast<double>(tv.tv_sec) + static_cast<double>(tv.tv_usec) / 1e6;
}

struct tm* LinuxLocalTime(const time_t* seconds, struct tm* out)
{
    return localtime_r(seconds, out);
}

// "/src/log/a.cpp" gives "a.cpp". The result points into path and lives no longer than it does.
const char* LinuxGetFileName(const char* path)
{
    if (!path)
        return "";
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

// The low 32 bits of the pthread handle, not the kernel's thread number: 0x7f12a4c01700 is logged
// as 0xa4c01700.
uint32_t LinuxGetThreadId()
{
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(
        reinterpret_cast<void*>(pthread_self())));
}

std::string ReadExeDir()
{
    char link[1024];
    const ssize_t n = readlink("/proc/self/exe", link, sizeof(link));
    // readlink adds no NUL and cuts silently, so a result that fills the buffer may be incomplete
    // and counts as a failure.
    if (n <= 0 || n >= static_cast<ssize_t>(sizeof(link)))
        return {};
    std::string path(link, static_cast<size_t>(n));
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

const char* LinuxGetExeDir()
{
    // Read once: the executable does not move while it runs, and callers run on several
    // threads (writer threads, housekeeping).
    static const std::string dir = ReadExeDir();
    return dir.c_str();
}

bool LinuxIsColorTerminal()
{
    const char* term = std::getenv("TERM");
    if (!term || !*term)
        return false;
    for (const char* known : {"xterm", "xterm-color", "xterm-256color", "screen", "linux", "cygwin"})
    {
        if (std::strcmp(term, known) == 0)
            return true;
    }
    return false;
}

std::string WithSlash(const char* folder)
{
    std::string path(folder);
    if (path.empty() || path.back() != '/')
        path += '/';
    return path;
}

// The list is cleared first, so it is empty when the folder cannot be opened. lstat leaves out
// links to folders, and the names come in no fixed order.
void LinuxListSubDirs(const char* folder, std::vector<std::string>* names)
{
    if (!names)
        return;
    names->clear();
    if (!folder)
        return;
    DIR* dir = opendir(folder);
    if (!dir)
        return;
    const std::string base = WithSlash(folder);
    while (const dirent* entry = readdir(dir))
    {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        struct stat st{};
        if (lstat((base + entry->d_name).c_str(), &st) != 0)
            continue;
        if (S_ISDIR(st.st_mode))
            names->emplace_back(entry->d_name);
    }
    closedir(dir);
}

void LinuxRemoveDirTree(const char* folder)
{
    // An empty name must stop here: WithSlash would turn it into "/" and the walk would start at
    // the root of the file system.
    if (!folder || !*folder)
        return;
    const std::string base = WithSlash(folder);
    if (DIR* dir = opendir(base.c_str()))
    {
        while (const dirent* entry = readdir(dir))
        {
            if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
                continue;
            const std::string path = base + entry->d_name;
            struct stat st{};
            if (lstat(path.c_str(), &st) != 0)
                continue;
            // lstat: a link to a folder is removed as a link, its target is left alone.
            if (S_ISDIR(st.st_mode))
                LinuxRemoveDirTree(path.c_str());
            else
                std::remove(path.c_str());
        }
        closedir(dir);
    }
    // rmdir removes only an empty folder, so one with an entry that could not be deleted stays.
    rmdir(base.c_str());
}

void LinuxSleepMs(int ms)
{
    if (ms > 0)
        usleep(static_cast<useconds_t>(ms) * 1000);
}

// The entries are matched by position and must keep the order of the fields in LogPlatformOps.
const LogPlatformOps kLinuxOps = {
    &LinuxGetTime,     &LinuxLocalTime,       &LinuxGetFileName,  &LinuxGetThreadId,
    &std::vsnprintf,   &std::vswprintf,       &LinuxGetExeDir,    &LinuxIsColorTerminal,
    &LinuxListSubDirs, &LinuxRemoveDirTree,   &LinuxSleepMs,
};

std::atomic<const LogPlatformOps*> g_ops{nullptr};
std::atomic<LinuxLogWriterFactory*> g_platformFactory{nullptr};

} // namespace

// Sets the built-in table on every call, replacing one given to SetLogPlatformOps; a caller who
// wants its own must set it afterwards.
void InstallLogPlatform()
{
    g_ops.store(&kLinuxOps, std::memory_order_release);
    if (g_platformFactory.load(std::memory_order_acquire))
        return;
    auto* factory = new LinuxLogWriterFactory();
    LinuxLogWriterFactory* expected = nullptr;
    if (!g_platformFactory.compare_exchange_strong(expected, factory))
        delete factory; // another thread installed one first
}

void RemoveLogPlatform()
{
    // The factory's destructor unregisters it when it is the process-wide one.
    delete g_platformFactory.exchange(nullptr);
    g_ops.store(nullptr, std::memory_order_release);
}

// Only the pointer is kept, so the table must outlive its use. Null brings back the built-in one.
void SetLogPlatformOps(const LogPlatformOps* ops) { g_ops.store(ops, std::memory_order_release); }

const LogPlatformOps* GetLogPlatformOps() { return g_ops.load(std::memory_order_acquire); }

const LogPlatformOps& LogOps()
{
    const LogPlatformOps* ops = g_ops.load(std::memory_order_acquire);
    return ops ? *ops : kLinuxOps;
}

// "/data/app/" gives "/data/app/log/"; no separator is added, so the folder must bring its own
// slash. Returns false when the executable's folder is unknown, leaving the relative "log/", which
// AddLogger then keeps out of housekeeping.
bool GetLogRootFolder(const LoggerConfig& config, std::string* root)
{
    const size_t len = strnlen(config.szLogFolder, sizeof(config.szLogFolder));
    bool known = true;
    if (len > 0)
        root->assign(config.szLogFolder, len);
    else
    {
        root->assign(LogOps().GetExeDir());
        known = !root->empty();
    }
    root->append("log/");
    return known;
}

// XOR with the same mask restores the bytes: 0x41 with mask 0x0F gives 0x4E, and 0x4E gives 0x41
// again. in and out may be the same buffer.
void ScrambleLogBytes(const void* in, void* out, size_t length, uint8_t mask)
{
    const auto* src = static_cast<const uint8_t*>(in);
    auto* dst = static_cast<uint8_t*>(out);
    for (size_t i = 0; i < length; ++i)
        dst[i] = static_cast<uint8_t>(src[i] ^ mask);
}

// Positive times are rounded to the nearest microsecond, 2.7 us to 3, while 0 stays exactly 0 and
// returns to the real clock. The time is stored before the listeners are told, so that woken
// threads read the new one.
void SetLogTimeForTesting(double seconds)
{
    g_fixedTimeUs.store(static_cast<int64_t>(seconds * 1e6 + (seconds > 0 ? 0.5 : 0.0)),
                        std::memory_order_relaxed);
    // Threads asleep until a time of this clock look at it again.
    WBASELIB::NotifyClockShiftForTesting();
}

} // namespace Kestrune
