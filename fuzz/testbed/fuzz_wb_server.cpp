// What a whiteboard client sends the whiteboard test server: session payloads (a flag byte,
// then the body, zlib-compressed when the flag says so), each a 16-bit little-endian length and
// its bytes. The bodies are read as the server reads them and their changes applied to one
// board's tree, which must stay printable as a document that parses again.
#include "FuzzCheck.h"
#include "FuzzFrames.h"

#include "testbed/whiteboard/WBTree.h"
#include "testbed/whiteboard/WBWire.h"

#include <tinyxml2.h>

#include <cstddef>
#include <cstdint>
#include <string>

using namespace testbed::whiteboard;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    WBTree tree;
    ForEachFrame<2>(data, size, [&](const uint8_t* payload, uint32_t length) {
        const auto body = ReadBody(payload, length);
        if (!body)
            return;
        FUZZ_CHECK(body->size() >= 4 && body->size() <= kMaxBody);
        const auto change = ReadChange(body->data(), static_cast<uint32_t>(body->size()));
        if (!change)
            return;
        FUZZ_CHECK(change->text.size() == change->present.size());
        const auto& text = change->text;
        const auto& present = change->present;
        switch (change->type)
        {
        case kClear: tree.Clear(); break;
        case kInsert: tree.Insert(present[0] ? text[0].c_str() : "", present[2] ? text[2].c_str() : nullptr); break;
        case kModify: tree.Modify(text[0].c_str(), present[1] ? text[1].c_str() : nullptr); break;
        case kDelete: tree.Delete(text[0].c_str()); break;
        default: FUZZ_CHECK(false);
        }
    });
    const std::string text = tree.Text();
    tinyxml2::XMLDocument doc;
    FUZZ_CHECK(doc.Parse(text.c_str(), text.size()) == tinyxml2::XML_SUCCESS);
    return 0;
}
