// What the desktop-share framing hands to its owner: one call per received message, with the
// message's fields. Every operation answers 0 unless the owner overrides it; the host and the
// viewer each take the messages meant for them.
#pragma once

#include <cstdint>

namespace vncmp {

class IVncMPMsgReader
{
public:
    virtual ~IVncMPMsgReader() = default;

    // shareId points at the 16 identifier bytes inside the received message, valid for the
    // call only (GetShareId reads them).
    virtual int32_t OnHostLoginRep(const uint8_t* shareId, uint32_t value, uint16_t result, uint8_t version)
    {
        (void)shareId, (void)value, (void)result, (void)version;
        return 0;
    }
    virtual int32_t OnHostBye(const uint8_t* shareId, uint32_t userId)
    {
        (void)shareId, (void)userId;
        return 0;
    }
    virtual int32_t OnViewLoginRep(const uint8_t* shareId, uint32_t firstValue, uint32_t secondValue,
                                   uint16_t result)
    {
        (void)shareId, (void)firstValue, (void)secondValue, (void)result;
        return 0;
    }
    virtual int32_t OnViewBye(const uint8_t* shareId, uint32_t firstUserId, uint32_t secondUserId)
    {
        (void)shareId, (void)firstUserId, (void)secondUserId;
        return 0;
    }
    // One whole block of the RFB stream.
    virtual int32_t OnVncData(const uint8_t* data, uint32_t length)
    {
        (void)data, (void)length;
        return 0;
    }
    virtual int32_t OnFeedBack(uint16_t wTotalUserCount, uint16_t wWeakNetUserCount, uint16_t wAvgDelay,
                               uint16_t wNetFlowCmd)
    {
        (void)wTotalUserCount, (void)wWeakNetUserCount, (void)wAvgDelay, (void)wNetFlowCmd;
        return 0;
    }
};

} // namespace vncmp
