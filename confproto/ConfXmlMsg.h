// The values inside a conference command. A command is one element "cmd" with the attributes
// "id" (u16, decimal) and, on some commands, "ver"; each value is a child element named after
// its field that carries the value in its attribute "val". Integers travel as signed 32-bit
// decimal text, so unsigned ids above 2^31-1 appear negative; wide texts travel as UTF-8;
// GUIDs as the braced 38-character form.
//
// Every function answers false or null when a required argument is null. A Get function
// finds the first child of the name and answers its "val" text, or null when it is absent.
#pragma once

#include "wbase/WTypes.h"

#include <tinyxml2.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

// Parses text (exactly length bytes, UTF-8) into doc. Answers the root element when length is
// non-zero, the text parses and it consists of the element "cmd" alone at its start (a text
// that begins with an XML declaration, a comment or another element is refused); else null.
tinyxml2::XMLElement* XmlMsg_LoadCmd(tinyxml2::XMLDocument* doc, const char* text, size_t length);
// Appends a fresh "cmd" element with the id (and ver, when given) to an empty document.
tinyxml2::XMLElement* XmlMsg_NewCmd(tinyxml2::XMLDocument* doc, uint16_t id, const char* ver = nullptr);

const char* XmlMsg_GetCmdID(tinyxml2::XMLElement* cmd, uint16_t* id); // low 16 bits kept
bool XmlMsg_SetCmdID(tinyxml2::XMLElement* cmd, uint16_t id);
const char* XmlMsg_GetCmdVer(tinyxml2::XMLElement* cmd);
bool XmlMsg_SetCmdVer(tinyxml2::XMLElement* cmd, const char* ver);

// With a buffer, the text is copied (NUL-terminated) only when it is shorter than size;
// a longer one answers null and leaves the buffer untouched.
const char* XmlMsg_GetValString(tinyxml2::XMLElement* parent, const char* name, char* buffer, size_t size);
bool XmlMsg_AddValString(tinyxml2::XMLElement* parent, const char* name, const char* text);
// Null also when the text converts to no character (an empty text reads as absent). The
// result is cut to chars - 1 characters and always terminated.
const char* XmlMsg_GetValWString(tinyxml2::XMLElement* parent, const char* name, wchar_t* buffer, size_t chars);
// An empty text leaves the new child without "val" and answers false.
bool XmlMsg_AddValWString(tinyxml2::XMLElement* parent, const char* name, const wchar_t* text);

// A present child sets *value: its "val" read as a decimal number of which the low 32 bits
// are kept (so "-1" and "4294967295" both read as 0xFFFFFFFF), 0 when it has no "val" or no
// digits. An absent child leaves *value untouched.
const char* XmlMsg_GetValInt(tinyxml2::XMLElement* parent, const char* name, int32_t* value);
const char* XmlMsg_GetValInt(tinyxml2::XMLElement* parent, const char* name, uint32_t* value);
bool XmlMsg_AddValInt(tinyxml2::XMLElement* parent, const char* name, int32_t value);
inline bool XmlMsg_AddValInt(tinyxml2::XMLElement* parent, const char* name, uint32_t value)
{
    return XmlMsg_AddValInt(parent, name, static_cast<int32_t>(value));
}

// Answers the "val" text when it is the 38-character braced form and fills the GUID; a value
// that is not a GUID reads as missing (null, the GUID left as it was).
const char* XmlMsg_GetValGuid(tinyxml2::XMLElement* parent, const char* name, GUID* guid);
bool XmlMsg_AddValGuid(tinyxml2::XMLElement* parent, const char* name, const GUID* guid);

// The longest start of a UTF-8 text that fits in maxBytes without splitting a character;
// writers cut texts with it so the reader's limits ("shorter than N bytes") are met.
std::string_view XmlMsg_CutText(const char* text, size_t maxBytes);
