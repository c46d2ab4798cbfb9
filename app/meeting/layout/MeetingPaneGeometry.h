// The frames the meeting window's two centre layouts give their panes, in whole points and y-up
// frames (origin at the bottom left), apart from the widgets that carry them out: the column of
// participant list over chat, the train layout's video strip, and the three-column layout's
// resize, whose right pane is one 4:3 video tile wide for a quarter of the area below the video
// title.
#pragma once

#include <cstdint>

namespace meeting {

// A length or a coordinate in whole points: the fraction cut off, toward zero.
inline int64_t Truncated(double value)
{
    return static_cast<int64_t>(value);
}

struct PaneRect
{
    int64_t x = 0;
    int64_t y = 0;
    int64_t width = 0;
    int64_t height = 0;
    bool operator==(const PaneRect&) const = default;
};

// Participant list above the chat in a column w × h; with odd h the chat is one point taller.
struct ColumnFrames
{
    PaneRect chat;
    PaneRect user;
};
ColumnFrames SplitColumn(int64_t width, int64_t height);

// The train layout's left column: the video strip on top, list and chat below it.
struct TrainFrames
{
    PaneRect strip;
    PaneRect left;
    ColumnFrames column;
};
constexpr int64_t kTrainStripHeight = 180;
TrainFrames TrainColumn(double leftWidth, double height, int64_t stripHeight = kTrainStripHeight);

// The three-column layout after its view took a new size; the left column keeps its width.
struct ThreeColumnFrames
{
    PaneRect left;
    PaneRect center;
    PaneRect right;
};
ThreeColumnFrames ThreeColumnResize(double width, double height, double leftWidth, uint64_t videoTitleHeight);

} // namespace meeting
