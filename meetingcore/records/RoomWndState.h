// The shared screen layout of a meeting: which data shows where, and which areas are full
// screen. Rooms still send an older two-number form (mode, sub-mode); GetLayoutMode and
// SetLayoutMode translate between the two.
#pragma once

#include <cstdint>
#include <list>
#include <vector>

// One item of an area: dataType 6 is a participant's video (dataID the user, userData the
// media id).
struct DataBlock
{
    uint8_t pos = 0;
    int32_t dataType = 0;
    uint32_t dataID = 0;
    uint32_t userData = 0;
};

struct AreaData
{
    uint8_t id = 0;
    uint8_t screenID = 0;
    int32_t style = 0;
    int32_t userData = 0;
    std::list<DataBlock> dataBlockList;
};

struct FullArea
{
    int32_t style = 0;
    int32_t userData = 0;
    std::vector<uint8_t> idSet; // areas shown full screen
};

struct RoomWndState
{
    static constexpr int32_t kVideoDataType = 6;

    RoomWndState();

    // The old form; nothing for a null pointer.
    void GetLayoutMode(int32_t* mode, int32_t* subMode) const;
    // Appends to the full area's ids (it does not empty them first); an unknown sub-mode
    // changes nothing.
    void SetLayoutMode(int32_t mode, int32_t subMode);

    uint8_t screenID = 0;
    int32_t layoutMode = 1;
    FullArea fullArea;
    AreaData tabArea;   // data and tab area
    AreaData splitArea; // video split area
    DataBlock fullDataBlock;
};
