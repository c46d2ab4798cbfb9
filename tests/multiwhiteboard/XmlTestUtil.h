// Writing an object into a fresh "Obj" element and reading one back from XML text.
#pragma once

#include "SampleObjects.h"

#include "multiwhiteboard/graphics/WBGraphicsXml.h"

#include <tinyxml2.h>

namespace wbtest {

// The element's text, or "" when the writer refused the object.
inline std::string WriteObjText(const WBGraphicsObj* obj)
{
    tinyxml2::XMLDocument doc;
    tinyxml2::XMLElement* element = doc.NewElement("Obj");
    doc.InsertEndChild(element);
    if (!multiwhiteboard::WriteWBGraphicsObj(obj, element))
        return "";
    tinyxml2::XMLPrinter printer(nullptr, true);
    doc.Print(&printer);
    return printer.CStr();
}

// Parses text and reads its root element into obj; false when either step fails.
inline bool ReadObjText(const std::string& text, WBGraphicsObj* obj)
{
    tinyxml2::XMLDocument doc;
    if (doc.Parse(text.c_str(), text.size()) != tinyxml2::XML_SUCCESS || !doc.RootElement())
        return false;
    return multiwhiteboard::ReadWBGraphicsObj(doc.RootElement(), obj);
}

} // namespace wbtest
