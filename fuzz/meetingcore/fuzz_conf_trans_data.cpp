// Arbitrary text as the inside of a user-to-user relay: the first two bytes choose the sub-id
// (6700 + n), the rest becomes the children of its "msg" element, so the relay reader's value
// groups (device parameters, cameras, votes, results) are reached at once.
#include "ReaderFuzzCallback.h"

#include "meetingcore/protocol/ConfMsgReader.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2 || size > 60000)
        return 0;
    static ConfMsgCodec codec;
    ReaderFuzzCallback callback;
    const unsigned sub = 6700 + (data[0] % 64);
    std::string text = "<cmd id=\"6700\"><SrcUserID val=\"1\"/>";
    if (data[1] & 1)
        text += "<DstUserID val=\"2\"/>";
    text += "<msg id=\"" + std::to_string(sub) + "\">";
    text.append(reinterpret_cast<const char*>(data + 2), size - 2);
    text += "</msg></cmd>";
    std::string payload(1, '\0');
    payload += text;
    ProcessMsg(&codec, reinterpret_cast<const uint8_t*>(payload.data()), static_cast<uint32_t>(payload.size()),
               &callback);
    return 0;
}
