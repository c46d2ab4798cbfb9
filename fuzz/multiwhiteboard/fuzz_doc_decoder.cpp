// A run of received whiteboard session payloads (each prefixed by its u16 length): unpacked by
// the conference message codec (flag byte, zlib), checked by the decoder, document fragments
// joined, and every accepted message applied by the parser to a board that already holds
// pages and objects, as the receiver does.
#include "SeededBoard.h"

#include "confproto/ConfMsgCodec.h"
#include "multiwhiteboard/docmsg/XMLDocMsgBody.h"
#include "multiwhiteboard/docmsg/XMLDocMsgParser.h"
#include "multiwhiteboard/docmsg/XMLDocMsgProcessor.h"

#include <cstddef>
#include <cstdint>
#include <vector>

using namespace multiwhiteboard;
using namespace wbtest;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    wbfuzz::SeededBoard<QuietNotify> board;
    XMLDocMsgParser parser;
    parser.SetContainer(&board.container);
    XMLDocAssembler assembler(1 << 20);
    static ConfMsgCodec codec;

    size_t offset = 0;
    while (size - offset >= 2)
    {
        const size_t length = std::min<size_t>(data[offset] | (data[offset + 1] << 8), size - offset - 2);
        offset += 2;
        const char* text = nullptr;
        uint32_t textLength = 0;
        const bool unpacked = codec.UnpackMsg(data + offset, static_cast<uint32_t>(length), &text, &textLength);
        offset += length;
        if (!unpacked)
            continue;
        // A copy of exactly the body, so any read past it is caught.
        std::vector<uint8_t> body(text, text + textLength);
        XMLDocMsg msg;
        if (DecodeXMLDocMsg(body.data(), static_cast<uint32_t>(body.size()), &msg))
            DispatchXMLDocMsg(msg, &assembler, &parser);
    }
    return 0;
}
