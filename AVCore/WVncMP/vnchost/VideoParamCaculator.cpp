/*
 * Keeps one level that indexes either of two tables of frame rate and quality, the mode choosing
 * the table. Feedback passes a new level to MoveTo, which raises the changed flag only when the
 * level really moves, and CheckChanged hands that flag over once. The getters look the row up on
 * each call, so a mode switch keeps the level yet changes both values.
 */
#include "vnchost/VideoParamCaculator.h"

#include "log/Log.h"

#include <algorithm>

namespace vnchost {

namespace {

struct LevelEntry
{
    int32_t frameRate;
    int32_t quality;
};

// Documents keep a high quality and gain little from frames; video trades quality for rate.
constexpr LevelEntry kDocumentTable[VideoParamCaculator::kMaxLevel + 1] = {
    {1, 36}, {3, 36}, {5, 36}, {5, 41}, {6, 41}, {6, 43}, {7, 43}, {7, 44}, {8, 44}, {8, 45}, {8, 46}, {8, 47}};
constexpr LevelEntry kVideoTable[VideoParamCaculator::kMaxLevel + 1] = {
    {2, 30}, {5, 30}, {7, 30}, {9, 30}, {11, 31}, {13, 31}, {15, 31}, {17, 31}, {19, 32}, {21, 32}, {23, 32}, {25, 32}};

} // namespace

void VideoParamCaculator::Reset()
{
    m_mode = kModeDocument;
    m_level = kStartLevel;
    m_changed = true;
}

void VideoParamCaculator::SetMode(int32_t mode)
{
    // Compares the raw numbers, so going from 0 to 2 raises the flag although both use the
    // document rows.
    if (mode == m_mode)
        return;
    m_mode = mode;
    if (mode == kModeVideo)
        KES_LOGT("VideoParamCaculator::SetMode video");
    else
        KES_LOGT("VideoParamCaculator::SetMode document");
    m_changed = true;
}

// The getters index the tables with m_level unchecked, so callers must pass 0 to kMaxLevel. At
// either limit the level stays equal, and nothing is flagged or logged.
bool VideoParamCaculator::MoveTo(int32_t level)
{
    if (level == m_level)
        return false;
    m_level = level;
    m_changed = true;
    return true;
}

void VideoParamCaculator::UpFeedback()
{
    if (MoveTo(std::min(m_level + 1, kMaxLevel)))
        KES_LOGT("VideoParamCaculator::UpFeedback adjust level:%d, frameRate:%d, quality:%d", m_level, GetFrameRate(),
                 GetQuality());
}

void VideoParamCaculator::DownFeedback(int32_t step)
{
    // A negative step would raise the level; the level never leaves its table either way.
    if (MoveTo(std::clamp(m_level - std::max(step, 0), 0, kMaxLevel)))
        LogDown();
}

void VideoParamCaculator::DownFeedback()
{
    // Level 11 falls to 5, then 2, 1 and 0.
    if (MoveTo(m_level / 2))
        LogDown();
}

void VideoParamCaculator::LogDown() const
{
    KES_LOGT("VideoParamCaculator::DownFeedback adjust level:%d, frameRate:%d, quality:%d", m_level, GetFrameRate(),
             GetQuality());
}

bool VideoParamCaculator::CheckChanged()
{
    const bool changed = m_changed;
    m_changed = false;
    return changed;
}

int32_t VideoParamCaculator::GetFrameRate() const
{
    return (IsVideoMode() ? kVideoTable : kDocumentTable)[m_level].frameRate;
}

int32_t VideoParamCaculator::GetQuality() const
{
    return (IsVideoMode() ? kVideoTable : kDocumentTable)[m_level].quality;
}

} // namespace vnchost
