// A fixed colour map of nRed x nGreen x nBlue evenly spaced colours, used to send true-colour
// pixels to a colour-mapped client. Cube position i = (red level x nGreen + green level) x
// nBlue + blue level; table[i] is the colour-map index that holds that colour.
#pragma once

#include "WVncMP/rfb/pixels/ColourMap.h"

#include <cstdint>
#include <memory>

namespace rfb {

class ColourCube : public ColourMap
{
public:
    // Without a table the cube owns one mapping position i to index i. A given table is not
    // owned and must hold nRed x nGreen x nBlue entries. Level counts below 1 count as 1.
    ColourCube(int nRed, int nGreen, int nBlue, const uint32_t* table = nullptr);

    // Colour of cube position index (components 0..65535); indices past the cube leave the
    // outputs unchanged.
    void lookup(int index, int* r, int* g, int* b) override;

    int nRed() const { return m_nRed; }
    int nGreen() const { return m_nGreen; }
    int nBlue() const { return m_nBlue; }
    int size() const { return m_nRed * m_nGreen * m_nBlue; }
    uint32_t tableEntry(int index) const { return m_pTable[index]; }

private:
    int m_nRed, m_nGreen, m_nBlue;
    std::unique_ptr<uint32_t[]> m_pOwnedTable;
    const uint32_t* m_pTable;
};

} // namespace rfb
