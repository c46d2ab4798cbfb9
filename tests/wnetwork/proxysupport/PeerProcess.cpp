/*
 * Runs external programs as peers of a test and cleans up after them. A caller finds the program,
 * starts it with its output sent to a log file, then waits until its port listens; a failure comes
 * back as text, with the log's content once the program has run, and an empty string means
 * success. Each peer leads its own process group, which Stop() ends as a whole, at the latest from
 * the destructor.
 */
#include "PeerProcess.h"

#include "SocketUtil.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace proxytest {

TempDir::TempDir()
{
    // A writable array, because mkdtemp puts the final name in place of the X characters.
    char pattern[] = "/tmp/wnet-proxy-XXXXXX";
    const char* made = mkdtemp(pattern);
    m_path = made != nullptr ? made : "";
}

TempDir::~TempDir()
{
    std::error_code ignored;
    if (!m_path.empty())
        std::filesystem::remove_all(m_path, ignored);
}

std::string TempDir::Write(const std::string& name, const std::string& content) const
{
    const std::string path = m_path + "/" + name;
    // The temporary stream closes at the end of this statement, so the content is written out
    // before a caller passes the path to a program.
    std::ofstream(path) << content;
    return path;
}

std::string FindProgram(const std::string& name)
{
    std::string dirs = getenv("PATH") != nullptr ? getenv("PATH") : "";
    // Searched after the folders of PATH, so a match there wins. With PATH unset the list starts
    // with an empty entry, which the loop skips.
    dirs += ":/usr/local/sbin:/usr/sbin:/sbin:/usr/bin:/bin";
    std::stringstream list(dirs);
    std::string dir;
    while (std::getline(list, dir, ':'))
    {
        const std::string path = dir + "/" + name;
        if (!dir.empty() && access(path.c_str(), X_OK) == 0)
            return path;
    }
    return "";
}

PeerProcess::~PeerProcess()
{
    Stop();
}

std::string PeerProcess::Start(const std::vector<std::string>& argv, const std::string& logFile)
{
    if (argv.empty() || access(argv[0].c_str(), X_OK) != 0)
        return "peer program " + (argv.empty() ? std::string("?") : argv[0]) +
               " is not installed (scripts/install-deps installs the test peers)";
    m_logFile = logFile;
    std::vector<char*> args;
    for (const auto& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    // execv finds the end of the list by this null pointer.
    args.push_back(nullptr);

    m_pid = fork();
    if (m_pid == 0)
    {
        // A group of its own, so that Stop() reaches the daemon's helpers and children too.
        setpgid(0, 0);
        const int out = open(logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out >= 0)
        {
            dup2(out, 1);
            dup2(out, 2);
        }
        const int in = open("/dev/null", O_RDONLY);
        if (in >= 0)
            dup2(in, 0);
        execv(args[0], args.data());
        // Reached only when execv fails; _exit leaves without running the exit handlers copied
        // from the test process.
        _exit(127);
    }
    if (m_pid < 0)
        return std::string("fork failed: ") + std::strerror(errno);
    // Set here as well as in the child: whichever runs first, the group exists before Start()
    // returns and Stop() can signal it.
    setpgid(m_pid, m_pid);
    return "";
}

std::string PeerProcess::WaitListening(unsigned short port, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline)
    {
        if (IsListening(port))
            return "";
        int status = 0;
        if (m_pid > 0 && waitpid(m_pid, &status, WNOHANG) == m_pid)
        {
            // waitpid has reaped the process, so its id may be reused and Stop() must not signal
            // it.
            m_pid = -1;
            return "peer exited before listening on port " + std::to_string(port) + ":\n" +
                   Output();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return "peer did not listen on port " + std::to_string(port) + ":\n" + Output();
}

void PeerProcess::Stop()
{
    if (m_pid <= 0)
        return;
    const pid_t group = m_pid;
    kill(-group, SIGTERM);
    int status = 0;
    bool exited = false;
    // Up to 250 waits of 20 ms give the peer about 5 seconds to end on SIGTERM.
    for (int i = 0; i < 250 && !exited; ++i)
    {
        exited = waitpid(m_pid, &status, WNOHANG) == m_pid;
        if (!exited)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Whatever is left of the group (the daemon, or helpers that outlived it) goes now.
    kill(-group, SIGKILL);
    // Collects the killed process, which would otherwise remain as a zombie.
    if (!exited)
        waitpid(m_pid, &status, 0);
    m_pid = -1;
}

std::string PeerProcess::Output() const
{
    std::ifstream in(m_logFile);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace proxytest
