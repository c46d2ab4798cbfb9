// The conference core's log: one printf-style line per event into the module file log
// "TQDeskTop". Nothing is written while that log does not exist.
#pragma once

void ConfLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
