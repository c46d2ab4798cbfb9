// The file transfer's own log ("FileMP"): lines go to the module log that the component's
// creation made, and nowhere before that (a transfer works the same without it).
#pragma once

#include "framework/IWLog.h"

void FileMPLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Makes the log the one lines go to, with a reference of its own (null: none); the previous
// one is released once no line is being written to it.
void FileMPSetLog(IWLog* log);
