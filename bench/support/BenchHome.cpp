#include "BenchHome.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <exception>
#include <filesystem>
#include <mutex>
#include <thread>

namespace benchsupport {

namespace {

std::mutex g_removeMutex;
std::string g_home; // under g_removeMutex once made

void RemoveHome()
{
    std::lock_guard lock(g_removeMutex);
    if (g_home.empty())
        return;
    // The program's other threads go on while it is removed and may add to it (a stop signal
    // does not wait for them): what they added in between is taken on the next pass.
    constexpr int kPasses = 5;
    std::error_code error;
    for (int pass = 0; pass < kPasses && std::filesystem::exists(g_home, error); ++pass)
        std::filesystem::remove_all(g_home, error);
    g_home.clear();
}

// Removes the folder at a normal exit, after the benchmarks' own static objects are gone.
struct RemoveAtExit
{
    ~RemoveAtExit() { RemoveHome(); }
};

std::terminate_handler g_previousTerminate = nullptr;

[[noreturn]] void RemoveAndTerminate()
{
    RemoveHome();
    if (g_previousTerminate)
        g_previousTerminate();
    std::abort();
}

// The signals are taken by a thread of their own with sigwait, where removing a folder is
// allowed, rather than by a handler, where it is not.
void WatchStopSignals()
{
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGINT);
    sigaddset(&stops, SIGTERM);
    sigaddset(&stops, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &stops, nullptr);
    std::thread([stops] {
        int signal = 0;
        if (sigwait(&stops, &signal) != 0)
            return;
        RemoveHome();
        _exit(128 + signal);
    }).detach();
}

} // namespace

const std::string& UsePrivateHome(const char* name)
{
    static const std::string home = [name] {
        std::string pattern = std::string("/tmp/") + name + "-XXXXXX";
        if (!mkdtemp(pattern.data()))
            return std::string();
        setenv("HOME", pattern.c_str(), 1);
        {
            std::lock_guard lock(g_removeMutex);
            g_home = pattern;
        }
        static RemoveAtExit removeAtExit;
        g_previousTerminate = std::set_terminate(RemoveAndTerminate);
        WatchStopSignals();
        return pattern;
    }();
    return home;
}

} // namespace benchsupport
