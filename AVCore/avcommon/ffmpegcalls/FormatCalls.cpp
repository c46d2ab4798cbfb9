// The calls of libavformat this project makes: writing MP4 files, and reading back what a
// recording whose writes failed kept.
#include "FFmpegSymbols.h"

extern "C" {
#include <libavformat/avformat.h>
}

using ffmpegcalls::FFmpegLibrary;
using WBASELIB::Forward;

namespace {
// Every definition below takes its library from here, so writing and reading back share one opened
// libavformat.
WBASELIB::LazyLibrary& Format()
{
    return ffmpegcalls::Library(FFmpegLibrary::Format);
}
} // namespace

extern "C" {

// The new context comes back through ctx, so the returned code has to be tested before it is used;
// when the library is unavailable nothing has been stored there.
int avformat_alloc_output_context2(AVFormatContext** ctx, const AVOutputFormat* oformat, const char* format_name,
                                   const char* filename)
{
    return Forward<&avformat_alloc_output_context2>(Format(), "avformat_alloc_output_context2", ctx, oformat,
                                                    format_name, filename);
}

void avformat_free_context(AVFormatContext* s)
{
    Forward<&avformat_free_context>(Format(), "avformat_free_context", s);
}

// The stream belongs to the context and is freed with it, so callers never free it themselves.
AVStream* avformat_new_stream(AVFormatContext* s, const AVCodec* c)
{
    return Forward<&avformat_new_stream>(Format(), "avformat_new_stream", s, c);
}

int avformat_write_header(AVFormatContext* s, AVDictionary** options)
{
    return Forward<&avformat_write_header>(Format(), "avformat_write_header", s, options);
}

// FFmpeg takes over the packet's reference here, so the caller must not use its data afterwards.
int av_interleaved_write_frame(AVFormatContext* s, AVPacket* pkt)
{
    return Forward<&av_interleaved_write_frame>(Format(), "av_interleaved_write_frame", s, pkt);
}

// Valid only after avformat_write_header succeeded, and needed before avio_closep, because the
// trailer is written through the still open output.
int av_write_trailer(AVFormatContext* s)
{
    return Forward<&av_write_trailer>(Format(), "av_write_trailer", s);
}

int avio_open(AVIOContext** s, const char* url, int flags)
{
    return Forward<&avio_open>(Format(), "avio_open", s, url, flags);
}

int avio_closep(AVIOContext** s)
{
    return Forward<&avio_closep>(Format(), "avio_closep", s);
}

int avformat_open_input(AVFormatContext** ps, const char* url, const AVInputFormat* fmt, AVDictionary** options)
{
    return Forward<&avformat_open_input>(Format(), "avformat_open_input", ps, url, fmt, options);
}

int avformat_find_stream_info(AVFormatContext* ic, AVDictionary** options)
{
    return Forward<&avformat_find_stream_info>(Format(), "avformat_find_stream_info", ic, options);
}

// Each packet read holds a reference that the caller drops with av_packet_unref, a call that goes
// to libavcodec rather than to this library.
int av_read_frame(AVFormatContext* s, AVPacket* pkt)
{
    return Forward<&av_read_frame>(Format(), "av_read_frame", s, pkt);
}

// Counterpart of avformat_open_input; an output context goes to avformat_free_context instead.
void avformat_close_input(AVFormatContext** s)
{
    Forward<&avformat_close_input>(Format(), "avformat_close_input", s);
}

} // extern "C"
