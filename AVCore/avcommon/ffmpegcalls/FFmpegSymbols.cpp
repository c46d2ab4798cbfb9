#include "FFmpegSymbols.h"

#include "log/Log.h"

extern "C" {
#include <libavcodec/version_major.h>
#include <libavformat/version_major.h>
#include <libavutil/error.h>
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
    if (library == FFmpegLibrary::Codec)
    {
        static WBASELIB::LazyLibrary codec("libavcodec.so." + std::to_string(LIBAVCODEC_VERSION_MAJOR), AVERROR(ENOSYS),
                                           &LogMissing);
        return codec;
    }
    static WBASELIB::LazyLibrary format("libavformat.so." + std::to_string(LIBAVFORMAT_VERSION_MAJOR), AVERROR(ENOSYS),
                                        &LogMissing);
    return format;
}

bool OpenNow(FFmpegLibrary library)
{
    return Library(library).Open();
}

} // namespace ffmpegcalls
