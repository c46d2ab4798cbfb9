// Pixel buffers: a framebuffer area in some pixel format. Every drawing and copying operation
// clips to the buffer, whatever rectangle the caller passes; only the raw pointer accessors
// leave clipping to their caller.
#pragma once

#include "WVncMP/rfb/pixels/PixelFormat.h"
#include "WVncMP/rfb/Rect.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace rfb {

class ColourMap;
class Region;

// Source of pixels in a known pixel format.
class ImageGetter
{
public:
    virtual ~ImageGetter() = default;
    // Copies the pixels of r into imageBuf, whose rows are outStride pixels apart (0 means
    // r's width).
    virtual void getImage(void* imageBuf, const Rect& r, int outStride = 0) = 0;
    // The pixels of r where they lie, already in the format getImage delivers, when the
    // source holds them so and r lies wholly within it; *stride receives the distance
    // between rows in pixels. Null when they have to be copied out with getImage. Encoders
    // that only read pixels save a copy of the whole rectangle this way.
    virtual const uint8_t* getPixelsInPlace(const Rect&, int*) { return nullptr; }
};

class PixelBuffer : public ImageGetter
{
public:
    PixelBuffer(const PixelFormat& pf, int width, int height, ColourMap* colourMap = nullptr);
    ~PixelBuffer() override = default;
    PixelBuffer(const PixelBuffer&) = delete;
    PixelBuffer& operator=(const PixelBuffer&) = delete;

    // Copies out the part of r inside the buffer, placed where it lies within r.
    void getImage(void* imageBuf, const Rect& r, int outStride = 0) override;
    const uint8_t* getPixelsInPlace(const Rect& r, int* stride) override
    {
        return !r.isEmpty() && r.enclosedBy(getRect()) ? getPixelsR(r, stride) : nullptr;
    }

    virtual void setPF(const PixelFormat& pf) { m_format = pf; }
    virtual const PixelFormat& getPF() const { return m_format; }
    virtual ColourMap* getColourMap() const { return m_pColourMap; }

    // Read-only pointer to r's top-left pixel and the row stride in pixels; null when the
    // buffer holds no pixels. r must lie within the buffer.
    virtual const uint8_t* getPixelsR(const Rect& r, int* stride) = 0;

    // Brings the region up to date from the buffer's source (a screen capture); nothing here.
    virtual void grabRegion(const Region&) {}

    int width() const { return m_nWidth; }
    int height() const { return m_nHeight; }
    Rect getRect() const { return Rect(0, 0, m_nWidth, m_nHeight); }
    int bytesPerPixel() const { return m_format.bpp / 8; }

protected:
    PixelBuffer() = default;

    PixelFormat m_format;
    int m_nWidth = 0;
    int m_nHeight = 0;
    ColourMap* m_pColourMap = nullptr;
};

// A buffer whose pixels lie in one block of rows, stride pixels apart.
class FullFramePixelBuffer : public PixelBuffer
{
public:
    FullFramePixelBuffer() = default;
    // data is not owned and must hold height rows of width pixels.
    FullFramePixelBuffer(const PixelFormat& pf, int width, int height, uint8_t* data,
                         ColourMap* colourMap = nullptr);

    const uint8_t* getPixelsR(const Rect& r, int* stride) override { return getPixelsRW(r, stride); }
    // Row stride in pixels.
    virtual int getStride() const { return m_nWidth; }
    virtual uint8_t* getPixelsRW(const Rect& r, int* stride);

    // pixel is the value as stored natively: 32-bit stores at 4 bytes per pixel, 16-bit at 2,
    // the low byte at 1.
    virtual void fillRect(const Rect& r, uint32_t pixel);
    // Copies a block of pixels (rows srcStride pixels apart, 0 = r's width) into r.
    virtual void imageRect(const Rect& r, const void* pixels, int srcStride = 0);
    // Moves pixels within the buffer: r is the destination, r - delta the source.
    virtual void copyRect(const Rect& r, const Point& delta);
    // Copies the pixels whose mask bit is set. pixels holds r's width per row; mask rows are
    // (r's width + 7) / 8 bytes, most significant bit first.
    virtual void maskRect(const Rect& r, const void* pixels, const void* mask);
    // As maskRect with one pixel value.
    virtual void maskRectPixel(const Rect& r, uint32_t pixel, const void* mask);

    uint8_t* data() const { return m_pData; }
    bool ownsData() const { return m_pOwned != nullptr; }

protected:
    // Points the buffer at memory someone else owns (owned memory is released).
    void setExternalData(uint8_t* data);
    // Makes the buffer own and use the given memory.
    void adoptData(std::unique_ptr<uint8_t[]> data);

    uint8_t* m_pData = nullptr;
    std::unique_ptr<uint8_t[]> m_pOwned;

private:
    template <typename PixelSource>
    void maskDraw(const Rect& r, const void* mask, PixelSource source);
};

// A full-frame buffer that allocates its own pixels and follows format and size changes.
class ManagedPixelBuffer : public FullFramePixelBuffer
{
public:
    ManagedPixelBuffer() = default;
    ManagedPixelBuffer(const PixelFormat& pf, int width, int height);
    ~ManagedPixelBuffer() override;

    void setPF(const PixelFormat& pf) override;
    virtual void setSize(int width, int height);
    // Frees the previous map when it was owned, then keeps the new one.
    virtual void setColourMap(ColourMap* colourMap, bool own);

    size_t dataSize() const { return m_nAllocated; }

protected:
    // Makes sure the data holds width x height pixels; big-enough data is kept.
    void checkDataSize();

    size_t m_nAllocated = 0;
    bool m_bOwnsColourMap = false;
};

} // namespace rfb
