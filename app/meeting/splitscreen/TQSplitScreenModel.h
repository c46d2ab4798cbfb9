// The layout in force in the video area and the rectangle of each of its tiles. Rectangles are
// in the area's own coordinates with the origin at its bottom-left corner and y upwards; a
// border of constant width lies around and between the cells, and the top row and the right
// column take up what the division into equal cells leaves over.
#pragma once

#include "splitscreen/TQVirtualSplitScreenModel.h"

#include <cstdint>
#include <memory>
#include <string_view>

// x, y of the bottom-left corner, width and height, in points.
struct SplitRect
{
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    bool operator==(const SplitRect&) const = default;
};

class TQSplitScreenModel
{
public:
    // Split type -1, border 1, no layout, a zero rectangle.
    TQSplitScreenModel() = default;

    // A fresh layout from the string; a rejected string leaves the layout and split type in
    // force. True when accepted.
    bool setSplitScreenData(int32_t splitType, std::string_view splitData);
    // The number of tiles of the layout in force; 0 without one.
    uint64_t getSplitScreenCount() const;
    // The tile's rectangle relative to the origin of splitScreenRect. A zero rectangle for an
    // index that is not below getSplitScreenCount.
    SplitRect getVideoItemRect(uint64_t index) const;

    int32_t splitType() const { return m_splitType; }
    void setSplitType(int32_t splitType) { m_splitType = splitType; }
    uint64_t border() const { return m_border; }
    void setBorder(uint64_t border) { m_border = border; }
    const std::shared_ptr<TQVirtualSplitScreenModel>& virtualModel() const { return m_virtualModel; }
    void setVirtualModel(std::shared_ptr<TQVirtualSplitScreenModel> model) { m_virtualModel = std::move(model); }
    const SplitRect& splitScreenRect() const { return m_splitScreenRect; }
    void setSplitScreenRect(const SplitRect& rect) { m_splitScreenRect = rect; }

private:
    int32_t m_splitType = -1;
    uint64_t m_border = 1;
    std::shared_ptr<TQVirtualSplitScreenModel> m_virtualModel;
    SplitRect m_splitScreenRect;
};
