/*
 * Maps cube positions to evenly spaced colours and holds the table from positions to colour-map
 * indices. lookup works from the position alone and does not consult that table.
 */
#include "WVncMP/rfb/pixels/ColourCube.h"

#include <algorithm>

namespace rfb {

namespace {
int scaleLevel(int level, int n)
{
    if (n <= 1)
        return 0;
    // Rounds to the nearest value: level 1 of 6 gives (65535 + 2) / 5 = 13107.
    return static_cast<int>((static_cast<long long>(level) * 65535 + (n - 1) / 2) / (n - 1));
}
} // namespace

ColourCube::ColourCube(int nRed, int nGreen, int nBlue, const uint32_t* table)
    : m_nRed(std::max(nRed, 1)), m_nGreen(std::max(nGreen, 1)), m_nBlue(std::max(nBlue, 1)),
      m_pTable(table)
{
    if (!m_pTable) {
        m_pOwnedTable = std::make_unique<uint32_t[]>(static_cast<size_t>(size()));
        for (int i = 0; i < size(); ++i)
            m_pOwnedTable[i] = static_cast<uint32_t>(i);
        m_pTable = m_pOwnedTable.get();
    }
}

// Undoes the position formula from blue upwards: in a 6 x 6 x 6 cube, index 100 splits into blue
// 4, green 4 and red 2.
void ColourCube::lookup(int index, int* r, int* g, int* b)
{
    if (index < 0 || index >= size())
        return;
    *b = scaleLevel(index % m_nBlue, m_nBlue);
    *g = scaleLevel((index / m_nBlue) % m_nGreen, m_nGreen);
    *r = scaleLevel(index / m_nBlue / m_nGreen, m_nRed);
}

} // namespace rfb
