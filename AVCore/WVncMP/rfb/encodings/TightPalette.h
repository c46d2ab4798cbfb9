// The colour table the Tight encoder builds while counting colours: up to 256 colours found
// through 256 hash chains, put in palette order once counting is over. Palette order is
// decreasing pixel count; among equal counts, the colour that reached its count first comes
// first. That is the order a list kept sorted on every insertion would have (a new colour
// after every entry with at least its count, a known one moved up past entries with fewer),
// without moving entries on every run of pixels.
#pragma once

#include <cstdint>

namespace rfb {

class TightPalette
{
public:
    // An empty table for pixels of bpp bits that may grow to maxColours (at most 256).
    void reset(int maxColours, int bpp);

    // Adds count pixels of the colour. Answers the colour's slot; -1 (the table unchanged)
    // when a new colour would pass the limit. Slots are handed out from 0 in order of first
    // insertion and never change.
    int insert(uint32_t pixel, int count);

    // Puts the colours in palette order; colour and indexOfSlot answer from then on until
    // the next insert or reset.
    void order();

    int size() const { return m_nSize; }
    // The colour at a palette index.
    uint32_t colour(int index) const { return m_pixel[m_list[index]]; }
    // The palette index of the colour in a slot.
    int indexOfSlot(int slot) const { return m_index[slot]; }

private:
    unsigned hash(uint32_t p) const
    {
        return (m_nBpp == 16 ? (p >> 8) + p : (p >> 8) + (p >> 16)) & 255u;
    }

    // Per slot: the colour, its pixel count, when the count last grew (an insertion number),
    // the next slot on its hash chain (-1 ends it) and its palette index.
    uint32_t m_pixel[256];
    int m_count[256];
    uint32_t m_stamp[256];
    int16_t m_next[256];
    uint8_t m_index[256];
    // Slots in palette order.
    uint8_t m_list[256];
    // First slot of each hash chain, -1 for none.
    int16_t m_hash[256];
    int m_nSize = 0;
    int m_nMax = 0;
    int m_nBpp = 32;
    uint32_t m_nStamp = 0;
};

} // namespace rfb
