// The C interface of picture conversion and the bitmap-header helpers.
#pragma once

#include "WVideo/image/BitmapInfoHeader.h"
#include "WVideo/image/ImgConverter.h"

#include <cstdint>

using TImageConverter = WImageFilter::CImgConverterBase;

TImageConverter* TImage_Convert_Create();
// False for a null converter or a pair of layouts it cannot convert.
bool TImage_Convert_SetFormat(TImageConverter* converter, const BitmapInfoHeader* in,
                              const BitmapInfoHeader* out, bool vflip);
void TImage_Convert_Convert(TImageConverter* converter, const uint8_t* src, uint32_t srcLen,
                            int srcStride, uint8_t* dst, int dstStride);
// Deletes *converter when set; the caller clears its pointer.
void TImage_Convert_Destroy(TImageConverter** converter);

// True when src is planar 4:2:0; out (when given) receives src, made I420 when it is not.
bool TImage_GetI420Format(const BitmapInfoHeader* src, BitmapInfoHeader* out);

// Colour-space ids of the camera capture.
enum TImageColorSpace : int {
    kCsI420 = 1, kCsYV12 = 2, kCsYUYV = 3, kCsUYVY = 4, kCsRGB555 = 5, kCsRGB565 = 6,
    kCsRGB24 = 7, kCsRGB32 = 8, kCsNV21 = 9, kCsNV12 = 10, kCsRGBA = 11, kCsBGRA = 12,
};
// Fills a header for the colour space; false (size, width, height and planes 1 set) for an
// unknown id.
bool TImage_MakeBitmapInfoHeader(int colorSpace, int width, int height, BitmapInfoHeader* out);
