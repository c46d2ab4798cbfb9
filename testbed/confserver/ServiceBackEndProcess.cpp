#include "testbed/confserver/ServiceBackEndProcess.h"

#include <cerrno>
#include <fcntl.h>
#include <cstring>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace confserver {

namespace {

constexpr int kStartMs = 10000;
const char kPrefix[] = "service back end: ";

} // namespace

ServiceBackEndProcess::~ServiceBackEndProcess()
{
    Stop();
}

bool ServiceBackEndProcess::Start(std::string* problem)
{
    int in[2];
    int out[2];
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
    char script[] = KES_SERVICE_BACKEND_SCRIPT;
    char* argv[] = {python, script, nullptr};
    const int spawned = posix_spawn(&m_pid, python, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    m_input = in[1];
    m_output = out[0];
    if (spawned != 0)
    {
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
        *problem = "the service back end did not start (" KES_SERVICE_BACKEND_SCRIPT ")";
        Stop();
        return false;
    }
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
        for (int i = 0; i < 50 && waitpid(m_pid, &status, WNOHANG) == 0; ++i)
            usleep(100000);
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
