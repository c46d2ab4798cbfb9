// ZRLE's compressed pixels: 8- and 16-bit pixels as they are, 32-bit pixels as three bytes
// when the colour bits fit in three of the four, else whole. Both sides make the same choice
// from the viewer's pixel format.
#pragma once

#include "WVncMP/rdr/InStream.h"
#include "WVncMP/rdr/OutStream.h"
#include "WVncMP/rfb/pixels/PixelFormat.h"

#include <cstdint>
#include <cstring>

namespace rfb {

// ZRLE cuts a rectangle into tiles of at most this many pixels a side.
inline constexpr int kZrleTileSize = 64;

enum class ZrlePixelKind {
    k8,         // 1 byte
    k16,        // 2 bytes
    k32,        // 4 bytes
    k24First,   // the first three bytes of the pixel in memory order
    k24Last,    // the last three bytes of the pixel in memory order
    kUnsupported,
};

inline ZrlePixelKind zrlePixelKind(const PixelFormat& pf)
{
    switch (pf.bpp) {
    case 8:
        return ZrlePixelKind::k8;
    case 16:
        return ZrlePixelKind::k16;
    case 32:
        break;
    default:
        return ZrlePixelKind::kUnsupported;
    }
    const auto field = [](int max, int shift) {
        return shift < 0 || shift > 31 ? ~0ULL : static_cast<unsigned long long>(max) << shift;
    };
    const bool fitsLow = field(pf.redMax, pf.redShift) <= 0xFFFFFF &&
                         field(pf.greenMax, pf.greenShift) <= 0xFFFFFF &&
                         field(pf.blueMax, pf.blueShift) <= 0xFFFFFF;
    const bool fitsHigh = pf.redShift >= 8 && pf.greenShift >= 8 && pf.blueShift >= 8;
    if ((fitsLow && !pf.bigEndian) || (fitsHigh && pf.bigEndian))
        return ZrlePixelKind::k24First;
    if ((fitsLow && pf.bigEndian) || (fitsHigh && !pf.bigEndian))
        return ZrlePixelKind::k24Last;
    return ZrlePixelKind::k32;
}

// Pixel type T held in memory, written as Bytes bytes from byte Offset on.
template <typename T, int Bytes, int Offset>
struct ZrlePixel
{
    using Pixel = T;
    static constexpr int kBytes = Bytes;

    static void write(rdr::OutStream* os, T p)
    {
        os->check(Bytes);
        uint8_t* dst = os->getptr();
        std::memcpy(dst, reinterpret_cast<const uint8_t*>(&p) + Offset, Bytes);
        os->setptr(dst + Bytes);
    }
    static T read(rdr::InStream* is)
    {
        is->check(Bytes);
        T p = 0;
        std::memcpy(reinterpret_cast<uint8_t*>(&p) + Offset, is->getptr(), Bytes);
        is->setptr(is->getptr() + Bytes);
        return p;
    }
    // n compressed pixels from src into whole pixels at dst.
    static void expand(T* dst, const uint8_t* src, int n)
    {
        for (int i = 0; i < n; ++i, src += Bytes) {
            T p = 0;
            std::memcpy(reinterpret_cast<uint8_t*>(&p) + Offset, src, Bytes);
            dst[i] = p;
        }
    }
    // n whole pixels into compressed ones.
    static void pack(uint8_t* dst, const T* src, int n)
    {
        for (int i = 0; i < n; ++i, dst += Bytes)
            std::memcpy(dst, reinterpret_cast<const uint8_t*>(src + i) + Offset, Bytes);
    }
};

using ZrlePixel8 = ZrlePixel<uint8_t, 1, 0>;
using ZrlePixel16 = ZrlePixel<uint16_t, 2, 0>;
using ZrlePixel32 = ZrlePixel<uint32_t, 4, 0>;
using ZrlePixel24First = ZrlePixel<uint32_t, 3, 0>;
using ZrlePixel24Last = ZrlePixel<uint32_t, 3, 1>;

} // namespace rfb
