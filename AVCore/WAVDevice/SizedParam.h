// Parameter values as callers pass them: 1, 2 or 4 bytes, signed, read and written within the
// caller's size only. The conference layer sends some flags as one byte, so no size is assumed.
#pragma once

#include <cstdint>
#include <cstring>

namespace av_device {

inline bool IsParamSize(uint32_t size)
{
    return size == 1 || size == 2 || size == 4;
}

// Widens the caller's value; false, reading nothing, for any size but 1, 2 or 4.
inline bool ReadSizedParam(const void* value, uint32_t size, int32_t* out)
{
    switch (size)
    {
    case 1:
        *out = *static_cast<const int8_t*>(value);
        return true;
    case 2:
    {
        int16_t v;
        std::memcpy(&v, value, sizeof(v));
        *out = v;
        return true;
    }
    case 4:
        std::memcpy(out, value, sizeof(*out));
        return true;
    default:
        return false;
    }
}

// Truncates the value into the caller's size; false, writing nothing, for any other size.
inline bool WriteSizedParam(int32_t value, void* out, uint32_t size)
{
    switch (size)
    {
    case 1:
        *static_cast<int8_t*>(out) = static_cast<int8_t>(value);
        return true;
    case 2:
    {
        const auto v = static_cast<int16_t>(value);
        std::memcpy(out, &v, sizeof(v));
        return true;
    }
    case 4:
        std::memcpy(out, &value, sizeof(value));
        return true;
    default:
        return false;
    }
}

} // namespace av_device
