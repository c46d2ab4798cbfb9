// Threads started beside their creator: first placed on another CPU than the caller's, then free
// to use every CPU the caller may.
#include "platform/StartBeside.h"

#include <gtest/gtest.h>

#include <sched.h>

#include <vector>

namespace
{

std::vector<int> AllowedCpus()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    std::vector<int> cpus;
    if (sched_getaffinity(0, sizeof set, &set) != 0)
        return cpus;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
    {
        if (CPU_ISSET(cpu, &set))
            cpus.push_back(cpu);
    }
    return cpus;
}

bool AllowOnly(const std::vector<int>& cpus)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int cpu : cpus)
        CPU_SET(cpu, &set);
    return sched_setaffinity(0, sizeof set, &set) == 0;
}

struct Start
{
    int callerBefore = -1;
    int callerAfter = -1;
    int first = -1;
    std::vector<int> allowed;
};

// Starts a thread from a caller allowed only `cpus`, itself a thread of its own so that the test
// process keeps its CPUs.
Start StartFromCallerOn(const std::vector<int>& cpus)
{
    Start start;
    std::thread caller([&] {
        if (!AllowOnly(cpus))
            return;
        start.callerBefore = sched_getcpu();
        std::thread started = platform::StartBeside([&] {
            start.first = sched_getcpu();
            start.allowed = AllowedCpus();
        });
        start.callerAfter = sched_getcpu();
        started.join();
    });
    caller.join();
    return start;
}

TEST(StartBesideTest, TheThreadBeginsOnAnotherCpuThenMayUseAllOfTheCallers)
{
    const std::vector<int> cpus = AllowedCpus();
    if (cpus.size() < 2)
        GTEST_SKIP() << "one CPU only";
    const std::vector<int> two{cpus[0], cpus[1]};
    // The work reads its CPU only after it may use both again, and on a busy machine the
    // scheduler can move it back beside its caller before that read: one start of several
    // must show it elsewhere. A caller moved during the start leaves nothing to compare with.
    int compared = 0;
    int elsewhere = 0;
    for (int attempt = 0; attempt < 5 && elsewhere == 0; ++attempt)
    {
        const Start start = StartFromCallerOn(two);
        ASSERT_NE(start.first, -1) << "the work did not run";
        EXPECT_EQ(start.allowed, two);
        if (start.callerBefore != start.callerAfter)
            continue;
        ++compared;
        if (start.first != start.callerBefore)
            ++elsewhere;
    }
    if (compared > 0)
    {
        EXPECT_GT(elsewhere, 0) << "every start of " << compared << " began on its caller's CPU";
    }
}

TEST(StartBesideTest, ACallerWithOneCpuStartsTheThreadThere)
{
    const std::vector<int> one{AllowedCpus().at(0)};
    const Start start = StartFromCallerOn(one);
    EXPECT_EQ(start.first, one[0]);
    EXPECT_EQ(start.allowed, one);
}

} // namespace
