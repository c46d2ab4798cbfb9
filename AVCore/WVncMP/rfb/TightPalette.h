// The colour table the Tight encoder builds while counting colours: up to 256 colours kept in
// decreasing order of pixel count (an entry's place is its palette index), found through 256
// hash chains.
#pragma once

#include <cstdint>

namespace rfb {

class TightPalette
{
public:
    // An empty table for pixels of bpp bits that may grow to maxColours (at most 256).
    void reset(int maxColours, int bpp);

    // Adds count pixels of the colour. A new colour goes after every entry with at least its
    // count; a known one gains the count and moves up past entries with fewer. Answers the
    // colour's slot, which stays the same while its index moves; -1 (the table unchanged)
    // when a new colour would pass the limit. Slots are handed out from 0 in order of
    // first insertion.
    int insert(uint32_t pixel, int count);

    int size() const { return m_nSize; }
    uint32_t colour(int index) const { return m_list[index]->pixel; }
    // The current index of the colour in a slot.
    int indexOfSlot(int slot) const { return m_pool[slot].index; }

private:
    struct Entry
    {
        uint32_t pixel;
        int count;
        int index;
        Entry* next;
    };

    unsigned hash(uint32_t p) const
    {
        return (m_nBpp == 16 ? (p >> 8) + p : (p >> 8) + (p >> 16)) & 255u;
    }

    Entry m_pool[256];
    Entry* m_list[256];
    Entry* m_hash[256];
    int m_nSize = 0;
    int m_nMax = 0;
    int m_nBpp = 32;
};

} // namespace rfb
