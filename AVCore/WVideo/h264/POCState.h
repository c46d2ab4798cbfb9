// Picture order counts of a frame-coded H.264 stream (pic_order_cnt_type 0), from the
// parameter sets of its configuration record.
#pragma once

#include "WVideo/h264/AvcCHeader.h"
#include "WVideo/h264/SeqParamSet.h"

#include <cstdint>

class POCState
{
public:
    // avc is not owned and must outlive its use here.
    void SetHeader(const avcCHeader* avc);
    // True with the POC written when the unit is a slice that parses.
    bool GetPOC(const NALUnit& unit, int32_t* poc);

    const SeqParamSet& sps() const { return m_sps; }
    bool DeltaPresent() const { return m_deltaPresent; }
    int32_t FrameNum() const { return m_frameNum; }
    int32_t LastLSB() const { return m_lastlsb; }

private:
    int32_t m_prevLSB = 0;
    int32_t m_prevMSB = 0;
    const avcCHeader* m_avc = nullptr;
    SeqParamSet m_sps;
    bool m_deltaPresent = false;
    int32_t m_frameNum = 0;
    int32_t m_lastlsb = 0;
};
