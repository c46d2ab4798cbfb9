/*
 * Turns session packets into bytes and back. Each body writer puts down the common five-byte head
 * first and its own fields from offset 5 on, and each body reader lets ReadSessionHead test the
 * pointer and decode the head before it touches the body. Nothing is allocated or kept between
 * calls, and readers that return a list or payload point into the caller's packet. The packet type
 * is decoded but not compared here, so the caller picks the reader that fits.
 */
#include "sessionmanager/packets/sessionpacket.h"

#include <cstring>

using namespace sessionwire;

// wPacketSize counts the whole packet, head included. A head-only packet of type 3, version 3, for
// session 0x1234 becomes 00 05 12 34 33.
uint32_t WriteSessionHead(uint8_t* out, uint16_t wPacketSize, uint16_t wDstSessionID, uint8_t bType,
                          uint8_t bVersion)
{
    PutU16(out, wPacketSize);
    PutU16(out + 2, wDstSessionID);
    out[4] = TypeVersion(bType, bVersion);
    return SESSION_HEAD_SIZE;
}

uint32_t WriteSessionHeadOnly(uint8_t* out, uint8_t bType, uint16_t wDstSessionID, uint8_t bVersion)
{
    return WriteSessionHead(out, SESSION_HEAD_SIZE, wDstSessionID, bType, bVersion);
}

uint32_t WriteSessionReq(uint8_t* out, uint16_t wApplicationID, uint16_t wSrcSessionID,
                         uint8_t bSessionType, const uint8_t* pbTypes, uint32_t dwTypeCount)
{
    // The count shares byte 5 with the session type and has only four bits: 16 would be shifted
    // out and read back as 0 while the bytes still followed. With the cap the packet is at most 25
    // bytes.
    const uint32_t count = dwTypeCount > SESSION_REQ_MAX_TYPES ? SESSION_REQ_MAX_TYPES : dwTypeCount;
    const uint32_t size = SESSION_REQ_FIXED_SIZE + count;
    WriteSessionHead(out, static_cast<uint16_t>(size), 0, SESSION_PACKET_REQ, SESSION_PROTOCOL_VERSION);
    out[5] = static_cast<uint8_t>((count << 4) | (bSessionType & 0x0F));
    PutU16(out + 6, wApplicationID);
    PutU16(out + 8, wSrcSessionID);
    // Without offers pbTypes is not touched, so it may be null then.
    if (count)
        std::memcpy(out + SESSION_REQ_FIXED_SIZE, pbTypes, count);
    return size;
}

uint32_t WriteSessionRep(uint8_t* out, uint16_t wDstSessionID, uint16_t wSrcSessionID, uint8_t bResult,
                         uint8_t bSecurityType, uint16_t wLastRecvSeq)
{
    WriteSessionHead(out, SESSION_REP_SIZE, wDstSessionID, SESSION_PACKET_REP, SESSION_PROTOCOL_VERSION);
    // Security type 2 with result 0 gives 0x20. Both values must fit a nibble, as higher bits are
    // lost.
    out[5] = static_cast<uint8_t>((bSecurityType << 4) | (bResult & 0x0F));
    PutU16(out + 6, wSrcSessionID);
    PutU16(out + 8, wLastRecvSeq);
    return SESSION_REP_SIZE;
}

uint32_t WriteSessionRereq(uint8_t* out, uint16_t wDstSessionID, uint8_t bVersion, uint16_t wApplicationID,
                           uint16_t wSrcSessionID, uint8_t bSessionType, uint8_t bSecurityType,
                           uint16_t wLastRecvSeq)
{
    // The version comes from the caller here, while request and reply always carry
    // SESSION_PROTOCOL_VERSION.
    WriteSessionHead(out, SESSION_REREQ_SIZE, wDstSessionID, SESSION_PACKET_REREQ, bVersion);
    out[5] = static_cast<uint8_t>((bSecurityType << 4) | (bSessionType & 0x0F));
    PutU16(out + 6, wApplicationID);
    PutU16(out + 8, wSrcSessionID);
    PutU16(out + 10, wLastRecvSeq);
    return SESSION_REREQ_SIZE;
}

uint32_t WriteSessionAck(uint8_t* out, uint16_t wDstSessionID, uint8_t bVersion, uint16_t wSeqNum)
{
    WriteSessionHead(out, SESSION_ACK_SIZE, wDstSessionID, SESSION_PACKET_ACK, bVersion);
    // ReadSessionAck refuses an ack whose low nibble here is not 1.
    out[5] = 0x01;
    PutU16(out + 6, wSeqNum);
    return SESSION_ACK_SIZE;
}

// Ping and ping reply share this layout and differ only in bType; the destination session is 0 in
// both.
uint32_t WriteSessionPing(uint8_t* out, uint8_t bType, uint32_t dwPingIP, uint32_t dwPingTime)
{
    WriteSessionHead(out, SESSION_PING_SIZE, 0, bType, SESSION_PROTOCOL_VERSION);
    PutU32(out + 5, dwPingIP);
    PutU32(out + 9, dwPingTime);
    return SESSION_PING_SIZE;
}

// Does not compare wPacketSize with len: a caller may pass just the five bytes of a longer packet,
// so whoever needs the body must make that test.
bool ReadSessionHead(const uint8_t* data, uint32_t len, SESSION_PACKET_HEAD* out)
{
    if (!data || len < SESSION_HEAD_SIZE || !out)
        return false;
    out->wPacketSize = GetU16(data);
    out->wDstSessionID = GetU16(data + 2);
    out->bVersion = data[4] & 0x0F;
    out->bPacketType = data[4] >> 4;
    return true;
}

bool ReadSessionReq(const uint8_t* data, uint32_t len, SessionReqInfo* out)
{
    if (!out || len < SESSION_REQ_FIXED_SIZE || !ReadSessionHead(data, len, &out->head))
        return false;
    out->bSessionType = data[5] & 0x0F;
    out->bSecurityCount = data[5] >> 4;
    // With byte 5 equal to 0x20 there are two offers, so both len and wPacketSize must be 12. On a
    // refusal here, out is already partly filled.
    if (out->head.wPacketSize != len || SESSION_REQ_FIXED_SIZE + out->bSecurityCount != len)
        return false;
    out->wApplicationID = GetU16(data + 6);
    out->wSrcSessionID = GetU16(data + 8);
    // Not copied: valid only as long as the packet's bytes are.
    out->pbSecurityTypes = data + SESSION_REQ_FIXED_SIZE;
    return true;
}

bool ReadSessionRep(const uint8_t* data, uint32_t len, SessionRepInfo* out)
{
    if (!out || len != SESSION_REP_SIZE || !ReadSessionHead(data, len, &out->head))
        return false;
    out->bResult = data[5] & 0x0F;
    out->bSecurityType = data[5] >> 4;
    out->wSrcSessionID = GetU16(data + 6);
    out->wLastRecvSeq = GetU16(data + 8);
    return true;
}

bool ReadSessionRereq(const uint8_t* data, uint32_t len, SessionRereqInfo* out)
{
    // Bytes after the fixed twelve are accepted and left unread.
    if (!out || len < SESSION_REREQ_SIZE || !ReadSessionHead(data, len, &out->head) ||
        out->head.wPacketSize < SESSION_REREQ_SIZE)
        return false;
    out->bSessionType = data[5] & 0x0F;
    out->bSecurityType = data[5] >> 4;
    out->wApplicationID = GetU16(data + 6);
    out->wSrcSessionID = GetU16(data + 8);
    out->wLastRecvSeq = GetU16(data + 10);
    return true;
}

bool ReadSessionAck(const uint8_t* data, uint32_t len, uint16_t* wSeqNum)
{
    SESSION_PACKET_HEAD head;
    // The length tests stand before the read of data[5], and *wSeqNum is written only on success.
    if (!wSeqNum || len < SESSION_ACK_SIZE || !ReadSessionHead(data, len, &head) ||
        head.wPacketSize != SESSION_ACK_SIZE || (data[5] & 0x0F) != 1)
        return false;
    *wSeqNum = GetU16(data + 6);
    return true;
}

bool ReadSessionPing(const uint8_t* data, uint32_t len, SessionPingInfo* out)
{
    if (!out || len != SESSION_PING_SIZE || !ReadSessionHead(data, len, &out->head) ||
        out->head.wPacketSize != SESSION_PING_SIZE)
        return false;
    out->dwPingIP = GetU32(data + 5);
    out->dwPingTime = GetU32(data + 9);
    return true;
}

bool ReadSessionData(const uint8_t* data, uint32_t len, uint32_t headLen, SessionDataInfo* out)
{
    // Once wPacketSize is known to be at least headLen, the payload length below cannot wrap; an
    // empty payload is accepted. With len 20, wPacketSize 12 and headLen 7 the payload is 5 bytes,
    // and the last 8 bytes are ignored.
    if (!out || (headLen != SESSION_DATA_HEAD_RELIABLE && headLen != SESSION_DATA_HEAD_UNRELIABLE) ||
        len < headLen || !ReadSessionHead(data, len, &out->head) || out->head.wPacketSize < headLen ||
        out->head.wPacketSize > len)
        return false;
    out->wSeqNum = headLen == SESSION_DATA_HEAD_RELIABLE ? GetU16(data + 5) : 0;
    out->pbPayload = data + headLen;
    out->dwPayloadLen = out->head.wPacketSize - headLen;
    return true;
}
