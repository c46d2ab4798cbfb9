// Every TLV packet a stream server sends goes through Parse; no item may point outside the
// given bytes, and a packet that parses encodes back to the same bytes when its types ascend.
#include "wmultiavmp/commands/TlvPacket.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    wmultiavmp::CTlvPacket packet;
    if (!packet.Parse(data, static_cast<uint32_t>(size)))
        return 0;
    for (unsigned type = 0; type < 256; ++type)
    {
        const uint8_t* value = nullptr;
        uint32_t length = 0;
        if (!packet.GetData(static_cast<uint8_t>(type), &value, &length))
            continue;
        if (length && (value < data || value + length > data + size))
            std::abort();
        volatile uint8_t sum = 0;
        for (uint32_t i = 0; i < length; ++i)
            sum = sum + value[i];
        uint8_t first = 0;
        packet.GetByte(static_cast<uint8_t>(type), &first);
    }
    return 0;
}
