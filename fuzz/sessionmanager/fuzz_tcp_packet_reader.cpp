// Feeds a TCP byte stream, cut into events at fuzzer-chosen places (and now and then from a new
// socket), through the session's packet reader, and deciphers every packet it completes as the
// session's receive path would. Every packet handed on must be whole and match its head.
// Byte 0: the version (bits 0-3), the unreliable data head (bit 4), the security type (bits 5-6);
// bytes 1-2 the session id (little-endian); byte 3 after how many buffers the allocator refuses
// (0: never); byte 4 how much larger than asked its buffers are. Then the reads, each a 16-bit
// little-endian length and its bytes, the first of which steers the read: 0xFF from a new
// socket, 0xFE after a reset of the reader, an odd value refused by the receiver.
#include "FakeBuffers.h"
#include "FuzzCheck.h"
#include "FuzzFrames.h"

#include "sessionmanager/packets/sessionpacket.h"
#include "sessionmanager/security/sessionsecurity.h"
#include "sessionmanager/packets/tcppacketreader.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

class Checker : public ITcpPacketCallback
{
public:
    bool OnTcpPacket(uint16_t wDstSessionID, WNET_EVENT* ev, IWBuffer* pBuffer, uint16_t wUserSessionID) override
    {
        FUZZ_CHECK(ev && pBuffer && wDstSessionID == wUserSessionID);
        void* p = nullptr;
        uint32_t len = 0, capacity = 0;
        pBuffer->GetBuffer(&p);
        pBuffer->GetDataLen(&len);
        pBuffer->GetBufferSize(&capacity);
        FUZZ_CHECK(len <= capacity);
        const auto* bytes = static_cast<const uint8_t*>(p);
        SESSION_PACKET_HEAD head{};
        FUZZ_CHECK(ReadSessionHead(bytes, len, &head));
        FUZZ_CHECK(head.wPacketSize == len && head.wDstSessionID == wUserSessionID);
        FUZZ_CHECK(head.bVersion == version && head.bPacketType < SESSION_PACKET_TYPE_COUNT);

        if (head.bPacketType == SESSION_PACKET_DATA)
        {
            SessionDataInfo data{};
            if (ReadSessionData(bytes, len, headLen, &data))
            {
                // Deciphered into an exact-sized heap block: any write past it is caught.
                std::vector<uint8_t> plain(data.dwPayloadLen);
                uint32_t used = 0;
                static const uint8_t kEmpty = 0;
                if (security->Decrypt(data.dwPayloadLen ? data.pbPayload : &kEmpty, data.dwPayloadLen, nullptr,
                                      plain.data(), data.dwPayloadLen, &used))
                    FUZZ_CHECK(used <= data.dwPayloadLen);
            }
        }
        return accept;
    }

    uint8_t version = 3;
    uint32_t headLen = SESSION_DATA_HEAD_RELIABLE;
    ISessionSecurity* security = nullptr;
    bool accept = true;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 5)
        return 0;
    FakeAllocator alloc;
    Checker checker;
    checker.version = data[0] & 0x0F;
    checker.headLen = (data[0] & 0x10) ? SESSION_DATA_HEAD_UNRELIABLE : SESSION_DATA_HEAD_RELIABLE;
    checker.security = GetSessionSecurity(((data[0] >> 5) & 3) % 3);
    const uint16_t session = static_cast<uint16_t>(data[1] | data[2] << 8);
    alloc.failAfter = data[3] == 0 ? -1 : (data[3] - 1) % 65;
    alloc.extraCapacity = data[4] % 65;

    {
        CTcpPacketReader reader;
        if (!reader.Init(&alloc, &checker))
            return 0;
        reader.SetVersion(checker.version);
        uint32_t sock = 256;
        ForEachFrame<2>(data + 5, size - 5, [&](const uint8_t* read, uint32_t length) {
            const uint8_t control = length ? read[0] : 0;
            if (control == 0xFF)
                ++sock;
            else if (control == 0xFE)
                reader.Reset();
            checker.accept = (control & 1) == 0;
            // The event's bytes in a block of their own, so that reading past them is caught.
            const uint32_t n = length ? length - 1 : 0;
            std::unique_ptr<uint8_t[]> copy(new uint8_t[n ? n : 1]);
            if (n)
                std::memcpy(copy.get(), read + 1, n);
            WNET_EVENT ev{};
            ev.nEventType = WNET_EVENT_TCP_RECV_DATA;
            ev.nSockID = sock;
            ev.pData = copy.get();
            ev.nDataLen = n;
            reader.ProcessTcpPacket(&ev, session);
        });
    }
    FUZZ_CHECK(alloc.live.load() == 0);
    return 0;
}
