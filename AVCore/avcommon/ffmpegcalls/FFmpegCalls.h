// The calls of libavcodec, libavformat, libavutil, libswscale and libswresample that this
// project makes are defined here, with FFmpeg's own declarations, and forward to the library of
// the call, which is opened (with what it depends on) at its first call by whichever thread comes
// first, and stays open. A program that never decodes, encodes, converts or records never loads
// any of them.
//
// A library that cannot be opened, or that lacks a call, is logged once; its calls then fail
// as FFmpeg's own fail: those that make or find an object answer null, those that answer an
// error code answer AVERROR(ENOSYS), the others do nothing.
#pragma once

namespace ffmpegcalls {

enum class FFmpegLibrary
{
    Codec,    // libavcodec
    Format,   // libavformat
    Util,     // libavutil
    Scale,    // libswscale
    Resample, // libswresample
};

// The file name the library is opened by: its name with the major version of the headers this
// build was compiled against.
const char* LibraryFileName(FFmpegLibrary library);

// Opens the library now rather than at its first call; false when it cannot be opened. Once
// opened it stays loaded to the process's end. For code about to make other libraries open and
// close it on their own (ALSA's a52 plugin does while the sound devices are listed): held here
// first, their closing leaves it and what it allocated in place.
bool OpenNow(FFmpegLibrary library);

} // namespace ffmpegcalls
