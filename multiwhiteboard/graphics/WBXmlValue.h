// Attribute values of the whiteboard's XML vocabulary: numbers as signed decimal text, ids as
// braced text. Shared by the object form and the board and document form.
#pragma once

#include "wbase/WTypes.h"

#include <tinyxml2.h>

#include <cstdint>
#include <string>

namespace multiwhiteboard {

// Reading takes 64 bits and keeps the low 32, so an id of 4,000,000,000 written as -294967296
// comes back whole; text that is not a number reads as 0.
bool ReadU32(const tinyxml2::XMLElement* element, const char* name, uint32_t* out);
bool ReadI32(const tinyxml2::XMLElement* element, const char* name, int32_t* out);
// Byte-wide fields keep the value's low 8 bits.
bool ReadU8(const tinyxml2::XMLElement* element, const char* name, uint8_t* out);
// False when the attribute is missing.
bool ReadText(const tinyxml2::XMLElement* element, const char* name, std::string* out);

inline void WriteNumber(tinyxml2::XMLElement* element, const char* name, uint32_t value)
{
    element->SetAttribute(name, static_cast<int32_t>(value));
}

inline void WriteNumber(tinyxml2::XMLElement* element, const char* name, int32_t value)
{
    element->SetAttribute(name, value);
}

// Only the 38-character braced form parses; false (out untouched) for anything else.
bool ParseGuidText(const char* text, GUID* out);

} // namespace multiwhiteboard
