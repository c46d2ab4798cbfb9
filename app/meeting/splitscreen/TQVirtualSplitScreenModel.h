// A video layout read from its layout string: the grid, and the tile places on it in tile order
// (the reading order of their top-left cells). A layout string is
//   R "x" C "|" R "x" C [ ";" index ":" R "x" C { "," index ":" R "x" C } ]
// the grid, the size of a filler place, then places named by their top-left cell. Named places
// are laid first (they may overlap); fillers then take every free block of their size. A model
// is built once and then only read: building again adds to the earlier lists.
#pragma once

#include "splitscreen/TQVirtualSplitScreenAreaModel.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct TQVirtualVideoItemModel
{
    // initWithData:originIndex:row:colmn:
    TQVirtualVideoItemModel(int64_t item, int64_t origin, uint64_t row, uint64_t colmn)
        : itemIndex(item), originIndex(origin), rowCount(row), colmnCount(colmn)
    {
    }
    void setItemData(int64_t item, int64_t origin, uint64_t row, uint64_t colmn)
    {
        itemIndex = item;
        originIndex = origin;
        rowCount = row;
        colmnCount = colmn;
    }

    int64_t itemIndex = 0;
    int64_t originIndex = 0;
    uint64_t rowCount = 0;
    uint64_t colmnCount = 0;
};

struct TQVirtualSplitScreenModel
{
    std::shared_ptr<TQVirtualSplitScreenAreaModel> virtualAreaModel = std::make_shared<TQVirtualSplitScreenAreaModel>();
    uint64_t minItemModelRow = 0;
    uint64_t minItemModelColmn = 0;
    std::vector<std::shared_ptr<TQVirtualVideoItemModel>> videoItemModels;
    std::vector<std::shared_ptr<TQVirtualVideoItemModel>> customVideoItemModel;

    // True when the string is accepted; the places are then in videoItemModels.
    bool buildVirtualSplitScreenModelByString(std::string_view text);

    // The steps of the build.
    bool parseAreaModelByString(std::string_view text);
    bool parseMinItemModelByString(std::string_view text);
    // Always true: an unreadable entry is dropped and the others stay.
    bool parseCustomVideoByString(std::string_view text);
    // False, and nothing kept, for an entry that is unreadable or does not lie inside the grid.
    bool parseCustomVideoItemByString(std::string_view text);
    void builItems();
    void setCustomVideoItems();
    void fillMinVideoItems();
    // Sorts by "itemIndex", "originIndex", "rowCount" or "colmnCount"; places with equal values
    // keep their order. Another name leaves the list as it is.
    void sortVideoItem(std::string_view property, bool isAsc);
    void updateVideoItemIndex();
};

// A number of a layout string as the text's integer value: leading blanks, a sign and the
// digits that follow; 0 for text that is no number, the nearest end of the 64-bit range beyond it.
int64_t LayoutNumber(std::string_view text);
