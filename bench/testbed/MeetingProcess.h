// The meeting the benchmarks of the whole program start: `confserver room` with its puppet
// control, and the program ("kestrune", on Qt's offscreen platform, without a sound server) in
// its meeting, logged in by a launch link, each with a home of its own.
#pragma once

#include "IdleProcess.h"

#include <string>
#include <vector>

namespace idlebench {

// The longest a program may take to start or answer on a loaded machine.
inline constexpr int kStartTimeoutMs = 60000;

bool StartsWith(const std::string& line, const char* prefix);
// The port of the first "TCP:127.0.0.1:<port>;" in an address link.
std::string TcpPortOf(const std::string& link);

// How many times the room server has handled that command, asked on its puppet input; -1 when
// it does not answer.
int Heard(ChildProcess& room, int command);

// Writes a puppet command and waits for its answer; the answer (without "puppet: "), empty when
// none came.
std::string Puppet(ChildProcess& room, const std::string& command);

// Starts `confserver room --puppet-control` with `roomArgs` added and the program in its meeting
// with `clientEnv` added to its environment; empty when both came up and the room heard the
// program ready (beyond the participants the site seated itself), else what went wrong.
std::string StartMeeting(const TempHome& home, ChildProcess& room, ChildProcess& client,
                         const std::vector<std::string>& roomArgs = {}, const std::vector<std::string>& clientEnv = {});

} // namespace idlebench
