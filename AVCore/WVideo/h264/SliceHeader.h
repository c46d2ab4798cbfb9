// The slice-header elements picture order counting needs.
#pragma once

#include "WVideo/h264/NALUnit.h"
#include "WVideo/h264/SeqParamSet.h"

#include <cstdint>

struct SliceHeaderValues
{
    int32_t frame_num = 0;
    uint8_t field_pic_flag = 0;
    uint8_t bottom_field_flag = 0;
    int32_t delta_pic_order_cnt_bottom = 0;
    int32_t pic_order_cnt_lsb = 0;
};

// True for slice units (types 1, 2 and 5).
bool ReadSliceHeader(const NALUnit& unit, const SeqParamSet& sps, bool deltaPresent,
                     SliceHeaderValues* out);
