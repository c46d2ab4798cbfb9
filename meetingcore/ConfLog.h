// The conference core's log: one printf-style line per event into the module file log
// "TQDeskTop". While that log does not exist (the launch shows the login window before the core
// starts) the lines wait in memory, at most kConfLogPendingBytes of them, and go first into the
// log when the core's start opens it.
#pragma once

#include <cstddef>

inline constexpr size_t kConfLogPendingBytes = 64 * 1024;

void ConfLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Writes the waiting lines, in the order they were logged, into the module log, followed by
// a line that counts those dropped over the bound; called once the log exists. Nothing without
// a module log or waiting lines.
void ConfLogWritePending();
