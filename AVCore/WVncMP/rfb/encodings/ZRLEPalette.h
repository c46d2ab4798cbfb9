// The palette of one ZRLE tile: up to 127 colours in order of first appearance, found through
// a fixed hash table so that a tile costs no search per pixel.
#pragma once

#include <cstdint>
#include <cstring>

namespace rfb {

template <typename T>
class ZrlePalette
{
public:
    static constexpr int kMaxSize = 127;

    ZrlePalette() { std::memset(m_slots, 0xFF, sizeof(m_slots)); }

    // Empties the palette, touching only the slots in use.
    void clear()
    {
        for (int i = 0; i < m_nUsed; ++i)
            m_slots[m_used[i]] = -1;
        m_nUsed = 0;
        m_nSize = 0;
    }

    // The colour's index, adding it when it is new and there is room; -1 when it is new and
    // the palette is full.
    int lookupOrAdd(T p)
    {
        int slot = static_cast<int>(hash(p));
        while (m_slots[slot] >= 0) {
            if (m_colours[m_slots[slot]] == p)
                return m_slots[slot];
            ++slot;
        }
        if (m_nSize == kMaxSize)
            return -1;
        m_colours[m_nSize] = p;
        m_slots[slot] = static_cast<int16_t>(m_nSize);
        m_used[m_nUsed++] = static_cast<int16_t>(slot);
        return m_nSize++;
    }

    // The index of a colour known to be present.
    int lookup(T p) const
    {
        int slot = static_cast<int>(hash(p));
        while (m_colours[m_slots[slot]] != p)
            ++slot;
        return m_slots[slot];
    }

    int size() const { return m_nSize; }
    T colour(int i) const { return m_colours[i]; }

private:
    static uint32_t hash(T p)
    {
        if constexpr (sizeof(T) == 1)
            return p;
        else if constexpr (sizeof(T) == 2)
            return p & 4095u;
        else
            return (p ^ (p >> 17)) & 4095u;
    }

    // 4,096 buckets and room for every colour to probe past the last one.
    int16_t m_slots[4096 + kMaxSize];
    int16_t m_used[kMaxSize];
    T m_colours[kMaxSize];
    int m_nSize = 0;
    int m_nUsed = 0;
};

} // namespace rfb
