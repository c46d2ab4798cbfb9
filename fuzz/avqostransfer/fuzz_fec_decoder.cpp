// FEC units from the network reach the decoder: byte 0 picks k and r, byte 1 the NACK flag,
// then 12-byte units (header and a 10-byte frame), with a clock step between units.
#include "avqostransfer/fec/WFecDecoder.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {
struct Sink final : avqos_transfer::IFecDecoderCallback
{
    void OnFecFrame(const uint8_t*, uint32_t, uint32_t, uint32_t) override {}
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    constexpr uint32_t kFrameLen = 10;
    if (size < 2)
        return 0;
    avqos_transfer::ManualQosClock clock(1);
    Sink sink;
    avqos_transfer::WFecDecoder decoder;
    decoder.SetClock(&clock);
    decoder.SetCallback(&sink);
    const uint32_t k = 1 + data[0] % 16;
    const uint32_t r = (data[0] >> 4) % (k + 1);
    decoder.SetNack(data[1] & 1);
    if (!decoder.SetFECParam(k, r, r, kFrameLen))
        return 0;
    std::vector<uint32_t> nacks;
    for (size_t pos = 2; pos + kFrameLen + 2 <= size; pos += kFrameLen + 2)
    {
        decoder.Write(data + pos, kFrameLen + 2);
        clock.Advance(data[pos + 2] * 4u);
        decoder.CheckNackTimeout(data[pos + 3]);
        decoder.GetNackList(nacks);
    }
    decoder.GetLostStat();
    return 0;
}
