// Arbitrary text as a received conference command (plain payload): every reader of the
// entrance, front and room servers, and the relay, runs on it with a callback that checks the
// readers' limits. A second payload form (the first byte's low bit) compresses the text, so the
// zlib path is driven with the same inputs.
#include "ReaderFuzzCallback.h"

#include "meetingcore/protocol/ConfMsgReader.h"

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > ConfMsgCodec::kMaxTextLength)
        return 0;
    static ConfMsgCodec codec;
    static LoginStageTimer timer;
    ReaderFuzzCallback callback;
    const bool compress = (data[0] & 1) != 0;
    std::vector<uint8_t> payload(1, 0);
    if (compress)
    {
        uLongf length = compressBound(size - 1);
        payload.resize(length + 1);
        payload[0] = 1;
        if (::compress(payload.data() + 1, &length, data + 1, size - 1) != Z_OK)
            return 0;
        payload.resize(length + 1);
    }
    else
    {
        payload.insert(payload.end(), data + 1, data + size);
    }
    timer.BeginStage(LoginStageTimer::kMeetingLogin);
    ProcessMsg(&codec, payload.data(), static_cast<uint32_t>(payload.size()), &callback, &timer);
    return 0;
}
