// H.264 clause 8.2.1.1 for frames: the MSB steps by MaxPicOrderCntLsb whenever the LSB wraps
// by more than half its range between reference pictures.
#include "WVideo/h264/POCState.h"

#include "WVideo/h264/SliceHeader.h"

void POCState::SetHeader(const avcCHeader* avc)
{
    m_avc = avc;
    if (!avc)
        return;
    m_sps.Parse(avc->sps());
    NALUnit pps = avc->pps();
    pps.Reset();
    pps.Skip(8);
    pps.ReadUE(); // pic_parameter_set_id
    pps.ReadUE(); // seq_parameter_set_id
    pps.Skip(1);  // entropy_coding_mode_flag
    m_deltaPresent = pps.ReadBit() != 0;
}

bool POCState::GetPOC(const NALUnit& unit, int32_t* poc)
{
    SliceHeaderValues sh;
    if (!poc || !ReadSliceHeader(unit, m_sps, m_deltaPresent, &sh))
        return false;
    m_frameNum = sh.frame_num;
    int64_t prevLSB = m_prevLSB;
    int64_t prevMSB = m_prevMSB;
    if (unit.Type() == 5) {
        prevLSB = 0;
        prevMSB = 0;
    }
    // 64-bit: the LSB field length comes from the stream (at most 16 bits after parsing).
    const int64_t max = int64_t{1} << (m_sps.m_pocLSBBits & 31);
    const int64_t lsb = sh.pic_order_cnt_lsb;
    int64_t msb = prevMSB;
    if (lsb < prevLSB && prevLSB - lsb >= max / 2)
        msb = prevMSB + max;
    else if (lsb > prevLSB && lsb - prevLSB > max / 2)
        msb = prevMSB - max;
    if (unit.IsRefPic()) {
        m_prevLSB = static_cast<int32_t>(lsb);
        m_prevMSB = static_cast<int32_t>(msb);
    }
    *poc = static_cast<int32_t>(msb + lsb);
    m_lastlsb = static_cast<int32_t>(lsb);
    return true;
}
