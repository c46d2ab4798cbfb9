// Reading helpers shared by the command readers. A value is "present" when its element carries
// a "val" attribute (an element without one reads as absent).
#pragma once

#include "confproto/ConfXmlMsg.h"

#include <tinyxml2.h>

#include <cstdint>
#include <string>

namespace confread {

// The value, or def when the element or its "val" is missing.
inline int32_t IntOr(tinyxml2::XMLElement* parent, const char* name, int32_t def)
{
    int32_t value = def;
    return XmlMsg_GetValInt(parent, name, &value) ? value : def;
}

inline uint32_t UIntOr(tinyxml2::XMLElement* parent, const char* name, uint32_t def)
{
    return static_cast<uint32_t>(IntOr(parent, name, static_cast<int32_t>(def)));
}

inline bool ReadInt(tinyxml2::XMLElement* parent, const char* name, int32_t& value)
{
    int32_t read = value;
    if (!XmlMsg_GetValInt(parent, name, &read))
        return false;
    value = read;
    return true;
}

// True when present; the text is then taken whole.
inline bool ReadText(tinyxml2::XMLElement* parent, const char* name, std::string& text)
{
    const char* value = XmlMsg_GetValString(parent, name, nullptr, 0);
    if (!value)
        return false;
    text = value;
    return true;
}

// True when present and shorter than limit bytes (the size of the field it fills).
inline bool ReadTextBelow(tinyxml2::XMLElement* parent, const char* name, std::string& text, size_t limit)
{
    const char* value = XmlMsg_GetValString(parent, name, nullptr, 0);
    if (!value || std::char_traits<char>::length(value) >= limit)
        return false;
    text = value;
    return true;
}

// True when the element exists but its text is too long for a field of limit bytes.
inline bool IsTooLong(tinyxml2::XMLElement* parent, const char* name, size_t limit)
{
    const char* value = XmlMsg_GetValString(parent, name, nullptr, 0);
    return value && std::char_traits<char>::length(value) >= limit;
}

inline std::string TextOr(tinyxml2::XMLElement* parent, const char* name, const char* def = "")
{
    const char* value = XmlMsg_GetValString(parent, name, nullptr, 0);
    return value ? value : def;
}

inline tinyxml2::XMLElement* Child(tinyxml2::XMLElement* parent, const char* name)
{
    return parent ? parent->FirstChildElement(name) : nullptr;
}

// An integer attribute (the few elements that carry values as attributes), low 32 bits, 0
// when absent.
int32_t AttrInt(tinyxml2::XMLElement* element, const char* name);

} // namespace confread
