// Windows are frame-rate frames long, i.e. one second of video; the correction waits for two
// high windows (or ten low ones) in a row so a single scene change does not move the quality.
#include "WVideo/x264/BitrateCorrector.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstddef>
#include <iterator>

namespace {

// QualityFor walks the points from the front and interpolates between neighbours, so they must be
// in ascending bitrate order.
struct CurvePoint
{
    int64_t bitrate;
    int32_t quality;
};

// The first and last rows also act as the clamps: anything below 20000 gets quality 10 and
// anything above 5120000 gets 95.
constexpr CurvePoint kCurve[] = {
    {20000, 10}, {64000, 35}, {128000, 50}, {256000, 60},
    {512000, 70}, {1024000, 80}, {5120000, 95},
};

} // namespace

// The constant is 320 * 240 * 15, the reference pixel rate. For example, 512000 bits at 640 x 480
// and 15 frames gives 4608000 pixels per second, a factor of 0.25, and so 128000, which the curve
// maps to quality 50.
int32_t CBitrateCorrector::NormalisedBitrate(int32_t bitrate, int32_t width, int32_t height,
                                             int32_t frameRate)
{
    const double pixelsPerSecond =
        static_cast<double>(width) * static_cast<double>(height) * static_cast<double>(frameRate);
    if (pixelsPerSecond <= 0)
        return 0;
    const double n = static_cast<double>(bitrate) * (1152000.0 / pixelsPerSecond);
    // Clamped before the cast, because converting an out-of-range double to an integer is
    // undefined.
    return static_cast<int32_t>(std::clamp(n, -2147483648.0, 2147483647.0));
}

int32_t CBitrateCorrector::QualityFor(int32_t value)
{
    constexpr size_t n = std::size(kCurve);
    if (value < kCurve[0].bitrate)
        return kCurve[0].quality;
    if (value > kCurve[n - 1].bitrate)
        return kCurve[n - 1].quality;
    // The two range checks above ensure that a larger point is never the first one, so i - 1 is
    // valid. For 96000 the neighbours are 64000 and 128000: 35 + 32000 * 15 / 64000 = 42.
    for (size_t i = 0; i < n; ++i) {
        if (kCurve[i].bitrate == value)
            return kCurve[i].quality;
        if (kCurve[i].bitrate > value) {
            const CurvePoint& lo = kCurve[i - 1];
            const CurvePoint& hi = kCurve[i];
            return static_cast<int32_t>(lo.quality + (value - lo.bitrate) *
                                                         (hi.quality - lo.quality) /
                                                         (hi.bitrate - lo.bitrate));
        }
    }
    return kCurve[n - 1].quality;
}

CBitrateCorrector::CBitrateCorrector(int32_t width, int32_t height, int32_t bitrate,
                                     int32_t frameRate)
    : m_width(width), m_height(height), m_bitrate(bitrate), m_frameRate(frameRate),
      m_normalised(NormalisedBitrate(bitrate, width, height, frameRate))
{
    m_quality = QualityFor(m_normalised);
}

// Adds one frame to the window and decides only on the window's last frame. True means the
// normalised bitrate was recomputed; the quality may still come out the same, so the caller has to
// compare it.
bool CBitrateCorrector::AddFrame(uint32_t bytes)
{
    // Wider than the window's own counter so a burst of huge frames cannot wrap it.
    const int64_t windowBytes = static_cast<int64_t>(m_bytes) + bytes;
    m_bytes = static_cast<int32_t>(std::min<int64_t>(windowBytes, INT32_MAX));
    const uint64_t bits = static_cast<uint64_t>(m_bytes) * 8;
    const double target = static_cast<double>(m_bitrate);
    // A frame of zero bytes leaves the total as it was, so both flags stand, yet it still counts
    // towards the window's length.
    if (bytes > 0) {
        m_over = static_cast<double>(bits) > 1.5 * target ? 1 : 0;
        m_farOver = static_cast<double>(bits) > 2.0 * target ? 1 : 0;
    }
    // Counts the frames spent over the limit, and carries on from a first high window into the
    // second.
    if (m_over)
        ++m_overFrames;
    ++m_frames;
    if (m_frames < static_cast<uint32_t>(std::max(m_frameRate, 1)))
        return false;

    bool changed = false;
    if (m_over) {
        if (m_highCount >= 1) {
            // The earlier the windows ran over, the stronger the cut. At 15 frames per second,
            // passing the limit at the tenth frame of both windows counts 6 + 6 frames, so the
            // factor is 1 - 12 / 30 = 0.6.
            const double factor =
                1.0 - static_cast<double>(m_overFrames) / (2.0 * static_cast<double>(m_frameRate));
            m_normalised = std::max<int32_t>(
                20000, static_cast<int32_t>(static_cast<double>(m_normalised) * factor));
            m_quality = QualityFor(m_normalised);
            changed = true;
            m_highCount = 0;
            m_overFrames = 0;
        } else {
            m_highCount = 1;
        }
    } else {
        m_highCount = 0;
        m_overFrames = 0;
    }

    if (static_cast<double>(bits) < 0.7 * target) {
        // Read before the increment, so nine earlier low windows make this one the tenth.
        const bool tenth = m_lowCount >= 9;
        ++m_lowCount;
        m_lowLargestBits = std::max<int32_t>(
            m_lowLargestBits, static_cast<int32_t>(std::min<uint64_t>(bits, INT32_MAX)));
        if (tenth) {
            // A silent stream (no bits at all) may grow by the full step.
            const double largest = static_cast<double>(m_lowLargestBits);
            // Scales so that the largest of the low windows would reach 70% of the target, by at
            // most half. With a target of 1000000 and a largest window of 560000 bits, the ratio
            // is 140000 / 560000 + 1 = 1.25.
            const double ratio =
                largest > 0 ? std::min(1.5, (0.7 * target - largest) / largest + 1.0) : 1.5;
            m_normalised = static_cast<int32_t>(
                std::min(10000000.0, std::floor(static_cast<double>(m_normalised) * ratio)));
            m_quality = QualityFor(m_normalised);
            changed = true;
            m_lowCount = 0;
            m_lowLargestBits = 0;
        }
    } else {
        m_lowCount = 0;
        m_lowLargestBits = 0;
    }

    // Only the window's own state is cleared; the runs of high and low windows carry over.
    // Clearing m_farOver lets the encoder code pictures again.
    m_frames = 0;
    m_bytes = 0;
    m_over = 0;
    m_farOver = 0;
    return changed;
}
