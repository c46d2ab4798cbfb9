// What the Video encoder and decoder both need of the codec layer: the picture formats they
// open codecs and converters with, and owners that close what they opened.
#pragma once

#include "WVideo/codec/VideoCodecApi.h"
#include "WVideo/image/TImage.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace rfb {

class PixelFormat;

// Bytes of a w x h planar 4:2:0 picture as the codec layer lays it out (chroma planes of
// ceil(w/2) x ceil(h/2)); w x h x 12 / 8 for the even sizes the encoder sends.
size_t I420Bytes(int width, int height);

// The codec's side of every conversion.
BitmapInfoHeader I420Format(int width, int height);
// The viewer's side: its bit count, "RGB5" for 16-bit pixels with a green maximum of 31.
BitmapInfoHeader RgbFormat(int width, int height, const PixelFormat& pf);

// What the encoder opens its codec with: the three parameters, then fixed mode 0, quality 50,
// 512 kbit/s and a key-frame interval of 500,000 frames (key frames come from the encoder).
Video_Encoder_Param VideoOpenParameters(int codecId, int quality, int frameRate);

struct ConverterDeleter
{
    void operator()(TImageConverter* converter) const { TImage_Convert_Destroy(&converter); }
};
using ConverterPtr = std::unique_ptr<TImageConverter, ConverterDeleter>;

// A converter between the two formats; null when the pair cannot be converted.
ConverterPtr MakeConverter(const BitmapInfoHeader& in, const BitmapInfoHeader& out);

// An open encoder or decoder of the codec layer, closed when the owner goes.
template <void (*Stop)(VideoCodecHandle*)>
class CodecHandle
{
public:
    CodecHandle() = default;
    explicit CodecHandle(VideoCodecHandle handle) : m_handle(handle) {}
    ~CodecHandle() { Reset(); }
    CodecHandle(const CodecHandle&) = delete;
    CodecHandle& operator=(const CodecHandle&) = delete;
    CodecHandle& operator=(CodecHandle&& other) noexcept
    {
        if (this != &other) {
            Reset();
            m_handle = other.m_handle;
            other.m_handle = {};
        }
        return *this;
    }

    bool IsOpen() const { return m_handle.pFuncs && m_handle.hCodec; }
    const VideoCodecFuncTable* Funcs() const { return m_handle.pFuncs; }
    void* Codec() const { return m_handle.hCodec; }
    void Reset()
    {
        if (IsOpen())
            Stop(&m_handle);
        m_handle = {};
    }

private:
    VideoCodecHandle m_handle;
};

using EncoderHandle = CodecHandle<VIDEO_Encode_StopCompress>;
using DecoderHandle = CodecHandle<VIDEO_Decode_StopDecompress>;

} // namespace rfb
