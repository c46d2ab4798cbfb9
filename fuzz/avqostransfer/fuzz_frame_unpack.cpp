// FEC frames from the network reach the video frame reassembly; the input is cut into FEC
// frames by its first byte so that segments span several calls.
#include "avqostransfer/packing/FrameUnPacket.h"

#include <cstddef>
#include <cstdint>

namespace {
struct Sink final : avqos_transfer::IFrameUnPackCallback
{
    void OnUnpackFrame(bool, const uint8_t*, uint32_t) override {}
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    Sink sink;
    avqos_transfer::CFrameUnPacket unpacker;
    unpacker.SetCallback(&sink);
    const size_t chunk = 9 + data[0] % 64;
    for (size_t pos = 1; pos < size; pos += chunk)
    {
        const size_t length = size - pos < chunk ? size - pos : chunk;
        unpacker.WriteFrame(data + pos, static_cast<uint32_t>(length));
    }
    return 0;
}
