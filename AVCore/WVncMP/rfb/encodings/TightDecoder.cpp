/*
 * Decodes one Tight rectangle at a time from the reader's input stream into calls on the handler.
 * readRect takes the control byte, applies its stream resets and branches to a fill, readJpeg or
 * readBasic. readBasic sets up the filter state in members, then feeds raw or inflated bytes
 * through filterRows, which relies on that state. The zlib streams outlive a rectangle, so each
 * compressed block has to be consumed to its last byte and rectangles have to be decoded in the
 * order they arrive.
 */
#include "WVncMP/rfb/encodings/TightDecoder.h"

#include "WVncMP/rdr/Exception.h"
#include "WVncMP/rdr/InStream.h"
#include "WVncMP/rfb/messages/CMsgHandler.h"
#include "WVncMP/rfb/messages/CMsgReader.h"
#include "WVncMP/rfb/LogWriter.h"
#include "WVncMP/rfb/encodings/TightConstants.h"

#include <algorithm>
#include <cstring>
#include <zlib.h>

namespace rfb {

namespace {

LogWriter tightDecLog("TightDecoder");

// Inflated rows are filtered and drawn in strips of about this many bytes.
constexpr size_t kStripBytes = 256 * 1024;

// The source is a byte buffer with no promised alignment for T, so the pixel is copied out rather
// than read through a cast pointer.
template <typename T>
T loadPixel(const uint8_t* p)
{
    T v;
    std::memcpy(&v, p, sizeof(T));
    return v;
}

} // namespace

// The stream structs are allocated here but not started: readBasic calls inflateInit when a
// rectangle first uses a stream, and m_zsActive tells which ones need inflateEnd.
vncDecodeTight::vncDecodeTight(CMsgReader* reader) : Decoder(reader), m_colour(PixelFormat())
{
    for (auto& zs : m_zs)
        zs = std::make_unique<z_stream_s>();
    m_data.resize(4096);
}

vncDecodeTight::~vncDecodeTight()
{
    for (int s = 0; s < 4; ++s)
        if (m_zsActive[s])
            inflateEnd(m_zs[s].get());
}

void vncDecodeTight::fail(const Rect& r, const char* what)
{
    tightDecLog.error("Tight rectangle %dx%d at %d,%d: %s", r.width(), r.height(), r.tl.x, r.tl.y, what);
    throw rdr::BadDataException(what);
}

void vncDecodeTight::readRect(const Rect& r, CMsgHandler* handler)
{
    const PixelFormat& pf = handler->cp.pf();
    if (pf.bpp != 8 && pf.bpp != 16 && pf.bpp != 32)
        return;
    m_colour = TightColour(pf);
    rdr::InStream* is = reader->getInStream();

    const uint8_t control = is->readU8();
    // The low four bits each ask for one stream to restart. They are honoured before the form is
    // looked at, so a fill or JPEG rectangle can carry resets too. A stream that is not active has
    // nothing to drop.
    for (int s = 0; s < 4; ++s) {
        if (!(control & (1 << s)) || !m_zsActive[s])
            continue;
        // Cleared before inflateEnd, so that if the call fails and throws, the destructor does not
        // end the same stream again.
        m_zsActive[s] = false;
        if (inflateEnd(m_zs[s].get()) != Z_OK)
            fail(r, "zlib stream reset failed");
    }

    // Forms 0 to 7 are basic rectangles, whose bits name a stream and a filter flag; 8 is a fill,
    // 9 is JPEG, and anything higher is refused.
    const uint8_t form = control >> 4;
    if (form == tightFill) {
        uint8_t colour[4];
        is->readBytes(colour, static_cast<size_t>(m_colour.colourBytes()));
        handler->fillRect(r, m_colour.readColour(colour));
        return;
    }
    if (form == tightJpeg) {
        readJpeg(r, handler);
        return;
    }
    if (form > tightMaxSubencoding)
        fail(r, "unknown compression form");

    switch (pf.bpp) {
    case 8:
        readBasic<uint8_t>(r, control, handler);
        break;
    case 16:
        readBasic<uint16_t>(r, control, handler);
        break;
    default:
        readBasic<uint32_t>(r, control, handler);
        break;
    }
}

template <typename T>
void vncDecodeTight::readBasic(const Rect& r, uint8_t control, CMsgHandler* handler)
{
    rdr::InStream* is = reader->getInStream();
    const int w = r.width();
    const int h = r.height();
    // A control byte of 0x60 gives 6 in the high bits: stream 2, with the explicit filter bit set,
    // so a filter byte follows. Without that bit the copy filter applies.
    const int stream = (control >> 4) & 3;
    const uint8_t filter = (control >> 4) & tightExplicitFilter ? is->readU8() : tightFilterCopy;

    // Bits one pixel takes in the filter's input, which the palette case lowers to 1 or 8.
    int bits = m_colour.is24() ? 24 : static_cast<int>(sizeof(T)) * 8;
    switch (filter) {
    case tightFilterCopy:
        m_filter = Filter::kCopy;
        break;
    case tightFilterPalette: {
        m_filter = Filter::kPalette;
        // The byte holds the size less one, so 0 to 255 stand for 1 to 256 colours and m_palette
        // cannot overflow.
        m_nPaletteSize = is->readU8() + 1;
        if (m_nPaletteSize == 1)
            fail(r, "palette of one colour");
        uint8_t colours[256 * 4];
        const int colourBytes = m_colour.colourBytes();
        is->readBytes(colours, static_cast<size_t>(m_nPaletteSize) * colourBytes);
        for (int i = 0; i < m_nPaletteSize; ++i)
            m_palette[i] = m_colour.readColour(colours + i * colourBytes);
        bits = m_nPaletteSize == 2 ? 1 : 8;
        break;
    }
    case tightFilterGradient:
        m_filter = Filter::kGradient;
        // The row above the first one counts as all zero. Both rows are sized here because
        // filterRows swaps them.
        m_prevRow.assign(static_cast<size_t>(w) * 3, 0);
        m_thisRow.resize(static_cast<size_t>(w) * 3);
        break;
    default:
        fail(r, "unknown filter");
    }

    // Rows start on a whole byte: 10 pixels at 1 bit take 2 bytes, and at 24 bits 30 bytes.
    const size_t rowSize = (static_cast<size_t>(w) * bits + 7) / 8;
    const size_t outRow = static_cast<size_t>(w) * sizeof(T);
    // Empty rectangles also end here, since their byte count is 0. Below this point rowSize and h
    // are therefore at least 1, which the divisions and the clamp need.
    if (rowSize * h < tightMinToCompress) {
        m_data.resize(std::max<size_t>(rowSize * h, 1));
        is->readBytes(m_data.data(), rowSize * h);
        m_out.resize(std::max<size_t>(outRow * h, 1));
        filterRows(m_data.data(), h, w, reinterpret_cast<T*>(m_out.data()));
        handler->imageRect(r, m_out.data());
        return;
    }

    size_t left = readTightCompactLength(is);
    if (left == 0)
        fail(r, "empty zlib data");
    z_stream_s* zs = m_zs[stream].get();
    if (!m_zsActive[stream]) {
        std::memset(zs, 0, sizeof(*zs));
        if (inflateInit(zs) != Z_OK)
            fail(r, "zlib stream cannot start");
        m_zsActive[stream] = true;
    }

    // The larger of the two row sizes sets the limit. At 1920 pixels in 24-bit colour, rows are
    // 5760 bytes in and 7680 out, so a strip has 262144 / 7680 = 34 rows. A row larger than the
    // strip size still gets a strip of one.
    const int stripRows = static_cast<int>(
        std::clamp<size_t>(kStripBytes / std::max(rowSize, outRow), 1, static_cast<size_t>(h)));
    const size_t capacity = rowSize * stripRows;
    if (m_data.size() < capacity)
        m_data.resize(capacity);
    if (m_out.size() < outRow * stripRows)
        m_out.resize(outRow * stripRows);

    // Inflated bytes waiting in m_data, which may end in part of a row; left counts the compressed
    // bytes of this block still unread.
    size_t filled = 0;
    int rowsDone = 0;
    while (rowsDone < h) {
        if (left == 0)
            fail(r, "zlib data ends before the rectangle does");
        const size_t avail = is->check(1, left);
        // Inflate reads directly from the input stream's buffer, and setptr then advances past
        // just the bytes it took.
        zs->next_in = const_cast<uint8_t*>(is->getptr());
        zs->avail_in = static_cast<uInt>(avail);
        zs->next_out = m_data.data() + filled;
        zs->avail_out = static_cast<uInt>(capacity - filled);
        const int rc = inflate(zs, Z_SYNC_FLUSH);
        const size_t consumed = avail - zs->avail_in;
        const size_t produced = capacity - filled - zs->avail_out;
        is->setptr(is->getptr() + consumed);
        left -= consumed;
        // Z_BUF_ERROR only says that no progress was possible in this call; the next test turns a
        // real standstill into a failure, which also keeps the loop from spinning.
        if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR)
            fail(r, "zlib inflate failed");
        if (consumed == 0 && produced == 0)
            fail(r, "zlib data does not fill the rectangle");

        filled += produced;
        const size_t rowsLeft = static_cast<size_t>(h - rowsDone);
        // The buffer can hold more than the last strip needs, so surplus pixels have to be caught
        // here before they are drawn below the rectangle.
        if (filled > rowsLeft * rowSize)
            fail(r, "zlib data longer than the rectangle");
        const int rows = static_cast<int>(filled / rowSize);
        if (rows == 0)
            continue;
        filterRows(m_data.data(), rows, w, reinterpret_cast<T*>(m_out.data()));
        handler->imageRect(Rect(r.tl.x, r.tl.y + rowsDone, r.br.x, r.tl.y + rowsDone + rows),
                           m_out.data());
        // The incomplete row moves to the front and the next inflate continues behind it. With
        // rows of 5760 bytes and 13000 filled, 2 rows are drawn and 1480 bytes are carried over.
        const size_t used = rows * rowSize;
        std::memmove(m_data.data(), m_data.data() + used, filled - used);
        filled -= used;
        rowsDone += rows;
    }

    // The rest of the block (the flush marker) still goes through inflate, so the stream
    // stays in step with the server's; it must not hold more pixels.
    while (left > 0) {
        // Inflate needs some output space to work with; a single byte landing here means surplus
        // pixels.
        uint8_t spare[64];
        const size_t avail = is->check(1, left);
        zs->next_in = const_cast<uint8_t*>(is->getptr());
        zs->avail_in = static_cast<uInt>(avail);
        zs->next_out = spare;
        zs->avail_out = sizeof(spare);
        const int rc = inflate(zs, Z_SYNC_FLUSH);
        const size_t consumed = avail - zs->avail_in;
        is->setptr(is->getptr() + consumed);
        left -= consumed;
        if (zs->avail_out != sizeof(spare))
            fail(r, "zlib data longer than the rectangle");
        if ((rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) || consumed == 0)
            fail(r, "zlib inflate failed");
    }
}

// Depends on m_filter, the palette and the gradient rows as readBasic left them. It may be called
// several times for one rectangle, and m_prevRow carries the gradient's last row from one strip to
// the next.
template <typename T>
void vncDecodeTight::filterRows(const uint8_t* in, int rows, int w, T* out)
{
    const size_t n = static_cast<size_t>(rows) * w;
    switch (m_filter) {
    case Filter::kCopy:
        if (m_colour.is24()) {
            for (size_t i = 0; i < n; ++i)
                out[i] = static_cast<T>(m_colour.readColour(in + i * 3));
        } else {
            std::memcpy(out, in, n * sizeof(T));
        }
        return;

    case Filter::kPalette:
        if (m_nPaletteSize == 2) {
            // The leftmost pixel is the highest bit: x = 10 reads bit 5 of the row's second byte.
            // One bit can only select entry 0 or 1, so no range check is needed.
            const int rowBytes = (w + 7) / 8;
            for (int y = 0; y < rows; ++y, in += rowBytes, out += w)
                for (int x = 0; x < w; ++x)
                    out[x] = static_cast<T>(m_palette[(in[x >> 3] >> (7 - (x & 7))) & 1]);
        } else {
            for (size_t i = 0; i < n; ++i) {
                if (in[i] >= m_nPaletteSize) {
                    tightDecLog.error("Tight: palette index %d of %d colours", in[i], m_nPaletteSize);
                    throw rdr::BadDataException("palette index out of range");
                }
                out[i] = static_cast<T>(m_palette[in[i]]);
            }
        }
        return;

    case Filter::kGradient:
        break;
    }

    const PixelFormat& pf = m_colour.pf();
    const bool is24 = m_colour.is24();
    const int max[3] = {pf.redMax, pf.greenMax, pf.blueMax};
    const int pixelBytes = is24 ? 3 : static_cast<int>(sizeof(T));
    for (int y = 0; y < rows; ++y, in += static_cast<size_t>(w) * pixelBytes, out += w) {
        for (int x = 0; x < w; ++x) {
            int coded[3];
            if (is24) {
                coded[0] = in[x * 3];
                coded[1] = in[x * 3 + 1];
                coded[2] = in[x * 3 + 2];
            } else {
                const uint32_t v = m_colour.value(loadPixel<T>(in + x * sizeof(T)));
                coded[0] = static_cast<int>(m_colour.red(v));
                coded[1] = static_cast<int>(m_colour.green(v));
                coded[2] = static_cast<int>(m_colour.blue(v));
            }
            uint32_t component[3];
            for (int c = 0; c < 3; ++c) {
                // The first column is predicted from the pixel above alone, the others from left +
                // above - above left, clamped to the channel. With 200, 100 and 50 the prediction
                // is 250, and a coded 10 gives 260 % 256 = 4.
                int prediction = m_prevRow[x * 3 + c];
                if (x > 0) {
                    prediction = m_thisRow[(x - 1) * 3 + c] + m_prevRow[x * 3 + c] -
                                 m_prevRow[(x - 1) * 3 + c];
                    prediction = std::clamp(prediction, 0, max[c]);
                }
                component[c] = static_cast<uint32_t>((prediction + coded[c]) % (max[c] + 1));
                m_thisRow[x * 3 + c] = static_cast<uint16_t>(component[c]);
            }
            out[x] = static_cast<T>(
                m_colour.raw(m_colour.compose(component[0], component[1], component[2])));
        }
        // The row just decoded becomes the one above, and the older buffer is overwritten by the
        // next row.
        m_prevRow.swap(m_thisRow);
    }
}

void vncDecodeTight::readJpeg(const Rect& r, CMsgHandler* handler)
{
    rdr::InStream* is = reader->getInStream();
    const uint32_t length = readTightCompactLength(is);
    if (length == 0)
        fail(r, "empty JPEG data");
    // The buffer only grows, so it may be longer than this image; length, not its size, bounds the
    // data.
    if (m_data.size() < length)
        m_data.resize(length);
    is->readBytes(m_data.data(), length);

    // Receives decoded rows numbered from the top of the image and shifts them to the rectangle's
    // place on the screen.
    struct Sink : TightJpegDecompressor::Sink
    {
        const Rect& rect;
        CMsgHandler* handler;
        Sink(const Rect& r_, CMsgHandler* h_) : rect(r_), handler(h_) {}
        void rows(int y, int count, const uint8_t* pixels) override
        {
            handler->imageRect(
                Rect(rect.tl.x, rect.tl.y + y, rect.br.x, rect.tl.y + y + count), pixels);
        }
    } sink(r, handler);
    if (!m_jpeg.decompress(m_data.data(), length, r.width(), r.height(), m_colour, &sink))
        fail(r, "JPEG does not decode to the rectangle");
}

} // namespace rfb
