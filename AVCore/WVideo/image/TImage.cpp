// Thin, null-checking entry points over the converter classes.
#include "WVideo/image/TImage.h"

#include "WVideo/WVideoLog.h"

#include <cstring>

// The caller owns the new converter and gives it back through TImage_Convert_Destroy.
// TImage_Convert_SetFormat has to succeed before pictures are converted, since it hands over the
// two layouts.
TImageConverter* TImage_Convert_Create()
{
    return new WImageFilter::TlibyuvConverter();
}

bool TImage_Convert_SetFormat(TImageConverter* converter, const BitmapInfoHeader* in,
                              const BitmapInfoHeader* out, bool vflip)
{
    // Either header may be the null one, so each logged field falls back to 0 instead of being
    // read through a null pointer.
    if (!converter || !in || !out) {
        WVIDEO_LOG("Failed to set converter format,input compression = %u,bitcount = %d,"
                   "output compression = %u,bitcount = %d.\n",
                   in ? in->biCompression : 0, in ? in->biBitCount : 0,
                   out ? out->biCompression : 0, out ? out->biBitCount : 0);
        return false;
    }
    return converter->SetBmpInfo(*in, *out, vflip);
}

void TImage_Convert_Convert(TImageConverter* converter, const uint8_t* src, uint32_t srcLen,
                            int srcStride, uint8_t* dst, int dstStride)
{
    if (converter)
        converter->Convert(src, srcLen, srcStride, dst, dstStride);
}

void TImage_Convert_Destroy(TImageConverter** converter)
{
    // Null is accepted at both levels, so a caller may destroy a converter it never managed to
    // create.
    if (converter && *converter)
        delete *converter;
}

// The result describes src, not out: a non-planar src returns false and still leaves a complete
// I420 header in out. A null src also returns false, but then out is not written.
bool TImage_GetI420Format(const BitmapInfoHeader* src, BitmapInfoHeader* out)
{
    if (!src)
        return false;
    // Read before out is written, so src and out may point to the same header.
    const bool planar = IsPlanar420(src->biCompression);
    if (out) {
        *out = *src;
        // A planar source keeps its own compression and size fields. Any other is rewritten: 640 x
        // 480 gives 640 * 480 * 12 / 8 = 460,800 bytes.
        if (!planar) {
            out->biPlanes = 3;
            out->biBitCount = 12;
            out->biCompression = kFourCC_I420;
            // 64-bit so a hostile size cannot overflow; the header keeps the low 32 bits.
            out->biSizeImage = static_cast<uint32_t>(static_cast<int64_t>(out->biWidth) *
                                                     out->biHeight * 12 / 8);
        }
    }
    return planar;
}

namespace {

struct ColorSpaceRow
{
    int id;
    uint32_t compression;
    uint16_t planes;
    uint16_t bitCount;
};

// Each colour-space id has one row. RGB24 and RGB32 share kBiRgb, so only the bit count tells them
// apart.
constexpr ColorSpaceRow kColorSpaces[] = {
    {kCsI420, kFourCC_I420, 3, 12},
    {kCsYV12, kFourCC_YV12, 3, 12},
    {kCsYUYV, kFourCC_YUYV, 1, 16},
    {kCsUYVY, kFourCC_UYVY, 1, 16},
    {kCsRGB555, kFourCC_RGB5, 1, 16},
    {kCsRGB565, kFourCC_RGB6, 1, 16},
    {kCsRGB24, kBiRgb, 1, 24},
    {kCsRGB32, kBiRgb, 1, 32},
    {kCsNV21, kFourCC_NV21, 2, 12},
    {kCsNV12, kFourCC_NV12, 2, 12},
    {kCsRGBA, kFourCC_RGBA, 1, 32},
    {kCsBGRA, kFourCC_BGRA, 1, 32},
};

} // namespace

bool TImage_MakeBitmapInfoHeader(int colorSpace, int width, int height, BitmapInfoHeader* out)
{
    if (!out)
        return false;
    std::memset(out, 0, sizeof(*out));
    out->biSize = sizeof(BitmapInfoHeader);
    out->biWidth = width;
    out->biHeight = height;
    // This value stays only for an unknown id; a matching row overwrites it.
    out->biPlanes = 1;
    for (const ColorSpaceRow& row : kColorSpaces) {
        if (row.id != colorSpace)
            continue;
        out->biCompression = row.compression;
        out->biPlanes = row.planes;
        out->biBitCount = row.bitCount;
        // The product is formed in 64 bits before the division. Rows are counted without padding:
        // 1280 x 720 at 24 bits gives 2,764,800 bytes.
        out->biSizeImage = static_cast<uint32_t>(static_cast<int64_t>(width) * height *
                                                 row.bitCount / 8);
        return true;
    }
    return false;
}
