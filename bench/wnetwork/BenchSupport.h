// Shared pieces of the transport benchmarks: an owner that drains a socket's events when told
// to, CPU time, and plain loopback sockets.
#pragma once

#include "wnetwork/globalconfig.h"
#include "wnetwork/wnetdefine.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace wnetbench {

inline uint32_t Loopback() { return htonl(INADDR_LOOPBACK); }

// Process CPU time (user + system) in seconds.
inline double CpuSeconds()
{
    rusage usage = {};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Reports throughput and CPU per MiB of a run that moved `bytes` in total.
inline void Report(benchmark::State& state, uint64_t bytes, double cpuSeconds)
{
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
    const double mib = static_cast<double>(bytes) / (1024.0 * 1024.0);
    state.counters["cpu_ms_per_MiB"] = mib > 0 ? cpuSeconds * 1000.0 / mib : 0;
}

// The owner side of the notification protocol: the library's threads wake it, and it takes
// events until the queue answers null, the way a working thread does.
class Owner
{
public:
    WBASE_NOTIFY Target()
    {
        WBASE_NOTIFY notify = {};
        notify.nNotifyMode = WBASE_NOTIFYMODE_CALLBACK;
        notify.pfnNotify = &Owner::Proc;
        notify.nMsgID = 201;
        notify.pUserData = this;
        return notify;
    }
    // Waits until told (or 50 ms passed); true when told.
    bool Wait()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        const bool told = m_cond.wait_for(lock, std::chrono::milliseconds(50), [&] { return m_told; });
        m_told = false;
        return told;
    }

private:
    static bool Proc(uint32_t, void*, uint64_t, uint32_t, void* user)
    {
        auto* self = static_cast<Owner*>(user);
        {
            std::lock_guard<std::mutex> guard(self->m_mutex);
            self->m_told = true;
        }
        self->m_cond.notify_one();
        return true;
    }

    std::mutex m_mutex;
    std::condition_variable m_cond;
    bool m_told = false;
};

inline int PlainListener(uint16_t* port)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr = {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = Loopback();
    bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
    listen(fd, 16);
    socklen_t length = sizeof(addr);
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length);
    *port = ntohs(addr.sin_port);
    return fd;
}

inline int PlainConnect(uint16_t port)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr = {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = Loopback();
    addr.sin_port = htons(port);
    connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
    return fd;
}

} // namespace wnetbench
