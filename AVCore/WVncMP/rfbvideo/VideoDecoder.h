// The viewer side of the Video encoding: each rectangle carries one compressed video frame,
// decoded through the codec layer and converted to the viewer's pixel format. The decoder
// always consumes exactly the rectangle's payload, so a frame it cannot decode (no decoder
// for the codec, a corrupt frame) is skipped and the stream stays in step. A payload length
// beyond what any encoder sends ends the connection as bad data, before anything is read or
// allocated for it; a rectangle larger than any video picture can be is skipped unopened, and
// the converted picture's memory is taken only once a picture has decoded.
#pragma once

#include "rfbvideo/VideoFormats.h"

#include "WVncMP/rfb/encodings/Decoder.h"
#include "WVncMP/rfb/pixels/PixelFormat.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace rdr {
class InStream;
}

namespace rfb {

class VideoDecoder : public Decoder
{
public:
    explicit VideoDecoder(CMsgReader* reader);
    ~VideoDecoder() override;

    // Throws rdr::BadDataException for a payload length above VideoEncoder::kMaxPayload and
    // rdr::EndOfStream when the input ends inside the payload.
    void readRect(const Rect& r, CMsgHandler* handler) override;

private:
    // Closes a decoder opened for other values, then opens one for these if none is open.
    bool ensureDecoder(int codecId, int width, int height, const PixelFormat& pf);
    void closeDecoder();
    // The converted picture's buffer of this many bytes, made on first use; null without memory.
    uint8_t* pictureBuffer(size_t bytes);
    // The frame's bytes: where they lie in the input stream's buffer when they are all there
    // (the stream is left before them), else read into a buffer of this decoder's that grows
    // only with what really arrives (the stream is left after them).
    const uint8_t* frameBytes(rdr::InStream* is, size_t length, bool* inPlace);

    CMsgHandler* m_handler = nullptr;
    DecoderHandle m_codec;
    int m_nCodecId = 0;
    int m_nWidth = 0;
    int m_nHeight = 0;
    PixelFormat m_pf;
    int m_nFrames = 0;
    ConverterPtr m_converter;
    std::unique_ptr<uint8_t[]> m_picture;
    size_t m_nPictureBytes = 0;
    std::vector<uint8_t> m_frame;
};

} // namespace rfb
