// Delivers rectangles of a server-side pixel buffer in the pixel format a client asked for.
// init() picks a translator by input and output pixel size and builds its lookup tables once,
// so that translating a pixel costs one or three table lookups.
#pragma once

#include "WVncMP/rfb/pixels/PixelBuffer.h"
#include "WVncMP/rfb/pixels/PixelTranslation.h"

namespace rfb {

class ColourCube;
class ColourMapWriter;

class TransImageGetter : public ImageGetter
{
public:
    // economic: 16-bit true-colour input uses three small tables instead of one of 65,536
    // entries.
    explicit TransImageGetter(bool economic = false);

    // Sets up translation from pb's format to out. writer (may be null) receives the colour
    // map entries a colour-mapped client needs; cube (may be null, not owned) is the colour
    // map to use for true-colour input. Throws rdr::Exception for formats it cannot serve.
    void init(PixelBuffer* pb, const PixelFormat& out, ColourMapWriter* writer = nullptr,
              ColourCube* cube = nullptr);

    // The source's colour map changed (count 0: up to the end of the map).
    void setColourMapEntries(int first, int count, ColourMapWriter* writer = nullptr);

    // Translates the part of r (moved back by the offset) that lies in the buffer, placed where
    // it lies within r; outStride in output pixels, 0 for r's width.
    void getImage(void* outPtr, const Rect& r, int outStride = 0) override;
    // Only when the client's format is the buffer's own, so nothing needs translating.
    const uint8_t* getPixelsInPlace(const Rect& r, int* stride) override;

    // Translates one row of count pixels.
    void translatePixels(const void* inPtr, void* outPtr, int count) const;

    // Reads from another buffer of the same pixel format (the server's rendered cursor) without
    // rebuilding the tables.
    void setPixelBuffer(PixelBuffer* pb) { m_pPb = pb; }
    PixelBuffer* getPixelBuffer() const { return m_pPb; }
    // Subtracted from every requested rectangle.
    void setOffset(const Point& offset) { m_offset = offset; }

private:
    void requireInitialised() const;

    bool m_bEconomic;
    PixelBuffer* m_pPb = nullptr;
    PixelFormat m_outPF;
    trans::Tables m_tables;
    trans::InLayout m_inLayout;
    trans::TransFn m_fn = nullptr;
    // The output is the input's pixels as they are.
    bool m_bCopy = false;
    ColourCube* m_pCube = nullptr;
    Point m_offset;
};

} // namespace rfb
