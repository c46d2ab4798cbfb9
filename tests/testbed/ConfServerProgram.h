// confserver run as a person runs it: started with its output on a pipe (its errors too, when
// asked), read line by line or to its end, and stopped with SIGTERM by Stop or at the end (or
// with another signal by Signal).
#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

namespace testbedtest {

// The confserver the test tree built. CTest names it in the environment rather than the
// compiler in a definition, so the test objects do not depend on where the tree lies and a
// clone in another folder reuses them from the compiler cache.
inline std::string ConfServerPath()
{
    const char* path = std::getenv("KES_CONFSERVER");
    return path ? path : "confserver-not-named-by-KES_CONFSERVER";
}

class Program
{
public:
    explicit Program(std::vector<std::string> args, bool withErrors = false)
    {
        // Built before the fork: the child of a threaded process may only make async-signal-safe calls.
        std::vector<char*> argv;
        for (std::string& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        int out[2];
        if (pipe(out) != 0)
            return;
        m_pid = fork();
        if (m_pid == 0)
        {
            dup2(out[1], STDOUT_FILENO);
            if (withErrors)
                dup2(out[1], STDERR_FILENO);
            close(out[0]);
            close(out[1]);
            execv(argv[0], argv.data());
            _exit(127);
        }
        close(out[1]);
        m_out = out[0];
    }
    ~Program()
    {
        Stop();
        if (m_out >= 0)
            close(m_out);
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // A sanitizer build of the server on a loaded machine can take many seconds to print its
    // first line; waiting longer costs nothing when it is quick.
    static constexpr std::chrono::seconds kPrintWait{90};

    // What it printed until a whole line holding `text` came (or kPrintWait passed): other
    // threads of the program may print lines before it.
    std::string ReadThroughLine(const std::string& text)
    {
        const auto deadline = std::chrono::steady_clock::now() + kPrintWait;
        auto complete = [&] {
            const size_t at = m_text.find(text);
            return at != std::string::npos && m_text.find('\n', at) != std::string::npos;
        };
        while (!complete() && std::chrono::steady_clock::now() < deadline)
            if (!ReadSome())
                break;
        return m_text;
    }
    // For a program that ends on its own: everything it printed until it closed its output
    // (or twenty seconds passed), then its exit status as Stop gives it.
    int Finish(std::string* printed)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline && ReadSome())
        {
        }
        *printed = m_text;
        return Stop();
    }
    // The exit status (after SIGTERM when it still runs); -1 when it did not end normally.
    int Stop() { return Signal(SIGTERM); }
    // Sends the signal unless it ended already, and waits for its end; its exit status as Stop
    // gives it. SIGKILL leaves its sockets to the kernel, as a crash would.
    int Signal(int signal)
    {
        if (m_pid <= 0)
            return -1;
        if (waitpid(m_pid, &m_status, WNOHANG) != m_pid)
        {
            kill(m_pid, signal);
            waitpid(m_pid, &m_status, 0);
        }
        m_pid = -1;
        return WIFEXITED(m_status) ? WEXITSTATUS(m_status) : -1;
    }

private:
    // False once the output is closed.
    bool ReadSome()
    {
        pollfd fd{m_out, POLLIN, 0};
        if (poll(&fd, 1, 100) <= 0)
            return true;
        char buffer[512];
        const ssize_t got = read(m_out, buffer, sizeof(buffer));
        if (got <= 0)
            return false;
        m_text.append(buffer, static_cast<size_t>(got));
        return true;
    }

    pid_t m_pid = -1;
    int m_out = -1;
    int m_status = 0;
    std::string m_text;
};

} // namespace testbedtest
