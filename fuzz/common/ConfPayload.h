// The payload of the conference framing that a fuzz input stands for: byte 0 chooses the form
// (even: the rest as a plain payload; odd: the rest compressed, so that the zlib path sees the
// same texts), the rest is the command text. None for an empty input or one longer than a text
// may be.
#pragma once

#include "confproto/ConfMsgCodec.h"

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

inline std::optional<std::vector<uint8_t>> ConfPayload(const uint8_t* data, size_t size)
{
    if (size == 0 || size > ConfMsgCodec::kMaxTextLength)
        return std::nullopt;
    std::vector<uint8_t> payload(1, 0);
    if ((data[0] & 1) != 0)
    {
        uLongf length = compressBound(size - 1);
        payload.resize(length + 1);
        payload[0] = 1;
        if (::compress(payload.data() + 1, &length, data + 1, size - 1) != Z_OK)
            return std::nullopt;
        payload.resize(length + 1);
    }
    else
    {
        payload.insert(payload.end(), data + 1, data + size);
    }
    return payload;
}
