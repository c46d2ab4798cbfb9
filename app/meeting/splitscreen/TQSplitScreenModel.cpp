/*
 * Holds the current layout and turns a tile's place in the grid into a rectangle in the video
 * area. A layout string is parsed into a virtual model, and getVideoItemRect later combines that
 * model's cell positions with the border and area size set here. Nothing is cached, so a changed
 * border or area shows in the next rectangle asked for.
 */
#include "splitscreen/TQSplitScreenModel.h"

#include <cmath>

bool TQSplitScreenModel::setSplitScreenData(int32_t splitType, std::string_view splitData)
{
    // Parsing writes into the model before a later piece can fail, hence a new object that
    // replaces the old one only on success.
    auto model = std::make_shared<TQVirtualSplitScreenModel>();
    if (!model->buildVirtualSplitScreenModelByString(splitData))
        return false;
    m_virtualModel = std::move(model);
    m_splitType = splitType;
    return true;
}

uint64_t TQSplitScreenModel::getSplitScreenCount() const
{
    return m_virtualModel ? m_virtualModel->videoItemModels.size() : 0;
}

SplitRect TQSplitScreenModel::getVideoItemRect(uint64_t index) const
{
    // Without a layout the count is 0, so this test also keeps the null model from being
    // dereferenced.
    if (index >= getSplitScreenCount())
        return {};
    const TQVirtualSplitScreenAreaModel& area = *m_virtualModel->virtualAreaModel;
    const TQVirtualVideoItemModel& item = *m_virtualModel->videoItemModels[index];
    // Signed arithmetic throughout, so that an area smaller than its borders gives negative
    // sizes rather than wrapping.
    const auto rows = static_cast<int64_t>(area.rowCount);
    const auto colmns = static_cast<int64_t>(area.colmnCount);
    const auto b = static_cast<int64_t>(m_border);
    const auto areaWidth = static_cast<int64_t>(std::trunc(m_splitScreenRect.width));
    const auto areaHeight = static_cast<int64_t>(std::trunc(m_splitScreenRect.height));
    int64_t w = areaWidth;
    int64_t h = areaHeight;
    if (b != 0)
    {
        w -= (colmns + 1) * b;
        h -= (rows + 1) * b;
    }
    const int64_t cellWidth = w / colmns;
    const int64_t cellHeight = h / rows;

    const int64_t origin = item.originIndex;
    const auto r = static_cast<int64_t>(item.rowCount);
    const auto c = static_cast<int64_t>(item.colmnCount);
    const int64_t column = origin % colmns;
    const int64_t topRow = origin / colmns;
    // Cells are numbered from the top but y grows upwards, so the rows beneath the tile give its
    // y.
    const int64_t below = rows - topRow - r;

    // For a 2 x 2 grid, border 1 and a 100 x 101 area, cells are 48 x 49. Cell 1 gets x 50 and y
    // 51, and as a right-column tile its width becomes 100 - 50 - 1 = 49.
    SplitRect rect;
    rect.x = static_cast<double>(column * cellWidth + (column + 1) * b);
    rect.y = static_cast<double>(below * cellHeight + (below + 1) * b);
    rect.width = static_cast<double>(c * cellWidth + (c - 1) * b);
    rect.height = static_cast<double>(r * cellHeight + (r - 1) * b);
    if (topRow == 0)
        rect.height = m_splitScreenRect.height - rect.y - static_cast<double>(b);
    if (column + c == colmns)
        rect.width = m_splitScreenRect.width - rect.x - static_cast<double>(b);
    return rect;
}
