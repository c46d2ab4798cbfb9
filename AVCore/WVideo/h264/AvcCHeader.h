// The first sequence and picture parameter sets of an AVC decoder configuration record.
#pragma once

#include "WVideo/h264/NALUnit.h"

#include <cstdint>

class avcCHeader
{
public:
    // The units point into record, which must outlive the header. A record shorter than 8
    // bytes leaves both empty; one cut short keeps what was found before the cut.
    avcCHeader(const uint8_t* record, int32_t length);

    int64_t LengthSize() const { return m_lengthSize; }
    const NALUnit& sps() const { return m_sps; }
    const NALUnit& pps() const { return m_pps; }

private:
    int64_t m_lengthSize = 0; // NAL length field size, 1 to 4
    NALUnit m_sps;
    NALUnit m_pps;
};
