// A received media frame through the receiver's header conversions: the compact audio header
// rewritten in place as a full one, whose scope must give the caller's bytes back unchanged,
// and the compact video header rebuilt as a full one in a new buffer, which the sender's
// conversion turns back into the same compact frame (the timestamp cut to its 27 bits).
#include "FuzzCheck.h"

#include "avcommon/AVTransHeader.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

using namespace avcommon;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 65536)
        return 0;
    const uint32_t length = static_cast<uint32_t>(size);
    // Exact-size copies, so that a read or write past the frame is caught.
    std::vector<uint8_t> frame(data, data + size);
    {
        ExpandedAudioFrame audio(frame.data(), length);
        if (audio.Valid())
        {
            const AudioFrameHeader full = AudioFrameHeader::Read(frame.data());
            FUZZ_CHECK(full.extCount == 0 && full.codec == CodecFromRateClass(data[0]));
        }
    }
    FUZZ_CHECK(std::equal(frame.begin(), frame.end(), data));

    std::vector<uint8_t> out;
    uint32_t outLength = 0;
    if (!ExpandCompactVideo(frame.data(), length, out, &outLength))
        return 0;
    FUZZ_CHECK(outLength == length + 1 && out.size() >= outLength);
    out.resize(outLength);
    CompactVideoFrame compact(out.data(), outLength);
    FUZZ_CHECK(compact.Valid() && compact.Length() == length);
    FUZZ_CHECK(std::memcmp(compact.Data(), data, 3) == 0);
    const auto le32 = [](const uint8_t* p) {
        return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
               static_cast<uint32_t>(p[3]) << 24;
    };
    FUZZ_CHECK(le32(compact.Data() + 3) == (le32(data + 3) & kTimestampMask));
    FUZZ_CHECK(std::memcmp(compact.Data() + kCompactVideoHeaderSize, data + kCompactVideoHeaderSize,
                           length - kCompactVideoHeaderSize) == 0);
    return 0;
}
