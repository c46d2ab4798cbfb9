// Datagrams from the network reach both QoS clients: the input is a series of datagrams, each
// a 16-bit little-endian length and that many bytes, with a clock step and the receive client's periodic work
// between them; byte 0 picks audio or video. What the clients send back goes nowhere.
#include "ScratchFolder.h"

#include "avqostransfer/AVQosClientR.h"
#include "avqostransfer/AVQosClientS.h"
#include "avqostransfer/ParamConfig.h"

#include <cstddef>
#include <cstdint>

namespace {
struct Nowhere final : IAVQosMsgCallback, IAVQosSampleCallback
{
    int SendQosMsg(const uint8_t*, uint32_t, const char*, const char*) override { return 0; }
    int SendDataUnit(uint8_t, const uint8_t*, uint32_t, const char*, const char*) override { return 0; }
    void OnAudioSample(const uint8_t*, uint32_t, const char*, const char*) override {}
    void OnVideoSample(const uint8_t*, uint32_t, const char*, const char*) override {}
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace avqos_transfer;
    if (size < 1)
        return 0;
    // What the send client learns is written back to a file of this process's own.
    static CParamConfig config(fuzzscratch::Folder("kes-fuzz-qos") + CParamConfig::kFileName);
    ManualQosClock clock(1);
    Nowhere out;
    const uint8_t mediaType = (data[0] & 1) ? kMediaVideo : kMediaAudio;
    CAVQosClientR receiver(mediaType, "ch", "sess", &clock);
    CAVQosClientS sender(mediaType, "ch", "sess", &config, &clock);
    receiver.SetCallback(&out, &out);
    sender.SetCallback(&out, nullptr);
    for (size_t pos = 1; pos < size;)
    {
        if (size - pos < 2)
            break;
        const size_t length = data[pos] | (data[pos + 1] << 8);
        pos += 2;
        if (length > size - pos)
            break;
        receiver.OnRecvData(data + pos, static_cast<uint32_t>(length));
        sender.OnRecvMsg(data + pos, static_cast<uint32_t>(length), "a", "b");
        pos += length;
        clock.Advance(static_cast<uint32_t>(length % 256) * 7u);
        receiver.OnPeriodic();
    }
    return 0;
}
