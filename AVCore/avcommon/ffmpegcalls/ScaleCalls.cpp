// The calls of libswscale this project makes.
#include "FFmpegSymbols.h"

extern "C" {
#include <libswscale/swscale.h>
}

using ffmpegcalls::FFmpegLibrary;
using WBASELIB::Forward;

namespace {
// Shared by the definitions below, so a context is freed by the library that made it.
WBASELIB::LazyLibrary& Scale()
{
    return ffmpegcalls::Library(FFmpegLibrary::Scale);
}
} // namespace

extern "C" {

void sws_freeContext(struct SwsContext* swsContext)
{
    Forward<&sws_freeContext>(Scale(), "sws_freeContext", swsContext);
}

// There is no error code here: null is the only sign of failure, whether the formats are
// unsupported or the library is unavailable.
struct SwsContext* sws_getContext(int srcW, int srcH, enum AVPixelFormat srcFormat, int dstW, int dstH, enum AVPixelFormat dstFormat, int flags, SwsFilter* srcFilter, SwsFilter* dstFilter, const double* param)
{
    return Forward<&sws_getContext>(Scale(), "sws_getContext", srcW, srcH, srcFormat, dstW, dstH, dstFormat, flags, srcFilter, dstFilter, param);
}

// Answers the height of the output slice; a negative value means that nothing usable was written
// to dst.
int sws_scale(struct SwsContext* c, const uint8_t*const* srcSlice, const int* srcStride, int srcSliceY, int srcSliceH, uint8_t*const* dst, const int* dstStride)
{
    return Forward<&sws_scale>(Scale(), "sws_scale", c, srcSlice, srcStride, srcSliceY, srcSliceH, dst, dstStride);
}

} // extern "C"
