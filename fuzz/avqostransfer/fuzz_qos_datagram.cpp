// Every received QoS datagram goes through the parser; none may read outside its bytes.
#include "avqostransfer/AVQosMsgParser.h"

#include <cstddef>
#include <cstdint>

namespace {

// Hands the whole input to a fresh parser as one datagram and takes its callbacks in a sink. The
// sink reads through the data units it is given, so a wrong count or length becomes a real read
// out of bounds; other messages are ignored.
struct Sink final : avqos_transfer::IAVQosMsgProcessor
{
    bool OnDataUnit(uint32_t, uint32_t, uint16_t, const uint8_t* units, uint32_t count,
                    uint32_t unitLength, const char*, const char*) override
    {
        // Touch every byte the parser vouched for.
        volatile uint8_t sum = 0;
        // The volatile sum keeps the compiler from dropping these reads as unused.
        for (uint32_t i = 0; i < count * unitLength; ++i)
            sum = sum + units[i];
        return true;
    }
    void OnQosReport(const AVQosState&, uint16_t, const char*, const char*, uint32_t) override {}
    void OnResolutionMsg(uint32_t, uint32_t, const char*, const char*) override {}
    void OnNackMsg(const avqos_transfer::NackEntry*, uint32_t, const char*, const char*) override {}
    void OnRttMsg(const uint8_t*, const char*, const char*) override {}
    void OnCfgMsg(const uint8_t*, const char*, const char*) override {}
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Sink sink;
    avqos_transfer::CAVQosMsgParser parser;
    parser.SetMsgProcessor(&sink);
    // No minimum size is checked first, so an empty input reaches the parser too.
    parser.Parse(data, static_cast<uint32_t>(size), "", "");
    return 0;
}
