/*
 * Slots are chained by index from their hash bucket, so counting a known colour only raises its
 * count and renews its stamp. Sorting waits for order, which fills the list and its inverse.
 */
#include "WVncMP/rfb/encodings/TightPalette.h"

#include <algorithm>

namespace rfb {

void TightPalette::reset(int maxColours, int bpp)
{
    m_nMax = std::min(maxColours, 256);
    m_nBpp = bpp;
    m_nSize = 0;
    m_nStamp = 0;
    std::fill_n(m_hash, 256, static_cast<int16_t>(-1));
}

int TightPalette::insert(uint32_t pixel, int count)
{
    const unsigned h = hash(pixel);
    for (int s = m_hash[h]; s >= 0; s = m_next[s]) {
        if (m_pixel[s] != pixel)
            continue;
        m_count[s] += count;
        m_stamp[s] = ++m_nStamp;
        return s;
    }

    if (m_nSize >= m_nMax)
        return -1;
    const int s = m_nSize++;
    m_pixel[s] = pixel;
    m_count[s] = count;
    m_stamp[s] = ++m_nStamp;
    m_next[s] = m_hash[h];
    m_hash[h] = static_cast<int16_t>(s);
    return s;
}

void TightPalette::order()
{
    for (int s = 0; s < m_nSize; ++s)
        m_list[s] = static_cast<uint8_t>(s);
    // Stamps are unique, so ties are always settled: counts 5, 9, 5 with stamps 7, 3, 4 put the
    // slots in order 1, 2, 0.
    std::sort(m_list, m_list + m_nSize, [this](uint8_t a, uint8_t b) {
        return m_count[a] != m_count[b] ? m_count[a] > m_count[b] : m_stamp[a] < m_stamp[b];
    });
    for (int i = 0; i < m_nSize; ++i)
        m_index[m_list[i]] = static_cast<uint8_t>(i);
}

} // namespace rfb
