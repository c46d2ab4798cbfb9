// Base64 decoding of challenge headers, and the round trip of whatever decodes.
#include "wnetwork/proxy/base64.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The bound keeps the cast to int below exact and the buffers small.
    if (size > 4096)
        return 0;
    WNET_NETWORK::CBase64 coder;
    const int n = static_cast<int>(size);
    // Four characters carry three bytes; the extra byte covers the rounding and keeps the buffer
    // from being empty when the input is: 0 characters give 1 byte, 5 give 4.
    std::vector<unsigned char> decoded(3 * size / 4 + 1);
    const int got = coder.Decode(reinterpret_cast<const char*>(data), n, decoded.data(),
                                 static_cast<int>(decoded.size()));
    if (got > 0)
    {
        std::vector<char> encoded(WNET_NETWORK::CBase64::GetEncodedLength(got));
        const int written = coder.Encode(decoded.data(), got, encoded.data(), static_cast<int>(encoded.size()));
        std::vector<unsigned char> again(3 * encoded.size() / 4 + 1);
        const int back = coder.Decode(encoded.data(), written, again.data(), static_cast<int>(again.size()));
        // Only decoded bytes are compared, not the text, so input spelt differently from the
        // encoder's output still passes.
        if (back != got || std::memcmp(again.data(), decoded.data(), static_cast<size_t>(got)) != 0)
            std::abort();
    }
    return 0;
}
