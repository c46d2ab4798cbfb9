// Tight encoding, viewer side: fills, JPEG, and basic rectangles with the copy, palette or
// gradient filter, uncompressed or inflated through four zlib streams that run in step with
// the server's. Pixels go to the handler strip by strip as they are inflated. Buffers are
// sized to the rectangle, so any width decodes. A malformed rectangle (unknown form or
// filter, one-colour palette, palette index out of range, empty length, zlib data that fails
// or does not match the rectangle, a JPEG that does not decode to its size) ends the
// connection with a log line.
#pragma once

#include "WVncMP/rfb/encodings/Decoder.h"
#include "WVncMP/rfb/encodings/TightColour.h"
#include "WVncMP/rfb/encodings/TightJpeg.h"

#include <cstdint>
#include <memory>
#include <vector>

struct z_stream_s;

namespace rfb {

class vncDecodeTight : public Decoder
{
public:
    explicit vncDecodeTight(CMsgReader* reader);
    ~vncDecodeTight() override;

    // Throws rdr::BadDataException for a malformed rectangle.
    void readRect(const Rect& r, CMsgHandler* handler) override;

private:
    enum class Filter { kCopy, kPalette, kGradient };

    template <typename T>
    void readBasic(const Rect& r, uint8_t control, CMsgHandler* handler);
    void readJpeg(const Rect& r, CMsgHandler* handler);
    // Turns rows of filter input into rows of pixels.
    template <typename T>
    void filterRows(const uint8_t* in, int rows, int w, T* out);
    [[noreturn]] void fail(const Rect& r, const char* what);

    TightColour m_colour;
    Filter m_filter = Filter::kCopy;
    int m_nPaletteSize = 0;
    uint32_t m_palette[256] = {};
    // The gradient filter's previous row, three components per pixel.
    std::vector<uint16_t> m_prevRow;
    std::vector<uint16_t> m_thisRow;

    std::vector<uint8_t> m_data;
    std::vector<uint8_t> m_out;

    std::unique_ptr<z_stream_s> m_zs[4];
    bool m_zsActive[4] = {};

    TightJpegDecompressor m_jpeg;
};

} // namespace rfb
