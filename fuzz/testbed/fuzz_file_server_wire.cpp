// What a client sends the file test server, through every reader of the server's side of the
// file-transfer protocol: whatever the bytes, a reader takes only a message of its type and
// length, and what it reads lies within them.
#include "FuzzCheck.h"

#include "testbed/file/FileServerWire.h"

#include <cstddef>
#include <cstdint>
#include <vector>

using namespace testbed::file;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // An exact-size copy, so that a read past the message is a heap overflow.
    const std::vector<uint8_t> copy(data, data + size);
    const uint8_t* p = copy.empty() ? nullptr : copy.data();
    const uint16_t type = MessageType(p, size);
    if (const auto login = ReadLoginRequest(p, size))
        FUZZ_CHECK(type == kSendLoginReq && login->name.size() < size);
    if (const auto sub = ReadSubFileRequest(p, size))
        FUZZ_CHECK(type == kSendReq && sub->name.size() < size);
    for (uint16_t start : {kSendStart, kRecvStart})
        if (ReadChannelStart(p, size, start))
            FUZZ_CHECK(type == start && size == 12);
    if (ReadDownloadLogin(p, size))
        FUZZ_CHECK(type == kRecvLoginReq);
    if (ReadDownloadRequest(p, size))
        FUZZ_CHECK(type == kRecvReq);
    if (ReadFileSeek(p, size))
        FUZZ_CHECK(type == kFileSeek);
    if (ReadRecvOK(p, size))
        FUZZ_CHECK(type == kRecvOK);
    if (ReadSendOK(p, size))
        FUZZ_CHECK(type == kSendOK);
    if (const auto chunk = ReadFileChunk(p, size))
    {
        FUZZ_CHECK(type == kFileData);
        FUZZ_CHECK(chunk->length == 0 || (chunk->data >= p && chunk->data + chunk->length <= p + size));
        volatile uint8_t sum = 0;
        for (uint32_t i = 0; i < chunk->length; ++i)
            sum = sum + chunk->data[i];
    }
    return 0;
}
