// The desktop-share framing on the wire: message types, their exact lengths and the
// little-endian field access every framing message is built and read with. A desktop share is
// an RFB byte stream cut into blocks, and each block into numbered pieces of at most
// kMaxPiecePayload bytes, each carried by one session message.
#pragma once

#include "wbase/WTypes.h"

#include <cstdint>
#include <cstring>

namespace vncmp {

inline constexpr uint16_t VNCMP_MSG_HOST_LOGIN = 4864;
inline constexpr uint16_t VNCMP_MSG_HOST_BYE = 4865;
inline constexpr uint16_t VNCMP_MSG_VIEW_LOGIN = 4866;
inline constexpr uint16_t VNCMP_MSG_VIEW_BYE = 4867;
inline constexpr uint16_t VNCMP_MSG_DATA = 4868;
inline constexpr uint16_t VNCMP_MSG_FEEDBACK = 4869;
inline constexpr uint16_t VNCMP_MSG_HOST_LOGIN_REP = 4880;
inline constexpr uint16_t VNCMP_MSG_VIEW_LOGIN_REP = 4882;

// Exact lengths of the fixed messages.
inline constexpr uint32_t kHostLoginLength = 28;
inline constexpr uint32_t kHostByeLength = 24;
inline constexpr uint32_t kViewLoginLength = 32;
inline constexpr uint32_t kViewByeLength = 28;
inline constexpr uint32_t kFeedbackLength = 12;
inline constexpr uint32_t kHostLoginRepLength = 26;
inline constexpr uint32_t kViewLoginRepLength = 30;

// A data message: u16 type, u16 block sequence, u8 piece count, u8 piece index, payload.
inline constexpr uint32_t kDataHeadLength = 6;
inline constexpr uint32_t kMaxPiecePayload = 64512;
inline constexpr uint32_t kMaxPieces = 255;
inline constexpr uint32_t kMaxDataLength = kDataHeadLength + kMaxPiecePayload;
// The first block length that cannot be sent: 255 full pieces.
inline constexpr uint32_t kBlockLengthLimit = kMaxPieces * kMaxPiecePayload;

// Offsets of the share identifier: at 4 in logins and byes, at 6 in login replies.
inline constexpr uint32_t kShareIdOffset = 4;
inline constexpr uint32_t kReplyShareIdOffset = 6;
inline constexpr uint32_t kShareIdLength = 16;

inline void PutU16(uint8_t* at, uint16_t value)
{
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
}

inline void PutU32(uint8_t* at, uint32_t value)
{
    PutU16(at, static_cast<uint16_t>(value));
    PutU16(at + 2, static_cast<uint16_t>(value >> 16));
}

inline uint16_t GetU16(const uint8_t* at)
{
    return static_cast<uint16_t>(at[0] | (at[1] << 8));
}

inline uint32_t GetU32(const uint8_t* at)
{
    return GetU16(at) | (static_cast<uint32_t>(GetU16(at + 2)) << 16);
}

// The identifier travels as its 16 bytes in memory order (fields little-endian).
inline void PutShareId(uint8_t* at, const GUID& id)
{
    PutU32(at, id.Data1);
    PutU16(at + 4, id.Data2);
    PutU16(at + 6, id.Data3);
    std::memcpy(at + 8, id.Data4, sizeof(id.Data4));
}

inline GUID GetShareId(const uint8_t* at)
{
    GUID id{};
    id.Data1 = GetU32(at);
    id.Data2 = GetU16(at + 4);
    id.Data3 = GetU16(at + 6);
    std::memcpy(id.Data4, at + 8, sizeof(id.Data4));
    return id;
}

} // namespace vncmp
