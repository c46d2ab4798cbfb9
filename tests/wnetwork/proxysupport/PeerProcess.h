// A real proxy daemon started by a test: runs in the foreground in a process group of its own,
// its output kept in a file, stopped (with everything it forked) when the object goes.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace proxytest {

// A private folder under /tmp, removed with its contents.
class TempDir
{
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& Path() const { return m_path; }
    // Writes a file in the folder and answers its full path.
    std::string Write(const std::string& name, const std::string& content) const;

private:
    std::string m_path;
};

// The full path of an executable found on PATH or in the system folders, "" when none.
std::string FindProgram(const std::string& name);

class PeerProcess
{
public:
    PeerProcess() = default;
    ~PeerProcess();
    PeerProcess(const PeerProcess&) = delete;
    PeerProcess& operator=(const PeerProcess&) = delete;

    // Starts argv (argv[0] a full path) with its output in logFile. "" on success, else why not.
    std::string Start(const std::vector<std::string>& argv, const std::string& logFile);
    // Waits until 127.0.0.1:port accepts connections. "" on success, else why not (with the
    // daemon's output).
    std::string WaitListening(unsigned short port, int timeoutMs = 15000);
    void Stop();

private:
    std::string Output() const;

    pid_t m_pid = -1;
    std::string m_logFile;
};

} // namespace proxytest
