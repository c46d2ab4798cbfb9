// Picture layout converters: one side of every conversion is planar 4:2:0, the other a packed
// RGB/YUV or semi-planar layout; sizes never change.
#pragma once

#include "WVideo/image/BitmapInfoHeader.h"

#include <cstddef>
#include <cstdint>

namespace WImageFilter {

class CImgConverterBase
{
public:
    CImgConverterBase() = default;
    virtual ~CImgConverterBase();
    CImgConverterBase(const CImgConverterBase&) = delete;
    CImgConverterBase& operator=(const CImgConverterBase&) = delete;

    virtual bool SetBmpInfo(const BitmapInfoHeader& in, const BitmapInfoHeader& out, bool vflip) = 0;
    // False (with a log line) for missing sizes or buffers and for a source shorter than
    // the input picture.
    virtual bool Convert(const uint8_t* src, uint32_t srcLen, int srcStride, uint8_t* dst,
                         int dstStride) = 0;
    // Converts data into itself through the scratch buffer; data must hold the larger picture.
    virtual bool ConvertInPlace(uint8_t* data, uint32_t length, int stride);

    const BitmapInfoHeader& InputHeader() const { return m_in; }
    const BitmapInfoHeader& OutputHeader() const { return m_out; }
    bool Flip() const { return m_flip != 0; }

protected:
    BitmapInfoHeader m_in{};
    BitmapInfoHeader m_out{};
    uint8_t m_flip = 0;
    uint8_t* m_scratch = nullptr;
    uint32_t m_scratchSize = 0;
};

// Maps the header's compression to libyuv's code; false for layouts the converter does not
// know. rgb: whether the layout is RGB (bottom-up rows for a positive height).
bool NormaliseCompression(uint32_t compression, uint16_t bitCount, uint32_t* code, bool* rgb);
// Bytes of one picture of a normalised code at the given size (0 when unknown).
uint64_t PictureBytes(uint32_t code, int width, int height);

class TlibyuvConverter : public CImgConverterBase
{
public:
    bool SetBmpInfo(const BitmapInfoHeader& in, const BitmapInfoHeader& out, bool vflip) override;
    bool Convert(const uint8_t* src, uint32_t srcLen, int srcStride, uint8_t* dst,
                 int dstStride) override;

private:
    uint8_t m_direction = 0; // 0: the input is planar 4:2:0; 1: the output is
    uint8_t m_planarIsYV12 = 0;
};

} // namespace WImageFilter
