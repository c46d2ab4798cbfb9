// slice_header up to delta_pic_order_cnt_bottom; the field lengths come from the SPS.
#include "WVideo/h264/SliceHeader.h"

// Walks the header in stream order on a copy of the unit, reading unneeded elements only to reach
// those behind them. The sps must already be parsed, since its lengths and flags decide where each
// element lies. A refused unit type leaves out untouched.
bool ReadSliceHeader(const NALUnit& unit, const SeqParamSet& sps, bool deltaPresent,
                     SliceHeaderValues* out)
{
    const int type = unit.Type();
    if (!out || (type != 1 && type != 2 && type != 5))
        return false;
    NALUnit nalu = unit;
    nalu.Reset();
    nalu.Skip(8);
    nalu.ReadUE(); // first_mb_in_slice
    nalu.ReadUE(); // slice_type
    nalu.ReadUE(); // pic_parameter_set_id
    *out = SliceHeaderValues{};
    out->frame_num = static_cast<int32_t>(nalu.ReadBits(static_cast<uint32_t>(sps.m_FrameBits)));
    if (!sps.m_bFrameOnly) {
        out->field_pic_flag = static_cast<uint8_t>(nalu.ReadBit());
        if (out->field_pic_flag)
            out->bottom_field_flag = static_cast<uint8_t>(nalu.ReadBit());
    }
    // Present only in type 5 units; left unread, it would shift the LSB.
    if (type == 5)
        nalu.ReadUE(); // idr_pic_id
    if (sps.m_pocType == 0) {
        out->pic_order_cnt_lsb =
            static_cast<int32_t>(nalu.ReadBits(static_cast<uint32_t>(sps.m_pocLSBBits)));
        // Otherwise the delta stays 0 from the reset above.
        if (deltaPresent && !out->field_pic_flag)
            out->delta_pic_order_cnt_bottom = nalu.ReadSE();
    }
    return true;
}
