// Tight encoding, server side. Every rectangle is split into sub-rectangles, each sent as a
// rectangle of its own: large single-colour areas as fills, the rest in pieces of at most
// 65,536 pixels and 2,048 pixels width as a two-colour bitmap, palette indices, JPEG (smooth,
// many-coloured areas) or zlib-compressed full colour, through four zlib streams that last as
// long as the encoder. A sub-rectangle's header goes out only once its data is complete, so a
// compression failure never leaves half a rectangle in the stream.
#pragma once

#include "WVncMP/rfb/encodings/Encoder.h"
#include "WVncMP/rfb/encodings/TightColour.h"
#include "WVncMP/rfb/encodings/TightJpeg.h"
#include "WVncMP/rfb/encodings/TightPalette.h"

#include <cstdint>
#include <memory>
#include <vector>

struct z_stream_s;

namespace rfb {

class vncEncodeTight : public Encoder
{
public:
    // Without a compression level from the viewer zlib runs at this one; the sub-rectangle
    // sizes always follow it. JPEG goes only to a viewer that announced a quality level, and
    // never below this one: the server's own quality applies within what the viewer allows.
    static constexpr int kCompressLevel = 9;
    static constexpr int kQualityLevel = 6;

    explicit vncEncodeTight(SMsgWriter* writer);
    ~vncEncodeTight() override;

    // False, with nothing written, only when the rectangle is too large for a work image.
    // Throws rdr::Exception "Tight: compression failed" when zlib fails (nothing of that
    // sub-rectangle written).
    bool writeRect(const Rect& r, ImageGetter* ig, Rect* actual) override;
    // Rectangles writeRect would send for r; 0 (unknown) when the single-colour search
    // applies, that is above 4,095 pixels.
    int countRects(const Rect& r) override;

private:
    template <typename T>
    void encodeArea(int x, int y, int w, int h);
    template <typename T>
    void splitBySize(int x, int y, int w, int h);
    template <typename T>
    void sendSubrect(int x, int y, int w, int h);
    template <typename T>
    void sendFill(int x, int y, int w, int h, T colour);
    template <typename T>
    bool isSolid(int x, int y, int w, int h, T colour) const;
    template <typename T>
    void findBestSolidArea(int x, int y, int maxW, int maxH, T colour, int* bw, int* bh) const;
    template <typename T>
    void extendSolidArea(int x0, int y0, int w0, int h0, T colour, int* bx, int* by, int* bw,
                         int* bh) const;
    // Answers 1 (one colour), 2 (two: background and foreground set), k > 2 (a palette of k,
    // with every pixel's index written to indices) or 0 (too many colours).
    template <typename T>
    int countColours(const T* pixels, int n, int maxColours, uint8_t* indices);
    template <typename T>
    const T* pixelAt(int x, int y) const
    {
        return reinterpret_cast<const T*>(m_pWork) + static_cast<size_t>(y - m_origin.y) * m_nWorkStride +
               (x - m_origin.x);
    }

    // Runs data through zlib stream s at the level, appending the compact length to the
    // header; short blocks come back as they are. Answers the bytes to send.
    const uint8_t* compress(int s, int level, const uint8_t* data, size_t n, size_t* outLength);
    void appendColour(uint32_t raw);
    void emit(const Rect& r, const uint8_t* data, size_t length);

    TightColour m_colour;
    // The rectangle being encoded, addressed by framebuffer coordinates: rows packed in the
    // writer's buffer, or the source's own rows lent in place, m_nWorkStride pixels apart.
    const uint8_t* m_pWork = nullptr;
    int m_nWorkStride = 0;
    Point m_origin;

    std::vector<uint8_t> m_pixels;
    std::vector<uint8_t> m_indices;
    std::vector<uint8_t> m_out;
    std::vector<uint8_t> m_header;

    TightPalette m_palette;
    uint32_t m_monoBackground = 0;
    uint32_t m_monoForeground = 0;

    std::unique_ptr<z_stream_s> m_zs[4];
    bool m_zsActive[4] = {};
    int m_zsLevel[4] = {};

    TightJpegCompressor m_jpeg;
    // This rectangle's zlib levels (the viewer's compression level) and JPEG quality level
    // (-1: no JPEG).
    int m_nZlibLevel = kCompressLevel;
    int m_nQuality = -1;
};

} // namespace rfb
