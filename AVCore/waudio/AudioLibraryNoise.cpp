#include "waudio/AudioLibraryNoise.h"

#include "waudio/WAudioModule.h"

#include <alsa/asoundlib.h>
#include <jack/jack.h>

#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace waudio {

namespace {

// ALSA's error handler: the location and the library's own printf-style message. The text is
// cut to the buffer; these are diagnostics, never parsed.
void AlsaMessage(const char* file, int line, const char* function, int err, const char* format, ...)
{
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format ? format : "", args);
    va_end(args);
    WAUDIO_LOG("ALSA %s:%d (%s) %s%s%s\n", file ? file : "?", line, function ? function : "?", text,
               err != 0 ? ": " : "", err != 0 ? snd_strerror(err) : "");
}

void JackMessage(const char* text)
{
    WAUDIO_LOG("JACK %s\n", text ? text : "");
}

} // namespace

void RouteAudioLibraryMessagesToLog()
{
    static std::once_flag once;
    std::call_once(once, [] {
        snd_lib_error_set_handler(&AlsaMessage);
        jack_set_error_function(&JackMessage);
        jack_set_info_function(&JackMessage);
    });
}

} // namespace waudio
