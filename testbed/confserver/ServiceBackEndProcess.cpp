/*
 * Runs a Python script as a child process joined to this one by two pipes: closing its standard
 * input asks it to end, and the first line of its standard output carries its base address. Start
 * spawns the child, waits for that line and keeps the address for Base. Stop serves both the
 * destructor and Start's failures after the spawn, so it copes with a child that was never
 * started. NameServiceBackEnd puts the address into the entrance reply and turns either outcome
 * into a line to print.
 */
#include "testbed/confserver/ServiceBackEndProcess.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace confserver {

namespace {

// The limit in milliseconds for one poll, not for the whole wait: output that arrives in pieces
// starts it anew.
constexpr int kStartMs = 10000;
const char kPrefix[] = "service back end: ";

// "servicebackend.py" in this program's folder, where the build puts it; empty when the
// program's own path cannot be read.
std::string ScriptBesideProgram()
{
    char link[4096];
    const ssize_t n = readlink("/proc/self/exe", link, sizeof link);
    // readlink cuts a long path without an error, so a result that fills the buffer may be
    // incomplete and is given up.
    if (n <= 0 || n >= static_cast<ssize_t>(sizeof link))
        return {};
    std::string path(link, static_cast<size_t>(n));
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string()
                                      : path.substr(0, slash + 1) + "servicebackend.py";
}

} // namespace

ServiceBackEndProcess::~ServiceBackEndProcess()
{
    Stop();
}

bool ServiceBackEndProcess::Start(std::string* problem)
{
    std::string script = ScriptBesideProgram();
    if (script.empty())
    {
        *problem = "the program's own folder cannot be read";
        return false;
    }
    int in[2];
    int out[2];
    // Close-on-exec keeps the parent's ends out of the child. If the child held a copy of its own
    // input's write end, it would not see the end of input. The dup2 copies on descriptors 0 and 1
    // do not carry the flag.
    if (pipe2(in, O_CLOEXEC) != 0)
    {
        *problem = std::strerror(errno);
        return false;
    }
    if (pipe2(out, O_CLOEXEC) != 0)
    {
        *problem = std::strerror(errno);
        close(in[0]);
        close(in[1]);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    char python[] = KES_PYTHON3;
    char* argv[] = {python, script.data(), nullptr};
    const int spawned = posix_spawn(&m_pid, python, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    // With out[1] left open here, read would not report the end of output when the child exits
    // early, and the loop below would sit out its time limit.
    close(in[0]);
    close(out[1]);
    m_input = in[1];
    m_output = out[0];
    if (spawned != 0)
    {
        // posix_spawn returns its error number and leaves the pid unspecified on failure, so the
        // pid is reset before Stop looks at it.
        m_pid = -1;
        *problem = std::string(KES_PYTHON3 ": ") + std::strerror(spawned);
        Stop();
        return false;
    }
    // The first line says where it listens; a line longer than this is not that line.
    std::string line;
    while (line.size() < 256 && line.find('\n') == std::string::npos)
    {
        pollfd wait{m_output, POLLIN, 0};
        char buffer[256];
        ssize_t got = 0;
        if (poll(&wait, 1, kStartMs) <= 0 || (got = read(m_output, buffer, sizeof buffer)) <= 0)
            break;
        line.append(buffer, static_cast<size_t>(got));
    }
    const size_t end = line.find('\n');
    if (end == std::string::npos || line.compare(0, sizeof kPrefix - 1, kPrefix) != 0)
    {
        *problem = "the service back end did not start (" + script + ")";
        Stop();
        return false;
    }
    // The prefix has 18 characters, as sizeof also counts the terminator. A newline at position 39
    // thus leaves the 21 characters from 18 to 38.
    m_base = line.substr(sizeof kPrefix - 1, end - (sizeof kPrefix - 1));
    return true;
}

void ServiceBackEndProcess::Stop()
{
    // End of input ends the back end.
    if (m_input >= 0)
        close(m_input);
    m_input = -1;
    if (m_pid > 0)
    {
        int status = 0;
        // Up to 50 checks 100 ms apart give the child about five seconds to end by itself.
        for (int i = 0; i < 50 && waitpid(m_pid, &status, WNOHANG) == 0; ++i)
            usleep(100000);
        // If the loop has already reaped the child, this waitpid returns -1 and not 0, so no
        // signal goes to a pid that may belong to another process by now.
        if (waitpid(m_pid, &status, WNOHANG) == 0)
        {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, &status, 0);
        }
    }
    m_pid = -1;
    if (m_output >= 0)
        close(m_output);
    m_output = -1;
}

std::string NameServiceBackEnd(testbed::conf::LoginTestServer& login, ServiceBackEndProcess& backEnd)
{
    std::string problem;
    if (!backEnd.Start(&problem))
        return "service back end: none (" + problem + ")\n";
    testbed::conf::EntranceBehaviour entrance;
    entrance.configCenterAddr = backEnd.Base();
    login.SetEntrance(entrance);
    return "service back end: " + backEnd.Base() + " (the entrance names it)\n";
}

} // namespace confserver
