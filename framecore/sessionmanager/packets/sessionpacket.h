// The session wire format: a 5-byte head (u16 wPacketSize, u16 wDstSessionID, then the packet
// type in the high nibble and the protocol version in the low nibble of byte 4) and a body per
// packet type. Integers are big-endian. The Write functions fill a caller's buffer; the Read
// functions test the length against every field before they read it and refuse short,
// oversized or inconsistent packets.
#pragma once

#include <cstdint>

constexpr uint8_t SESSION_PROTOCOL_VERSION = 3;

enum : uint8_t
{
    SESSION_PACKET_DATA = 0,
    SESSION_PACKET_REQ = 1,
    SESSION_PACKET_REP = 2,
    SESSION_PACKET_BYE = 3,
    SESSION_PACKET_REREQ = 4,
    SESSION_PACKET_ACK = 5,
    SESSION_PACKET_HEARTBEAT = 6,
    SESSION_PACKET_PING = 7,
    SESSION_PACKET_PING_REP = 8,
    SESSION_PACKET_HEARTBEAT_ACK = 9,
    SESSION_PACKET_TYPE_COUNT = 10, // types 10..15 are never written and always refused
};

constexpr uint32_t SESSION_HEAD_SIZE = 5;
constexpr uint32_t SESSION_DATA_HEAD_RELIABLE = 7; // session type 0: head + wSeqNum
constexpr uint32_t SESSION_DATA_HEAD_UNRELIABLE = 5;
constexpr uint32_t SESSION_REQ_FIXED_SIZE = 10;
constexpr uint32_t SESSION_REQ_MAX_TYPES = 15; // a nibble
constexpr uint32_t SESSION_REP_SIZE = 10;
constexpr uint32_t SESSION_REREQ_SIZE = 12;
constexpr uint32_t SESSION_ACK_SIZE = 8;
constexpr uint32_t SESSION_PING_SIZE = 13;
constexpr uint32_t SESSION_MAX_PACKET_SIZE = 65535;

constexpr uint8_t SESSION_REP_ACCEPTED = 0;
constexpr uint8_t SESSION_REP_REFUSED = 0xF;

// Largest application payload of one data packet.
constexpr uint32_t SESSION_MAX_PAYLOAD_RELIABLE = SESSION_MAX_PACKET_SIZE - SESSION_DATA_HEAD_RELIABLE;     // 65528
constexpr uint32_t SESSION_MAX_PAYLOAD_UNRELIABLE = SESSION_MAX_PACKET_SIZE - SESSION_DATA_HEAD_UNRELIABLE; // 65530
constexpr uint32_t SESSION_MAX_PAYLOAD_AES = 65520;

namespace sessionwire {

inline void PutU16(uint8_t* p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
}
inline void PutU32(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}
inline uint16_t GetU16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
inline uint32_t GetU32(const uint8_t* p)
{
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | p[3];
}
inline uint8_t TypeVersion(uint8_t type, uint8_t version)
{
    return static_cast<uint8_t>((type << 4) | (version & 0x0F));
}

} // namespace sessionwire

struct SESSION_PACKET_HEAD
{
    uint16_t wPacketSize;
    uint16_t wDstSessionID;
    uint8_t bVersion;
    uint8_t bPacketType;
};

struct SessionReqInfo
{
    SESSION_PACKET_HEAD head;
    uint8_t bSessionType;
    uint8_t bSecurityCount;
    uint16_t wApplicationID;
    uint16_t wSrcSessionID;
    const uint8_t* pbSecurityTypes; // inside the packet, bSecurityCount bytes
};

struct SessionRepInfo
{
    SESSION_PACKET_HEAD head;
    uint8_t bResult;
    uint8_t bSecurityType;
    uint16_t wSrcSessionID;
    uint16_t wLastRecvSeq;
};

struct SessionRereqInfo
{
    SESSION_PACKET_HEAD head;
    uint8_t bSessionType;
    uint8_t bSecurityType;
    uint16_t wApplicationID;
    uint16_t wSrcSessionID;
    uint16_t wLastRecvSeq;
};

struct SessionPingInfo
{
    SESSION_PACKET_HEAD head;
    uint32_t dwPingIP;
    uint32_t dwPingTime;
};

struct SessionDataInfo
{
    SESSION_PACKET_HEAD head;
    uint16_t wSeqNum; // 0 unless the head carries one
    const uint8_t* pbPayload;
    uint32_t dwPayloadLen;
};

// Writers: each fills out (which must have the packet's size) and returns the bytes written.
uint32_t WriteSessionHead(uint8_t* out, uint16_t wPacketSize, uint16_t wDstSessionID, uint8_t bType,
                          uint8_t bVersion);
// Head-only packets: bye, heartbeat, heartbeat ack (5 bytes).
uint32_t WriteSessionHeadOnly(uint8_t* out, uint8_t bType, uint16_t wDstSessionID, uint8_t bVersion);
// The offer count is min(dwTypeCount, 15).
uint32_t WriteSessionReq(uint8_t* out, uint16_t wApplicationID, uint16_t wSrcSessionID,
                         uint8_t bSessionType, const uint8_t* pbTypes, uint32_t dwTypeCount);
uint32_t WriteSessionRep(uint8_t* out, uint16_t wDstSessionID, uint16_t wSrcSessionID, uint8_t bResult,
                         uint8_t bSecurityType, uint16_t wLastRecvSeq);
uint32_t WriteSessionRereq(uint8_t* out, uint16_t wDstSessionID, uint8_t bVersion, uint16_t wApplicationID,
                           uint16_t wSrcSessionID, uint8_t bSessionType, uint8_t bSecurityType,
                           uint16_t wLastRecvSeq);
uint32_t WriteSessionAck(uint8_t* out, uint16_t wDstSessionID, uint8_t bVersion, uint16_t wSeqNum);
uint32_t WriteSessionPing(uint8_t* out, uint8_t bType, uint32_t dwPingIP, uint32_t dwPingTime);

// Readers.
// At least a head.
bool ReadSessionHead(const uint8_t* data, uint32_t len, SESSION_PACKET_HEAD* out);
// A request is taken only when the length, wPacketSize and 10 + n all agree.
bool ReadSessionReq(const uint8_t* data, uint32_t len, SessionReqInfo* out);
// Exactly 10 bytes.
bool ReadSessionRep(const uint8_t* data, uint32_t len, SessionRepInfo* out);
// At least 12 bytes, wPacketSize included.
bool ReadSessionRereq(const uint8_t* data, uint32_t len, SessionRereqInfo* out);
// wPacketSize 8, at least 8 bytes and the low nibble of byte 5 equal to 1.
bool ReadSessionAck(const uint8_t* data, uint32_t len, uint16_t* wSeqNum);
// Exactly 13 bytes and wPacketSize 13 (ping or ping reply).
bool ReadSessionPing(const uint8_t* data, uint32_t len, SessionPingInfo* out);
// headLen is 7 when the head carries a sequence number, else 5. The packet must hold the head
// and wPacketSize must not claim more than len; the payload is what wPacketSize covers.
bool ReadSessionData(const uint8_t* data, uint32_t len, uint32_t headLen, SessionDataInfo* out);
