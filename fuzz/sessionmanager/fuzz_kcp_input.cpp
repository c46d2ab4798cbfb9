// Feeds fuzzer-made datagrams, between clock steps and sends of its own, into a reliable-UDP
// state, and reads back what it reassembles. Every message handed out must fit the receive
// buffer, and the bytes still owed to the peer must stay within what was queued.
#include "FuzzCheck.h"

#include "sessionmanager/kcp.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <vector>

namespace {

int Discard(const char* p, int n, sessionlayer::CKcp*, void*)
{
    FUZZ_CHECK(p && n > 0 && n <= 1400);
    return 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider in(data, size);
    sessionlayer::CKcp kcp(0x11223344, nullptr);
    kcp.SetOutput(&Discard);
    kcp.SetWindowSize(128, in.ConsumeIntegralInRange<int>(1, 128));
    kcp.SetNoDelay(1, 10, 2, 1);
    kcp.SetMinRto(30);
    kcp.SetFastResend(1);
    uint32_t now = in.ConsumeIntegral<uint32_t>();
    uint64_t queued = 0;
    std::vector<char> buf(sessionlayer::CKcp::kMaxMessage);

    while (in.remaining_bytes() > 0)
    {
        switch (in.ConsumeIntegralInRange<int>(0, 3))
        {
        case 0: {
            // A datagram that usually starts with the conversation id, so parsing goes deep.
            std::vector<char> d;
            if (in.ConsumeBool())
                d = {0x44, 0x33, 0x22, 0x11};
            const std::string rest = in.ConsumeRandomLengthString(3000);
            d.insert(d.end(), rest.begin(), rest.end());
            kcp.Input(d.data(), static_cast<int64_t>(d.size()));
            break;
        }
        case 1: {
            const int n = in.ConsumeIntegralInRange<int>(-1, 70000);
            std::vector<char> m(n > 0 ? static_cast<size_t>(n) : 1, 'm');
            if (kcp.Send(m.data(), n) == 0)
                queued += static_cast<uint64_t>(n);
            break;
        }
        case 2:
            now += in.ConsumeIntegralInRange<uint32_t>(0, 20000);
            kcp.Update(now);
            (void)kcp.Check(now);
            break;
        default: {
            const int n = kcp.Recv(buf.data(), static_cast<int>(buf.size()));
            FUZZ_CHECK(n <= static_cast<int>(buf.size()));
            break;
        }
        }
        FUZZ_CHECK(kcp.PendingBytes() <= queued);
    }
    return 0;
}
