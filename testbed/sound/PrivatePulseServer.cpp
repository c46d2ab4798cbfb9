#include "testbed/sound/PrivatePulseServer.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>
#include <utility>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace testbed::sound {

namespace {

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

PrivatePulseServer::PrivatePulseServer()
{
    if (const char* server = std::getenv("PULSE_SERVER"))
        m_savedServer = server;
}

PrivatePulseServer::~PrivatePulseServer()
{
    Stop();
    if (m_savedServer)
        setenv("PULSE_SERVER", m_savedServer->c_str(), 1);
    else
        unsetenv("PULSE_SERVER");
    if (!m_dir.empty())
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_dir, ignored);
    }
}

std::string PrivatePulseServer::Start()
{
    if (m_dir.empty())
    {
        // The folder's name is letters and digits only: the socket path goes into a command line.
        const std::filesystem::path base = std::filesystem::temp_directory_path();
        std::string pattern = (base / "kes-pulse-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            return std::string("no private folder: ") + std::strerror(errno);
        m_dir = pattern;
    }
    const std::string home = m_dir + "/home";
    const std::string runtime = m_dir + "/runtime";
    std::error_code failed;
    std::filesystem::create_directories(home, failed);
    std::filesystem::create_directories(runtime, failed);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all, failed);
    if (failed)
        return "the daemon's folders: " + failed.message();
    const std::string log = m_dir + "/daemon.log";

    std::vector<std::string> args = {
        "pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no", "--disallow-exit",
        "--log-target=stderr", "--log-level=notice",
        "-L", "module-native-protocol-unix socket=" + m_dir + "/native auth-anonymous=1",
        "-L", std::string("module-null-sink sink_name=") + kSinkName,
        "-L", std::string("module-null-source source_name=") + kSourceName,
    };
    // The daemon's environment and arguments are made before the fork: a child of a process
    // whose other threads allocate must not allocate itself, since one of them may have held an
    // allocator lock at the fork.
    const std::vector<std::pair<std::string, std::string>> own = {
        {"HOME", home},
        {"XDG_RUNTIME_DIR", runtime},
        {"XDG_CONFIG_HOME", home + "/.config"},
        {"PULSE_RUNTIME_PATH", runtime},
        {"PULSE_STATE_PATH", home + "/state"},
    };
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry)
    {
        const std::string_view variable(*entry);
        const std::string_view name = variable.substr(0, variable.find('='));
        const bool replaced = name == "PULSE_SERVER" ||
                              std::any_of(own.begin(), own.end(), [name](const auto& v) { return v.first == name; });
        if (!replaced)
            environment.emplace_back(variable);
    }
    for (const auto& [name, value] : own)
        environment.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (std::string& e : environment)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    const pid_t pid = fork();
    if (pid < 0)
        return std::string("fork: ") + std::strerror(errno);
    if (pid == 0)
    {
        const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd >= 0)
        {
            dup2(fd, STDOUT_FILENO);
            dup2(fd, STDERR_FILENO);
        }
        execvpe(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    m_pid = pid;
    setenv("PULSE_SERVER", Server().c_str(), 1);

    // Wait for the daemon to answer, or to die; a bound only against a daemon that hangs.
    for (int attempt = 0; attempt < 600; ++attempt)
    {
        if (Pactl("info").exitCode == 0)
            return {};
        int status = 0;
        if (waitpid(m_pid, &status, WNOHANG) == m_pid)
        {
            m_pid = -1;
            return "pulseaudio exited at start (package pulseaudio):\n" + ReadAll(log);
        }
        usleep(50 * 1000);
    }
    Stop();
    return "pulseaudio did not answer:\n" + ReadAll(log);
}

bool PrivatePulseServer::Pause()
{
    return m_pid > 0 && kill(m_pid, SIGSTOP) == 0;
}

bool PrivatePulseServer::Resume()
{
    return m_pid > 0 && kill(m_pid, SIGCONT) == 0;
}

void PrivatePulseServer::Stop()
{
    if (m_pid <= 0)
        return;
    kill(m_pid, SIGTERM);
    kill(m_pid, SIGCONT);
    int status = 0;
    while (waitpid(m_pid, &status, 0) < 0 && errno == EINTR)
    {
    }
    m_pid = -1;
}

PactlResult PrivatePulseServer::Pactl(const std::string& arguments) const
{
    PactlResult result;
    const std::string command = "pactl --server=" + Server() + " " + arguments + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return result;
    char buffer[4096];
    size_t n = 0;
    while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
        result.output.append(buffer, n);
    const int status = pclose(pipe);
    result.exitCode = status >= 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

} // namespace testbed::sound
