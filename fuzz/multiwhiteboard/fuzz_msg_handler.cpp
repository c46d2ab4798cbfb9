// A run of received whiteboard session payloads (each prefixed by its u16 length) through the
// message handler exactly as the session hands them over: unpacked, checked, fragments joined,
// and each accepted message applied to a board that already holds pages and objects.
#include "FakeWBSession.h"
#include "SeededBoard.h"

#include "framework/MemoryAllocator.h"
#include "multiwhiteboard/docmsg/XMLDocMsgHandler.h"
#include "multiwhiteboard/docmsg/XMLDocMsgParser.h"
#include "multiwhiteboard/docmsg/XMLDocMsgProcessor.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

using namespace multiwhiteboard;
using namespace wbtest;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    wbfuzz::SeededBoard<QuietNotify> board;
    static FakeWBSession session;
    static CMemoryAllocator allocator{nullptr};
    XMLDocMsgHandler handler;
    handler.SetDocumentLimit(1 << 20);
    if (!handler.Init(&board.container, &session, &allocator, 1))
        return 0;

    size_t offset = 0;
    while (size - offset >= 2)
    {
        const size_t length = std::min<size_t>(data[offset] | (data[offset + 1] << 8), size - offset - 2);
        offset += 2;
        // A copy of exactly the payload, so any read past it is caught.
        std::vector<uint8_t> payload(data + offset, data + offset + length);
        offset += length;
        handler.ProcessMsg(payload.data(), static_cast<uint32_t>(payload.size()));
    }
    return 0;
}
