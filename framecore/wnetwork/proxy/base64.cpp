/*
 * Converts between bytes and Base64 text in buffers supplied by the caller. Encode turns three
 * bytes into four characters and pads a shorter rest; Decode reverses this group by group and
 * rejects malformed text. Neither keeps state between calls or writes a terminator, so callers
 * must use the returned length.
 */
#include "wnetwork/proxy/base64.h"

#include <cstdint>

namespace WNET_NETWORK {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kPad = '=';
constexpr int kInvalid = -1;
// Just outside the 0 to 63 range of real digits, so Decode can tell padding from data.
constexpr int kPadValue = 64;

int ValueOf(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    if (c == kPad)
        return kPadValue;
    return kInvalid;
}

} // namespace

int CBase64::GetEncodedLength(int n)
{
    // Each full triple adds one character, and a rest of 1 or 2 bytes is replaced by a whole
    // group: 6 gives 6 + 2 = 8, and 4 gives 4 + 1 + 4 - 1 = 8.
    return n + n / 3 + (n % 3 > 0 ? 4 : 0) - n % 3;
}

int CBase64::Encode(const unsigned char* input, int n, char* output, int capacity) const
{
    if (n <= 0 || input == nullptr)
        return 0;
    if (output == nullptr || capacity < GetEncodedLength(n))
        return -1;

    int written = 0;
    int i = 0;
    for (; i + 3 <= n; i += 3)
    {
        // The 24 bits are cut into four 6-bit indexes: "Man" (77, 97, 110) gives 19, 22, 5 and 46,
        // that is "TWFu".
        const uint8_t a = input[i], b = input[i + 1], c = input[i + 2];
        output[written++] = kAlphabet[a >> 2];
        output[written++] = kAlphabet[((a & 3) << 4) | (b >> 4)];
        output[written++] = kAlphabet[((b & 15) << 2) | (c >> 6)];
        output[written++] = kAlphabet[c & 63];
    }
    // The missing low bits are filled with zeros: "Ma" becomes "TWE=" and "M" becomes "TQ==".
    if (n - i == 2)
    {
        const uint8_t a = input[i], b = input[i + 1];
        output[written++] = kAlphabet[a >> 2];
        output[written++] = kAlphabet[((a & 3) << 4) | (b >> 4)];
        output[written++] = kAlphabet[(b & 15) << 2];
        output[written++] = kPad;
    }
    else if (n - i == 1)
    {
        const uint8_t a = input[i];
        output[written++] = kAlphabet[a >> 2];
        output[written++] = kAlphabet[(a & 3) << 4];
        output[written++] = kPad;
        output[written++] = kPad;
    }
    return written;
}

int CBase64::Decode(const char* input, int n, unsigned char* output, int capacity) const
{
    if (n <= 0 || input == nullptr)
        return 0;
    // The bound ignores padding: "TQ==" needs room for 3 bytes although it yields 1.
    if (output == nullptr || capacity < 3 * n / 4)
        return -1;

    const int groups = n / 4;
    int produced = 0;
    for (int g = 0; g < groups; ++g)
    {
        int v[4];
        int pads = 0;
        for (int k = 0; k < 4; ++k)
        {
            v[k] = ValueOf(input[4 * g + k]);
            if (v[k] == kInvalid)
                return 0;
            if (v[k] == kPadValue)
            {
                // Padding counts as zero bits, so the group can be assembled like a full one; the
                // surplus bytes are left out when copying.
                v[k] = 0;
                ++pads;
            }
            else if (pads > 0)
                return 0; // data after padding
        }
        // Padding closes the text: only the last group may carry it, and at most two.
        if (pads > 2 || (pads > 0 && g != groups - 1))
            return 0;

        const uint8_t bytes[3] = {
            static_cast<uint8_t>((v[0] << 2) | (v[1] >> 4)),
            static_cast<uint8_t>((v[1] << 4) | (v[2] >> 2)),
            static_cast<uint8_t>((v[2] << 6) | v[3]),
        };
        // For "TQ==" the values 19, 16, 0, 0 with two pads give one byte, 19 * 4 + 1 = 77. Groups
        // already copied stay in the output if a later one is rejected, so a result of 0 does not
        // mean an untouched buffer.
        for (int k = 0; k < 3 - pads; ++k)
            output[produced++] = bytes[k];
    }
    return produced;
}

} // namespace WNET_NETWORK
