// Decides the encoder's picture size, frame rate and bitrate from a profile (0 manual, 1-3
// automatic with at most 30, 20 or 15 fps), the user's requested parameters, the size of the
// window showing the video and the bitrate that bandwidth adaptation allows, and tells the
// adaptation listener the range it works in. No lock: its owner serialises the calls.
#pragma once

#include "WVideo/IBandwidthAdaptationRangeChange.h"

#include <cstdint>

namespace WVideo {

struct VideoScaleParam
{
    uint16_t width = 0;
    uint16_t height = 0;
    uint16_t frameRate = 0;
    uint32_t bitRate = 0; // bit/s
    bool operator==(const VideoScaleParam&) const = default;
};

class VideoParamScale
{
public:
    static constexpr int kLevels = 7;
    static constexpr int kColumns = 7;
    // kbit/s by size level (rows) and frame-rate column (5, 10, 15, 18, 20, 25, 30 fps).
    static const uint16_t kBitRateTable[kLevels][kColumns];
    static const uint16_t kColumnFps[kColumns];
    // Reference sizes of the size levels.
    static const uint16_t kLevelSize[kLevels][2];

    VideoParamScale();
    virtual ~VideoParamScale() = default;

    void SetStreamId(int32_t id) { m_nStreamId = id; }
    void SetProfile(uint32_t profile);
    void SetUserEncParam(const VideoScaleParam& param);
    void SetWndSize(uint16_t width, uint16_t height);
    void SetBitRate(uint32_t bitrate);
    void SetVideoMinBitRate(uint32_t bitrate);
    // Not owned; null detaches.
    void SetListener(IBandwidthAdaptationRangeChange* listener);
    void GetOutParam(VideoScaleParam* out) const;

    // The column of a frame rate; -1 (logged) above 30.
    int FrameRateIndex(uint32_t fps) const;
    static int LevelOf(uint32_t pixels);
    // About the target area in the user's aspect ratio, in whole eighths of the user size
    // rounded up, multiples of 8 and at most 2040. The user size is at least 8 x 8.
    static void FitSize(uint32_t tw, uint32_t th, uint32_t sw, uint32_t sh, uint16_t* w, uint16_t* h);

    uint32_t MaxBitRate() const { return m_nMaxBitRate; }
    int CurrentLevel() const { return m_nCurLevel; }
    int SizeLevel() const { return m_nSizeLevel; }
    uint16_t WndWidth() const { return m_nWndWidth; }
    uint16_t WndHeight() const { return m_nWndHeight; }

private:
    bool Automatic() const { return m_nProfile != 0; }
    void UpdateMaxBitRate();
    uint32_t ScaleBitRate() const;
    void StepLevel();
    void PickFrameRate();
    void FitOutput(uint32_t tw, uint32_t th);
    static uint32_t Table(int level, int column) { return kBitRateTable[level][column] * 1000u; }

    int32_t m_nStreamId = -1;
    uint32_t m_nProfile = 1;
    VideoScaleParam m_user{1920, 1080, 30, 3000000};
    VideoScaleParam m_out;
    uint16_t m_nWndWidth = 1920;
    uint16_t m_nWndHeight = 1080;
    int m_nHighColumn = 6;
    int m_nLowColumn = 1;
    int m_nSizeLevel = 6;
    uint32_t m_nMaxBitRate = 0;
    uint32_t m_nMinBitRate = 80000;
    int m_nCurLevel = 6;
    IBandwidthAdaptationRangeChange* m_pListener = nullptr;
};

} // namespace WVideo
