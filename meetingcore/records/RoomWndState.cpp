/*
 * Translates the screen layout between the full area's id list and the older mode and sub-mode
 * pair. The constructor gives the tab area id 1 and the split area id 2, and both translations
 * recognise the areas by those ids. Reading looks at which ids are listed and in what order, and
 * falls back on the stored layout mode when the list is empty.
 */
#include "meetingcore/records/RoomWndState.h"

RoomWndState::RoomWndState()
{
    tabArea.id = 1;
    tabArea.style = 1;
    splitArea.id = 2;
    splitArea.style = 2;
    splitArea.userData = 4;
    fullDataBlock.dataType = kVideoDataType;
}

void RoomWndState::GetLayoutMode(int32_t* mode, int32_t* subMode) const
{
    if (!mode || !subMode)
        return;
    const std::vector<uint8_t>& ids = fullArea.idSet;
    if (ids.empty())
    {
        *mode = layoutMode;
        *subMode = 0;
    }
    else if (ids.size() == 1 && ids[0] == tabArea.id)
    {
        *mode = 2;
        *subMode = 1;
    }
    else if (ids.size() == 1 && ids[0] == splitArea.id)
    {
        *mode = 3;
        *subMode = 1;
    }
    else if (ids.size() == 2)
    {
        // Order matters: ids 1 then 2 with style 3 give sub-mode 4, while 2 then 1, or another
        // style, gives 5.
        const bool tabThenSplit = ids[0] == tabArea.id && ids[1] == splitArea.id;
        *mode = 1;
        *subMode = tabThenSplit && fullArea.style == 3 ? 4 : 5;
    }
    else
    {
        *mode = 1;
        *subMode = 1;
    }
}

void RoomWndState::SetLayoutMode(int32_t mode, int32_t subMode)
{
    std::vector<uint8_t>& ids = fullArea.idSet;
    switch (subMode)
    {
    case 1:
        layoutMode = mode;
        fullArea.style = 0;
        if (mode == 1)
        {
            ids.push_back(tabArea.id);
            ids.push_back(splitArea.id);
        }
        else
            ids.push_back(mode == 3 ? splitArea.id : tabArea.id);
        break;
    case 2:
        layoutMode = 2;
        fullArea.style = 0;
        ids.push_back(tabArea.id);
        break;
    case 3:
        layoutMode = 3;
        fullArea.style = 0;
        ids.push_back(splitArea.id);
        break;
    case 4:
    case 5:
        layoutMode = 1;
        // Style 3 is what tells sub-mode 4 from 5 when the layout is read back, since both store
        // the same two ids.
        fullArea.style = subMode == 4 ? 3 : 0;
        ids.push_back(tabArea.id);
        ids.push_back(splitArea.id);
        break;
    default:
        break;
    }
}
