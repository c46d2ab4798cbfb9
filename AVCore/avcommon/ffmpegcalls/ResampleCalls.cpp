// The calls of libswresample this project makes.
#include "FFmpegSymbols.h"

extern "C" {
#include <libswresample/swresample.h>
}

using ffmpegcalls::FFmpegLibrary;
using WBASELIB::Forward;

namespace {
// Shared by the definitions below, so allocation, conversion and release of a context reach the
// same loaded library.
WBASELIB::LazyLibrary& Resample()
{
    return ffmpegcalls::Library(FFmpegLibrary::Resample);
}
} // namespace

extern "C" {

struct SwrContext* swr_alloc()
{
    return Forward<&swr_alloc>(Resample(), "swr_alloc");
}

int swr_alloc_set_opts2(struct SwrContext** ps, AVChannelLayout* out_ch_layout, enum AVSampleFormat out_sample_fmt, int out_sample_rate, AVChannelLayout* in_ch_layout, enum AVSampleFormat in_sample_fmt, int in_sample_rate, int log_offset, void* log_ctx)
{
    return Forward<&swr_alloc_set_opts2>(Resample(), "swr_alloc_set_opts2", ps, out_ch_layout, out_sample_fmt, out_sample_rate, in_ch_layout, in_sample_fmt, in_sample_rate, log_offset, log_ctx);
}

// A positive answer is the number of samples written per channel, a negative one an error, so the
// result of an unavailable library cannot be mistaken for a sample count.
int swr_convert(struct SwrContext* s, uint8_t** out, int out_count, const uint8_t** in, int in_count)
{
    return Forward<&swr_convert>(Resample(), "swr_convert", s, out, out_count, in, in_count);
}

void swr_free(struct SwrContext** s)
{
    Forward<&swr_free>(Resample(), "swr_free", s);
}

// Comes after the context's formats, rates and layouts are set and before swr_convert; changing
// them later needs another call of it.
int swr_init(struct SwrContext* s)
{
    return Forward<&swr_init>(Resample(), "swr_init", s);
}

} // extern "C"
