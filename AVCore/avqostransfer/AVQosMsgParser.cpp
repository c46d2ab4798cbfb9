// Byte layouts of the QoS datagrams. All integers little-endian; the low nibble of byte 0 is
// the type, the high nibble type-specific.
#include "avqostransfer/AVQosMsgParser.h"

#include "avqostransfer/QosByteOrder.h"
#include "avqostransfer/QosLog.h"

#include <cstring>

namespace avqos_transfer {

namespace {

// Low-nibble values of byte 0. Parse switches on them, so the writers' first bytes must use the
// same values.
constexpr uint8_t kTypeDataUnit = 1;
constexpr uint8_t kTypeReport = 2;
constexpr uint8_t kTypeControl = 3;

// A report's sequence number ends at byte 13, so bytes 14 and 15 of the 16-byte form are not read.
// The round-trip time ends at byte 17, and bytes 18 to 21 hold the two bandwidths, so the 20-byte
// form also covers a stream bandwidth that the reader skips unless its flag is set.
constexpr uint32_t kReportBaseLen = 16;
constexpr uint32_t kReportRttLen = 20;
constexpr uint32_t kReportFullLen = 22;
// Type byte plus a 16-bit length that counts the whole datagram, header included: 3 + 5 = 8 for a
// round-trip message, 3 + 8 = 11 for a configuration.
constexpr uint32_t kCtrlHeaderLen = 3;
constexpr uint32_t kResolutionLen = 7;
constexpr uint32_t kRttMsgLen = kCtrlHeaderLen + kRttBodyLen;
constexpr uint32_t kCfgMsgLen = kCtrlHeaderLen + kCfgBodyLen;
// A unit carries its 2-byte header and at least one byte of FEC frame, at most 1000.
constexpr uint32_t kMinUnitLen = kFecUnitHeader + 1;

// Only logs; callers that reject a datagram also call Drop, which does the counting.
void LogLengthError(uint32_t type, uint32_t length)
{
    AVQOS_LOG("ERR:CAVQosMsgParser::Parse type[%d] data len[%d] err.\n", type, length);
}

} // namespace

// A null processor is refused and the previous one stays. The pointer is plain, unlike the atomic
// callback, so it must be set before another thread can call Parse.
bool CAVQosMsgParser::SetMsgProcessor(IAVQosMsgProcessor* processor)
{
    if (!processor)
        return false;
    m_processor = processor;
    return true;
}

// 0 x 0 is accepted as a special pair, but one zero alone is not: 0 x 480 fails. Otherwise both
// limits are inclusive, 81 to 4095 wide and 61 to 2159 high.
bool CAVQosMsgParser::IsValidResolution(uint32_t width, uint32_t height)
{
    if (width == 0 && height == 0)
        return true;
    return width >= 81 && width <= 4095 && height >= 61 && height <= 2159;
}

bool CAVQosMsgParser::Parse(const uint8_t* data, uint32_t length, const char* fromId,
                            const char* fromParam)
{
    // Bad arguments return false without raising the dropped count. The length test also makes
    // reading data[0] below valid.
    if (!data || length == 0 || !m_processor)
    {
        AVQOS_LOG("ERR:CAVQosMsgParser::Parse Args[%p %d %p] Error.\n",
                  static_cast<const void*>(data), length, static_cast<void*>(m_processor));
        return false;
    }
    switch (data[0] & 0x0F)
    {
    case kTypeControl:
        ParseControl(data, length, fromId, fromParam);
        return true;
    case kTypeReport:
        ParseReport(data, length, fromId, fromParam);
        return true;
    case kTypeDataUnit:
        return ParseDataUnit(data, length, fromId, fromParam);
    default:
        LogLengthError(data[0] & 0x0F, length);
        Drop();
        return false;
    }
}

// Checks the whole datagram before the processor sees any of it, so one bad unit rejects the
// others too. A rejected datagram still returns true; only the processor can make the result
// false.
bool CAVQosMsgParser::ParseDataUnit(const uint8_t* data, uint32_t length, const char* fromId,
                                    const char* fromParam)
{
    if (length <= kDataUnitHeader)
    {
        LogLengthError(kTypeDataUnit, length);
        Drop();
        return true;
    }
    const uint32_t count = data[0] >> 4;
    // An empty data unit is accepted without a callback and without counting as dropped. This
    // return must stay ahead of the division by count.
    if (count == 0)
        return true;
    // Both nibbles hold the value minus one, so 1 to 16 fits in four bits: byte 0x39 gives k = 10
    // and r = 4.
    const uint32_t k = (data[1] & 0x0F) + 1;
    const uint32_t r = (data[1] >> 4) + 1;
    const uint32_t payload = length - kDataUnitHeader;
    // A remainder after N equal units is ignored; what is left must still be whole units
    // of a possible FEC frame length, inside the payload limit.
    const uint32_t unitLength = payload / count;
    // With 3 units and a payload of 310 bytes, each unit is 103 bytes and the last byte is
    // ignored. The lower limit also guarantees that the 2-byte unit header read in the loop lies
    // inside the datagram.
    if (payload >= kMaxUnitPayload || unitLength < kMinUnitLen || unitLength > kMaxFecUnitLen)
    {
        LogLengthError(kTypeDataUnit, length);
        Drop();
        return true;
    }
    const uint8_t* units = data + kDataUnitHeader;
    for (uint32_t i = 0; i < count; ++i)
    {
        // The index field has five bits and can say up to 31, while a group with k = 10 and r = 4
        // has only indexes 0 to 13. The processor relies on this check.
        if (FecHdrGetIndex(GetLE16(units + i * unitLength)) >= k + r)
        {
            LogLengthError(kTypeDataUnit, length);
            Drop();
            return true;
        }
    }
    return m_processor->OnDataUnit(k, r, GetLE16(data + 2), units, count, unitLength, fromId,
                                   fromParam);
}

// Needs only the 16 base bytes; a shorter report is dropped, while one with truncated optional
// fields is still delivered without them.
void CAVQosMsgParser::ParseReport(const uint8_t* data, uint32_t length, const char* fromId,
                                  const char* fromParam)
{
    if (length < kReportBaseLen)
    {
        LogLengthError(kTypeReport, length);
        Drop();
        return;
    }
    uint32_t flags = data[0] >> 4;
    // Optional fields that the flags announce but the datagram does not hold count as absent:
    // nothing beyond the received length is read.
    if ((flags & kReportHasRtt) && length < kReportRttLen)
        flags &= ~kReportHasRtt;
    // A 20-byte report with both flags set keeps its round-trip time and loses its bandwidths, so
    // flags goes from 3 to 1. The processor gets these reduced flags, not the ones sent.
    if ((flags & kReportHasBandwidth) && length < kReportFullLen)
        flags &= ~kReportHasBandwidth;

    AVQosState state;
    state.uiLossRate = data[1];
    state.uiLostDuration = data[2];
    state.uiFecLossRate = data[3];
    state.uiDownOverload = data[4];
    state.uiDownLossRate = data[5];
    state.uiDownLostDuration = data[6];
    state.uiDownFecLossRate = data[7];
    state.uiDownCount = GetLE16(data + 8);
    state.uiRecvRate = GetLE16(data + 10);
    const uint16_t reportSeq = GetLE16(data + 12);
    // An absent round-trip time becomes 0, so the flag is what tells it from a measured 0.
    state.uiRtt = (flags & kReportHasRtt) ? GetLE32(data + 14) : 0;
    if (flags & kReportHasBandwidth)
    {
        state.uiStreamBandwidth = GetLE16(data + 18);
        state.uiPathBandwidth = GetLE16(data + 20);
    }
    else
    {
        state.uiStreamBandwidth = kNoBandwidth;
        state.uiPathBandwidth = kNoBandwidth;
    }
    m_processor->OnQosReport(state, reportSeq, fromId, fromParam, flags);
}

// In the switch, a handled message returns at once, while each failed check breaks out to the
// single Drop at the end.
void CAVQosMsgParser::ParseControl(const uint8_t* data, uint32_t length, const char* fromId,
                                   const char* fromParam)
{
    if (length < kCtrlHeaderLen)
    {
        LogLengthError(kTypeControl, length);
        Drop();
        return;
    }
    // The declared length must match the received one exactly, so the cases below may test either
    // value.
    const uint32_t declared = GetLE16(data + 1);
    if (declared != length)
    {
        Drop();
        return;
    }
    const uint8_t* body = data + kCtrlHeaderLen;
    switch (data[0] >> 4)
    {
    case kCtrlResolution:
    {
        if (length < kResolutionLen)
            break;
        const uint32_t width = GetLE16(body);
        const uint32_t height = GetLE16(body + 2);
        if (!IsValidResolution(width, height))
            break;
        m_processor->OnResolutionMsg(width, height, fromId, fromParam);
        return;
    }
    case kCtrlNack:
    {
        if (length < 4)
            break;
        const uint32_t count = body[0];
        // Two entries need exactly 12 bytes. A count of 0 in a 4-byte message passes and reaches
        // the processor with no entries.
        if (length != 4 + 4 * count)
            break;
        // Has room for 255 entries, the largest value the count byte can hold, so the loop cannot
        // run past it.
        NackEntry entries[kMaxNackEntries];
        for (uint32_t i = 0; i < count; ++i)
        {
            entries[i].groupSeq = GetLE16(data + 4 + 4 * i);
            entries[i].mask = GetLE16(data + 6 + 4 * i);
        }
        m_processor->OnNackMsg(entries, count, fromId, fromParam);
        return;
    }
    case kCtrlRtt:
        if (declared != kRttMsgLen)
            break;
        m_processor->OnRttMsg(body, fromId, fromParam);
        return;
    case kCtrlCfg:
        if (declared != kCfgMsgLen)
            break;
        m_processor->OnCfgMsg(body, fromId, fromParam);
        return;
    default:
        break;
    }
    Drop();
}

// The callback is loaded once, so the null test and the call use the same pointer even if the
// owner changes it meanwhile. Without a callback the message is silently discarded. No lock is
// held during the call, so the owner must keep a replaced callback alive until running writes have
// finished.
void CAVQosMsgParser::SendMsg(const uint8_t* data, uint32_t length, const char* channelId,
                              const char* sessionId)
{
    if (IAVQosMsgCallback* callback = m_callback.load(std::memory_order_acquire))
        callback->SendQosMsg(data, length, channelId, sessionId);
}

void CAVQosMsgParser::WriteDataUnit(uint8_t mediaType, uint32_t k, uint32_t r, uint16_t seq,
                                    const uint8_t* units, uint32_t count, uint32_t unitLength,
                                    const char* channelId, const char* sessionId)
{
    // Multiplied in 64 bits so that a huge count or unit length cannot wrap round to a small
    // payload and pass the limit.
    const uint64_t payload = uint64_t{count} * unitLength;
    if (payload >= kMaxUnitPayload)
    {
        AVQOS_LOG("ERR:CAVQosMsgParser::WriteDataUnit frames too big,\t\t\t   frames[%dx%d] = "
                  "%d.\n",
                  count, unitLength, static_cast<uint32_t>(payload));
        return;
    }
    // The count has to fit the high nibble of byte 0: 16 units would overflow it and be announced
    // as 0.
    if (count > kMaxUnitsPerDataUnit)
    {
        AVQOS_LOG("ERR:CAVQosMsgParser::WriteDataUnit frames too big,frames = %d.\n", count);
        return;
    }
    // k and r beyond 16 do not fit their nibbles; the encoder never produces them.
    if (k > kMaxFecK || r > kMaxFecR || (payload != 0 && !units))
        return;
    uint8_t buffer[kDataUnitHeader + kMaxUnitPayload];
    // Three units give 0x31: count in the high nibble, type 1 in the low one.
    buffer[0] = static_cast<uint8_t>(count * 16 + kTypeDataUnit);
    // Inverse of the reader's nibbles: k = 10 and r = 4 give 9 + 16 * 3 = 0x39. A k or r of 0 is
    // written like 1 and is read back as 1.
    buffer[1] = static_cast<uint8_t>((k > 1 ? k - 1 : 0) + 16 * (r > 1 ? r - 1 : 0));
    PutLE16(buffer + 2, seq);
    if (payload != 0)
        std::memcpy(buffer + kDataUnitHeader, units, payload);
    if (IAVQosMsgCallback* callback = m_callback.load(std::memory_order_acquire))
        callback->SendDataUnit(mediaType, buffer, kDataUnitHeader + static_cast<uint32_t>(payload),
                                 channelId, sessionId);
}

// Fills the full 22-byte layout every time and lets the flags choose only how much is sent. The
// single-byte fields keep just the low 8 bits of their values.
void CAVQosMsgParser::WriteQosReport(const AVQosState& state, uint16_t reportSeq,
                                     const char* channelId, const char* sessionId, uint32_t flags)
{
    uint8_t buffer[kReportFullLen];
    buffer[0] = static_cast<uint8_t>(kTypeReport + ((flags & 0x0F) << 4));
    buffer[1] = static_cast<uint8_t>(state.uiLossRate);
    buffer[2] = static_cast<uint8_t>(state.uiLostDuration);
    buffer[3] = static_cast<uint8_t>(state.uiFecLossRate);
    buffer[4] = static_cast<uint8_t>(state.uiDownOverload);
    buffer[5] = static_cast<uint8_t>(state.uiDownLossRate);
    buffer[6] = static_cast<uint8_t>(state.uiDownLostDuration);
    buffer[7] = static_cast<uint8_t>(state.uiDownFecLossRate);
    PutLE16(buffer + 8, state.uiDownCount);
    PutLE16(buffer + 10, state.uiRecvRate);
    PutLE16(buffer + 12, reportSeq);
    PutLE32(buffer + 14, state.uiRtt);
    PutLE16(buffer + 18, state.uiStreamBandwidth);
    PutLE16(buffer + 20, state.uiPathBandwidth);
    // Bandwidth is tested first because its fields lie last: with that flag alone all 22 bytes go
    // out, and the reader reports the round-trip time as 0.
    const uint32_t length = (flags & kReportHasBandwidth) ? kReportFullLen
                            : (flags & kReportHasRtt)     ? kReportRttLen
                                                          : kReportBaseLen;
    SendMsg(buffer, length, channelId, sessionId);
}

// Does not check the size itself; ParseControl drops a message whose size fails IsValidResolution.
void CAVQosMsgParser::WriteResolutionMsg(uint32_t width, uint32_t height, const char* channelId,
                                         const char* sessionId)
{
    uint8_t buffer[kResolutionLen];
    buffer[0] = kCtrlResolution * 16 + kTypeControl;
    PutLE16(buffer + 1, kResolutionLen);
    PutLE16(buffer + 3, width);
    PutLE16(buffer + 5, height);
    SendMsg(buffer, kResolutionLen, channelId, sessionId);
}

void CAVQosMsgParser::WriteNackRequest(const NackEntry* entries, uint32_t count,
                                       const char* channelId, const char* sessionId)
{
    // The count travels in one byte: more than 255 entries would announce a wrong count and a
    // length that no reader accepts.
    const uint64_t bodyLength = uint64_t{4} * count;
    // The payload limit alone would allow 349 entries, so the 255-entry limit is the one that
    // decides. A count of 0 passes if entries is not null and sends a 4-byte message.
    if (!entries || bodyLength >= kMaxUnitPayload || count > kMaxNackEntries)
    {
        AVQOS_LOG("ERR:CAVQosMsgParser::WriteNackRequest failed, uiDataLen = %d. "
                  "pbInNackMessage = %p\n",
                  static_cast<uint32_t>(bodyLength), static_cast<const void*>(entries));
        return;
    }
    uint8_t buffer[4 + 4 * kMaxNackEntries];
    const uint32_t length = 4 + 4 * count;
    buffer[0] = kCtrlNack * 16 + kTypeControl;
    PutLE16(buffer + 1, length);
    buffer[3] = static_cast<uint8_t>(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        PutLE16(buffer + 4 + 4 * i, entries[i].groupSeq);
        PutLE16(buffer + 6 + 4 * i, entries[i].mask);
    }
    SendMsg(buffer, length, channelId, sessionId);
}

// Copies the 5 body bytes as they are, so the caller must already have put the kind and the tick
// in wire order.
void CAVQosMsgParser::WriteRttMsg(const uint8_t* body, const char* channelId,
                                  const char* sessionId)
{
    if (!body)
    {
        AVQOS_LOG("ERR:CAVQosMsgParser::WriteRttMsg failed,pbInRttMessage = %p\n",
                  static_cast<const void*>(body));
        return;
    }
    uint8_t buffer[kRttMsgLen];
    buffer[0] = kCtrlRtt * 16 + kTypeControl;
    PutLE16(buffer + 1, kRttMsgLen);
    std::memcpy(buffer + kCtrlHeaderLen, body, kRttBodyLen);
    SendMsg(buffer, kRttMsgLen, channelId, sessionId);
}

// The body must hold 8 readable bytes; they are sent unchanged and reach OnCfgMsg unchanged.
void CAVQosMsgParser::WriteCfgMsg(const uint8_t* body, const char* channelId,
                                  const char* sessionId)
{
    if (!body)
    {
        AVQOS_LOG("ERR:CAVQosMsgParser::WriteCfgMsg failed,pbInRttMessage = %p\n",
                  static_cast<const void*>(body));
        return;
    }
    uint8_t buffer[kCfgMsgLen];
    buffer[0] = kCtrlCfg * 16 + kTypeControl;
    PutLE16(buffer + 1, kCfgMsgLen);
    std::memcpy(buffer + kCtrlHeaderLen, body, kCfgBodyLen);
    SendMsg(buffer, kCfgMsgLen, channelId, sessionId);
}

} // namespace avqos_transfer
