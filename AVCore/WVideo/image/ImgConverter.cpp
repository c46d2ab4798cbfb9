// libyuv does the pixel work; this layer maps the bitmap headers onto its codes and lays the
// planar side out in the caller's buffer.
#include "WVideo/image/ImgConverter.h"

#include "WVideo/WVideoLog.h"
#include "WVideo/image/AlignedMalloc.h"

#include <libyuv/convert.h>
#include <libyuv/convert_from.h>

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <utility>

namespace WImageFilter {

namespace {

constexpr size_t kScratchAlignment = 64; // a cache line; libyuv's row functions like it

// Where the three planes of a 4:2:0 picture sit in one buffer. Chroma planes are
// ceil(width/2) x ceil(height/2); with even sizes this is the usual w*h, +w*h/4 layout, and
// rounding up keeps odd-sized pictures from overlapping their U and V planes.
struct PlanarLayout
{
    int chromaStride;
    uint64_t chromaOffsetU; // from the Y plane
    uint64_t chromaOffsetV;
    uint64_t total;
};

PlanarLayout LayoutOf(int stride, int height)
{
    PlanarLayout l{};
    l.chromaStride = (stride + 1) / 2;
    const uint64_t chromaRows = (static_cast<uint64_t>(height) + 1) / 2;
    l.chromaOffsetU = static_cast<uint64_t>(stride) * static_cast<uint64_t>(height);
    l.chromaOffsetV = l.chromaOffsetU + static_cast<uint64_t>(l.chromaStride) * chromaRows;
    l.total = l.chromaOffsetV + static_cast<uint64_t>(l.chromaStride) * chromaRows;
    return l;
}

} // namespace

CImgConverterBase::~CImgConverterBase()
{
    AlignedFree(m_scratch);
}

bool CImgConverterBase::ConvertInPlace(uint8_t* data, uint32_t length, int stride)
{
    if (m_in.biCompression == m_out.biCompression && m_in.biBitCount == m_out.biBitCount &&
        !m_flip)
        return true;
    if (!data)
        return false;
    if (m_scratchSize < length) {
        void* grown = AlignedMalloc(length, kScratchAlignment);
        if (!grown)
            return false;
        AlignedFree(m_scratch);
        m_scratch = static_cast<uint8_t*>(grown);
        m_scratchSize = length;
    }
    std::memcpy(m_scratch, data, length);
    return Convert(m_scratch, length, stride, data, m_out.biBitCount / 8 * m_out.biWidth);
}

bool NormaliseCompression(uint32_t compression, uint16_t bitCount, uint32_t* code, bool* rgb)
{
    *rgb = true;
    if (compression == kBiRgb || compression == kBiBitFields) {
        switch (bitCount) {
        case 15: *code = kFourCC_RGBO; return true;
        case 16: *code = kFourCC_RGBP; return true;
        case 24: *code = kFourCC_24BG; return true;
        case 32: *code = kFourCC_ARGB; return true;
        default: return false;
        }
    }
    if (compression == kFourCC_RGB5) {
        *code = kFourCC_RGBO;
        return true;
    }
    if (compression == kFourCC_RGB6) {
        *code = kFourCC_RGBP;
        return true;
    }
    for (uint32_t c : {kFourCC_24BG, kFourCC_BGR3, kFourCC_RAW, kFourCC_RGBA, kFourCC_BGRA}) {
        if (compression == c) {
            *code = c;
            return true;
        }
    }
    *rgb = false;
    for (uint32_t c : {kFourCC_I420, kFourCC_YV12, kFourCC_IYUV, kFourCC_NV12, kFourCC_NV21,
                       kFourCC_YUY2, kFourCC_YUYV, kFourCC_UYVY, kFourCC_HDYC}) {
        if (compression == c) {
            *code = c;
            return true;
        }
    }
    if (compression == kFourCC_V422) {
        *code = kFourCC_YUY2;
        return true;
    }
    return false;
}

uint64_t PictureBytes(uint32_t code, int width, int height)
{
    const uint64_t w = static_cast<uint64_t>(std::abs(width));
    const uint64_t h = static_cast<uint64_t>(std::abs(height));
    // libyuv walks packed 4:2:2 in pixel pairs and semi-planar chroma in even widths.
    const uint64_t evenW = (w + 1) & ~uint64_t{1};
    if (IsPlanar420(code))
        return LayoutOf(static_cast<int>(w), static_cast<int>(h)).total;
    if (code == kFourCC_NV12 || code == kFourCC_NV21)
        return w * h + evenW * ((h + 1) / 2);
    if (code == kFourCC_YUY2 || code == kFourCC_YUYV || code == kFourCC_UYVY ||
        code == kFourCC_HDYC)
        return evenW * 2 * h;
    if (code == kFourCC_RGBO || code == kFourCC_RGBP)
        return w * 2 * h;
    if (code == kFourCC_24BG || code == kFourCC_BGR3 || code == kFourCC_RAW)
        return w * 3 * h;
    if (code == kFourCC_ARGB || code == kFourCC_RGBA || code == kFourCC_BGRA)
        return w * 4 * h;
    return 0;
}

bool TlibyuvConverter::SetBmpInfo(const BitmapInfoHeader& in, const BitmapInfoHeader& out,
                                  bool vflip)
{
    WVIDEO_LOG("TlibyuvConverter::SetBmpInfo,set converter format,input compression = %u,"
               "bitcount = %d,output compression = %u,bitcount = %d,vflip = %d.\n",
               in.biCompression, in.biBitCount, out.biCompression, out.biBitCount, vflip ? 1 : 0);
    const BitmapInfoHeader* planar = nullptr;
    if (IsPlanar420(in.biCompression)) {
        m_direction = 0;
        planar = &in;
    } else if (IsPlanar420(out.biCompression)) {
        m_direction = 1;
        planar = &out;
    } else {
        WVIDEO_LOG("TlibyuvConverter::SetBmpInfo,failed to set converter format,invalid input "
                   "or output compression.");
        return false;
    }
    m_planarIsYV12 = planar->biCompression == kFourCC_YV12 ? 1 : 0;
    m_in = in;
    m_out = out;
    bool inRgb = false;
    bool outRgb = false;
    if (!NormaliseCompression(in.biCompression, in.biBitCount, &m_in.biCompression, &inRgb) ||
        !NormaliseCompression(out.biCompression, out.biBitCount, &m_out.biCompression, &outRgb))
        return false;
    const bool otherIsRgb = m_direction == 0 ? outRgb : inRgb;
    m_flip = (vflip != otherIsRgb) ? 1 : 0;
    return true;
}

bool TlibyuvConverter::Convert(const uint8_t* src, uint32_t srcLen, int srcStride, uint8_t* dst,
                               int dstStride)
{
    const int inW = m_in.biWidth;
    const int inH = std::abs(m_in.biHeight);
    const int outW = m_out.biWidth;
    const int outH = std::abs(m_out.biHeight);
    bool valid = inW > 0 && inH > 0 && outW > 0 && outH > 0 && src && dst;
    // Nothing here scales: a larger output would make libyuv read past the source picture.
    valid = valid && inW == outW && inH == outH;
    // The source must hold the whole input picture; a short one would be read past its end.
    if (valid) {
        const uint64_t need = m_direction == 0
                                  ? (srcStride >= inW ? LayoutOf(srcStride, inH).total : 0)
                                  : PictureBytes(m_in.biCompression, inW, inH);
        valid = need != 0 && srcLen >= need;
    }
    if (valid && m_direction == 1)
        valid = dstStride >= outW;
    if (!valid) {
        WVIDEO_LOG("TlibyuvConverter::Convert,failed to convert data,invalid param.");
        return false;
    }

    if (m_direction == 0) {
        const PlanarLayout l = LayoutOf(srcStride, inH);
        const uint8_t* y = src;
        const uint8_t* u = src + l.chromaOffsetU;
        const uint8_t* v = src + l.chromaOffsetV;
        if (m_planarIsYV12)
            std::swap(u, v);
        int yStride = srcStride;
        int cStride = l.chromaStride;
        int height = m_flip ? -m_out.biHeight : m_out.biHeight;
        // libyuv puts the chroma planes of a planar output at dst + stride x height, so a
        // negative height would write them before dst: the source is read bottom-up instead.
        if (height < 0) {
            height = -height;
            const ptrdiff_t chromaRows = (inH + 1) / 2;
            y += static_cast<ptrdiff_t>(yStride) * (inH - 1);
            u += static_cast<ptrdiff_t>(cStride) * (chromaRows - 1);
            v += static_cast<ptrdiff_t>(cStride) * (chromaRows - 1);
            yStride = -yStride;
            cStride = -cStride;
        }
        return libyuv::ConvertFromI420(y, yStride, u, cStride, v, cStride, dst, dstStride, outW,
                                       height, m_out.biCompression) == 0;
    }
    const PlanarLayout l = LayoutOf(dstStride, outH);
    uint8_t* u = dst + l.chromaOffsetU;
    uint8_t* v = dst + l.chromaOffsetV;
    if (m_planarIsYV12)
        std::swap(u, v);
    const int height = m_flip ? -m_in.biHeight : m_in.biHeight;
    return libyuv::ConvertToI420(src, srcLen, dst, dstStride, u, l.chromaStride, v,
                                 l.chromaStride, 0, 0, inW, height, outW, outH,
                                 libyuv::kRotate0, m_in.biCompression) == 0;
}

} // namespace WImageFilter
