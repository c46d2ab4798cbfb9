// Feeds a TCP byte stream, cut into events at fuzzer-chosen places (and now and then from a new
// socket), through the session's packet reader, and deciphers every packet it completes as the
// session's receive path would. Every packet handed on must be whole and match its head.
// Byte 0: the version (bits 0-3), the unreliable data head (bit 4), the security type (bits 5-6),
// reads in pooled buffers (bit 7); bytes 1-2 the session id (little-endian); byte 3 after how
// many buffers the allocator refuses (0: never); byte 4 how much larger than asked its buffers
// are. Then the reads, each a 16-bit little-endian length and its bytes, the first of which
// steers the read: 0xFF from a new socket, 0xFE after a reset of the reader, an odd value
// refused by the receiver, bit 1 set: the packets of the read are kept past the next read.
// Reads in pooled buffers let the reader hand packets on where they lie: a kept packet must
// keep its bytes while later reads fill other buffers of the pool, what the kept reads hold
// stays within the reader's bound, and every buffer goes back to the pool once let go.
#include "FakeBuffers.h"
#include "FuzzCheck.h"
#include "FuzzFrames.h"

#include "sessionmanager/packets/sessionpacket.h"
#include "sessionmanager/security/sessionsecurity.h"
#include "sessionmanager/packets/tcppacketreader.h"

#include "wbase/WMemoryAllocator.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>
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
        if (keep)
        {
            pBuffer->AddRef();
            kept.push_back({pBuffer, std::vector<uint8_t>(bytes, bytes + len)});
        }
        return accept;
    }

    // The packets kept still hold the bytes they were handed on with; then they are let go.
    void CheckAndReleaseKept()
    {
        for (auto& [buffer, copy] : kept)
        {
            void* p = nullptr;
            uint32_t len = 0;
            buffer->GetBuffer(&p);
            buffer->GetDataLen(&len);
            FUZZ_CHECK(len == copy.size() && std::memcmp(p, copy.data(), len) == 0);
            buffer->Release();
        }
        kept.clear();
    }

    uint8_t version = 3;
    uint32_t headLen = SESSION_DATA_HEAD_RELIABLE;
    ISessionSecurity* security = nullptr;
    bool accept = true;
    bool keep = false;
    std::vector<std::pair<IWBuffer*, std::vector<uint8_t>>> kept;
};

// Small, so that a few kept reads of the larger classes reach it.
constexpr uint64_t kHeldBound = 0x40000;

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

    const bool pooled = (data[0] & 0x80) != 0;
    WBASELIB::WMemoryAllocator pool;
    if (pooled && !pool.Init(256, 0x40000, 1))
        return 0;
    {
        CTcpPacketReader reader;
        if (!reader.Init(&alloc, &checker, kHeldBound))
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
            const bool keepThis = pooled && control < 0xFE && (control & 2) != 0;
            checker.keep = keepThis;
            const uint32_t n = length ? length - 1 : 0;
            WNET_EVENT ev{};
            ev.nEventType = WNET_EVENT_TCP_RECV_DATA;
            ev.nSockID = sock;
            ev.nDataLen = n;
            if (pooled)
            {
                // The read at the start of a pooled buffer whose rest is scribbled, as the
                // network's reads land; the event's reference goes after the read.
                WBASELIB::WBuffer* holder = pool.Alloc(n ? n : 1);
                if (!holder)
                    return;
                std::memset(holder->GetBuffer(), 0xEE, holder->GetBufferSize());
                if (n)
                    std::memcpy(holder->GetBuffer(), read + 1, n);
                ev.pData = holder->GetBuffer();
                reader.ProcessTcpPacket(&ev, session, holder);
                holder->Release();
                FUZZ_CHECK(reader.HeldBytes() <= kHeldBound);
                // What earlier reads kept survived this one's buffer being filled.
                if (!keepThis)
                    checker.CheckAndReleaseKept();
                return;
            }
            // The event's bytes in a block of their own, so that reading past them is caught.
            std::unique_ptr<uint8_t[]> copy(new uint8_t[n ? n : 1]);
            if (n)
                std::memcpy(copy.get(), read + 1, n);
            ev.pData = copy.get();
            reader.ProcessTcpPacket(&ev, session);
        });
        checker.CheckAndReleaseKept();
        FUZZ_CHECK(reader.HeldBytes() == 0);
    }
    FUZZ_CHECK(alloc.live.load() == 0);
    return 0;
}
