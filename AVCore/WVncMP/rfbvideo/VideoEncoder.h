// The server side of the Video encoding: each rectangle becomes one compressed video frame of
// its area rounded down to multiples of 8 pixels. One codec instance serves frame after frame
// while the picture size, the viewer's pixel format, "codecID" and "qualityLevel" stay the
// same; a change reopens it at the next frame. A key frame is sent on "forceKeyFrame" and
// after 15 seconds without one. Any failure writes nothing and answers false, so that the
// area stays to be sent by the next update.
#pragma once

#include "rfbvideo/VideoFormats.h"

#include "WVncMP/rfb/encodings/Encoder.h"
#include "WVncMP/rfb/pixels/PixelFormat.h"

#include <cstdint>
#include <memory>

namespace rfb {

class VideoEncoder : public Encoder
{
public:
    // Header byte and frame: the most one rectangle's payload length may say.
    static constexpr uint32_t kMaxPayload = 4194304;
    // Frames of this size or more are logged as huge (and sent all the same).
    static constexpr uint32_t kHugeFrame = 1048576;
    // Milliseconds after the last key frame beyond which the next frame is a key frame.
    static constexpr uint32_t kKeyFrameIntervalMs = 14999;

    explicit VideoEncoder(SMsgWriter* writer);
    ~VideoEncoder() override;

    bool writeRect(const Rect& r, ImageGetter* ig, Rect* actual) override;

private:
    struct Opening
    {
        int width;
        int height;
        int codecId;
        int quality;
        int frameRate;
        PixelFormat pf;
    };

    // Closes a codec opened with other values, then opens one for these if none is open.
    bool ensureCodec(const Opening& o);
    void closeCodec();
    // The area's pixels in the viewer's format converted into the I420 buffer.
    bool convertPicture(const Rect& area, ImageGetter* ig);
    // Whether this frame must be a key frame; clears a honoured "forceKeyFrame".
    bool keyFrameDue();

    std::unique_ptr<uint8_t[]> m_output;
    EncoderHandle m_codec;
    int m_nCodecId = 0;
    // The codec the frames really are in: the codec layer opens H.264 in place of a codec it
    // has no encoder for, and the viewer must pick its decoder by what it gets.
    int m_nSentCodecId = 0;
    int m_nWidth = 0;
    int m_nHeight = 0;
    int m_nQuality = 0;
    int m_nFrames = 0;
    PixelFormat m_pf;
    uint64_t m_lastKeyFrameMs = 0;
    ConverterPtr m_converter;
    std::unique_ptr<uint8_t[]> m_i420;
};

} // namespace rfb
