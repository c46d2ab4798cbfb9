/*
 * Chooses the size, frame rate and bitrate to encode with from the user's wishes, the window size
 * and the available bitrate. In automatic mode UpdateMaxBitRate sets the allowed columns and top
 * level, StepLevel moves the size level to suit the bitrate, and PickFrameRate then takes the best
 * rate at that level. Otherwise the user's values hold, shrunk only to fit a smaller window.
 * Results collect in m_out, and the listener hears of range and bitrate changes.
 */
#include "WVideo/proc/VideoParamScale.h"

#include "WVideo/WVideoLog.h"

#include <algorithm>
#include <cmath>

namespace WVideo {

// Rows follow kLevelSize and columns follow kColumnFps: 640 x 480 at 15 fps is row 2, column 2, or
// 360. Values must rise along every row and down every column, because the searches in StepLevel
// and PickFrameRate stop at the first entry that fails.
const uint16_t VideoParamScale::kBitRateTable[kLevels][kColumns] = {
    {50, 100, 150, 180, 200, 250, 300},
    {87, 173, 261, 314, 346, 434, 521},
    {120, 240, 360, 432, 460, 600, 720},
    {187, 375, 563, 675, 700, 900, 1125},
    {239, 479, 719, 863, 900, 1100, 1400},
    {384, 768, 1153, 1383, 1537, 1921, 2305},
    {480, 960, 1440, 1728, 1920, 2400, 3000},
};
const uint16_t VideoParamScale::kColumnFps[kColumns] = {5, 10, 15, 18, 20, 25, 30};
const uint16_t VideoParamScale::kLevelSize[kLevels][2] = {
    {320, 240}, {480, 360}, {640, 480}, {900, 640}, {1280, 720}, {1440, 900}, {1920, 1080},
};

namespace {

uint32_t Area(uint32_t w, uint32_t h)
{
    return w * h;
}

// Each tripling of x doubles the result.
double Growth(double x)
{
    return std::pow(2.0, std::log(x) / std::log(3.0));
}

} // namespace

VideoParamScale::VideoParamScale()
{
    UpdateMaxBitRate();
    m_out = m_user;
}

// Rounds up to the next column: 12 fps gives index 2, the 15 fps column. Above 30 the result is
// -1, which callers must not use as an index.
int VideoParamScale::FrameRateIndex(uint32_t fps) const
{
    static const uint32_t kBelow[kColumns] = {6, 11, 16, 19, 21, 26, 31};
    for (int i = 0; i < kColumns; ++i)
        if (fps < kBelow[i])
            return i;
    WVIDEO_LOG("unsupport fps ,stmid[%d] wFps[%u].", m_nStreamId, fps);
    return -1;
}

int VideoParamScale::LevelOf(uint32_t pixels)
{
    // Lower area bounds of levels 6 down to 1. Most equal the area in kLevelSize, but level 3
    // already starts at 480,000 pixels, below its 900 x 640.
    static const uint32_t kFrom[kLevels - 1] = {2073600, 1296000, 921600, 480000, 307200, 172800};
    for (int i = 0; i < kLevels - 1; ++i)
        if (pixels >= kFrom[i])
            return kLevels - 1 - i;
    return 0;
}

// Finds a size with about the area of tw x th in the shape of sw x sh, rounded up to eighths of
// the user size. For 640 x 480 and a 1280 x 720 user, the ideal 739 x 415 becomes 800 x 450, then
// 800 x 448.
void VideoParamScale::FitSize(uint32_t tw, uint32_t th, uint32_t sw, uint32_t sh, uint16_t* w, uint16_t* h)
{
    const uint32_t stepW = sw / 8;
    const uint32_t stepH = sh / 8;
    if (stepW == 0 || stepH == 0) {
        // Below the eighth-step there is nothing to fit: keep the user size.
        *w = static_cast<uint16_t>(sw);
        *h = static_cast<uint16_t>(sh);
        return;
    }
    const double target = static_cast<double>(tw) * th;
    const double e = std::sqrt(target * sw / sh);
    const auto ew = static_cast<uint32_t>(e);
    const auto eh = static_cast<uint32_t>(target / e);
    uint32_t fw = stepW * static_cast<uint32_t>(std::ceil(static_cast<double>(ew) / stepW));
    uint32_t fh = stepH * static_cast<uint32_t>(std::ceil(static_cast<double>(eh) / stepH));
    // Both sides end as multiples of 8; the cap keeps to that, as 2040 is 255 * 8.
    fw = std::min<uint32_t>(fw & ~7u, 2040);
    fh = std::min<uint32_t>(fh & ~7u, 2040);
    *w = static_cast<uint16_t>(fw);
    *h = static_cast<uint16_t>(fh);
}

void VideoParamScale::UpdateMaxBitRate()
{
    if (m_nProfile > 3) {
        WVIDEO_LOG("invalid profile,stmid[%d] prfile[%u].", m_nStreamId, m_nProfile);
        return;
    }
    if (m_nProfile == 0) {
        m_nHighColumn = 6;
        m_nLowColumn = 0;
    } else {
        static const int kCap[4] = {6, 6, 4, 2};
        // The cap is a column: 30, 20 and 15 fps for profiles 1, 2 and 3. A 25 fps request under
        // profile 2 is column 5, so it is held to column 4.
        const int cap = kCap[m_nProfile];
        const int index = FrameRateIndex(m_user.frameRate);
        m_nLowColumn = 1;
        // Above 30 fps there is no column: such a rate counts as the profile's highest.
        m_nHighColumn = (index >= 0 && index <= cap) ? index : cap;
    }
    // The smaller area decides: a 1280 x 720 picture in a 640 x 480 window is level 2.
    m_nSizeLevel = LevelOf(std::min(Area(m_nWndWidth, m_nWndHeight), Area(m_user.width, m_user.height)));
    const uint32_t max = Table(m_nSizeLevel, m_nHighColumn);
    if (max != m_nMaxBitRate) {
        m_nMaxBitRate = max;
        if (m_pListener)
            m_pListener->OnBandwidthAdaptationRange(m_nMinBitRate, m_nMaxBitRate, Automatic());
    }
    // Only lowers the current level; raising it is left to StepLevel, which needs the bitrate to
    // justify it.
    if (m_nSizeLevel < m_nCurLevel)
        m_nCurLevel = m_nSizeLevel;
}

void VideoParamScale::SetProfile(uint32_t profile)
{
    WVIDEO_LOG("set profile,stmid[%d] prfile[%u].", m_nStreamId, profile);
    if (profile > 3 || profile == m_nProfile)
        return;
    m_nProfile = profile;
    UpdateMaxBitRate();
    // Sent even if the maximum stayed the same, since the automatic flag may have changed. A
    // changed maximum therefore gives two range notices. m_out is left alone until a later setter
    // recalculates it.
    if (m_pListener)
        m_pListener->OnBandwidthAdaptationRange(m_nMinBitRate, m_nMaxBitRate, profile != 0);
}

// Takes the larger of two estimates. c1 grows with frame rate and area, 15 fps at 320 x 240 giving
// 150,000, and is capped at the user's bitrate. c2 shrinks the user's bitrate by area: a third of
// the area leaves about half.
uint32_t VideoParamScale::ScaleBitRate() const
{
    const double area = static_cast<double>(m_out.width) * m_out.height;
    // An empty output would otherwise lead to a division by zero below.
    if (area <= 0)
        return m_user.bitRate;
    uint64_t c1 = static_cast<uint64_t>(m_out.frameRate) *
                  static_cast<uint64_t>(std::floor(Growth(area / 76800.0) * 10000.0));
    c1 = std::min<uint64_t>(c1, m_user.bitRate);
    const double userArea = static_cast<double>(m_user.width) * m_user.height;
    const auto c2 = static_cast<uint64_t>(std::floor(m_user.bitRate / Growth(userArea / area)));
    return static_cast<uint32_t>(std::max(c1, c2));
}

void VideoParamScale::FitOutput(uint32_t tw, uint32_t th)
{
    FitSize(tw, th, m_user.width, m_user.height, &m_out.width, &m_out.height);
}

// Drops while the bitrate is under the level's lowest allowed column and climbs while it is over
// the highest. Between the two the level stays, which damps flipping between sizes. At level 2
// with columns 1 to 2, that band runs from entry 240 to entry 360.
void VideoParamScale::StepLevel()
{
    const uint32_t br = m_out.bitRate;
    const int lo = m_nLowColumn;
    // Capped at the 25 fps column, so the size can grow before the bitrate covers 30 fps.
    const int hi = std::min(m_nHighColumn, 5);
    if (br < Table(m_nCurLevel, lo) && m_nCurLevel > 0) {
        --m_nCurLevel;
        while (m_nCurLevel >= 1 && br < Table(m_nCurLevel, lo))
            --m_nCurLevel;
    } else {
        while (m_nCurLevel < m_nSizeLevel && m_nCurLevel < kLevels - 1 && br > Table(m_nCurLevel, hi))
            ++m_nCurLevel;
    }
    FitOutput(kLevelSize[m_nCurLevel][0], kLevelSize[m_nCurLevel][1]);
}

void VideoParamScale::PickFrameRate()
{
    int passed = -1;
    for (int column = m_nLowColumn; column <= m_nHighColumn; ++column) {
        if (m_out.bitRate < Table(m_nCurLevel, column))
            break;
        passed = column;
    }
    // The last column the bitrate reached wins; if it reached none, the lowest allowed rate is
    // used. At level 2, a bitrate between entries 360 and 432 gives 15 fps.
    m_out.frameRate = kColumnFps[passed >= 0 ? passed : m_nLowColumn];
}

void VideoParamScale::SetUserEncParam(const VideoScaleParam& param)
{
    const uint32_t previous = m_out.bitRate;
    m_user = param;
    WVIDEO_LOG("userEncParam stmid[%d] w[%u] h[%u] fsp[%u]\n", m_nStreamId, m_user.width,
               m_user.height, m_user.frameRate);
    // Clears the low three bits, so 1366 becomes 1360.
    m_user.width &= ~7u;
    m_user.height &= ~7u;
    m_out = m_user;
    if (!Automatic()) {
        if (Area(m_nWndWidth, m_nWndHeight) < Area(m_user.width, m_user.height)) {
            FitOutput(m_nWndWidth, m_nWndHeight);
            m_out.bitRate = ScaleBitRate();
        }
        return;
    }
    UpdateMaxBitRate();
    // Starting from the maximum lets StepLevel climb to m_nSizeLevel.
    m_out.bitRate = m_nMaxBitRate;
    StepLevel();
    // Rounding up in FitSize can reach another level: a level 2 target for a 1920 x 1080 user
    // becomes 960 x 536, which counts as level 3. The frame rate is then picked for the real size.
    m_nCurLevel = LevelOf(Area(m_out.width, m_out.height));
    PickFrameRate();
    if (m_out.bitRate != previous && m_pListener)
        m_pListener->OnEncodeBitrate(m_out.bitRate);
}

void VideoParamScale::SetWndSize(uint16_t width, uint16_t height)
{
    // Smaller windows, including 0 x 0, count as 320 x 240.
    if (Area(width, height) < 76800) {
        width = 320;
        height = 240;
    }
    if (width == m_nWndWidth && height == m_nWndHeight)
        return;
    WVIDEO_LOG("SetWndSize stmid[%d] w[%u] h[%u]\n", m_nStreamId, width, height);
    m_nWndWidth = width;
    m_nWndHeight = height;
    if (!Automatic()) {
        if (Area(m_user.width, m_user.height) < Area(width, height)) {
            m_out = m_user;
        } else {
            FitOutput(width, height);
            m_out.bitRate = ScaleBitRate();
        }
        return;
    }
    // Saved first, because UpdateMaxBitRate overwrites it.
    const uint32_t previousMax = m_nMaxBitRate;
    const uint32_t previous = m_out.bitRate;
    UpdateMaxBitRate();
    // A bitrate above the new maximum must come down, and one that stood at the old maximum
    // follows it up or down. A lower one set through SetBitRate is kept, along with its size and
    // frame rate.
    if (m_nMaxBitRate < m_out.bitRate || m_out.bitRate == previousMax) {
        m_out.bitRate = m_nMaxBitRate;
        StepLevel();
        PickFrameRate();
    }
    if (m_out.bitRate != previous && m_pListener)
        m_pListener->OnEncodeBitrate(m_out.bitRate);
}

// Sends no OnEncodeBitrate, unlike the size and parameter setters. Values above the maximum are
// cut to it, so repeated high values change nothing.
void VideoParamScale::SetBitRate(uint32_t bitrate)
{
    if (!Automatic())
        return;
    const uint32_t capped = std::min(bitrate, m_nMaxBitRate);
    if (capped == m_out.bitRate)
        return;
    m_out.bitRate = capped;
    StepLevel();
    PickFrameRate();
}

void VideoParamScale::SetVideoMinBitRate(uint32_t bitrate)
{
    WVIDEO_LOG("SetVideoMinBitRate,dwVideMinBitRate = %u", bitrate);
    if (bitrate == m_nMinBitRate)
        return;
    // The minimum is only reported to the listener; the choices of level and frame rate do not use
    // it.
    m_nMinBitRate = bitrate;
    if (m_pListener)
        m_pListener->OnBandwidthAdaptationRange(bitrate, m_nMaxBitRate, Automatic());
}

void VideoParamScale::SetListener(IBandwidthAdaptationRangeChange* listener)
{
    m_pListener = listener;
    // A new listener gets the current range at once, as later notices come only with changes.
    if (listener)
        listener->OnBandwidthAdaptationRange(m_nMinBitRate, m_nMaxBitRate, Automatic());
}

void VideoParamScale::GetOutParam(VideoScaleParam* out) const
{
    if (out)
        *out = m_out;
}

} // namespace WVideo
