// The grid a layout string describes: equal cells numbered row by row from the top-left corner
// (row 0 is the top row), each either free or taken by a tile place.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

struct TQVirtualAtomModel
{
    TQVirtualAtomModel() = default;
    // initWithID:
    explicit TQVirtualAtomModel(int64_t id) : atomID(id) {}

    bool bUsed = false;
    int64_t atomID = -1;
};

struct TQVirtualSplitScreenAreaModel
{
    uint64_t rowCount = 0;
    uint64_t colmnCount = 0;
    uint64_t atomCount = 0;
    std::vector<std::shared_ptr<TQVirtualAtomModel>> atoms;

    // atomCount := rows x columns and the cells made afresh; false when that is 0, or when the
    // product overflows or passes kMaxAtoms (a grid that large is no layout and would exhaust
    // memory).
    bool updateAtomCount();
    void buildAtomItems();
    // Marks the block of rows x columns whose top-left cell is originIndex. Cells outside the
    // grid are skipped.
    void setAtomUsedFromIndex(int64_t originIndex, uint64_t row, uint64_t colmn, bool bUsed);
    // The first cell at or after fromIndex (0 when negative) whose block of row x colmn cells
    // lies inside the grid without wrapping and is all free; -1 when there is none.
    int64_t searchNotBeUsedAtomFromIndex(int64_t fromIndex, uint64_t row, uint64_t colmn) const;

    // Far above the 64 cells of the largest layout the meeting uses.
    static constexpr uint64_t kMaxAtoms = 1u << 16;

private:
    bool IsFree(uint64_t index) const { return index < atoms.size() && !atoms[index]->bUsed; }
};
