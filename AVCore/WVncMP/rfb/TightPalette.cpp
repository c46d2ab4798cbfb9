/*
 * Counts colours in a pool whose entries stay put; only the pointers in the sorted list shift, so
 * hash chains and slot numbers survive reordering.
 */
#include "rfb/TightPalette.h"

#include <algorithm>

namespace rfb {

void TightPalette::reset(int maxColours, int bpp)
{
    m_nMax = std::min(maxColours, 256);
    m_nBpp = bpp;
    // Old pool entries need no clearing: with empty chains, insert reaches none of them.
    m_nSize = 0;
    std::fill_n(m_hash, 256, nullptr);
}

int TightPalette::insert(uint32_t pixel, int count)
{
    const unsigned h = hash(pixel);
    for (Entry* e = m_hash[h]; e; e = e->next) {
        if (e->pixel != pixel)
            continue;
        e->count += count;
        int i = e->index;
        // With counts 5, 3, 3, adding 3 to the last makes 6, so it moves to index 0.
        while (i > 0 && m_list[i - 1]->count < e->count) {
            m_list[i] = m_list[i - 1];
            m_list[i]->index = i;
            --i;
        }
        m_list[i] = e;
        e->index = i;
        return static_cast<int>(e - m_pool);
    }

    if (m_nSize >= m_nMax)
        return -1;
    Entry* e = &m_pool[m_nSize];
    int i = m_nSize++;
    while (i > 0 && m_list[i - 1]->count < count) {
        m_list[i] = m_list[i - 1];
        m_list[i]->index = i;
        --i;
    }
    *e = Entry{pixel, count, i, m_hash[h]};
    m_hash[h] = e;
    m_list[i] = e;
    return static_cast<int>(e - m_pool);
}

} // namespace rfb
