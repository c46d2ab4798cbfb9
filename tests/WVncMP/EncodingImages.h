// Desktop-like test pictures for the rectangle encodings, drawn into a pixel buffer of any
// true-colour format: text, photographs, gradients, solid areas and their mixture. Shared by
// the encoding tests, the interoperability tests and the encoding benchmark.
#pragma once

#include "WVncMP/rfb/pixels/PixelBuffer.h"
#include "WVncMP/rfb/pixels/PixelFormat.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>

namespace encimg {

inline rfb::PixelFormat rgb888() { return rfb::PixelFormat(32, 24, false, true, 255, 255, 255, 16, 8, 0); }
inline rfb::PixelFormat rgb888be() { return rfb::PixelFormat(32, 24, true, true, 255, 255, 255, 16, 8, 0); }
inline rfb::PixelFormat bgr888() { return rfb::PixelFormat(32, 24, false, true, 255, 255, 255, 0, 8, 16); }
// Colour in the upper three bytes: ZRLE's "last three bytes" on little-endian.
inline rfb::PixelFormat rgb888high() { return rfb::PixelFormat(32, 24, false, true, 255, 255, 255, 24, 16, 8); }
// Not 24-bit colour: Tight sends whole 4-byte pixels, ZRLE 4-byte compressed pixels.
inline rfb::PixelFormat rgb101010() { return rfb::PixelFormat(32, 30, false, true, 1023, 1023, 1023, 20, 10, 0); }
inline rfb::PixelFormat rgb565() { return rfb::PixelFormat(16, 16, false, true, 31, 63, 31, 11, 5, 0); }
inline rfb::PixelFormat rgb565be() { return rfb::PixelFormat(16, 16, true, true, 31, 63, 31, 11, 5, 0); }
inline rfb::PixelFormat bgr233() { return rfb::PixelFormat(8, 8, false, true, 7, 7, 3, 0, 3, 6); }

struct NamedFormat
{
    const char* name;
    rfb::PixelFormat pf;
};

inline const NamedFormat kFormats[] = {
    {"rgb888", rgb888()},     {"rgb888be", rgb888be()}, {"bgr888", bgr888()},
    {"rgb888high", rgb888high()}, {"rgb101010", rgb101010()}, {"rgb565", rgb565()},
    {"rgb565be", rgb565be()}, {"bgr233", bgr233()},
};

// A pixel's value from 8-bit components, scaled to the format's maxima.
inline uint32_t pixelValue(const rfb::PixelFormat& pf, unsigned r, unsigned g, unsigned b)
{
    return ((r * pf.redMax + 127) / 255) << pf.redShift |
           ((g * pf.greenMax + 127) / 255) << pf.greenShift |
           ((b * pf.blueMax + 127) / 255) << pf.blueShift;
}

// Stores a value at p in the format's size and byte order.
inline void storePixel(const rfb::PixelFormat& pf, uint8_t* p, uint32_t v)
{
    const int n = pf.bpp / 8;
    for (int i = 0; i < n; ++i) {
        const int shift = pf.bigEndian ? (n - 1 - i) * 8 : i * 8;
        p[i] = static_cast<uint8_t>(v >> shift);
    }
}

inline uint32_t loadPixel(const rfb::PixelFormat& pf, const uint8_t* p)
{
    const int n = pf.bpp / 8;
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) {
        const int shift = pf.bigEndian ? (n - 1 - i) * 8 : i * 8;
        v |= static_cast<uint32_t>(p[i]) << shift;
    }
    return v;
}

// The 8-bit components of the pixel at p.
inline void componentsOf(const rfb::PixelFormat& pf, const uint8_t* p, int c[3])
{
    const uint32_t v = loadPixel(pf, p);
    c[0] = static_cast<int>(((v >> pf.redShift) & pf.redMax) * 255 / pf.redMax);
    c[1] = static_cast<int>(((v >> pf.greenShift) & pf.greenMax) * 255 / pf.greenMax);
    c[2] = static_cast<int>(((v >> pf.blueShift) & pf.blueMax) * 255 / pf.blueMax);
}

class Canvas
{
public:
    explicit Canvas(rfb::ManagedPixelBuffer& fb) : m_fb(fb), m_pf(fb.getPF())
    {
        m_data = fb.getPixelsRW(fb.getRect(), &m_stride);
    }

    void put(int x, int y, unsigned r, unsigned g, unsigned b)
    {
        storePixel(m_pf, at(x, y), pixelValue(m_pf, r, g, b));
    }
    void fill(int x0, int y0, int x1, int y1, unsigned r, unsigned g, unsigned b)
    {
        for (int y = std::max(0, y0); y < std::min(y1, m_fb.height()); ++y)
            for (int x = std::max(0, x0); x < std::min(x1, m_fb.width()); ++x)
                put(x, y, r, g, b);
    }
    uint8_t* at(int x, int y)
    {
        return m_data + (static_cast<size_t>(y) * m_stride + x) * (m_pf.bpp / 8);
    }
    int width() const { return m_fb.width(); }
    int height() const { return m_fb.height(); }

private:
    rfb::ManagedPixelBuffer& m_fb;
    rfb::PixelFormat m_pf;
    uint8_t* m_data;
    int m_stride = 0;
};

// Lines of small glyph-like strokes in dark grey on white, with a lighter anti-aliasing edge.
inline void drawText(Canvas& c, int x0, int y0, int x1, int y1, unsigned seed)
{
    std::mt19937 rng(seed);
    c.fill(x0, y0, x1, y1, 255, 255, 255);
    for (int line = y0 + 4; line + 12 < y1; line += 16) {
        for (int x = x0 + 6; x + 8 < x1;) {
            const int wordLen = 2 + static_cast<int>(rng() % 8);
            for (int k = 0; k < wordLen && x + 8 < x1; ++k, x += 7) {
                const unsigned glyph = rng();
                for (int gy = 0; gy < 10; ++gy)
                    for (int gx = 0; gx < 5; ++gx)
                        if ((glyph >> ((gy * 5 + gx) % 29)) & 1 && (gy + gx + glyph) % 3 != 0) {
                            c.put(x + gx, line + gy, 30, 30, 40);
                            if (gx == 4)
                                c.put(x + gx + 1, line + gy, 170, 170, 180);
                        }
            }
            x += 6;
        }
    }
}

// Smooth, many-coloured content like a photograph: overlapping waves plus mild grain.
inline void drawPhoto(Canvas& c, int x0, int y0, int x1, int y1, unsigned seed)
{
    std::mt19937 rng(seed);
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const double fx = x * 0.021;
            const double fy = y * 0.017;
            const int grain = static_cast<int>(rng() % 5) - 2;
            const auto clampByte = [](double v) {
                return static_cast<unsigned>(std::min(255.0, std::max(0.0, v)));
            };
            c.put(x, y, clampByte(128 + 90 * std::sin(fx + 0.5 * std::cos(fy)) + grain),
                  clampByte(120 + 80 * std::sin(fy * 1.3 + fx * 0.4) + grain),
                  clampByte(110 + 70 * std::cos(fx * 0.7 - fy) + grain));
        }
}

inline void drawGradient(Canvas& c, int x0, int y0, int x1, int y1)
{
    const int w = std::max(1, x1 - x0 - 1);
    const int h = std::max(1, y1 - y0 - 1);
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            c.put(x, y, static_cast<unsigned>(255 * (x - x0) / w),
                  static_cast<unsigned>(255 * (y - y0) / h), 160);
}

inline void drawNoise(Canvas& c, int x0, int y0, int x1, int y1, unsigned seed)
{
    std::mt19937 rng(seed);
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const unsigned v = rng();
            c.put(x, y, v & 255, (v >> 8) & 255, (v >> 16) & 255);
        }
}

// A handful of colours in blocks and stripes, like icons and window decorations.
inline void drawFewColours(Canvas& c, int x0, int y0, int x1, int y1, unsigned seed)
{
    static const unsigned kColours[6][3] = {{240, 240, 240}, {30, 90, 200}, {200, 40, 40},
                                            {20, 20, 20},    {60, 180, 75}, {250, 200, 0}};
    std::mt19937 rng(seed);
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const unsigned* k = kColours[((x / 9) + (y / 7) * 3 + ((x * y) % 11 == 0)) % 6];
            c.put(x, y, k[0], k[1], k[2]);
        }
    (void)rng;
}

enum class Picture { kSolid, kText, kPhoto, kGradient, kNoise, kFewColours, kTwoColours, kDesktop };

inline const char* pictureName(Picture p)
{
    switch (p) {
    case Picture::kSolid: return "solid";
    case Picture::kText: return "text";
    case Picture::kPhoto: return "photo";
    case Picture::kGradient: return "gradient";
    case Picture::kNoise: return "noise";
    case Picture::kFewColours: return "fewcolours";
    case Picture::kTwoColours: return "twocolours";
    case Picture::kDesktop: return "desktop";
    }
    return "?";
}

// Whether a lossy encoding may send the picture with loss (its areas look like photographs).
inline bool mayBeLossy(Picture p)
{
    return p == Picture::kPhoto || p == Picture::kGradient || p == Picture::kDesktop;
}

inline void draw(rfb::ManagedPixelBuffer& fb, Picture p, unsigned seed = 1)
{
    Canvas c(fb);
    const int w = c.width();
    const int h = c.height();
    switch (p) {
    case Picture::kSolid: c.fill(0, 0, w, h, 58, 110, 165); break;
    case Picture::kText: drawText(c, 0, 0, w, h, seed); break;
    case Picture::kPhoto: drawPhoto(c, 0, 0, w, h, seed); break;
    case Picture::kGradient: drawGradient(c, 0, 0, w, h); break;
    case Picture::kNoise: drawNoise(c, 0, 0, w, h, seed); break;
    case Picture::kFewColours: drawFewColours(c, 0, 0, w, h, seed); break;
    case Picture::kTwoColours:
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if ((x / 3 + y / 5) % 4 == 0)
                    c.put(x, y, 0, 0, 0);
                else
                    c.put(x, y, 255, 255, 255);
        break;
    case Picture::kDesktop:
        // Wallpaper, a window with a title bar and text, a photo viewer, a gradient panel.
        c.fill(0, 0, w, h, 58, 110, 165);
        drawGradient(c, 0, h - h / 8, w, h);
        c.fill(w / 16, h / 12, w / 2, h / 12 + 24, 40, 40, 60);
        drawText(c, w / 16, h / 12 + 24, w / 2, h * 3 / 4, seed);
        drawPhoto(c, w / 2 + 20, h / 6, w - w / 16, h / 2, seed + 1);
        drawFewColours(c, w / 2 + 20, h / 2 + 20, w - w / 16, h * 3 / 4, seed + 2);
        break;
    }
}

// Peak signal-to-noise ratio over the 8-bit components of two pictures in format pf; 99 when
// they are equal.
inline double psnr(const rfb::PixelFormat& pf, const uint8_t* a, const uint8_t* b, size_t pixels)
{
    double sum = 0;
    const int n = pf.bpp / 8;
    for (size_t i = 0; i < pixels; ++i) {
        int ca[3];
        int cb[3];
        componentsOf(pf, a + i * n, ca);
        componentsOf(pf, b + i * n, cb);
        for (int k = 0; k < 3; ++k)
            sum += static_cast<double>(ca[k] - cb[k]) * (ca[k] - cb[k]);
    }
    if (sum == 0)
        return 99;
    const double mse = sum / (3.0 * pixels);
    return 10 * std::log10(255.0 * 255.0 / mse);
}

// The number of pixels whose colour bits differ (bits outside the channels ignored).
inline size_t differingPixels(const rfb::PixelFormat& pf, const uint8_t* a, const uint8_t* b,
                              size_t pixels)
{
    const uint32_t mask = static_cast<uint32_t>(pf.redMax) << pf.redShift |
                          static_cast<uint32_t>(pf.greenMax) << pf.greenShift |
                          static_cast<uint32_t>(pf.blueMax) << pf.blueShift;
    const int n = pf.bpp / 8;
    size_t diff = 0;
    for (size_t i = 0; i < pixels; ++i)
        if ((loadPixel(pf, a + i * n) & mask) != (loadPixel(pf, b + i * n) & mask))
            ++diff;
    return diff;
}

} // namespace encimg
