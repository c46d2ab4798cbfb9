// Records and callbacks that the QoS transport shares with the media sender and receiver: the
// QoS state of a stream and the sink through which finished datagrams leave the QoS layer.
#pragma once

#include <cstdint>

// The in-memory form of a receiver report. The field order is part of the contract: the media
// layer copies records field by field.
struct AVQosState
{
    uint32_t bQualityBad = 0;      // 0 or 1; never on the wire
    uint32_t uiRecvRate = 0;       // kbit/s (rBitRate)
    uint32_t uiLossRate = 0;       // percent before recovery (plr)
    uint32_t uiLostDuration = 0;   // longest run of lost data units (pld)
    uint32_t uiFecLossRate = 0;    // percent after recovery (fplr)
    uint32_t uiDownCount = 0;      // downstream receivers counted (bc)
    uint32_t uiDownOverload = 0;   // percent of downstream receivers flagged (bovr)
    uint32_t uiDownLossRate = 0;   // bplr
    uint32_t uiDownLostDuration = 0; // bpld
    uint32_t uiDownFecLossRate = 0;  // bfplr
    uint32_t uiRtt = 0;            // ms
    uint32_t uiStreamBandwidth = 0; // kbit/s
    uint32_t uiPathBandwidth = 0;   // kbit/s
};

// Implemented by the media sender and receiver: carries a finished datagram on the media
// session. Both return 0; the QoS layer does not act on the result.
class IAVQosMsgCallback
{
public:
    virtual int SendQosMsg(const uint8_t* data, uint32_t length, const char* channelId,
                           const char* sessionId) = 0;
    virtual int SendDataUnit(uint8_t mediaType, const uint8_t* data, uint32_t length,
                             const char* channelId, const char* sessionId) = 0;

protected:
    ~IAVQosMsgCallback() = default;
};

namespace avqos_transfer {

inline constexpr uint8_t kMediaAudio = 1;
inline constexpr uint8_t kMediaVideo = 2;

// Limits of the data unit: its payload (N units of L bytes) stays below 1400 bytes, so a data
// unit has at most 1403 bytes; at most 15 units; an FEC frame has 1 to 1000 bytes.
inline constexpr uint32_t kMaxUnitPayload = 1400;
inline constexpr uint32_t kDataUnitHeader = 4;
inline constexpr uint32_t kMaxUnitsPerDataUnit = 15;
inline constexpr uint32_t kMaxFecFrameLen = 1000;
inline constexpr uint32_t kFecUnitHeader = 2;
inline constexpr uint32_t kMaxFecUnitLen = kFecUnitHeader + kMaxFecFrameLen;
inline constexpr uint32_t kMaxFecK = 16;
inline constexpr uint32_t kMaxFecR = 16;

// The FEC unit header: group sequence number in bits 0-9, last-unit flag in bit 10, index of
// the unit in its group in bits 11-15. Stored little-endian in front of every FEC frame.
inline uint16_t FecHdrMake(uint32_t groupSeq, bool last, uint32_t index)
{
    return static_cast<uint16_t>((groupSeq & 0x3FF) | (last ? 0x400 : 0) | ((index & 0x1F) << 11));
}
inline uint32_t FecHdrGetGroupSeq(uint16_t header) { return header & 0x3FF; }
inline uint32_t FecHdrGetFlag(uint16_t header) { return (header >> 10) & 1; }
inline uint32_t FecHdrGetIndex(uint16_t header) { return header >> 11; }

} // namespace avqos_transfer
