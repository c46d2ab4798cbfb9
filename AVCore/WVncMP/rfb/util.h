// Small text helpers of the RFB library: splitting, hexadecimal conversion.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace rfb {

// Splits text at the first separator (the last with fromEnd). Found: first and second get the
// parts before and after it and the answer is true. Not found: first gets the whole text,
// second is cleared, and the answer is false. Either output may be null.
bool StrSplit(std::string_view text, char separator, std::string* first, std::string* second,
              bool fromEnd = false);

// '0'..'9', 'a'..'f' for 0..15; any other value throws rdr::Exception "intToHex failed".
char IntToHex(int digit);

// Two lowercase hexadecimal digits per byte.
std::string BinToHex(const uint8_t* data, size_t length);

// Pairs of hexadecimal digits (either case), high digit first. An odd length or a
// non-hexadecimal digit fails and leaves out empty; empty text succeeds with nothing.
bool HexToBin(std::string_view text, std::vector<uint8_t>* out);

} // namespace rfb
