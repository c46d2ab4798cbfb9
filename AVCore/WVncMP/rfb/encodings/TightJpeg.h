// JPEG for Tight rectangles through libjpeg. Each encoder and decoder owns its own compressor
// or decompressor with its own memory destination or source, so connections never share
// JPEG state. Pixels in formats whose colour bytes libjpeg-turbo reads directly (32-bit,
// maxima 255, byte-aligned shifts) skip the conversion to RGB rows.
#pragma once

#include "WVncMP/rfb/encodings/TightColour.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace rfb {

class TightJpegCompressor
{
public:
    TightJpegCompressor();
    ~TightJpegCompressor();
    TightJpegCompressor(const TightJpegCompressor&) = delete;
    TightJpegCompressor& operator=(const TightJpegCompressor&) = delete;

    // Compresses w x h raw pixels (rows packed) of a 16- or 32-bit format at the quality into
    // out. Answers the JPEG's length, or 0 when it would not fit in capacity bytes or libjpeg
    // failed.
    size_t compress(const void* pixels, int w, int h, const TightColour& colour, int quality,
                    uint8_t* out, size_t capacity);

private:
    struct State;
    std::unique_ptr<State> m_pState;
    std::vector<uint8_t> m_row;
};

class TightJpegDecompressor
{
public:
    TightJpegDecompressor();
    ~TightJpegDecompressor();
    TightJpegDecompressor(const TightJpegDecompressor&) = delete;
    TightJpegDecompressor& operator=(const TightJpegDecompressor&) = delete;

    // Receives bands of decoded rows: the first row's index, the number of rows and the raw
    // pixels in the viewer's format, rows packed.
    class Sink
    {
    public:
        virtual ~Sink() = default;
        virtual void rows(int y, int count, const uint8_t* pixels) = 0;
    };

    // Decodes a JPEG that must be exactly w x h with three components into a true-colour
    // format, handing the rows to sink in bands. False, after whatever bands went out, when
    // the data is not such a JPEG or does not decode.
    bool decompress(const uint8_t* data, size_t length, int w, int h, const TightColour& colour,
                    Sink* sink);

private:
    struct State;
    std::unique_ptr<State> m_pState;
    std::vector<uint8_t> m_rgb;
    std::vector<uint8_t> m_pixels;
};

} // namespace rfb
