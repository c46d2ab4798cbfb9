// Finding a call in its library, opened on first use; and the forwarding every call's
// definition makes through it.
#pragma once

#include "ffmpegcalls/FFmpegCalls.h"

extern "C" {
#include <libavutil/error.h>
}

#include <cerrno>
#include <type_traits>

namespace ffmpegcalls {

// The library's own definition of `name`, null when the library cannot be opened or lacks it.
void* Symbol(FFmpegLibrary library, const char* name);

// What a call answers when it has no library to go to.
template <typename Result>
Result Unavailable()
{
    if constexpr (std::is_void_v<Result>)
        return;
    else if constexpr (std::is_pointer_v<Result>)
        return nullptr;
    else
        return AVERROR(ENOSYS);
}

// Calls the library's `name` with the type of this project's definition `Declared` of it,
// which FFmpeg's header declares; looked up once per call.
template <auto Declared, typename... Args>
auto Forward(FFmpegLibrary library, const char* name, Args... args)
{
    using Function = decltype(Declared);
    // From a call expression: FFmpeg's attributes on the declaration stay out of the type.
    using Result = decltype(Declared(args...));
    static const auto real = reinterpret_cast<Function>(Symbol(library, name));
    if (!real)
        return Unavailable<Result>();
    return real(args...);
}

} // namespace ffmpegcalls
