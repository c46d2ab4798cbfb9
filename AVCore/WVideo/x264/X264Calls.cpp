// The forwarding definitions.
#include "WVideo/x264/X264Calls.h"

#include "log/Log.h"
#include "wbase/LazyLibrary.h"

#include <cstdint>
#include <string>

#include <x264.h>

namespace x264calls {

namespace {

// The text is passed as an argument, not as the format, so a percent sign in it is printed as it
// stands.
void LogMissing(const std::string& text)
{
    KES_LOGW("x264: %s\n", text.c_str());
}

// The # operator takes its argument as written, without expanding macros in it.
#define KES_X264_TEXT(x) #x
// The argument expanded first: x264_encoder_open becomes its versioned name.
#define KES_X264_EXPANDED_TEXT(x) KES_X264_TEXT(x)
// Here the argument is expanded before it is passed on, so a build number of 164 would give
// "libx264.so.164".
#define KES_X264_SONAME(build) "libx264.so." KES_X264_TEXT(build)

WBASELIB::LazyLibrary& X264()
{
    // A function-local static is constructed once, on the first call, even when threads race for
    // it. All the forwarders below share this one object.
    static WBASELIB::LazyLibrary library(KES_X264_SONAME(X264_BUILD), -1, &LogMissing);
    return library;
}

} // namespace

const char* LibraryFileName()
{
    return X264().FileName().c_str();
}

} // namespace x264calls

using x264calls::X264;
using WBASELIB::Forward;

extern "C" {

// This definition and those below carry x264's own names with C linkage, so the encoder's ordinary
// calls bind to them. The template argument is the address of the wrapper itself; the string is
// what names the library's function, so the two must match.
void x264_param_default(x264_param_t* param)
{
    Forward<&x264_param_default>(X264(), "x264_param_default", param);
}

int x264_param_default_preset(x264_param_t* param, const char* preset, const char* tune)
{
    return Forward<&x264_param_default_preset>(X264(), "x264_param_default_preset", param, preset, tune);
}

void x264_param_apply_fastfirstpass(x264_param_t* param)
{
    Forward<&x264_param_apply_fastfirstpass>(X264(), "x264_param_apply_fastfirstpass", param);
}

int x264_param_apply_profile(x264_param_t* param, const char* profile)
{
    return Forward<&x264_param_apply_profile>(X264(), "x264_param_apply_profile", param, profile);
}

void x264_picture_init(x264_picture_t* picture)
{
    Forward<&x264_picture_init>(X264(), "x264_picture_init", picture);
}

// x264_encoder_open is x264_encoder_open_<build>: the name is the versioned one.
x264_t* x264_encoder_open(x264_param_t* param)
{
    // x264.h makes this name a macro, so the expanding form is needed; the plain one would give a
    // name without the build number.
    return Forward<&x264_encoder_open>(X264(), KES_X264_EXPANDED_TEXT(x264_encoder_open), param);
}

void x264_encoder_parameters(x264_t* encoder, x264_param_t* param)
{
    Forward<&x264_encoder_parameters>(X264(), "x264_encoder_parameters", encoder, param);
}

int x264_encoder_encode(x264_t* encoder, x264_nal_t** nals, int* nalCount, x264_picture_t* in, x264_picture_t* out)
{
    return Forward<&x264_encoder_encode>(X264(), "x264_encoder_encode", encoder, nals, nalCount, in, out);
}

void x264_encoder_close(x264_t* encoder)
{
    Forward<&x264_encoder_close>(X264(), "x264_encoder_close", encoder);
}

} // extern "C"
