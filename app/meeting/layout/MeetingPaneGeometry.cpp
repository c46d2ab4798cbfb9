// The centre layouts' pane frames.
#include "meeting/layout/MeetingPaneGeometry.h"

#include <algorithm>

namespace meeting {

ColumnFrames SplitColumn(int64_t width, int64_t height)
{
    const int64_t upper = height / 2;
    return {{0, 0, width, height - upper}, {0, height - upper, width, upper}};
}

TrainFrames TrainColumn(double leftWidth, double height, int64_t stripHeight)
{
    const auto width = static_cast<int64_t>(leftWidth);
    const auto below = static_cast<int64_t>(height - static_cast<double>(stripHeight));
    return {{0, below, width, stripHeight}, {0, 0, width, below}, SplitColumn(width, below)};
}

ThreeColumnFrames ThreeColumnResize(double width, double height, double leftWidth, uint64_t videoTitleHeight)
{
    const auto w = static_cast<uint64_t>(std::max(width, 0.0));
    const auto h = static_cast<uint64_t>(std::max(height, 0.0));
    const auto lw = static_cast<int64_t>(leftWidth);
    // Below the title's height there is no tile to show: the right pane is 0 wide.
    const uint64_t quarter = h > videoTitleHeight ? (h - videoTitleHeight) / 4 : 0;
    // Single precision and 1.3333, not 4/3: the widths must match the other clients' pixel for pixel.
    const auto rw = static_cast<int64_t>(static_cast<float>(quarter) * 1.3333f);
    const auto sw = static_cast<int64_t>(w);
    const auto sh = static_cast<int64_t>(h);
    // A window narrower than both side panes leaves the centre empty, not negative.
    const int64_t centre = std::max<int64_t>(sw - lw - rw, 0);
    return {{0, 0, lw, sh}, {lw, 0, centre, sh}, {sw - rw, 0, rw, sh}};
}

} // namespace meeting
