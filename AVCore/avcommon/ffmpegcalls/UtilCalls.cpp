// The calls of libavutil this project makes.
#include "FFmpegSymbols.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
#include <libavutil/opt.h>
#include <libavutil/samplefmt.h>
#include <libavutil/tx.h>
}

using ffmpegcalls::FFmpegLibrary;
using WBASELIB::Forward;

namespace {
// Frames, dictionaries and memory made through this object are also released through it, which
// keeps allocation and release in one library.
WBASELIB::LazyLibrary& Util()
{
    return ffmpegcalls::Library(FFmpegLibrary::Util);
}
} // namespace

extern "C" {

int av_channel_layout_copy(AVChannelLayout* dst, const AVChannelLayout* src)
{
    return Forward<&av_channel_layout_copy>(Util(), "av_channel_layout_copy", dst, src);
}

// Nothing is returned, so when the library is unavailable the layout stays as the caller had it;
// initialise it beforehand.
void av_channel_layout_default(AVChannelLayout* ch_layout, int nb_channels)
{
    Forward<&av_channel_layout_default>(Util(), "av_channel_layout_default", ch_layout, nb_channels);
}

void av_dict_free(AVDictionary** m)
{
    Forward<&av_dict_free>(Util(), "av_dict_free", m);
}

// The first entry allocates the dictionary behind pm, so pm must point to null or to an existing
// dictionary, and av_dict_free releases it.
int av_dict_set(AVDictionary** pm, const char* key, const char* value, int flags)
{
    return Forward<&av_dict_set>(Util(), "av_dict_set", pm, key, value, flags);
}

AVFrame* av_frame_alloc()
{
    return Forward<&av_frame_alloc>(Util(), "av_frame_alloc");
}

void av_frame_free(AVFrame** frame)
{
    Forward<&av_frame_free>(Util(), "av_frame_free", frame);
}

// The frame's format and its dimensions, or its sample count and channel layout, must be set
// first, because the buffer sizes are computed from them.
int av_frame_get_buffer(AVFrame* frame, int align)
{
    return Forward<&av_frame_get_buffer>(Util(), "av_frame_get_buffer", frame, align);
}

// Copies the data if another reference shares it, so call it before writing into a frame that an
// encoder may still hold.
int av_frame_make_writable(AVFrame* frame)
{
    return Forward<&av_frame_make_writable>(Util(), "av_frame_make_writable", frame);
}

// The destination must be blank or unreferenced beforehand, as its old buffers would otherwise
// leak; the source is left reset.
void av_frame_move_ref(AVFrame* dst, AVFrame* src)
{
    Forward<&av_frame_move_ref>(Util(), "av_frame_move_ref", dst, src);
}

void av_frame_unref(AVFrame* frame)
{
    Forward<&av_frame_unref>(Util(), "av_frame_unref", frame);
}

// For memory from av_malloc and av_mallocz only; the plain free must not replace it, since FFmpeg
// may align its blocks by other means.
void av_free(void* ptr)
{
    Forward<&av_free>(Util(), "av_free", ptr);
}

int av_get_bytes_per_sample(enum AVSampleFormat sample_fmt)
{
    return Forward<&av_get_bytes_per_sample>(Util(), "av_get_bytes_per_sample", sample_fmt);
}

// Only sets pointers into src and copies nothing, so src must outlive their use.
int av_image_fill_arrays(uint8_t** dst_data, int* dst_linesize, const uint8_t* src, enum AVPixelFormat pix_fmt, int width, int height, int align)
{
    return Forward<&av_image_fill_arrays>(Util(), "av_image_fill_arrays", dst_data, dst_linesize, src, pix_fmt, width, height, align);
}

// Must be given the same align as av_image_fill_arrays, or the planes overrun the buffer. A 4x2
// YUV420P image with align 1 needs 8 + 2 + 2 = 12 bytes.
int av_image_get_buffer_size(enum AVPixelFormat pix_fmt, int width, int height, int align)
{
    return Forward<&av_image_get_buffer_size>(Util(), "av_image_get_buffer_size", pix_fmt, width, height, align);
}

// Only programs that decode refused streams on purpose (tests, fuzz targets) quiet FFmpeg's own
// reports of them.
void av_log_set_level(int level)
{
    Forward<&av_log_set_level>(Util(), "av_log_set_level", level);
}

void* av_malloc(size_t size)
{
    return Forward<&av_malloc>(Util(), "av_malloc", size);
}

void* av_mallocz(size_t size)
{
    return Forward<&av_mallocz>(Util(), "av_mallocz", size);
}

// The object is untyped, so contexts of the other libraries pass through here too; it must be one
// with an AVClass pointer as its first member.
int av_opt_set(void* obj, const char* name, const char* val, int search_flags)
{
    return Forward<&av_opt_set>(Util(), "av_opt_set", obj, name, val, search_flags);
}

int av_opt_set_double(void* obj, const char* name, double val, int search_flags)
{
    return Forward<&av_opt_set_double>(Util(), "av_opt_set_double", obj, name, val, search_flags);
}

int av_opt_set_int(void* obj, const char* name, int64_t val, int search_flags)
{
    return Forward<&av_opt_set_int>(Util(), "av_opt_set_int", obj, name, val, search_flags);
}

int av_opt_set_sample_fmt(void* obj, const char* name, enum AVSampleFormat fmt, int search_flags)
{
    return Forward<&av_opt_set_sample_fmt>(Util(), "av_opt_set_sample_fmt", obj, name, fmt, search_flags);
}

int av_sample_fmt_is_planar(enum AVSampleFormat sample_fmt)
{
    return Forward<&av_sample_fmt_is_planar>(Util(), "av_sample_fmt_is_planar", sample_fmt);
}

// Stores in tx a function pointer into libavutil that the caller then calls directly, past this
// forwarding; it stays valid because the library is never closed.
int av_tx_init(AVTXContext** ctx, av_tx_fn* tx, enum AVTXType type, int inv, int len, const void* scale, uint64_t flags)
{
    return Forward<&av_tx_init>(Util(), "av_tx_init", ctx, tx, type, inv, len, scale, flags);
}

void av_tx_uninit(AVTXContext** ctx)
{
    Forward<&av_tx_uninit>(Util(), "av_tx_uninit", ctx);
}

} // extern "C"
