/*
 * Keeps one lazily opened object for each FFmpeg library and hands it out by enumerator. The
 * forwarding definitions, the file name query and the early opening all go through the same
 * lookup, so they share one open state per library. Looking an object up only builds it; opening
 * it is a separate step.
 */
#include "FFmpegSymbols.h"

#include "log/Log.h"

extern "C" {
#include <libavcodec/version_major.h>
#include <libavformat/version_major.h>
#include <libavutil/error.h>
#include <libavutil/version.h>
#include <libswresample/version_major.h>
#include <libswscale/version_major.h>
}

#include <cerrno>
#include <string>

namespace ffmpegcalls {

namespace {

void LogMissing(const std::string& text)
{
    KES_LOGW("ffmpeg: %s\n", text.c_str());
}

} // namespace

const char* LibraryFileName(FFmpegLibrary library)
{
    return Library(library).FileName().c_str();
}

WBASELIB::LazyLibrary& Library(FFmpegLibrary library)
{
    // A call without its library fails as FFmpeg's own calls fail when a feature is missing.
    const auto opened = [](const char* name, int major) {
        // With a header major of N, libavcodec becomes libavcodec.so.N; a different major could
        // lay out its structures differently from the headers.
        return WBASELIB::LazyLibrary(std::string(name) + ".so." + std::to_string(major), AVERROR(ENOSYS), &LogMissing);
    };
    switch (library)
    {
    case FFmpegLibrary::Codec:
    {
        // A static in its own case is built only when this library is first asked for, and by one
        // thread even if several arrive together.
        static WBASELIB::LazyLibrary codec = opened("libavcodec", LIBAVCODEC_VERSION_MAJOR);
        return codec;
    }
    case FFmpegLibrary::Format:
    {
        static WBASELIB::LazyLibrary format = opened("libavformat", LIBAVFORMAT_VERSION_MAJOR);
        return format;
    }
    case FFmpegLibrary::Util:
    {
        static WBASELIB::LazyLibrary util = opened("libavutil", LIBAVUTIL_VERSION_MAJOR);
        return util;
    }
    case FFmpegLibrary::Scale:
    {
        static WBASELIB::LazyLibrary scale = opened("libswscale", LIBSWSCALE_VERSION_MAJOR);
        return scale;
    }
    case FFmpegLibrary::Resample:
        break;
    }
    // Placed after the switch so that every path returns a library.
    static WBASELIB::LazyLibrary resample = opened("libswresample", LIBSWRESAMPLE_VERSION_MAJOR);
    return resample;
}

bool OpenNow(FFmpegLibrary library)
{
    return Library(library).Open();
}

} // namespace ffmpegcalls
