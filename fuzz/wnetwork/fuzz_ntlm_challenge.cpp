// A proxy's NTLM challenge: every field it points at must lie within the received bytes.
#include "wnetwork/proxy/ntlmchallenge.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // An exact-size copy, so that a read past the message is a heap overflow the fuzzer sees.
    std::vector<uint8_t> message(data, data + size);
    WNET_NETWORK::CNtlmChallenge challenge;
    const char* error = nullptr;
    if (challenge.Parse(message.data(), message.size(), &error))
    {
        volatile uint8_t sink = 0;
        for (size_t i = 0; i < challenge.TargetNameLength(); ++i)
            sink = sink ^ challenge.TargetName()[i];
        for (size_t i = 0; i < challenge.TargetInfoLength(); ++i)
            sink = sink ^ challenge.TargetInfo()[i];
        (void)sink;
    }
    return 0;
}
