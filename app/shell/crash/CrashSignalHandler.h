// The crash reporter's signal side: a handler for SIGSEGV, SIGBUS, SIGILL, SIGFPE and SIGABRT that
// runs on an alternate stack, writes a pending report with async-signal-safe calls only and then
// lets the signal end the process as it would have. No Qt: the handler must not touch anything
// that may be half-changed when the process faults.
//
// The pending report is text, one "key value" line each, then the frames:
//
//   KesCrashReport 1
//   signal 11
//   code 1
//   address 0x00000000deadbeef
//   time 1765753200.123
//   pid 4242
//   process kestrune
//   backtrace
//   <one line per frame, as backtrace_symbols_fd writes them>
#pragma once

#include <string>

namespace shell::crash {

inline constexpr char kPendingReportMagic[] = "KesCrashReport 1";

// Installs the handler for the calling process; the report goes to `reportPath`, written first
// beside it under a temporary name and renamed, so a half-written report is never taken for a
// whole one. The alternate stack serves the calling thread (a stack overflow on another thread
// still faults but is not caught). Installing again only changes the path. False with `error`
// set when a system call refuses.
bool InstallCrashSignalHandler(const std::string& reportPath, std::string* error);

} // namespace shell::crash
