/*
 * Builds the picture descriptions and opening parameters that the Video encoder and decoder hand
 * to the codec layer. I420Bytes also fills the size field of I420Format, so a buffer sized with it
 * matches the declared format.
 */
#include "rfbvideo/VideoFormats.h"

#include "WVncMP/rfb/pixels/PixelFormat.h"

namespace rfb {

size_t I420Bytes(int width, int height)
{
    const size_t w = static_cast<size_t>(width);
    const size_t h = static_cast<size_t>(height);
    // Odd sides round up: 5 x 3 takes 15 luma bytes and two chroma planes of 3 x 2, 27 in all.
    return w * h + 2 * ((w + 1) / 2) * ((h + 1) / 2);
}

BitmapInfoHeader I420Format(int width, int height)
{
    BitmapInfoHeader f{};
    f.biSize = sizeof(BitmapInfoHeader);
    f.biWidth = width;
    f.biHeight = height;
    f.biPlanes = 1;
    f.biBitCount = 12;
    f.biCompression = kFourCC_I420;
    f.biSizeImage = static_cast<uint32_t>(I420Bytes(width, height));
    return f;
}

BitmapInfoHeader RgbFormat(int width, int height, const PixelFormat& pf)
{
    BitmapInfoHeader f{};
    f.biSize = sizeof(BitmapInfoHeader);
    f.biWidth = width;
    f.biHeight = height;
    f.biPlanes = 1;
    f.biBitCount = static_cast<uint16_t>(pf.bpp);
    // Other 16-bit layouts, such as one with a green maximum of 63, are declared as plain RGB.
    f.biCompression = pf.bpp == 16 && pf.greenMax == 31 ? kFourCC_RGB5 : kBiRgb;
    f.biSizeImage = static_cast<uint32_t>(static_cast<size_t>(width) * height * pf.bpp / 8);
    return f;
}

Video_Encoder_Param VideoOpenParameters(int codecId, int quality, int frameRate)
{
    Video_Encoder_Param p{};
    p.nEncoderID = codecId;
    p.nEncoderMode = 0;
    p.nFrameRate = frameRate;
    p.nVBRQuality = quality;
    p.nQuality = 50;
    p.nBitRate = 512000;
    p.nKeyFrameInterval = 500000;
    return p;
}

ConverterPtr MakeConverter(const BitmapInfoHeader& in, const BitmapInfoHeader& out)
{
    // Owned before the format is set, so the failure return destroys it.
    ConverterPtr converter(TImage_Convert_Create());
    if (!TImage_Convert_SetFormat(converter.get(), &in, &out, false))
        return nullptr;
    return converter;
}

} // namespace rfb
