// Feeds datagrams, between clock steps and sends of its own, into a reliable-UDP state, and
// reads back what it reassembles. Every message handed out must fit the receive buffer, and
// the bytes still owed to the peer must stay within what was queued. Byte 0 sets the receive
// window, bytes 1-4 the clock (little-endian); then steps, each a 16-bit little-endian length
// and its bytes, the first of which says what the step is: 0 a datagram (bit 2: with the
// conversation id put in front, so that parsing goes deep), 1 a send of as many bytes as the
// next three say (less one), 2 a clock step by the next two bytes, 3 a receive.
#include "FuzzCheck.h"
#include "FuzzFrames.h"

#include "sessionmanager/kcp/kcp.h"

#include <cstdint>
#include <vector>

namespace {

int Discard(const char* p, int n, sessionlayer::CKcp*, void*)
{
    FUZZ_CHECK(p && n > 0 && n <= 1400);
    return 0;
}

uint32_t Little(const uint8_t* p, uint32_t length, uint32_t bytes)
{
    uint32_t value = 0;
    for (uint32_t i = 0; i < bytes && i < length; ++i)
        value |= static_cast<uint32_t>(p[i]) << (8 * i);
    return value;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 5)
        return 0;
    sessionlayer::CKcp kcp(0x11223344, nullptr);
    kcp.SetOutput(&Discard);
    kcp.SetWindowSize(128, 1 + data[0] % 128);
    kcp.SetNoDelay(1, 10, 2, 1);
    kcp.SetMinRto(30);
    kcp.SetFastResend(1);
    uint32_t now = Little(data + 1, 4, 4);
    uint64_t queued = 0;
    std::vector<char> buf(sessionlayer::CKcp::kMaxMessage);

    ForEachFrame<2>(data + 5, size - 5, [&](const uint8_t* step, uint32_t length) {
        const uint8_t op = length ? step[0] : 3;
        const uint8_t* rest = length ? step + 1 : nullptr;
        const uint32_t n = length ? length - 1 : 0;
        switch (op % 4)
        {
        case 0: {
            std::vector<char> d;
            if (op & 4)
                d = {0x44, 0x33, 0x22, 0x11};
            d.insert(d.end(), rest, rest + n);
            kcp.Input(d.data(), static_cast<int64_t>(d.size()));
            break;
        }
        case 1: {
            const int count = static_cast<int>(Little(rest, n, 3) % 70002) - 1;
            std::vector<char> m(count > 0 ? static_cast<size_t>(count) : 1, 'm');
            if (kcp.Send(m.data(), count) == 0)
                queued += static_cast<uint64_t>(count);
            break;
        }
        case 2:
            now += Little(rest, n, 2) % 20001;
            kcp.Update(now);
            (void)kcp.Check(now);
            break;
        default: {
            const int got = kcp.Recv(buf.data(), static_cast<int>(buf.size()));
            FUZZ_CHECK(got <= static_cast<int>(buf.size()));
            break;
        }
        }
        FUZZ_CHECK(kcp.PendingBytes() <= queued);
    });
    return 0;
}
