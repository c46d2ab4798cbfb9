// Read and write the text of named child elements: values live in child elements, not
// attributes. Returned text belongs to the tree.
#pragma once

#include <tinyxml2.h>

const char* WXmlNode_GetChildText(tinyxml2::XMLNode* parent, const char* name);
// Copies the child's text into buffer, cut to size - 1 bytes and always terminated.
const char* WXmlNode_GetChildString(tinyxml2::XMLNode* parent, const char* name, char* buffer,
                                    unsigned size);
const char* WXmlNode_GetChildInt(tinyxml2::XMLNode* parent, const char* name, int* value);
const char* WXmlNode_GetChildFloat(tinyxml2::XMLNode* parent, const char* name, double* value);
void WXmlNode_SetChildText(tinyxml2::XMLNode* parent, const char* name, const char* text);
void WXmlNode_SetChildInt(tinyxml2::XMLNode* parent, const char* name, int value);
void WXmlNode_AddChildText(tinyxml2::XMLNode* parent, const char* name, const char* text);
void WXmlNode_AddChildInt(tinyxml2::XMLNode* parent, const char* name, int value);
