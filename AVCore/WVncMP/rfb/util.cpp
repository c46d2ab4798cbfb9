/*
 * Splits text at a separator and converts between bytes and hexadecimal text, with IntToHex
 * supplying the digits for BinToHex and hexValue reading them for HexToBin.
 */
#include "WVncMP/rfb/util.h"

#include "WVncMP/rdr/Exception.h"

namespace rfb {

bool StrSplit(std::string_view text, char separator, std::string* first, std::string* second,
              bool fromEnd)
{
    const size_t at = fromEnd ? text.rfind(separator) : text.find(separator);
    if (at == std::string_view::npos) {
        if (first)
            first->assign(text);
        if (second)
            second->clear();
        return false;
    }
    if (first)
        first->assign(text.substr(0, at));
    // A separator at the very end is fine: "a:" split at ':' gives "a" and an empty second part.
    // text must not view the string behind first, which has already been overwritten.
    if (second)
        second->assign(text.substr(at + 1));
    return true;
}

char IntToHex(int digit)
{
    if (digit >= 0 && digit <= 9)
        return static_cast<char>('0' + digit);
    if (digit >= 10 && digit <= 15)
        return static_cast<char>('a' + digit - 10);
    throw rdr::Exception("intToHex failed");
}

std::string BinToHex(const uint8_t* data, size_t length)
{
    std::string out;
    out.reserve(length * 2);
    for (size_t i = 0; i < length; ++i) {
        // The high half goes first: 0x3f becomes "3f".
        out.push_back(IntToHex(data[i] >> 4));
        out.push_back(IntToHex(data[i] & 15));
    }
    return out;
}

namespace {
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}
} // namespace

bool HexToBin(std::string_view text, std::vector<uint8_t>* out)
{
    out->clear();
    if (text.size() % 2 != 0)
        return false;
    out->reserve(text.size() / 2);
    for (size_t i = 0; i < text.size(); i += 2) {
        int hi = hexValue(text[i]);
        int lo = hexValue(text[i + 1]);
        if (hi < 0 || lo < 0) {
            // Drops the bytes already converted, such as 0x12 from "12zz".
            out->clear();
            return false;
        }
        // For "a5", hi is 10 and lo is 5, giving 165.
        out->push_back(static_cast<uint8_t>((hi << 4) | lo));
    }
    return true;
}

} // namespace rfb
