// Hex and Base64 helpers of the NTLM tests.
#pragma once

#include "wnetwork/proxy/base64.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace ntlmtest {

inline std::vector<uint8_t> FromHex(const std::string& hex)
{
    std::vector<uint8_t> bytes;
    // Takes two digits at a time; a trailing odd digit is dropped, and std::stoul throws when a
    // pair does not start with a hex digit.
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

inline std::string ToHex(const uint8_t* bytes, size_t n)
{
    std::string text;
    char two[3];
    for (size_t i = 0; i < n; ++i)
    {
        std::snprintf(two, sizeof(two), "%02x", bytes[i]);
        text += two;
    }
    return text;
}

inline std::string ToBase64(const std::vector<uint8_t>& bytes)
{
    std::string text(static_cast<size_t>(WNET_NETWORK::CBase64::GetEncodedLength(
                         static_cast<int>(bytes.size()))),
                     '\0');
    const int n = WNET_NETWORK::CBase64().Encode(bytes.data(), static_cast<int>(bytes.size()),
                                                 text.data(), static_cast<int>(text.size()));
    // A failed encoding becomes an empty string.
    text.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return text;
}

inline std::vector<uint8_t> FromBase64(const std::string& text)
{
    // Four characters carry at most three bytes, so the text's length is always room enough. A
    // failed decoding returns an empty vector.
    std::vector<uint8_t> bytes(text.size());
    const int n = WNET_NETWORK::CBase64().Decode(text.data(), static_cast<int>(text.size()),
                                                 bytes.data(), static_cast<int>(bytes.size()));
    bytes.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return bytes;
}

inline uint16_t Le16(const std::vector<uint8_t>& m, size_t at)
{
    // at() throws on a message that is too short instead of reading past its end. Bytes 0c 00 give
    // 12.
    return static_cast<uint16_t>(m.at(at) | (m.at(at + 1) << 8));
}

inline uint32_t Le32(const std::vector<uint8_t>& m, size_t at)
{
    // The low half comes first, so 38 00 00 00 gives 56. The cast keeps a high half from 0x8000 up
    // from shifting into a signed int's sign bit.
    return Le16(m, at) | (static_cast<uint32_t>(Le16(m, at + 2)) << 16);
}

// UTF-16LE bytes of an ASCII text, as hex.
inline std::string UnicodeHex(const std::string& text)
{
    std::string hex;
    // Two digits, "00" and the terminator: 'U' becomes "5500".
    char four[5];
    for (unsigned char c : text)
    {
        std::snprintf(four, sizeof(four), "%02x00", c);
        hex += four;
    }
    return hex;
}

} // namespace ntlmtest
