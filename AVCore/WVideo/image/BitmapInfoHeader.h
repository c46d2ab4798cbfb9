// The picture description every video interface passes around: the classic 40-byte bitmap
// information header, with four-character codes for the YUV layouts.
#pragma once

#include <cstdint>

struct BitmapInfoHeader
{
    uint32_t biSize;          // 40
    int32_t biWidth;          // pixels
    int32_t biHeight;         // pixels; for RGB layouts positive = bottom-up rows
    uint16_t biPlanes;        // 1 packed, 2 NV12/NV21, 3 I420/YV12
    uint16_t biBitCount;      // bits per pixel
    uint32_t biCompression;   // 0 (RGB), 3 (bit fields) or a four-character code
    uint32_t biSizeImage;     // bytes of one picture
    int32_t biXPelsPerMeter;
    int32_t biYPelsPerMeter;
    uint32_t biClrUsed;
    uint32_t biClrImportant;
};
static_assert(sizeof(BitmapInfoHeader) == 40, "stored and exchanged as 40 bytes");

// A four-character code as its four ASCII bytes read little-endian ("I420" = 0x30323449).
constexpr uint32_t MakeFourCC(char a, char b, char c, char d)
{
    return static_cast<uint32_t>(static_cast<uint8_t>(a)) |
           (static_cast<uint32_t>(static_cast<uint8_t>(b)) << 8) |
           (static_cast<uint32_t>(static_cast<uint8_t>(c)) << 16) |
           (static_cast<uint32_t>(static_cast<uint8_t>(d)) << 24);
}

inline constexpr uint32_t kBiRgb = 0;
inline constexpr uint32_t kBiBitFields = 3;
inline constexpr uint32_t kFourCC_I420 = MakeFourCC('I', '4', '2', '0');
inline constexpr uint32_t kFourCC_YV12 = MakeFourCC('Y', 'V', '1', '2');
inline constexpr uint32_t kFourCC_IYUV = MakeFourCC('I', 'Y', 'U', 'V');
inline constexpr uint32_t kFourCC_NV12 = MakeFourCC('N', 'V', '1', '2');
inline constexpr uint32_t kFourCC_NV21 = MakeFourCC('N', 'V', '2', '1');
inline constexpr uint32_t kFourCC_YUY2 = MakeFourCC('Y', 'U', 'Y', '2');
inline constexpr uint32_t kFourCC_YUYV = MakeFourCC('Y', 'U', 'Y', 'V');
inline constexpr uint32_t kFourCC_UYVY = MakeFourCC('U', 'Y', 'V', 'Y');
inline constexpr uint32_t kFourCC_HDYC = MakeFourCC('H', 'D', 'Y', 'C');
inline constexpr uint32_t kFourCC_V422 = MakeFourCC('V', '4', '2', '2');
inline constexpr uint32_t kFourCC_RGB5 = MakeFourCC('R', 'G', 'B', '5');
inline constexpr uint32_t kFourCC_RGB6 = MakeFourCC('R', 'G', 'B', '6');
inline constexpr uint32_t kFourCC_RGBO = MakeFourCC('R', 'G', 'B', 'O');
inline constexpr uint32_t kFourCC_RGBP = MakeFourCC('R', 'G', 'B', 'P');
inline constexpr uint32_t kFourCC_24BG = MakeFourCC('2', '4', 'B', 'G');
inline constexpr uint32_t kFourCC_BGR3 = MakeFourCC('B', 'G', 'R', '3');
inline constexpr uint32_t kFourCC_RAW = MakeFourCC('r', 'a', 'w', ' ');
inline constexpr uint32_t kFourCC_ARGB = MakeFourCC('A', 'R', 'G', 'B');
inline constexpr uint32_t kFourCC_RGBA = MakeFourCC('R', 'G', 'B', 'A');
inline constexpr uint32_t kFourCC_BGRA = MakeFourCC('B', 'G', 'R', 'A');

inline bool IsPlanar420(uint32_t compression)
{
    return compression == kFourCC_I420 || compression == kFourCC_YV12 ||
           compression == kFourCC_IYUV;
}
