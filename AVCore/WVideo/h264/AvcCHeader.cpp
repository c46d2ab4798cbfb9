// Every length field is checked against the record before the bytes it covers are taken.
#include "WVideo/h264/AvcCHeader.h"

namespace {

int32_t ReadBE16(const uint8_t* p)
{
    return (static_cast<int32_t>(p[0]) << 8) | p[1];
}

} // namespace

avcCHeader::avcCHeader(const uint8_t* record, int32_t length)
{
    if (!record || length < 8)
        return;
    m_lengthSize = (record[4] & 3) + 1;
    const int spsCount = record[5] & 0x1F;
    int32_t pos = 6;
    for (int i = 0; i < spsCount; ++i) {
        if (length - pos < 2)
            return;
        const int32_t n = ReadBE16(record + pos);
        if (length - pos - 2 < n)
            return;
        if (i == 0)
            m_sps.Set(record + pos + 2, n);
        pos += 2 + n;
    }
    // The count, a 16-bit length and at least one byte of the first picture parameter set.
    if (length - pos < 4 || record[pos] == 0)
        return;
    const int32_t n = ReadBE16(record + pos + 1);
    if (length - pos - 3 < n)
        return;
    m_pps.Set(record + pos + 3, n);
}
