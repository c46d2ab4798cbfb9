#include "PulseDaemon.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace kes_test {

namespace {

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

PulseDaemon::PulseDaemon()
{
    if (const char* server = std::getenv("PULSE_SERVER"))
        m_savedServer = server;
}

PulseDaemon::~PulseDaemon()
{
    Stop();
    if (m_savedServer)
        setenv("PULSE_SERVER", m_savedServer->c_str(), 1);
    else
        unsetenv("PULSE_SERVER");
}

::testing::AssertionResult PulseDaemon::Start()
{
    if (::testing::AssertionResult have = HaveProgram("pulseaudio"); !have)
        return have;
    if (::testing::AssertionResult have = HaveProgram("pactl"); !have)
        return have;

    const std::string home = m_dir.File("home");
    const std::string runtime = m_dir.File("runtime");
    std::filesystem::create_directories(home);
    std::filesystem::create_directories(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    const std::string log = m_dir.File("daemon.log");

    std::vector<std::string> args = {
        "pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no", "--disallow-exit",
        "--log-target=stderr", "--log-level=notice",
        "-L", "module-native-protocol-unix socket=" + m_dir.File("native") + " auth-anonymous=1",
        "-L", std::string("module-null-sink sink_name=") + kSinkName,
        "-L", std::string("module-null-source source_name=") + kSourceName,
    };
    const pid_t pid = fork();
    if (pid < 0)
        return ::testing::AssertionFailure() << "fork: " << std::strerror(errno);
    if (pid == 0)
    {
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
        setenv("PULSE_RUNTIME_PATH", runtime.c_str(), 1);
        setenv("PULSE_STATE_PATH", (home + "/state").c_str(), 1);
        unsetenv("PULSE_SERVER");
        const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd >= 0)
        {
            dup2(fd, STDOUT_FILENO);
            dup2(fd, STDERR_FILENO);
        }
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    m_pid = pid;
    setenv("PULSE_SERVER", Server().c_str(), 1);

    // Wait for the daemon to answer, or to die; a bound only against a daemon that hangs.
    for (int attempt = 0; attempt < 600; ++attempt)
    {
        if (Pactl("info").exitCode == 0)
            return ::testing::AssertionSuccess();
        int status = 0;
        if (waitpid(m_pid, &status, WNOHANG) == m_pid)
        {
            m_pid = -1;
            return ::testing::AssertionFailure() << "pulseaudio exited at start:\n" << ReadAll(log);
        }
        usleep(50 * 1000);
    }
    Stop();
    return ::testing::AssertionFailure() << "pulseaudio did not answer:\n" << ReadAll(log);
}

void PulseDaemon::Stop()
{
    if (m_pid <= 0)
        return;
    kill(m_pid, SIGTERM);
    int status = 0;
    while (waitpid(m_pid, &status, 0) < 0 && errno == EINTR)
    {
    }
    m_pid = -1;
}

CommandResult PulseDaemon::Pactl(const std::string& arguments) const
{
    return Run("PULSE_SERVER=" + ShellQuote(Server()) + " pactl " + arguments + " 2>&1");
}

} // namespace kes_test
