/*
 * Reads typed values from XML attributes. The number readers all go through ReadU32, so they share
 * its parsing, and a missing attribute returns false with the output untouched.
 */
#include "multiwhiteboard/graphics/WBXmlValue.h"

#include "wbase/WSysUtil.h"

#include <cstdlib>

namespace multiwhiteboard {

bool ReadU32(const tinyxml2::XMLElement* element, const char* name, uint32_t* out)
{
    const char* text = element->Attribute(name);
    if (!text)
        return false;
    *out = static_cast<uint32_t>(std::strtoll(text, nullptr, 10));
    return true;
}

bool ReadI32(const tinyxml2::XMLElement* element, const char* name, int32_t* out)
{
    uint32_t value = 0;
    if (!ReadU32(element, name, &value))
        return false;
    *out = static_cast<int32_t>(value);
    return true;
}

bool ReadU8(const tinyxml2::XMLElement* element, const char* name, uint8_t* out)
{
    // No range check: 300 is stored as 44, and -1 as 255.
    uint32_t value = 0;
    if (!ReadU32(element, name, &value))
        return false;
    *out = static_cast<uint8_t>(value);
    return true;
}

bool ReadText(const tinyxml2::XMLElement* element, const char* name, std::string* out)
{
    const char* text = element->Attribute(name);
    if (!text)
        return false;
    out->assign(text);
    return true;
}

bool ParseGuidText(const char* text, GUID* out)
{
    if (!text)
        return false;
    // The GUID parser takes wide text, so the UTF-8 attribute is converted first; its result 0
    // means success.
    std::wstring wide = WBASELIB::Utf8ToWide(text);
    return WBASELIB::WStringToGUID(wide.data(), out) == 0;
}

} // namespace multiwhiteboard
