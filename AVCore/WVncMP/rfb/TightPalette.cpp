#include "rfb/TightPalette.h"

#include <algorithm>

namespace rfb {

void TightPalette::reset(int maxColours, int bpp)
{
    m_nMax = std::min(maxColours, 256);
    m_nBpp = bpp;
    m_nSize = 0;
    std::fill_n(m_hash, 256, nullptr);
}

bool TightPalette::insert(uint32_t pixel, int count)
{
    const unsigned h = hash(pixel);
    for (Entry* e = m_hash[h]; e; e = e->next) {
        if (e->pixel != pixel)
            continue;
        e->count += count;
        int i = e->index;
        while (i > 0 && m_list[i - 1]->count < e->count) {
            m_list[i] = m_list[i - 1];
            m_list[i]->index = i;
            --i;
        }
        m_list[i] = e;
        e->index = i;
        return true;
    }

    if (m_nSize >= m_nMax)
        return false;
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
    return true;
}

int TightPalette::lookup(uint32_t pixel) const
{
    for (const Entry* e = m_hash[hash(pixel)]; e; e = e->next)
        if (e->pixel == pixel)
            return e->index;
    return -1;
}

} // namespace rfb
