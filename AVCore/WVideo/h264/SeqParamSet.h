// What the picture-order tracking needs of a sequence parameter set.
#pragma once

#include "WVideo/h264/NALUnit.h"

#include <cstdint>

class SeqParamSet
{
public:
    // True when the unit is a sequence parameter set within the size limits (2000 pixels
    // each way) and with field lengths H.264 allows.
    bool Parse(const NALUnit& nalu);

    NALUnit m_nalu;
    int32_t m_FrameBits = 0;   // log2_max_frame_num
    int64_t m_cx = 0;          // coded width, pixels
    int64_t m_cy = 0;          // coded height per frame, pixels
    bool m_bFrameOnly = false; // frame_mbs_only_flag
    int32_t m_Profile = 0;
    int32_t m_Level = 0;
    uint8_t m_Compatibility = 0;
    int32_t m_pocType = 0;
    int32_t m_pocLSBBits = 0;  // log2_max_pic_order_cnt_lsb
};
