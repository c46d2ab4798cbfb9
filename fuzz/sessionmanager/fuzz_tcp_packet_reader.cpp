// Feeds a TCP byte stream, cut into events at fuzzer-chosen places (and now and then from a new
// socket), through the session's packet reader, and deciphers every packet it completes as the
// session's receive path would. Every packet handed on must be whole and match its head.
#include "FakeBuffers.h"
#include "FuzzCheck.h"

#include "sessionmanager/sessionpacket.h"
#include "sessionmanager/sessionsecurity.h"
#include "sessionmanager/tcppacketreader.h"

#include <fuzzer/FuzzedDataProvider.h>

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
    FuzzedDataProvider in(data, size);
    FakeAllocator alloc;
    Checker checker;
    checker.version = in.ConsumeIntegralInRange<uint8_t>(0, 15);
    checker.headLen = in.ConsumeBool() ? SESSION_DATA_HEAD_RELIABLE : SESSION_DATA_HEAD_UNRELIABLE;
    checker.security = GetSessionSecurity(in.ConsumeIntegralInRange<uint8_t>(0, 2));
    const uint16_t session = in.ConsumeIntegral<uint16_t>();
    alloc.failAfter = in.ConsumeIntegralInRange<int>(-1, 64);
    alloc.extraCapacity = in.ConsumeIntegralInRange<uint32_t>(0, 64);

    {
        CTcpPacketReader reader;
        if (!reader.Init(&alloc, &checker))
            return 0;
        reader.SetVersion(checker.version);
        uint32_t sock = 256;
        while (in.remaining_bytes() > 0)
        {
            const uint8_t control = in.ConsumeIntegral<uint8_t>();
            if (control == 0xFF)
                ++sock;
            else if (control == 0xFE)
                reader.Reset();
            checker.accept = (control & 1) == 0;
            const size_t chunk = in.ConsumeIntegralInRange<size_t>(0, 4096);
            std::vector<uint8_t> bytes = in.ConsumeBytes<uint8_t>(chunk);
            // The event's bytes in a block of their own, so that reading past them is caught.
            std::unique_ptr<uint8_t[]> copy(new uint8_t[bytes.size() ? bytes.size() : 1]);
            if (!bytes.empty())
                std::memcpy(copy.get(), bytes.data(), bytes.size());
            WNET_EVENT ev{};
            ev.nEventType = WNET_EVENT_TCP_RECV_DATA;
            ev.nSockID = sock;
            ev.pData = copy.get();
            ev.nDataLen = static_cast<uint32_t>(bytes.size());
            reader.ProcessTcpPacket(&ev, session);
        }
    }
    FUZZ_CHECK(alloc.live.load() == 0);
    return 0;
}
