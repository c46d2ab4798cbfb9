// Running independent RFB peers from the tests: child processes with captured output, a
// private temporary folder, our server driven over real TCP sockets, and our viewer connected
// to a real server.
#pragma once

#include "RfbLoopback.h"

#include "WVncMP/rdr/Exception.h"
#include "WVncMP/rfb/TcpSocket.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

using Clock_ = std::chrono::steady_clock;

// A peer program the test tree built. CTest names it in the environment (the build tree's paths
// stay out of the objects, so a clone elsewhere reuses them from the compiler cache).
inline std::string peerProgram(const char* variable)
{
    const char* path = std::getenv(variable);
    return path ? path : std::string(variable) + "-not-set";
}

inline double secondsSince(Clock_::time_point t)
{
    return std::chrono::duration<double>(Clock_::now() - t).count();
}

// A private folder, removed with everything in it.
class TempDir
{
public:
    TempDir()
    {
        char tmpl[] = "/tmp/rfbpeerXXXXXX";
        m_path = mkdtemp(tmpl);
    }
    ~TempDir() { std::filesystem::remove_all(m_path); }
    const std::string& path() const { return m_path; }
    std::string file(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

inline std::string readFile(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// Finds a program on PATH (or takes an absolute path); empty when absent.
inline std::string findProgram(const std::string& name)
{
    if (name.find('/') != std::string::npos)
        return access(name.c_str(), X_OK) == 0 ? name : "";
    const char* path = getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        const std::string candidate = dir + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return "";
}

// A child process whose standard output and error go to files in the given folder.
class PeerProcess
{
public:
    PeerProcess(const TempDir& dir, const std::string& tag, std::vector<std::string> args,
                const std::vector<std::string>& extraEnv = {})
        : m_out(dir.file(tag + ".out")), m_err(dir.file(tag + ".err"))
    {
        const std::string program = findProgram(args[0]);
        if (program.empty()) {
            ADD_FAILURE() << "test peer '" << args[0]
                          << "' is not installed (scripts/install-deps installs it)";
            return;
        }
        args[0] = program;
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);

        std::vector<std::string> env;
        for (char** e = environ; *e; e++)
            env.emplace_back(*e);
        env.insert(env.end(), extraEnv.begin(), extraEnv.end());
        std::vector<char*> envp;
        for (std::string& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, m_out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, 2, m_err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) {
            ADD_FAILURE() << "cannot start " << program;
            m_pid = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
    }
    ~PeerProcess() { stop(); }

    bool started() const { return m_pid > 0; }
    // Still running (reaps it when it has ended).
    bool running()
    {
        if (m_pid <= 0)
            return false;
        int status = 0;
        if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            m_pid = -1;
            return false;
        }
        return true;
    }
    // The exit status, or -1 when it did not end within the time.
    int wait(double seconds)
    {
        const auto start = Clock_::now();
        while (running()) {
            if (secondsSince(start) > seconds)
                return -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return m_status;
    }
    void stop()
    {
        if (running()) {
            kill(m_pid, SIGTERM);
            if (wait(5) < 0) {
                kill(m_pid, SIGKILL);
                wait(5);
            }
        }
    }
    int status() const { return m_status; }
    std::string output() const { return readFile(m_out); }
    std::string errors() const { return readFile(m_err); }

    // The first output line starting with prefix, waiting up to the time; empty if none.
    std::string waitForLine(const std::string& prefix, double seconds)
    {
        const auto start = Clock_::now();
        for (;;) {
            std::stringstream lines(output());
            std::string line;
            while (std::getline(lines, line))
                if (line.rfind(prefix, 0) == 0)
                    return line;
            if (!running() || secondsSince(start) > seconds)
                return "";
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

private:
    std::string m_out, m_err;
    pid_t m_pid = -1;
    int m_status = -1;
};

// Our server on a TCP listener of 127.0.0.1, driven from the test's thread the way the host
// drives it: accept, hand input over, drop the sockets the server shut down.
class TcpServerLoop
{
public:
    explicit TcpServerLoop(rfb::VNCServerST& server) : m_server(server) {}
    ~TcpServerLoop()
    {
        for (auto& s : m_sockets)
            m_server.removeSocket(s.get());
    }

    int port() const { return m_listener.getPort(); }
    size_t openSockets() const { return m_sockets.size(); }

    // One round: waits up to ms for input, then handles it. `watch` sees the server after the
    // input is handled and before the connections that ended are dropped: a viewer that reads its
    // update and quits at once may have its end read in the same round.
    void step(int ms, const std::function<void()>& watch = {})
    {
        // Output the viewer has not taken yet waits for the socket to become writable.
        std::vector<pollfd> fds{{m_listener.getFd(), POLLIN, 0}};
        for (auto& s : m_sockets)
            fds.push_back({s->getFd(),
                           static_cast<short>(POLLIN | (s->outStream().bufferUsage() ? POLLOUT : 0)), 0});
        if (::poll(fds.data(), fds.size(), ms) > 0) {
            for (size_t i = 1; i < fds.size(); i++) {
                if (fds[i].revents & POLLOUT)
                    m_server.processSocketWriteEvent(m_sockets[i - 1].get());
                if (fds[i].revents & ~POLLOUT)
                    m_server.processSocketEvent(m_sockets[i - 1].get());
            }
            if (fds[0].revents & POLLIN) {
                m_sockets.push_back(m_listener.accept());
                m_server.addSocket(m_sockets.back().get());
            }
        }
        if (watch)
            watch();
        for (size_t i = 0; i < m_sockets.size();) {
            if (m_sockets[i]->isShutdown()) {
                m_server.removeSocket(m_sockets[i].get());
                m_sockets.erase(m_sockets.begin() + i);
            } else {
                i++;
            }
        }
    }

    // Steps until done() or the time runs out; false on time-out.
    bool runUntil(const std::function<bool()>& done, double seconds, const std::function<void()>& watch = {})
    {
        const auto start = Clock_::now();
        while (!done()) {
            if (secondsSince(start) > seconds)
                return false;
            step(20, watch);
        }
        return true;
    }

private:
    rfb::VNCServerST& m_server;
    network::TcpListener m_listener;
    std::vector<std::unique_ptr<network::TcpSocket>> m_sockets;
};

// Decodes a 32 bpp pixel of the given format into 8-bit channels.
inline void channels(const rfb::PixelFormat& pf, uint32_t v, unsigned* r, unsigned* g, unsigned* b)
{
    *r = (v >> pf.redShift & pf.redMax) * 255 / pf.redMax;
    *g = (v >> pf.greenShift & pf.greenMax) * 255 / pf.greenMax;
    *b = (v >> pf.blueShift & pf.blueMax) * 255 / pf.blueMax;
}
