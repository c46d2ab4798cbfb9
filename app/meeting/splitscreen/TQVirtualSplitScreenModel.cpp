/*
 * Parses a layout string and fills its grid with tiles. The form is grid size, '|', smallest tile
 * size, then optionally ';' and comma-separated custom places written as cell:size. The grid is
 * read first because the later pieces are checked against it. Custom places then claim their
 * cells, smallest tiles take the free blocks that remain, and the tiles are sorted and numbered.
 * Building appends to the item lists, so each string needs a fresh model.
 */
#include "splitscreen/TQVirtualSplitScreenModel.h"

#include <algorithm>
#include <cctype>
#include <limits>

namespace {

// The result has at least one piece, even for empty text, so callers may read the first piece
// unchecked. Pieces are views into text and must not outlive its characters.
std::vector<std::string_view> Split(std::string_view text, char separator)
{
    std::vector<std::string_view> pieces;
    size_t start = 0;
    for (;;)
    {
        const size_t at = text.find(separator, start);
        if (at == std::string_view::npos)
        {
            pieces.push_back(text.substr(start));
            return pieces;
        }
        pieces.push_back(text.substr(start, at - start));
        start = at + 1;
    }
}

// Rows and columns of an "R x C" piece; false unless there is exactly one "x".
bool ReadSize(std::string_view text, uint64_t* rows, uint64_t* colmns)
{
    const std::vector<std::string_view> pieces = Split(text, 'x');
    if (pieces.size() != 2)
        return false;
    // A negative count reads as the unsigned value of its bits, as the counts are unsigned.
    *rows = static_cast<uint64_t>(LayoutNumber(pieces[0]));
    *colmns = static_cast<uint64_t>(LayoutNumber(pieces[1]));
    return true;
}

} // namespace

// Reads leading space, a sign and digits, and ignores whatever follows: "12ab" gives 12, and text
// without digits gives 0. Values out of range are clamped to the nearest limit.
int64_t LayoutNumber(std::string_view text)
{
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    // Accumulated as a negative number, whose range holds the most negative value.
    int64_t value = 0;
    constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i)
    {
        const int digit = text[i] - '0';
        // Tests before multiplying, since signed overflow is undefined. Division truncates towards
        // zero, which for negative values yields exactly the smallest value that still has room
        // for the digit.
        if (value < (kMin + digit) / 10)
            return negative ? kMin : std::numeric_limits<int64_t>::max();
        value = value * 10 - digit;
    }
    if (negative)
        return value;
    // The most negative value has no positive counterpart, so negating it would overflow.
    return value == kMin ? std::numeric_limits<int64_t>::max() : -value;
}

bool TQVirtualSplitScreenModel::buildVirtualSplitScreenModelByString(std::string_view text)
{
    const std::vector<std::string_view> halves = Split(text, '|');
    if (halves.size() != 2 || !parseAreaModelByString(halves[0]))
        return false;
    const std::vector<std::string_view> rest = Split(halves[1], ';');
    if (rest.size() > 2 || !parseMinItemModelByString(rest[0]))
        return false;
    // The result is ignored on purpose of the format's leniency: a malformed custom place is
    // dropped while the layout is still accepted. An empty part after ';' yields one empty entry,
    // which is dropped likewise.
    if (rest.size() == 2)
        parseCustomVideoByString(rest[1]);
    builItems();
    return true;
}

bool TQVirtualSplitScreenModel::parseAreaModelByString(std::string_view text)
{
    TQVirtualSplitScreenAreaModel& area = *virtualAreaModel;
    if (!ReadSize(text, &area.rowCount, &area.colmnCount))
        return false;
    if (area.rowCount == 0 || area.colmnCount == 0)
        return false;
    // Makes the cells and atomCount, which the custom places are checked against and the fill
    // searches.
    return area.updateAtomCount();
}

bool TQVirtualSplitScreenModel::parseMinItemModelByString(std::string_view text)
{
    // A smallest tile larger than the grid rejects the whole string, as it could never be placed.
    if (!ReadSize(text, &minItemModelRow, &minItemModelColmn))
        return false;
    return minItemModelRow != 0 && minItemModelColmn != 0 && minItemModelColmn <= virtualAreaModel->colmnCount &&
           minItemModelRow <= virtualAreaModel->rowCount;
}

bool TQVirtualSplitScreenModel::parseCustomVideoByString(std::string_view text)
{
    for (std::string_view entry : Split(text, ','))
        parseCustomVideoItemByString(entry);
    return true;
}

bool TQVirtualSplitScreenModel::parseCustomVideoItemByString(std::string_view text)
{
    const std::vector<std::string_view> pieces = Split(text, ':');
    if (pieces.size() != 2)
        return false;
    const TQVirtualSplitScreenAreaModel& area = *virtualAreaModel;
    // Compared unsigned, so a negative cell is outside the grid too.
    const auto origin = static_cast<uint64_t>(LayoutNumber(pieces[0]));
    if (origin >= area.atomCount)
        return false;
    uint64_t rows = 0;
    uint64_t colmns = 0;
    // origin is already known to lie inside the grid, so the subtractions in the bounds test below
    // cannot go under zero, and comparing against the remaining space avoids an overflowing sum.
    if (!ReadSize(pieces[1], &rows, &colmns))
        return false;
    // A place that leaves the grid would mark cells of other rows, or none at all.
    if (colmns > area.colmnCount - origin % area.colmnCount || rows > area.rowCount - origin / area.colmnCount)
        return false;
    customVideoItemModel.push_back(
        std::make_shared<TQVirtualVideoItemModel>(0, static_cast<int64_t>(origin), rows, colmns));
    return true;
}

// The order matters: custom places must mark their cells before the fill looks for free ones, and
// numbering must follow the sort. For "4x4|1x1;0:3x3" the custom tile takes nine cells, the fill
// adds tiles at 3, 7 and 11 to 15, and the eight tiles are numbered 0 to 7.
void TQVirtualSplitScreenModel::builItems()
{
    setCustomVideoItems();
    fillMinVideoItems();
    sortVideoItem("originIndex", true);
    updateVideoItemIndex();
}

void TQVirtualSplitScreenModel::setCustomVideoItems()
{
    for (const auto& item : customVideoItemModel)
    {
        // Both lists share the same object, so the later renumbering is also seen through
        // customVideoItemModel.
        videoItemModels.push_back(item);
        virtualAreaModel->setAtomUsedFromIndex(item->originIndex, item->rowCount, item->colmnCount, true);
    }
}

// Places smallest tiles greedily in cell order. Cells that fit no whole block stay without a tile:
// a 1 x 3 grid with 1 x 2 tiles gets one at cell 0 and leaves cell 2 empty.
void TQVirtualSplitScreenModel::fillMinVideoItems()
{
    int64_t from = 0;
    for (;;)
    {
        const int64_t found = virtualAreaModel->searchNotBeUsedAtomFromIndex(from, minItemModelRow, minItemModelColmn);
        if (found < 0)
            return;
        auto item = std::make_shared<TQVirtualVideoItemModel>(static_cast<int64_t>(videoItemModels.size()), found,
                                                              minItemModelRow, minItemModelColmn);
        virtualAreaModel->setAtomUsedFromIndex(found, minItemModelRow, minItemModelColmn, true);
        videoItemModels.push_back(std::move(item));
        // Earlier cells were already passed over and none is freed during the fill, so the search
        // need not go back.
        from = found + 1;
    }
}

void TQVirtualSplitScreenModel::sortVideoItem(std::string_view property, bool isAsc)
{
    using Item = std::shared_ptr<TQVirtualVideoItemModel>;
    // Descending order swaps the operands instead of negating the result, which keeps the
    // comparison strict as stable_sort requires. An unknown property leaves the order unchanged.
    auto sortBy = [this, isAsc](auto key) {
        std::stable_sort(videoItemModels.begin(), videoItemModels.end(), [&](const Item& a, const Item& b) {
            return isAsc ? key(*a) < key(*b) : key(*b) < key(*a);
        });
    };
    if (property == "itemIndex")
        sortBy([](const TQVirtualVideoItemModel& m) { return m.itemIndex; });
    else if (property == "originIndex")
        sortBy([](const TQVirtualVideoItemModel& m) { return m.originIndex; });
    else if (property == "rowCount")
        sortBy([](const TQVirtualVideoItemModel& m) { return m.rowCount; });
    else if (property == "colmnCount")
        sortBy([](const TQVirtualVideoItemModel& m) { return m.colmnCount; });
}

// Replaces the provisional indexes given at creation, so itemIndex equals the position in
// videoItemModels.
void TQVirtualSplitScreenModel::updateVideoItemIndex()
{
    for (size_t i = 0; i < videoItemModels.size(); ++i)
        videoItemModels[i]->itemIndex = static_cast<int64_t>(i);
}
