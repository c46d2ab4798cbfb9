// Arbitrary text parsed as an "Obj" element and read into the object its "Type" names, as the
// whiteboard does with insert and modify messages from the room. Whatever reads successfully
// must be valid and writable again.
#include "FuzzCheck.h"
#include "WBGraphicsKinds.h"

#include "multiwhiteboard/graphics/WBGraphics.h"
#include "multiwhiteboard/graphics/WBGraphicsXml.h"

#include <tinyxml2.h>

#include <cstddef>
#include <cstdint>
#include <memory>

using namespace multiwhiteboard;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 65536)
        return 0;
    tinyxml2::XMLDocument doc;
    if (doc.Parse(reinterpret_cast<const char*>(data), size) != tinyxml2::XML_SUCCESS)
        return 0;
    const tinyxml2::XMLElement* element = doc.RootElement();
    if (!element)
        return 0;
    auto obj = fuzzwb::MakeGraphicsObj(element->IntAttribute("Type", 0));
    if (!obj)
        return 0;
    if (!ReadWBGraphicsObj(element, obj.get()))
        return 0;

    FUZZ_CHECK(IsValidWBGraphicsObj(obj.get()));
    if (const auto* text = dynamic_cast<const WBTextGraphics*>(obj.get()))
        FUZZ_CHECK(text->m_text_font.lfFaceName[31] == '\0');
    if (const auto* picture = dynamic_cast<const WBPictureGraphics*>(obj.get()))
        FUZZ_CHECK(picture->m_file_name.size() < 256);

    tinyxml2::XMLDocument out;
    tinyxml2::XMLElement* written = out.NewElement("Obj");
    out.InsertEndChild(written);
    FUZZ_CHECK(WriteWBGraphicsObj(obj.get(), written) == written);
    return 0;
}
