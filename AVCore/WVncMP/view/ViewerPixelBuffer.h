// The viewer's frame buffer: kept in the window's own (output) pixel format while the host's
// decoders write in the host's (input) format. Every fill, image and masked write is translated
// from input to output through lookup tables built once per pair of formats; when the two
// formats agree the pixels are copied as they are. The buffer is also the colour map of an
// 8-bit host format (256 entries of 16-bit red, green and blue).
#pragma once

#include "WVncMP/rfb/pixels/ColourMap.h"
#include "WVncMP/rfb/pixels/PixelBuffer.h"
#include "WVncMP/rfb/pixels/PixelFormat.h"
#include "WVncMP/rfb/pixels/PixelTranslation.h"

#include <array>
#include <cstdint>

namespace rfb {
class LogWriter;
}

namespace vncview {

class ViewerPixelBuffer : public rfb::FullFramePixelBuffer, public rfb::ColourMap
{
public:
    static constexpr int kPaletteSize = 256;

    ViewerPixelBuffer(const ViewerPixelBuffer&) = delete;
    ViewerPixelBuffer& operator=(const ViewerPixelBuffer&) = delete;

    // Replaces the output format only (the pixels stay as they are).
    using rfb::FullFramePixelBuffer::setPF;

    // The host's format. A true-colour format of 8 bits or less fills the palette. Throws
    // rdr::Exception "Internal error: inPF is not native endian" for a 16- or 32-bit format in
    // the other byte order, leaving the buffer as it was. A format that cannot be translated
    // (a zero channel maximum, a size other than 8, 16 or 32 bits) is refused with a log line,
    // and drawing is dropped until a usable input format arrives.
    void setInPF(const rfb::PixelFormat& in);
    // Both formats; an output format of 8 bits or less is refused. A changed output format
    // reallocates the pixels at the same size, zeroed.
    void setPF(const rfb::PixelFormat& in, const rfb::PixelFormat& out);
    const rfb::PixelFormat& getInPF() const { return m_inPF; }
    bool translating() const { return m_bTranslate; }

    // Resizes keeping the overlapping top-left part of the picture; the rest is zero. Throws
    // rdr::BadDataException when the size cannot be held.
    virtual void setSize(int width, int height);

    // Colour-map entries from the host: rgbs holds three 16-bit values (red, green, blue) for
    // each of count entries from first on. Entries past the palette's end are dropped with a
    // log line.
    void setColourMapEntries(int first, int count, const uint16_t* rgbs);
    void lookup(int index, int* r, int* g, int* b) override;

    int getStride() const override { return m_nStride; }
    void fillRect(const rfb::Rect& r, uint32_t pixel) override;
    void imageRect(const rfb::Rect& r, const void* pixels, int srcStride = 0) override;
    void maskRect(const rfb::Rect& r, const void* pixels, const void* mask) override;
    void maskRectPixel(const rfb::Rect& r, uint32_t pixel, const void* mask) override;

protected:
    // log is the channel of the concrete buffer; it outlives the buffer.
    explicit ViewerPixelBuffer(rfb::LogWriter& log);

    rfb::LogWriter& log() const { return m_log; }
    // Whether a write in the input format may go ahead.
    bool inputUsable() const { return m_bInputUsable; }
    // Bytes of one input pixel.
    int inBytesPerPixel() const { return m_inPF.bpp / 8; }

public:
    // How input pixels become output pixels for one pair of formats.
    struct Translation
    {
        bool translate = false;
        rfb::trans::Tables tables;
        rfb::trans::InLayout layout;
        rfb::trans::TransFn fn = nullptr;
    };

private:
    struct PaletteEntry
    {
        uint32_t r = 0, g = 0, b = 0;
    };

    // Logs and stops drawing when in cannot be translated; true then.
    bool refuseUntranslatable(const rfb::PixelFormat& in);
    // Stores in (and the palette it implies) with its translation into the output format.
    void adoptInPF(const rfb::PixelFormat& in, Translation&& t);
    // Fills, images and masks go ahead only with a usable input and, when needed, a translator.
    bool canDraw() const;
    void buildTrueColourPalette();
    uint32_t translatePixel(uint32_t pixel) const;

    rfb::LogWriter& m_log;
    std::array<PaletteEntry, kPaletteSize> m_palette{};
    int m_nStride = 0;
    rfb::PixelFormat m_inPF;
    bool m_bInputUsable = false;
    bool m_bTranslate = false;
    rfb::trans::Tables m_tables;
    rfb::trans::InLayout m_inLayout;
    rfb::trans::TransFn m_fn = nullptr;
};

// Field-by-field equality of all fields (rfb::PixelFormat::equal ignores some).
bool SamePixelFormat(const rfb::PixelFormat& a, const rfb::PixelFormat& b);

} // namespace vncview
