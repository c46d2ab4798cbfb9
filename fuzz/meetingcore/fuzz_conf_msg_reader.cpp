// Arbitrary text as a received conference command (plain payload): every reader of the
// entrance, front and room servers, and the relay, runs on it with a callback that checks the
// readers' limits. A second payload form (the first byte's low bit) compresses the text, so the
// zlib path is driven with the same inputs.
#include "ReaderFuzzCallback.h"
#include "ConfPayload.h"

#include "meetingcore/protocol/ConfMsgReader.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::optional<std::vector<uint8_t>> payload = ConfPayload(data, size);
    if (!payload)
        return 0;
    static ConfMsgCodec codec;
    static LoginStageTimer timer;
    ReaderFuzzCallback callback;
    timer.BeginStage(LoginStageTimer::kMeetingLogin);
    ProcessMsg(&codec, payload->data(), static_cast<uint32_t>(payload->size()), &callback, &timer);
    return 0;
}
