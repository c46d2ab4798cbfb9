// A private PulseAudio daemon: its own runtime and home folders, the native protocol on a private
// socket (anonymous clients allowed), a null sink and a null source. While it runs, PULSE_SERVER
// in this process names it, so libpulse and PortAudio's "pulse" device find it; Stop (or the
// destructor) ends it, and the destructor restores the variable and removes the folders.
#pragma once

#include <optional>
#include <string>
#include <sys/types.h>

namespace testbed::sound {

struct PactlResult
{
    int exitCode = -1; // -1 when pactl could not be run
    std::string output; // standard output and error
};

class PrivatePulseServer
{
public:
    static constexpr const char* kSinkName = "kes_null_sink";
    static constexpr const char* kSourceName = "kes_null_source";

    PrivatePulseServer();
    ~PrivatePulseServer();
    PrivatePulseServer(const PrivatePulseServer&) = delete;
    PrivatePulseServer& operator=(const PrivatePulseServer&) = delete;

    // Starts the daemon and waits until it answers: empty then, else why not (a daemon that
    // exits or never answers adds its log).
    std::string Start();
    void Stop();
    // Stops the daemon's process where it is (SIGSTOP) and lets it go on again (SIGCONT): a
    // server that has stopped answering, its connections open. Stop lets a paused daemon go on
    // first, so that it can end.
    bool Pause();
    bool Resume();

    // "unix:<socket>"
    std::string Server() const { return "unix:" + m_dir + "/native"; }
    // pactl against this daemon with the arguments given, each already a shell word or words.
    PactlResult Pactl(const std::string& arguments) const;

private:
    std::string m_dir; // the daemon's own folder, empty until Start makes it
    pid_t m_pid = -1;
    std::optional<std::string> m_savedServer;
};

} // namespace testbed::sound
