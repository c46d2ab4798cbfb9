// A private PulseAudio daemon for the tests that need a real sound server (the testbed's
// PrivatePulseServer, which the benchmarks use too), with the tests' failure messages. While it
// runs, PULSE_SERVER in this process names it, so libpulse and PortAudio's "pulse" device find
// it; the destructor stops it and restores the variable.
#pragma once

#include "Command.h"

#include "testbed/sound/PrivatePulseServer.h"

#include <gtest/gtest.h>

#include <string>

namespace kes_test {

class PulseDaemon
{
public:
    static constexpr const char* kSinkName = testbed::sound::PrivatePulseServer::kSinkName;
    static constexpr const char* kSourceName = testbed::sound::PrivatePulseServer::kSourceName;
    // The second null sink and source of AddSecondDevices.
    static constexpr const char* kSecondSinkName = "kes_second_sink";
    static constexpr const char* kSecondSourceName = "kes_second_source";

    PulseDaemon() = default;
    PulseDaemon(const PulseDaemon&) = delete;
    PulseDaemon& operator=(const PulseDaemon&) = delete;

    // Starts the daemon and waits until it answers; a missing binary or a daemon that never
    // answers fails with the reason (and the daemon's log).
    ::testing::AssertionResult Start();
    void Stop() { m_server.Stop(); }
    // A daemon that stops answering (SIGSTOP), its connections kept, and one that goes on again.
    bool Pause() { return m_server.Pause(); }
    bool Resume() { return m_server.Resume(); }

    // "unix:<socket>"
    std::string Server() const { return m_server.Server(); }
    // pactl with the arguments given (each already a shell word or words) against this daemon.
    CommandResult Pactl(const std::string& arguments) const;
    // A second null sink and null source beside the daemon's own, and the daemon's own as the
    // defaults.
    ::testing::AssertionResult AddSecondDevices() const;

private:
    testbed::sound::PrivatePulseServer m_server;
};

} // namespace kes_test
