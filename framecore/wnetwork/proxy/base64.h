// Base64 coder of the proxy authentication headers: standard alphabet, "=" padding, no line
// breaks.
#pragma once

namespace WNET_NETWORK {

class CBase64
{
public:
    virtual ~CBase64() = default;

    // Characters written (no terminator); 0 when n <= 0; -1 when capacity < 4 * ceil(n / 3).
    int Encode(const unsigned char* input, int n, char* output, int capacity) const;

    // Bytes produced from the complete groups of four characters (a trailing partial group is
    // ignored); 0 when n <= 0 or the text is not Base64; -1 when capacity < 3 * n / 4.
    int Decode(const char* input, int n, unsigned char* output, int capacity) const;

    // 4 * ceil(n / 3).
    static int GetEncodedLength(int n);
};

} // namespace WNET_NETWORK
