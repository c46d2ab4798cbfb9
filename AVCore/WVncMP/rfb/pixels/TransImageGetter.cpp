/*
 * Converts pixels between a source buffer's format and a client's. init() chooses a translation
 * function and the tables it reads; getImage() and translatePixels() then run that function, and
 * throw if none is set. When the source is colour-mapped, setColourMapEntries() has to follow each
 * change of its map, because the tables hold colours worked out from the old one. The source
 * buffer and the cube are borrowed pointers, so both must outlive their use here.
 */
#include "WVncMP/rfb/pixels/TransImageGetter.h"

#include "WVncMP/rdr/Exception.h"
#include "WVncMP/rfb/pixels/ColourCube.h"
#include "WVncMP/rfb/pixels/ColourMapWriter.h"

#include <algorithm>
#include <memory>

namespace rfb {

namespace {
bool supportedBpp(int bpp)
{
    return bpp == 8 || bpp == 16 || bpp == 32;
}

// Levels of the cube used when the caller has none: 6 x 6 x 6 = 216 colours.
constexpr int kCubeLevels = 6;
} // namespace

TransImageGetter::TransImageGetter(bool economic) : m_bEconomic(economic) {}

void TransImageGetter::init(PixelBuffer* pb, const PixelFormat& out, ColourMapWriter* writer,
                            ColourCube* cube)
{
    m_pPb = pb;
    m_outPF = out;
    m_pCube = cube;
    // Cleared before the format checks can throw, so a failed init() leaves the object
    // uninitialised rather than running an earlier function on new formats.
    m_fn = nullptr;
    m_bCopy = false;

    const PixelFormat& in = pb->getPF();
    if (!supportedBpp(in.bpp))
        throw rdr::Exception("TransImageGetter: bpp in not 8, 16 or 32");
    if (!supportedBpp(out.bpp))
        throw rdr::Exception("TransImageGetter: bpp out not 8, 16 or 32");
    m_inLayout = trans::layoutOf(in);

    if (out.trueColour) {
        if (in.equal(out)) {
            m_fn = trans::copyFn();
            m_bCopy = true;
        } else if (in.trueColour) {
            // A whole 8- or 16-bit pixel can index one table (256 or 65,536 entries). A 32-bit
            // pixel cannot, so it goes through a table per channel, as does 16-bit input in
            // economic mode.
            if (in.bpp == 8 || (in.bpp == 16 && !m_bEconomic)) {
                m_tables = trans::buildSimpleTrueToTrue(in, out);
                m_fn = trans::simpleFn(in.bpp, out.bpp);
            } else {
                m_tables = trans::buildRGBTrueToTrue(in, out);
                m_fn = trans::rgbFn(in.bpp, out.bpp);
            }
        } else {
            if (in.bpp != 8)
                throw rdr::Exception("TransImageGetter: inPF has colourMap but not 8bpp");
            m_tables = trans::buildSimpleCMToTrue(pb->getColourMap(), out);
            m_fn = trans::simpleFn(8, out.bpp);
        }
        return;
    }

    if (out.bpp != 8)
        throw rdr::Exception("TransImageGetter: outPF has colour map but not 8bpp");

    if (in.trueColour) {
        std::unique_ptr<ColourCube> temporary;
        ColourCube* useCube = cube;
        if (!useCube) {
            temporary = std::make_unique<ColourCube>(kCubeLevels, kCubeLevels, kCubeLevels);
            useCube = temporary.get();
        }
        if (in.bpp == 32 || (in.bpp == 16 && m_bEconomic)) {
            m_tables = trans::buildRGBTrueToCube(in, *useCube);
            m_fn = trans::rgbCubeFn(in.bpp);
        } else {
            m_tables = trans::buildSimpleTrueToCube(in, *useCube);
            m_fn = trans::simpleFn(in.bpp, 8);
        }
        // The client has to learn the cube's colours; the tables keep what they need of it.
        if (temporary && writer)
            writer->writeSetColourMapEntries(0, temporary->size(), temporary.get());
        return;
    }

    if (in.bpp != 8)
        throw rdr::Exception("TransImageGetter: inPF has colourMap but not 8bpp");
    if (cube) {
        m_tables = trans::buildSimpleCMToCube(pb->getColourMap(), *cube);
        m_fn = trans::simpleFn(8, 8);
    } else {
        m_fn = trans::copyFn();
        // Pixel values pass through unchanged here, so the client needs the source's own 256
        // colours to show them correctly.
        setColourMapEntries(0, 256, writer);
    }
}

void TransImageGetter::setColourMapEntries(int first, int count, ColourMapWriter* writer)
{
    if (!m_pPb)
        return;
    const PixelFormat& in = m_pPb->getPF();
    if (in.trueColour)
        return;
    // With depth 8 and first 16, a count of 0 becomes 256 - 16 = 240.
    if (count == 0)
        count = (1 << std::clamp(in.depth, 0, 16)) - first;

    // The tables are rebuilt in full whatever range changed; first and count matter only when the
    // entries are forwarded to the writer. The function chosen by init() stays valid, as the
    // formats are the same.
    if (m_outPF.trueColour) {
        m_tables = trans::buildSimpleCMToTrue(m_pPb->getColourMap(), m_outPF);
    } else if (m_pCube) {
        m_tables = trans::buildSimpleCMToCube(m_pPb->getColourMap(), *m_pCube);
    } else if (writer && m_pPb->getColourMap()) {
        writer->writeSetColourMapEntries(first, count, m_pPb->getColourMap());
    }
}

void TransImageGetter::requireInitialised() const
{
    if (!m_fn)
        throw rdr::Exception("TransImageGetter: not initialised yet");
}

void TransImageGetter::getImage(void* outPtr, const Rect& r, int outStride)
{
    requireInitialised();
    // With an offset of (10, 20), a request at (15, 25) reads the buffer from (5, 5).
    const Rect src = r.translate(m_offset.negate());
    const Rect clipped = src.intersect(m_pPb->getRect());
    if (clipped.isEmpty())
        return;
    int inStride = 0;
    const uint8_t* inPtr = m_pPb->getPixelsR(clipped, &inStride);
    if (!inPtr)
        return;
    if (outStride == 0)
        outStride = r.width();
    const ptrdiff_t outBytes = m_outPF.bpp / 8;
    // Skips the rows and columns that clipping removed. If src starts at (-3, -2) and clipped at
    // (0, 0), a stride of 10 and 32-bit output give (2 * 10 + 3) * 4 = 92 bytes. Output outside
    // the clipped part is left untouched.
    auto* out = static_cast<uint8_t*>(outPtr) +
                (static_cast<ptrdiff_t>(clipped.tl.y - src.tl.y) * outStride + (clipped.tl.x - src.tl.x)) *
                    outBytes;
    m_fn(m_tables, m_inLayout, inPtr, inStride, out, outStride, clipped.width(), clipped.height());
}

const uint8_t* TransImageGetter::getPixelsInPlace(const Rect& r, int* stride)
{
    if (!m_bCopy || !m_pPb)
        return nullptr;
    const Rect src = r.translate(m_offset.negate());
    // The caller reads the buffer directly, so a rectangle reaching outside it is refused instead
    // of clipped.
    if (src.isEmpty() || !src.enclosedBy(m_pPb->getRect()))
        return nullptr;
    return m_pPb->getPixelsR(src, stride);
}

void TransImageGetter::translatePixels(const void* inPtr, void* outPtr, int count) const
{
    requireInitialised();
    // A single row of height 1, so count serves as both strides and as the width.
    m_fn(m_tables, m_inLayout, static_cast<const uint8_t*>(inPtr), count,
         static_cast<uint8_t*>(outPtr), count, count, 1);
}

} // namespace rfb
