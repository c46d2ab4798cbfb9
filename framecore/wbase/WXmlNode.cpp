/*
 * Keeps typed values as the text of direct child elements. The readers share one lookup by name
 * and return the text pointer it finds, so null tells the caller that there was nothing to read.
 * The writers turn numbers into text first, then either overwrite the first match or append a new
 * child.
 */
#include "wbase/WXmlNode.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

using tinyxml2::XMLElement;
using tinyxml2::XMLNode;

// Takes the first child element of that name. An empty element gives null, just like a missing
// one.
const char* WXmlNode_GetChildText(XMLNode* parent, const char* name)
{
    if (!parent || !name)
        return nullptr;
    XMLElement* child = parent->FirstChildElement(name);
    if (!child)
        return nullptr;
    XMLNode* first = child->FirstChild();
    return first ? first->Value() : nullptr;
}

const char* WXmlNode_GetChildString(XMLNode* parent, const char* name, char* buffer, unsigned size)
{
    const char* text = WXmlNode_GetChildText(parent, name);
    // Cut to the buffer and always terminated: a text as long as the buffer would otherwise be
    // left without its end.
    if (text && buffer && size > 0)
    {
        // With size 8 and a 10-character text, 7 bytes are copied and the end goes to index 7; the
        // return value is still the uncut text.
        const size_t length = strnlen(text, size - 1);
        std::memcpy(buffer, text, length);
        buffer[length] = '\0';
    }
    return text;
}

// On null, value is left untouched, so a caller can preset a default. Text with no leading number
// stores 0.
const char* WXmlNode_GetChildInt(XMLNode* parent, const char* name, int* value)
{
    const char* text = WXmlNode_GetChildText(parent, name);
    if (text && value)
        *value = std::atoi(text);
    return text;
}

const char* WXmlNode_GetChildFloat(XMLNode* parent, const char* name, double* value)
{
    const char* text = WXmlNode_GetChildText(parent, name);
    if (text && value)
        *value = std::atof(text);
    return text;
}

void WXmlNode_SetChildText(XMLNode* parent, const char* name, const char* text)
{
    if (!parent || !name || !text)
        return;
    XMLElement* child = parent->FirstChildElement(name);
    if (!child)
    {
        WXmlNode_AddChildText(parent, name, text);
        return;
    }
    XMLNode* first = child->FirstChild();
    if (first && first->ToText())
        first->SetValue(text);
    else
        child->InsertEndChild(child->GetDocument()->NewText(text));
}

// Does not look for an existing child, so repeated calls build a run of same-named elements, of
// which the readers see the first.
void WXmlNode_AddChildText(XMLNode* parent, const char* name, const char* text)
{
    if (!parent || !name || !text || !parent->GetDocument())
        return;
    XMLElement* element = parent->GetDocument()->NewElement(name);
    element->InsertEndChild(parent->GetDocument()->NewText(text));
    parent->InsertEndChild(element);
}

namespace {
// The longest 32-bit value, -2147483648, takes 12 bytes with its end, so nothing is cut.
void FormatInt(int value, char (&buffer)[32]) { std::snprintf(buffer, sizeof(buffer), "%d", value); }
} // namespace

void WXmlNode_SetChildInt(XMLNode* parent, const char* name, int value)
{
    char text[32] = {};
    FormatInt(value, text);
    WXmlNode_SetChildText(parent, name, text);
}

void WXmlNode_AddChildInt(XMLNode* parent, const char* name, int value)
{
    char text[32] = {};
    FormatInt(value, text);
    WXmlNode_AddChildText(parent, name, text);
}
