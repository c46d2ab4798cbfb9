// The stream side's wire forms: the TLV packet of stream-server mode (a type byte, a u32
// big-endian length, the value; items back to back) and its text values.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace testbed::media {

uint32_t ReadU32Be(const uint8_t* p);
void PutItem(std::vector<uint8_t>& out, uint8_t type, const std::vector<uint8_t>& value);
// Items of a TLV packet by type (a later item replaces an earlier one of its type); false when
// an item runs past the end.
bool ReadTlv(const uint8_t* p, uint32_t n, std::map<uint8_t, std::vector<uint8_t>>& items);
// A NUL-terminated text value, or "" when it has no terminator.
std::string TextOf(const std::vector<uint8_t>& value);

} // namespace testbed::media
