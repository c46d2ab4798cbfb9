// The host's video level: twelve steps of frame rate and quality, one row set for moving
// pictures and one for documents (sharp text at a low rate). The level moves only by the
// viewers' feedback and by the host's own send backlog; whoever applies the values asks
// CheckChanged first, so a change of level or mode reaches the encoder exactly once.
#pragma once

#include <cstdint>

namespace vnchost {

class VideoParamCaculator
{
public:
    static constexpr int32_t kModeVideo = 1;
    static constexpr int32_t kModeDocument = 0;
    static constexpr int32_t kMaxLevel = 11;
    static constexpr int32_t kStartLevel = 2;

    // Document mode, the start level, changed.
    void Reset();
    // 1 the video rows, any other value the document rows; a change sets changed.
    void SetMode(int32_t mode);
    // One level up, at most 11.
    void UpFeedback();
    // step levels down, at least 0.
    void DownFeedback(int32_t step);
    // Half the level (rounded down).
    void DownFeedback();
    // Whether the values changed since the last call; clears the flag.
    bool CheckChanged();

    int32_t GetFrameRate() const;
    int32_t GetQuality() const;
    int32_t Level() const { return m_level; }
    bool IsVideoMode() const { return m_mode == kModeVideo; }

private:
    // Sets the level; whether it moved.
    bool MoveTo(int32_t level);
    void LogDown() const;

    int32_t m_mode = kModeDocument;
    int32_t m_level = kStartLevel;
    bool m_changed = true;
};

} // namespace vnchost
