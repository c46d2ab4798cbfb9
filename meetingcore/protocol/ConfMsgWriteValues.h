// Writing helpers shared by the command writers.
#pragma once

#include "confproto/ConfXmlMsg.h"

#include <tinyxml2.h>

#include <cstddef>
#include <string>

namespace confwrite {

// The text cut to maxBytes without splitting a character, so that the reader's limit holds.
inline void AddCutString(tinyxml2::XMLElement* parent, const char* name, const char* text, size_t maxBytes)
{
    XmlMsg_AddValString(parent, name, std::string(XmlMsg_CutText(text, maxBytes)).c_str());
}

} // namespace confwrite
