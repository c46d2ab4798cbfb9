/*
 * Keeps track of which cells of a layout grid are taken. updateAtomCount has to run first, because
 * it sizes the cell list from the row and column counts; after that, searching for a free block
 * and marking it used alternate until the grid is filled.
 */
#include "splitscreen/TQVirtualSplitScreenAreaModel.h"

bool TQVirtualSplitScreenAreaModel::updateAtomCount()
{
    // Dividing the limit avoids overflow in the product: with 3 columns, 65536 / 3 = 21845 rows
    // are the most accepted. The zero tests come first and protect the division.
    if (rowCount == 0 || colmnCount == 0 || rowCount > kMaxAtoms / colmnCount)
    {
        atomCount = 0;
        return false;
    }
    atomCount = rowCount * colmnCount;
    buildAtomItems();
    return true;
}

void TQVirtualSplitScreenAreaModel::buildAtomItems()
{
    atoms.clear();
    atoms.reserve(atomCount);
    for (uint64_t i = 0; i < atomCount; ++i)
        atoms.push_back(std::make_shared<TQVirtualAtomModel>(static_cast<int64_t>(i)));
}

void TQVirtualSplitScreenAreaModel::setAtomUsedFromIndex(int64_t originIndex, uint64_t row, uint64_t colmn, bool bUsed)
{
    if (originIndex < 0)
        return;
    const auto origin = static_cast<uint64_t>(originIndex);
    for (uint64_t r = 0; r < row; ++r)
        for (uint64_t c = 0; c < colmn; ++c)
        {
            // One row down is colmnCount cells further on, so a 2 x 2 block at cell 1 of a
            // 4-column grid covers 1, 2, 5 and 6.
            const uint64_t index = origin + c + r * colmnCount;
            if (index < atoms.size())
                atoms[index]->bUsed = bUsed;
        }
}

int64_t TQVirtualSplitScreenAreaModel::searchNotBeUsedAtomFromIndex(int64_t fromIndex, uint64_t row,
                                                                    uint64_t colmn) const
{
    if (rowCount < row || colmnCount < colmn)
        return -1;
    const uint64_t start = fromIndex < 0 ? 0 : static_cast<uint64_t>(fromIndex);
    if (start >= atomCount)
        return -1;
    for (uint64_t i = start; i < atomCount; ++i)
    {
        // The block must fit without wrapping into the next row or past the bottom.
        if (!IsFree(i) || i / colmnCount + row > rowCount || i % colmnCount + colmn > colmnCount)
            continue;
        uint64_t free = 0;
        for (uint64_t r = 0; r < row; ++r)
            for (uint64_t c = 0; c < colmn; ++c)
                free += IsFree(i + c + r * colmnCount) ? 1 : 0;
        if (free == row * colmn)
            return static_cast<int64_t>(i);
    }
    return -1;
}
