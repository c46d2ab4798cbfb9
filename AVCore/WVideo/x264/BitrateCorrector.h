// Keeps a constant-quantiser encoder near its target bitrate: it watches one-second windows of
// output and picks a new quality from a curve when windows stay too large or too small.
#pragma once

#include <cstdint>

class CBitrateCorrector
{
public:
    // Normalised bitrate: the target scaled to 320 x 240 at 15 frames per second.
    static int32_t NormalisedBitrate(int32_t bitrate, int32_t width, int32_t height,
                                     int32_t frameRate);
    // The quality curve, interpolated and clamped to 10..95.
    static int32_t QualityFor(int32_t normalisedBitrate);

    CBitrateCorrector(int32_t width, int32_t height, int32_t bitrate, int32_t frameRate);

    // Feeds one encoded frame's length; true when the quality should change.
    bool AddFrame(uint32_t bytes);

    int32_t Quality() const { return m_quality; }
    int32_t Normalised() const { return m_normalised; }
    // Set while the current window has passed twice the target: the encoder skips frames.
    bool FarOver() const { return m_farOver != 0; }

private:
    uint32_t m_frames = 0;
    int32_t m_bytes = 0;
    uint8_t m_farOver = 0;
    uint8_t m_over = 0;
    int32_t m_lowCount = 0;
    int32_t m_lowLargestBits = 0;
    int32_t m_highCount = 0;
    int32_t m_overFrames = 0;
    int32_t m_width;
    int32_t m_height;
    int32_t m_bitrate;
    int32_t m_frameRate;
    int32_t m_normalised;
    int32_t m_quality = 80;
};
