/*
 * Runs child processes over pipes and adds up their cost from the per-thread files in /proc. The
 * costs are running totals, so a caller takes two snapshots and subtracts them to get the cost of
 * a window. A child's output passes from the pipe into a buffer of unfinished text and from there,
 * line by line, to the caller, so what one read leaves over serves the next. Descriptors and the
 * process id are -1 when absent, which lets stopping run twice without harm.
 */
#include "IdleProcess.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace idlebench {

namespace {

// The first field of a thread's schedstat: nanoseconds spent on a CPU.
bool ReadRunTime(const std::string& task, double* seconds)
{
    std::ifstream in(task + "/schedstat");
    unsigned long long ns = 0;
    // The later fields of the line are not needed. A count of 1500000000 gives 1.5 seconds; a file
    // that is missing or empty leaves the caller's value untouched.
    if (!(in >> ns))
        return false;
    *seconds = static_cast<double>(ns) / 1e9;
    return true;
}

bool ReadSwitches(const std::string& task, uint64_t* voluntary, uint64_t* involuntary)
{
    std::ifstream in(task + "/status");
    std::string line;
    bool seenVoluntary = false;
    bool seenInvoluntary = false;
    while (std::getline(in, line))
    {
        std::istringstream fields(line);
        std::string key;
        unsigned long long value = 0;
        fields >> key >> value;
        if (key == "voluntary_ctxt_switches:")
        {
            *voluntary = value;
            seenVoluntary = true;
        }
        else if (key == "nonvoluntary_ctxt_switches:")
        {
            *involuntary = value;
            seenInvoluntary = true;
        }
    }
    // Both counts must have been found, so a file cut short by the thread's end is rejected rather
    // than counted by half.
    return seenVoluntary && seenInvoluntary;
}

} // namespace

ProcessCost ProcessCost::Of(pid_t pid)
{
    ProcessCost cost;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* dir = opendir(tasks.c_str());
    if (!dir)
        return cost;
    // Valid says only that the task folder could be opened. A process whose threads all end during
    // the listing still gives a valid cost, with zero threads.
    cost.valid = true;
    while (dirent* entry = readdir(dir))
    {
        if (entry->d_name[0] == '.')
            continue;
        const std::string task = tasks + "/" + entry->d_name;
        double seconds = 0;
        uint64_t voluntary = 0;
        uint64_t involuntary = 0;
        // A thread that ended between the listing and the reads counts for nothing.
        if (!ReadRunTime(task, &seconds) || !ReadSwitches(task, &voluntary, &involuntary))
            continue;
        // Totals cover the threads alive now, so the share of a thread that ends between two
        // snapshots drops out of the later one.
        cost.cpuSeconds += seconds;
        cost.voluntary += voluntary;
        cost.involuntary += involuntary;
        const auto tid = static_cast<pid_t>(std::atoi(entry->d_name));
        cost.switchesByThread[tid] = voluntary + involuntary;
        cost.cpuSecondsByThread[tid] = seconds;
        ++cost.threads;
    }
    closedir(dir);
    return cost;
}

double ResidentMiB(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
    {
        std::istringstream fields(line);
        std::string key;
        double kib = 0;
        // Lines whose second word is no number fail the extraction and are passed over. The kernel
        // gives the figure in kB: 204800 becomes 200 MiB.
        if (fields >> key >> kib && key == "VmRSS:")
            return kib / 1024.0;
    }
    return -1;
}

std::string ThreadName(pid_t pid, pid_t tid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(tid) + "/comm");
    std::string name;
    std::getline(in, name);
    return name;
}

ChildProcess::~ChildProcess() { Stop(); }

bool ChildProcess::Spawn(const std::vector<std::string>& argv, const std::string& home, bool input,
                         const std::vector<std::string>& extraEnv)
{
    int pipeFds[2];
    // Close-on-exec keeps both ends out of other programs started later; a copy of a write end
    // held elsewhere would keep the reader from seeing the end of output.
    if (pipe2(pipeFds, O_CLOEXEC) != 0)
        return false;
    int inFds[2] = {-1, -1};
    if (input && pipe2(inFds, O_CLOEXEC) != 0)
    {
        close(pipeFds[0]);
        close(pipeFds[1]);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The duplicate made by dup2 does not carry close-on-exec, so the child keeps its standard
    // streams while the original descriptors close at exec.
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    if (input)
        posix_spawn_file_actions_adddup2(&actions, inFds[0], STDIN_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

    std::vector<std::string> given = extraEnv;
    given.push_back("HOME=" + home);
    const auto isGiven = [&given](const char* entry) {
        for (const std::string& g : given)
        {
            const size_t equals = g.find('=');
            // The comparison includes the equals sign: "HOME=/x" replaces an inherited
            // "HOME=/root" but leaves "HOMEDRIVE=..." alone.
            if (equals != std::string::npos && std::strncmp(entry, g.c_str(), equals + 1) == 0)
                return true;
        }
        return false;
    };
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (!isGiven(*e))
            env.emplace_back(*e);
    env.insert(env.end(), given.begin(), given.end());
    // These pointers lead into the strings of `env`, which must therefore be complete by now and
    // stay unchanged until the spawn. The same holds for `args` below.
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> args = argv;
    std::vector<char*> argp;
    for (std::string& a : args)
        argp.push_back(a.data());
    argp.push_back(nullptr);

    // The child starts with no signal blocked, whatever this process's thread blocks (a private
    // home's watcher blocks the stop signals): a child stopped with SIGTERM must hear it.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
    const int rc = posix_spawn(&m_pid, argp[0], &actions, &attributes, argp.data(), envp.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must give up its copy of the write end, or the read in ReadLineUntil would never
    // report the end of output after the child exits.
    close(pipeFds[1]);
    if (input)
        close(inFds[0]);
    if (rc != 0)
    {
        m_pid = -1;
        close(pipeFds[0]);
        if (input)
            close(inFds[1]);
        return false;
    }
    m_out = pipeFds[0];
    // Without an input pipe this is still -1, which WriteLine takes as having no input.
    m_in = inFds[1];
    return true;
}

bool ChildProcess::WriteLine(const std::string& line)
{
    if (m_in < 0)
        return false;
    const std::string text = line + "\n";
    size_t done = 0;
    while (done < text.size())
    {
        // A pipe may take only part of the text, so each round goes on from the bytes already
        // written, and an interrupted call is repeated.
        const ssize_t n = write(m_in, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

bool ChildProcess::SpawnSleeper()
{
    // No pipes are made, so on a fresh object ReadLineUntil returns empty at once and WriteLine
    // returns false.
    const pid_t pid = fork();
    if (pid < 0)
        return false;
    if (pid == 0)
    {
        // Only async-signal-safe calls in the child of a threaded parent.
        for (;;)
            pause();
    }
    m_pid = pid;
    return true;
}

std::string ChildProcess::ReadLineUntil(const std::function<bool(const std::string&)>& wanted, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;)
    {
        size_t newline;
        // Buffered lines are served before the pipe is read. With "one\ntwo\nthr" pending and
        // "one" wanted, "two" and "thr" stay for the next call; "thr" becomes a line only when its
        // newline arrives.
        while ((newline = m_pending.find('\n')) != std::string::npos)
        {
            const std::string line = m_pending.substr(0, newline);
            m_pending.erase(0, newline + 1);
            m_lines.push_back(line);
            if (wanted(line))
                return line;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (m_out < 0 || left.count() <= 0)
            return {};
        pollfd readable{m_out, POLLIN, 0};
        // A timeout or an interrupted wait goes back to the top, where the remaining time is
        // worked out anew, so retries do not extend the deadline.
        if (poll(&readable, 1, static_cast<int>(left.count())) <= 0)
            continue;
        char chunk[512];
        const ssize_t n = read(m_out, chunk, sizeof(chunk));
        if (n <= 0)
        {
            // Closing here makes the next round return empty, and later calls too once no complete
            // line is pending.
            close(m_out);
            m_out = -1;
            continue;
        }
        m_pending.append(chunk, static_cast<size_t>(n));
    }
}

void ChildProcess::Stop()
{
    if (m_in >= 0)
    {
        // Closing the input first gives a child that reads commands its end of file before the
        // signal comes.
        close(m_in);
        m_in = -1;
    }
    if (m_pid > 0)
    {
        kill(m_pid, SIGTERM);
        int status = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // Zero means the child still runs. Any other result, an error included, ends the wait; a
        // finished child is reaped here, so no zombie is left.
        while (waitpid(m_pid, &status, WNOHANG) == 0)
        {
            if (std::chrono::steady_clock::now() > deadline)
            {
                kill(m_pid, SIGKILL);
                waitpid(m_pid, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        // Forgetting the id keeps a second Stop, such as the destructor's, from signalling a
        // process that has since been given the same number.
        m_pid = -1;
    }
    if (m_out >= 0)
    {
        close(m_out);
        m_out = -1;
    }
}

TempHome::TempHome()
{
    // mkdtemp writes the chosen name over the X's, so this must be a writable array. On failure
    // the path stays empty and the destructor removes nothing.
    char pattern[] = "/tmp/kes-idle-XXXXXX";
    if (mkdtemp(pattern))
        m_path = pattern;
}

TempHome::~TempHome()
{
    // The overload with an error code keeps a failed removal from throwing out of a destructor.
    std::error_code ignored;
    if (!m_path.empty())
        std::filesystem::remove_all(m_path, ignored);
}

} // namespace idlebench
