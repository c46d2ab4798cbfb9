#include "FFmpegSymbols.h"

#include "log/Log.h"

extern "C" {
#include <libavcodec/version_major.h>
#include <libavformat/version_major.h>
}

#include <dlfcn.h>

#include <string>

namespace ffmpegcalls {

namespace {

void* Open(FFmpegLibrary library)
{
    const char* file = LibraryFileName(library);
    // Local: the forwarding definitions are the only way in, by this handle. Never unloaded:
    // other libraries of the process open and close it on their own (ALSA's a52 plugin does
    // while the sound devices are listed), and a close of theirs must not take it away under
    // us, nor leave behind what it allocated, as a close that unloads it would.
    void* handle = dlopen(file, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!handle)
    {
        const char* why = dlerror();
        KES_LOGW("ffmpeg: %s could not be opened: %s\n", file, why ? why : "unknown");
    }
    return handle;
}

// Opened once and never closed: what the library made may outlive every caller.
void* Handle(FFmpegLibrary library)
{
    if (library == FFmpegLibrary::Codec)
    {
        static void* const codec = Open(FFmpegLibrary::Codec);
        return codec;
    }
    static void* const format = Open(FFmpegLibrary::Format);
    return format;
}

} // namespace

const char* LibraryFileName(FFmpegLibrary library)
{
    static const std::string codec = "libavcodec.so." + std::to_string(LIBAVCODEC_VERSION_MAJOR);
    static const std::string format = "libavformat.so." + std::to_string(LIBAVFORMAT_VERSION_MAJOR);
    return (library == FFmpegLibrary::Codec ? codec : format).c_str();
}

bool OpenNow(FFmpegLibrary library)
{
    return Handle(library) != nullptr;
}

void* Symbol(FFmpegLibrary library, const char* name)
{
    void* handle = Handle(library);
    if (!handle)
        return nullptr;
    void* symbol = dlsym(handle, name);
    if (!symbol)
        KES_LOGW("ffmpeg: %s has no %s\n", LibraryFileName(library), name);
    return symbol;
}

} // namespace ffmpegcalls
