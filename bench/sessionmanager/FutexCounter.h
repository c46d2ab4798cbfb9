// Counts the futex system calls the whole process makes (every lock that sleeps or wakes a
// sleeper, every condition variable that waits or signals), through the kernel's tracepoint
// on entry to futex. The counter is opened before main, on the main thread, and inherited by
// every thread created after it, so the network workers, the framework's threads and each run's
// own threads are all counted; reading it sums the threads alive and those that have ended.
// Where the tracepoint cannot be opened (no tracefs, no permission) Read answers -1.
#pragma once

#include <linux/perf_event.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <initializer_list>

namespace sessionbench {

class FutexCounter
{
public:
    FutexCounter()
    {
        const long id = TracepointId();
        if (id < 0)
            return;
        perf_event_attr attr = {};
        attr.size = sizeof(attr);
        attr.type = PERF_TYPE_TRACEPOINT;
        attr.config = static_cast<uint64_t>(id);
        attr.inherit = 1;
        m_fd = static_cast<int>(syscall(SYS_perf_event_open, &attr, 0, -1, -1, 0));
    }
    ~FutexCounter()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    FutexCounter(const FutexCounter&) = delete;
    FutexCounter& operator=(const FutexCounter&) = delete;

    // Calls so far, or -1 without the counter.
    int64_t Read() const
    {
        uint64_t value = 0;
        if (m_fd < 0 || read(m_fd, &value, sizeof(value)) != static_cast<ssize_t>(sizeof(value)))
            return -1;
        return static_cast<int64_t>(value);
    }

    static FutexCounter& Process()
    {
        static FutexCounter counter;
        return counter;
    }

private:
    static long TracepointId()
    {
        for (const char* path : {"/sys/kernel/tracing/events/syscalls/sys_enter_futex/id",
                                 "/sys/kernel/debug/tracing/events/syscalls/sys_enter_futex/id"})
        {
            if (FILE* f = std::fopen(path, "r"))
            {
                long id = -1;
                if (std::fscanf(f, "%ld", &id) != 1)
                    id = -1;
                std::fclose(f);
                if (id >= 0)
                    return id;
            }
        }
        return -1;
    }

    int m_fd = -1;
};

// Opened while the process has its main thread only: threads started earlier are not counted.
inline const bool kFutexCounterOpened = (FutexCounter::Process(), true);

} // namespace sessionbench
