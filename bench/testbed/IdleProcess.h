// What the benchmarks that run ends in processes of their own need: starting a program with its
// output (and, when asked, its input) on a pipe, reading its announcement lines, writing it commands, stopping it, and reading what a process has cost so far
// (CPU time and context switches of all its threads) from /proc, where the figures are the
// process's own and the load of other programs on the machine inflates them little.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace idlebench {

// The cost of a process up to now, summed over its live threads, and each thread's switches
// (voluntary plus involuntary) and CPU time by thread id.
struct ProcessCost
{
    double cpuSeconds = 0;     // time on a CPU (scheduler statistics, nanosecond resolution)
    uint64_t voluntary = 0;    // a thread went to sleep
    uint64_t involuntary = 0;  // a thread was preempted
    int threads = 0;
    bool valid = false;
    std::map<pid_t, uint64_t> switchesByThread;
    std::map<pid_t, double> cpuSecondsByThread;

    static ProcessCost Of(pid_t pid);
};

// The resident memory of a process now, in MiB (VmRSS); negative when it cannot be read.
double ResidentMiB(pid_t pid);
// The name a thread of a process goes by (its comm), empty when it is gone.
std::string ThreadName(pid_t pid, pid_t tid);

// A child process whose standard output is read line by line. Stopped (SIGTERM, then SIGKILL)
// when destroyed.
class ChildProcess
{
public:
    ChildProcess() = default;
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Runs `argv[0]` with `home` as its HOME and the "NAME=value" entries of `env` in place of
    // the inherited ones of those names; false when it could not be started. With `input` its
    // standard input is a pipe that WriteLine feeds (and that ends when the child stops);
    // without, it inherits this process's.
    bool Spawn(const std::vector<std::string>& argv, const std::string& home, bool input = false,
               const std::vector<std::string>& env = {});
    // A child that does nothing but sleep until it is killed.
    bool SpawnSleeper();
    // Reads lines until one satisfies `wanted` (returned) or the child ends or the time is up
    // (empty). Every line read is kept in Lines().
    std::string ReadLineUntil(const std::function<bool(const std::string&)>& wanted, int timeoutMs);
    const std::vector<std::string>& Lines() const { return m_lines; }
    // Writes `line` and a newline to the child's input; false when it has none or it is gone.
    bool WriteLine(const std::string& line);
    pid_t Pid() const { return m_pid; }
    void Stop();

private:
    pid_t m_pid = -1;
    int m_out = -1;
    int m_in = -1;
    std::string m_pending;
    std::vector<std::string> m_lines;
};

// A fresh folder below /tmp, removed with its contents when destroyed.
class TempHome
{
public:
    TempHome();
    ~TempHome();
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

} // namespace idlebench
