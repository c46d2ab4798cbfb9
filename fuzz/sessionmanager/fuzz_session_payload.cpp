// One datagram as the session layer receives it: every packet reader, then the payload
// deciphered by each security type into exact-sized and one-byte-short output buffers.
#include "FuzzCheck.h"

#include "sessionmanager/packets/sessionpacket.h"
#include "sessionmanager/security/sessionsecurity.h"

#include <cstring>
#include <memory>
#include <vector>

namespace {

// Tries security types 0 to 2 on the same bytes, each with room for the full length and for one
// byte less. Decrypt may refuse either; only a success is checked further.
void DecryptEveryWay(const uint8_t* payload, uint32_t len)
{
    // Gives an empty payload a valid address to go with its zero length.
    static const uint8_t kEmpty = 0;
    const uint8_t* in = len ? payload : &kEmpty;
    for (uint8_t type = 0; type <= 2; ++type)
    {
        ISessionSecurity* sec = GetSessionSecurity(type);
        // A length of 16 gives rooms 16 and 15; a length of 0 gives 0 twice, as len - 1 would
        // wrap.
        for (uint32_t room : {len, len ? len - 1 : 0u})
        {
            // The block is exactly as large as the room, so a write past it leaves the allocation;
            // room 0 still gets one byte, though Decrypt is told 0.
            std::unique_ptr<uint8_t[]> out(new uint8_t[room ? room : 1]);
            uint32_t used = 0;
            if (sec->Decrypt(in, len, nullptr, out.get(), room, &used))
            {
                FUZZ_CHECK(used <= room);
                // What deciphered must cipher back to the same length class.
                if (type == SECURITY_TYPE_AES_ECB)
                {
                    std::vector<uint8_t> again(used + 17);
                    uint32_t againLen = 0;
                    FUZZ_CHECK(sec->Encrypt(out.get(), used, nullptr, again.data(),
                                            static_cast<uint32_t>(again.size()), &againLen));
                    // Only the lengths are compared, and they must be equal.
                    FUZZ_CHECK(againLen == len);
                }
            }
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The cap lies above 65535, so lengths that don't fit 16 bits are tried too.
    if (size > 70000)
        return 0;
    // The datagram in a block of its own, so that reading past it is caught.
    std::unique_ptr<uint8_t[]> copy(new uint8_t[size ? size : 1]);
    if (size)
        std::memcpy(copy.get(), data, size);
    const uint8_t* bytes = copy.get();
    const uint32_t len = static_cast<uint32_t>(size);

    SESSION_PACKET_HEAD head{};
    ReadSessionHead(bytes, len, &head);
    SessionReqInfo req{};
    if (ReadSessionReq(bytes, len, &req))
    {
        // The type list must end exactly where the datagram does.
        FUZZ_CHECK(req.pbSecurityTypes + req.bSecurityCount == bytes + len);
        // Summing reads each listed type, so a bad pointer is actually followed.
        uint32_t sum = 0;
        for (uint32_t i = 0; i < req.bSecurityCount; ++i)
            sum += req.pbSecurityTypes[i];
        (void)sum;
    }
    SessionRepInfo rep{};
    ReadSessionRep(bytes, len, &rep);
    SessionRereqInfo rereq{};
    ReadSessionRereq(bytes, len, &rereq);
    uint16_t seq = 0;
    ReadSessionAck(bytes, len, &seq);
    SessionPingInfo ping{};
    ReadSessionPing(bytes, len, &ping);
    for (uint32_t headLen : {SESSION_DATA_HEAD_RELIABLE, SESSION_DATA_HEAD_UNRELIABLE})
    {
        SessionDataInfo info{};
        if (ReadSessionData(bytes, len, headLen, &info))
        {
            // Unlike the request's list, the payload may end before the datagram.
            FUZZ_CHECK(info.pbPayload + info.dwPayloadLen <= bytes + len);
            DecryptEveryWay(info.pbPayload, info.dwPayloadLen);
        }
    }
    // Also deciphers the whole datagram, so that Decrypt runs even when ReadSessionData refuses
    // both head lengths.
    DecryptEveryWay(bytes, len);
    return 0;
}
