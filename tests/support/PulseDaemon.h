// A private PulseAudio daemon for the tests that need a real sound server: its own runtime and
// home folders, the native protocol on a private socket (anonymous clients allowed), a null
// sink and a null source. While it runs, PULSE_SERVER in this process names it, so libpulse
// and PortAudio's "pulse" device find it; the destructor stops it and restores the variable.
#pragma once

#include "Command.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <sys/types.h>

namespace kes_test {

class PulseDaemon
{
public:
    static constexpr const char* kSinkName = "kes_null_sink";
    static constexpr const char* kSourceName = "kes_null_source";

    PulseDaemon();
    ~PulseDaemon();
    PulseDaemon(const PulseDaemon&) = delete;
    PulseDaemon& operator=(const PulseDaemon&) = delete;

    // Starts the daemon and waits until it answers; a missing binary or a daemon that never
    // answers fails with the reason (and the daemon's log).
    ::testing::AssertionResult Start();
    void Stop();

    // "unix:<socket>"
    std::string Server() const { return "unix:" + m_dir.File("native"); }
    // pactl with the arguments given (each already a shell word or words) against this daemon.
    CommandResult Pactl(const std::string& arguments) const;

private:
    TempDir m_dir{"kes-pulse"};
    pid_t m_pid = -1;
    std::optional<std::string> m_savedServer;
};

} // namespace kes_test
