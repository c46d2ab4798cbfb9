/*
 * Builds and reads command elements in a tinyxml2 document. The getters return pointers into the
 * document's own text, so a result is good only while the document lives and that attribute is
 * unchanged. They are layered: a GUID is read through the wide getter, which reads through the
 * string getter, and the signed integer getter wraps the unsigned one. The adders append a child
 * without looking for an existing one; after adding a name twice, the getters still find the
 * first.
 */
#include "confproto/ConfXmlMsg.h"

#include "wbase/WSysUtil.h"

#include <cstdio>
#include <cstring>
#include <string>

using tinyxml2::XMLDocument;
using tinyxml2::XMLElement;

namespace {

// The wide buffer of a GUID text: the 38-character form and room to spare, as the format
// allows no more.
constexpr size_t kGuidChars = 64;

// Decimal text in the manner of atoi, but without its undefined overflow: leading blanks, an
// optional sign, digits; the value is taken modulo 2^32.
uint32_t ParseLow32(const char* text)
{
    while (*text == ' ' || *text == '\t' || *text == '\n' || *text == '\r')
        ++text;
    bool negative = false;
    // At most one sign is taken, so "--5" has no digits where they are expected and reads as 0.
    if (*text == '-' || *text == '+')
        negative = *text++ == '-';
    uint32_t value = 0;
    // Unsigned arithmetic wraps by definition, so "4294967297" gives 1. Reading stops at the first
    // character that is not a digit: "12a" gives 12.
    for (; *text >= '0' && *text <= '9'; ++text)
        value = value * 10u + static_cast<uint32_t>(*text - '0');
    return negative ? 0u - value : value;
}

XMLElement* AddChild(XMLElement* parent, const char* name)
{
    // The element has to come from the parent's own document, since tinyxml2 does not insert a
    // node that belongs to another one.
    XMLElement* child = parent->GetDocument()->NewElement(name);
    parent->InsertEndChild(child);
    return child;
}

} // namespace

XMLElement* XmlMsg_LoadCmd(XMLDocument* doc, const char* text, size_t length)
{
    if (!doc || !text || length == 0)
        return nullptr;
    // Parse clears the document first, so elements obtained from it earlier must not be used after
    // this call, even when it fails.
    if (doc->Parse(text, length) != tinyxml2::XML_SUCCESS)
        return nullptr;
    // The command is the element alone: a declaration or anything else first refuses it.
    XMLElement* root = doc->FirstChild() ? doc->FirstChild()->ToElement() : nullptr;
    if (!root || std::strcmp(root->Name(), "cmd") != 0)
        return nullptr;
    return root;
}

// The document owns the returned element; callers must not free it or keep it longer than the
// document.
XMLElement* XmlMsg_NewCmd(XMLDocument* doc, uint16_t id, const char* ver)
{
    if (!doc)
        return nullptr;
    XMLElement* cmd = doc->NewElement("cmd");
    doc->InsertEndChild(cmd);
    XmlMsg_SetCmdID(cmd, id);
    if (ver)
        XmlMsg_SetCmdVer(cmd, ver);
    return cmd;
}

const char* XmlMsg_GetCmdID(XMLElement* cmd, uint16_t* id)
{
    if (!cmd || !id)
        return nullptr;
    const char* text = cmd->Attribute("id");
    // The cast keeps the low 16 bits, so "65537" reads as 1. Without the attribute, *id keeps the
    // caller's value.
    if (text)
        *id = static_cast<uint16_t>(ParseLow32(text));
    return text;
}

bool XmlMsg_SetCmdID(XMLElement* cmd, uint16_t id)
{
    if (!cmd)
        return false;
    cmd->SetAttribute("id", static_cast<unsigned>(id));
    return true;
}

const char* XmlMsg_GetCmdVer(XMLElement* cmd)
{
    return cmd ? cmd->Attribute("ver") : nullptr;
}

bool XmlMsg_SetCmdVer(XMLElement* cmd, const char* ver)
{
    if (!cmd || !ver)
        return false;
    cmd->SetAttribute("ver", ver);
    return true;
}

const char* XmlMsg_GetValString(XMLElement* parent, const char* name, char* buffer, size_t size)
{
    if (!parent || !name)
        return nullptr;
    XMLElement* child = parent->FirstChildElement(name);
    const char* text = child ? child->Attribute("val") : nullptr;
    // Without a buffer the size plays no part; XmlMsg_GetValWString relies on this to get the text
    // at any length.
    if (!text || !buffer)
        return text;
    const size_t length = std::strlen(text);
    // A text as long as the buffer is refused too, because its NUL needs a byte: 16 bytes hold at
    // most 15 bytes of text.
    if (length >= size)
        return nullptr;
    std::memcpy(buffer, text, length + 1);
    return text;
}

bool XmlMsg_AddValString(XMLElement* parent, const char* name, const char* text)
{
    if (!parent || !name || !text)
        return false;
    AddChild(parent, name)->SetAttribute("val", text);
    return true;
}

const char* XmlMsg_GetValWString(XMLElement* parent, const char* name, wchar_t* buffer, size_t chars)
{
    if (!parent || !name || !buffer || chars == 0)
        return nullptr;
    const char* text = XmlMsg_GetValString(parent, name, nullptr, 0);
    if (!text || !*text)
        return nullptr;
    const std::wstring wide = WBASELIB::Utf8ToWide(text);
    if (wide.empty())
        return nullptr;
    // One place is kept for the terminator: with chars 4, "abcdef" is stored as "abc". The
    // returned UTF-8 text is still the whole value, so it does not show that the copy was cut.
    const size_t n = wide.size() < chars ? wide.size() : chars - 1;
    std::wmemcpy(buffer, wide.data(), n);
    buffer[n] = L'\0';
    return text;
}

bool XmlMsg_AddValWString(XMLElement* parent, const char* name, const wchar_t* text)
{
    if (!parent || !name || !text)
        return false;
    // The child is inserted before the conversion, so a false result can still have changed the
    // document. Adding the name again would not help a reader, who finds the first child, the one
    // without a value.
    XMLElement* child = AddChild(parent, name);
    const std::string utf8 = WBASELIB::WideToUtf8(text);
    if (utf8.empty())
        return false;
    child->SetAttribute("val", utf8.c_str());
    return true;
}

const char* XmlMsg_GetValInt(XMLElement* parent, const char* name, uint32_t* value)
{
    if (!parent || !name || !value)
        return nullptr;
    XMLElement* child = parent->FirstChildElement(name);
    if (!child)
        return nullptr;
    // A child without "val" answers null like an absent child, but it also sets *value to 0, so a
    // default the caller put there survives only when the child is absent.
    const char* text = child->Attribute("val");
    *value = text ? ParseLow32(text) : 0;
    return text;
}

const char* XmlMsg_GetValInt(XMLElement* parent, const char* name, int32_t* value)
{
    if (!value)
        return nullptr;
    // Starts from the caller's value so that an absent child, which leaves raw alone, writes the
    // same number back.
    uint32_t raw = static_cast<uint32_t>(*value);
    const char* text = XmlMsg_GetValInt(parent, name, &raw);
    *value = static_cast<int32_t>(raw);
    return text;
}

bool XmlMsg_AddValInt(XMLElement* parent, const char* name, int32_t value)
{
    if (!parent || !name)
        return false;
    // The longest text, "-2147483648", takes 12 bytes with its NUL. An unsigned 3000000000 arrives
    // here as -1294967296, and ParseLow32 turns that text back into the same 32 bits.
    char text[16];
    std::snprintf(text, sizeof(text), "%d", value);
    AddChild(parent, name)->SetAttribute("val", text);
    return true;
}

const char* XmlMsg_GetValGuid(XMLElement* parent, const char* name, GUID* guid)
{
    if (!parent || !name || !guid)
        return nullptr;
    wchar_t wide[kGuidChars];
    // A text longer than 63 characters arrives cut, which cannot make it pass as a GUID, since
    // what is left is still longer than the 38-character form.
    const char* text = XmlMsg_GetValWString(parent, name, wide, kGuidChars);
    if (!text)
        return nullptr;
    if (WBASELIB::WStringToGUID(wide, guid) != S_OK)
        return nullptr;
    return text;
}

bool XmlMsg_AddValGuid(XMLElement* parent, const char* name, const GUID* guid)
{
    if (!parent || !name || !guid)
        return false;
    XMLElement* child = AddChild(parent, name);
    char text[kGuidChars];
    // On failure the child is already in the document and stays there without "val".
    if (WBASELIB::GUIDToString(guid, text, static_cast<int>(sizeof(text))) <= 0)
        return false;
    child->SetAttribute("val", text);
    return true;
}

// The result points into text and is not NUL-terminated at the cut, so use its size and keep text
// alive as long as the view.
std::string_view XmlMsg_CutText(const char* text, size_t maxBytes)
{
    if (!text)
        return {};
    std::string_view all(text);
    if (all.size() <= maxBytes)
        return all;
    // all[end] is the first byte left out, and it exists because the text is longer than maxBytes.
    // For the bytes 61 C3 A9 and a maximum of 2, A9 is a continuation byte, so end moves back to
    // C3 at 1 and only 61 is kept. If the byte left out starts a character, nothing moves.
    size_t end = maxBytes;
    // Step back over continuation bytes (10xxxxxx) to the start of the cut character.
    while (end > 0 && (static_cast<unsigned char>(all[end]) & 0xC0) == 0x80)
        --end;
    return all.substr(0, end);
}
