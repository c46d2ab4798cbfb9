/*
 * Writes each line to stderr in one piece, set between an ANSI colour sequence and a reset when
 * its level has a colour.
 */
#include "log/ConsoleLogWriter.h"

#include <cstdio>

namespace Kestrune {

namespace {

// ANSI colour digit, or null for no colour.
const char* ColourDigit(LogLevel level)
{
    switch (level)
    {
    case LOGLEVEL_WARNING:
        return "3"; // yellow
    case LOGLEVEL_ERROR:
    case LOGLEVEL_FATAL:
        return "1"; // red
    default:
        return nullptr;
    }
}

} // namespace

void LinuxConsoleLogWriter::Write(const char* text, unsigned length, LogLevel level)
{
    if (!text)
        return;
    const char* colour = ColourDigit(level);
    // For a warning the digit 3 completes "\033[0;33m"; without a colour neither sequence is sent.
    if (colour)
        std::fprintf(stderr, "\033[0;3%sm", colour);
    std::fwrite(text, 1, length, stderr);
    if (colour)
        std::fputs("\033[m", stderr);
}

} // namespace Kestrune
