#include "platform/StartBeside.h"

#include <future>
#include <utility>

#include <pthread.h>
#include <sched.h>

namespace platform
{

std::thread StartBeside(std::function<void()> work)
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    const bool known = sched_getaffinity(0, sizeof allowed, &allowed) == 0;
    // The thread waits to be placed before it runs, so that it never takes the narrower set of
    // CPUs for its own.
    std::promise<void> placed;
    std::future<void> placement = placed.get_future();
    std::thread thread([work = std::move(work), allowed, known, placement = std::move(placement)] {
        placement.wait();
        if (known)
            pthread_setaffinity_np(pthread_self(), sizeof allowed, &allowed);
        work();
    });
    const int here = sched_getcpu();
    if (known && here >= 0 && CPU_COUNT(&allowed) > 1 && CPU_ISSET(here, &allowed))
    {
        cpu_set_t elsewhere = allowed;
        CPU_CLR(here, &elsewhere);
        // Moves the thread, which has not begun its work, off this CPU; where the move fails, it
        // starts as any thread does.
        pthread_setaffinity_np(thread.native_handle(), sizeof elsewhere, &elsewhere);
    }
    placed.set_value();
    return thread;
}

} // namespace platform
