// The file transfer's own log: lines go to the module's file log when one was created, and
// nowhere otherwise (a transfer works the same without it).
#pragma once

void FileMPLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
