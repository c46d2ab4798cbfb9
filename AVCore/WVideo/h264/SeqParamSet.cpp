// Reads seq_parameter_set_rbsp up to frame_mbs_only_flag; the rest is not needed here.
#include "WVideo/h264/SeqParamSet.h"

namespace {

// H.264 bounds on the elements that size later reads or loops: log2_max_frame_num and
// log2_max_pic_order_cnt_lsb are at most 16, the POC cycle at most 255 frames.
constexpr uint32_t kMaxLog2Bits = 16;
constexpr uint32_t kMaxPocCycle = 255;
constexpr int64_t kMaxDimension = 2000;

// Profiles whose parameter set carries chroma format, bit depths and scaling lists ahead of the
// frame number length. A wrong answer here would shift every later read in Parse.
bool HasChromaFormat(int profile)
{
    switch (profile) {
    case 100: case 110: case 122: case 244: case 44: case 83: case 86: case 118: case 128:
        return true;
    default:
        return false;
    }
}

// The values are thrown away; the list is walked only to find where it ends. Its coded length
// depends on its content, because no more deltas are read once next becomes 0.
void SkipScalingList(NALUnit& nalu, int size)
{
    int last = 8;
    int next = 8;
    for (int j = 0; j < size; ++j) {
        if (next != 0) {
            const int64_t delta = nalu.ReadSE();
            // The second modulo keeps the result in 0..255 for negative sums: last 8 with delta
            // -10 gives -2, then 254.
            next = static_cast<int>(((last + delta) % 256 + 256) % 256);
        }
        if (next != 0)
            last = next;
    }
}

} // namespace

bool SeqParamSet::Parse(const NALUnit& unit)
{
    if (unit.Type() != 7)
        return false;
    // Reading happens on a copy, so the caller's unit keeps its own position.
    NALUnit nalu = unit;
    nalu.Reset();
    nalu.Skip(8);
    m_Profile = static_cast<int32_t>(nalu.ReadBits(8));
    m_Compatibility = static_cast<uint8_t>(nalu.ReadBits(8));
    m_Level = static_cast<int32_t>(nalu.ReadBits(8));
    nalu.ReadUE(); // seq_parameter_set_id

    if (HasChromaFormat(m_Profile)) {
        const uint32_t chromaFormat = nalu.ReadUE();
        if (chromaFormat == 3)
            nalu.Skip(1); // separate_colour_plane_flag
        nalu.ReadUE();    // bit_depth_luma_minus8
        nalu.ReadUE();    // bit_depth_chroma_minus8
        nalu.Skip(1);     // qpprime_y_zero_transform_bypass_flag
        if (nalu.ReadBit()) {
            // The first six lists have 16 entries and the others 64.
            const int lists = chromaFormat == 3 ? 12 : 8;
            for (int i = 0; i < lists; ++i) {
                if (nalu.ReadBit())
                    SkipScalingList(nalu, i < 6 ? 16 : 64);
            }
        }
    }

    const uint32_t frameBits = nalu.ReadUE();
    // Checked before the 4 is added: 12 is the largest value accepted and gives 16 bits.
    if (frameBits > kMaxLog2Bits - 4)
        return false;
    m_FrameBits = static_cast<int32_t>(frameBits) + 4;
    const uint32_t pocType = nalu.ReadUE();
    if (pocType > 2)
        return false;
    m_pocType = static_cast<int32_t>(pocType);
    if (pocType == 0) {
        const uint32_t lsbBits = nalu.ReadUE();
        if (lsbBits > kMaxLog2Bits - 4)
            return false;
        m_pocLSBBits = static_cast<int32_t>(lsbBits) + 4;
    } else if (pocType == 1) {
        nalu.Skip(1);  // delta_pic_order_always_zero_flag
        nalu.ReadUE(); // offset_for_non_ref_pic (se, same length)
        nalu.ReadUE(); // offset_for_top_to_bottom_field
        const uint32_t cycle = nalu.ReadUE();
        if (cycle > kMaxPocCycle)
            return false;
        for (uint32_t i = 0; i < cycle; ++i)
            nalu.ReadUE();
    }

    nalu.ReadUE(); // max_num_ref_frames
    nalu.Skip(1);  // gaps_in_frame_num_value_allowed_flag
    // Sizes are coded in 16-pixel macroblocks, less one: 79 gives 1280. The 64-bit sum keeps a
    // saturated 0xFFFFFFFF from wrapping to 0 and passing the limit.
    m_cx = (static_cast<int64_t>(nalu.ReadUE()) + 1) * 16;
    m_cy = (static_cast<int64_t>(nalu.ReadUE()) + 1) * 16;
    if (m_cx > kMaxDimension || m_cy > kMaxDimension)
        return false;
    m_bFrameOnly = nalu.ReadBit() != 0;
    if (!m_bFrameOnly)
        nalu.Skip(1); // mb_adaptive_frame_field_flag
    nalu.Skip(1);     // direct_8x8_inference_flag
    // Without frame_mbs_only_flag the coded height counts field rows: 33 gives 544, doubled to
    // 1088 for the frame.
    if (!m_bFrameOnly)
        m_cy *= 2;

    // This copy still points into the caller's bytes, which must stay alive as long as m_nalu is
    // read.
    m_nalu = unit;
    m_nalu.Reset();
    return true;
}
