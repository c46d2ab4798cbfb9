/*
 * Wraps libjpeg in both directions: packed raw pixels become a JPEG in the caller's buffer, and
 * received bytes become bands of pixels for a sink. Both loops move at most 16 rows at a time,
 * either directly in the pixel format or through RGB rows. Custom managers replace libjpeg's exit
 * on error and its usual input and output: fatal errors jump back into the running call, while a
 * full buffer or truncated data only sets a flag that the loops test. The libjpeg object lives as
 * long as its owner and is reset by a finish or an abort, so calls on one instance must not
 * overlap.
 */
#include "WVncMP/rfb/encodings/TightJpeg.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>

namespace rfb {

namespace {

// libjpeg reports fatal errors by calling error_exit, which must not return: it jumps back
// to the call that started the work, whose frame holds nothing that needs destroying.
struct ErrorManager
{
    // Must stay the first member: cinfo->err points at pub, and errorExit casts that pointer back
    // to the whole struct.
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

void errorExit(j_common_ptr cinfo)
{
    std::longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->jump, 1);
}

void silentMessage(j_common_ptr) {}

void initErrors(ErrorManager& errors)
{
    // jpeg_std_error fills in all the handlers, so the two replacements have to follow it. Its
    // default error_exit would end the process.
    jpeg_std_error(&errors.pub);
    errors.pub.error_exit = errorExit;
    errors.pub.output_message = silentMessage;
}

// The libjpeg-turbo colour space that reads or writes the format's pixels in place, or
// JCS_UNKNOWN when the pixels must go through RGB rows.
J_COLOR_SPACE directColourSpace(const TightColour& colour)
{
    const PixelFormat& pf = colour.pf();
    if (pf.bpp != 32 || pf.redMax != 255 || pf.greenMax != 255 || pf.blueMax != 255)
        return JCS_UNKNOWN;
    // Position in memory of a component's byte, or -1, which matches none of the layouts below.
    // Shift 16 is byte 2 in a little-endian format and byte 1 in a big-endian one, so shifts 16,
    // 8, 0 give BGRX or XRGB.
    const auto byteOf = [&](int shift) {
        if (shift % 8 != 0 || shift < 0 || shift > 24)
            return -1;
        return pf.bigEndian ? 3 - shift / 8 : shift / 8;
    };
    const int r = byteOf(pf.redShift);
    const int g = byteOf(pf.greenShift);
    const int b = byteOf(pf.blueShift);
    if (g == 1 && r == 0 && b == 2)
        return JCS_EXT_RGBX;
    if (g == 1 && r == 2 && b == 0)
        return JCS_EXT_BGRX;
    if (g == 2 && r == 1 && b == 3)
        return JCS_EXT_XRGB;
    if (g == 2 && r == 3 && b == 1)
        return JCS_EXT_XBGR;
    return JCS_UNKNOWN;
}

// Destination over a fixed buffer: running out of room marks the result as not fitting and
// lets libjpeg go on writing over the start, so the caller can stop after the current row.
struct Destination
{
    // First member for the same reason as in ErrorManager: the callbacks cast cinfo->dest back to
    // Destination.
    jpeg_destination_mgr pub;
    uint8_t* buffer;
    size_t capacity;
    bool overflow;
};

// Runs inside jpeg_start_compress, so buffer and capacity must be set before that call.
void initDestination(j_compress_ptr cinfo)
{
    auto* d = reinterpret_cast<Destination*>(cinfo->dest);
    d->pub.next_output_byte = d->buffer;
    d->pub.free_in_buffer = d->capacity;
    d->overflow = false;
}

// libjpeg calls this as soon as the buffer is full, so a JPEG of exactly capacity bytes also
// counts as not fitting.
boolean emptyOutput(j_compress_ptr cinfo)
{
    auto* d = reinterpret_cast<Destination*>(cinfo->dest);
    d->overflow = true;
    d->pub.next_output_byte = d->buffer;
    d->pub.free_in_buffer = d->capacity;
    return TRUE;
}

void termDestination(j_compress_ptr) {}

// Source over the received bytes. Asking for more than there is means the data is cut
// short: libjpeg gets an end-of-image marker so it stops, and the error is remembered.
struct Source
{
    jpeg_source_mgr pub;
    bool error;
};

const JOCTET kEndOfImage[2] = {0xFF, JPEG_EOI};

void initSource(j_decompress_ptr) {}

boolean fillInput(j_decompress_ptr cinfo)
{
    auto* s = reinterpret_cast<Source*>(cinfo->src);
    s->error = true;
    s->pub.next_input_byte = kEndOfImage;
    s->pub.bytes_in_buffer = 2;
    return TRUE;
}

// Skipping more than is left counts as truncated data. Counts of zero or less are dropped first,
// because a negative one would become huge in the cast to size_t.
void skipInput(j_decompress_ptr cinfo, long count)
{
    auto* s = reinterpret_cast<Source*>(cinfo->src);
    if (count <= 0)
        return;
    if (static_cast<size_t>(count) > s->pub.bytes_in_buffer) {
        fillInput(cinfo);
        return;
    }
    s->pub.next_input_byte += count;
    s->pub.bytes_in_buffer -= static_cast<size_t>(count);
}

void termSource(j_decompress_ptr) {}

// Sizes the row arrays and the conversion buffers alike, so they follow a change here.
constexpr int kBandRows = 16;

} // namespace

// cinfo keeps pointers to errors and dest, so a State must stay at one address; the owner holds it
// on the heap and cannot be copied.
struct TightJpegCompressor::State
{
    jpeg_compress_struct cinfo;
    ErrorManager errors;
    Destination dest;
};

TightJpegCompressor::TightJpegCompressor() : m_pState(std::make_unique<State>())
{
    State& s = *m_pState;
    std::memset(&s.cinfo, 0, sizeof(s.cinfo));
    initErrors(s.errors);
    s.cinfo.err = &s.errors.pub;
    jpeg_create_compress(&s.cinfo);
    s.dest.pub.init_destination = initDestination;
    s.dest.pub.empty_output_buffer = emptyOutput;
    s.dest.pub.term_destination = termDestination;
    // Set only after jpeg_create_compress, which clears the struct apart from the error manager.
    // That one has to be in place earlier, since creation may already report errors.
    s.cinfo.dest = &s.dest.pub;
}

TightJpegCompressor::~TightJpegCompressor()
{
    jpeg_destroy_compress(&m_pState->cinfo);
}

size_t TightJpegCompressor::compress(const void* pixels, int w, int h, const TightColour& colour,
                                     int quality, uint8_t* out, size_t capacity)
{
    State& s = *m_pState;
    jpeg_compress_struct* cinfo = &s.cinfo;
    const J_COLOR_SPACE direct = directColourSpace(colour);
    const int bytesPerPixel = colour.bytesPerPixel();
    // Grown before setjmp, so no allocation lies in the stretch that a jump can cut short. A width
    // of 2,048 needs 2,048 * 3 * 16 = 98,304 bytes.
    if (direct == JCS_UNKNOWN)
        m_row.resize(static_cast<size_t>(w) * 3 * kBandRows);
    const uint8_t* src = static_cast<const uint8_t*>(pixels);
    s.dest.buffer = out;
    s.dest.capacity = capacity;

    // Returns 0 when arming the jump and 1 when errorExit comes back here. cinfo is not changed
    // after this point, so it is still valid then; the abort readies the compressor for the next
    // call.
    if (setjmp(s.errors.jump)) {
        jpeg_abort_compress(cinfo);
        return 0;
    }
    cinfo->image_width = static_cast<JDIMENSION>(w);
    cinfo->image_height = static_cast<JDIMENSION>(h);
    cinfo->input_components = direct == JCS_UNKNOWN ? 3 : 4;
    cinfo->in_color_space = direct == JCS_UNKNOWN ? JCS_RGB : direct;
    // Needs in_color_space set, as it picks the JPEG's own colour space from it. It also resets
    // the quality, so jpeg_set_quality must follow.
    jpeg_set_defaults(cinfo);
    jpeg_set_quality(cinfo, quality, TRUE);
    // TRUE writes all tables into the JPEG, so it can be decoded without any earlier one.
    jpeg_start_compress(cinfo, TRUE);

    JSAMPROW rows[kBandRows];
    while (cinfo->next_scanline < cinfo->image_height && !s.dest.overflow) {
        const int y = static_cast<int>(cinfo->next_scanline);
        // The last band may be shorter: 40 rows go out as 16, 16 and 8.
        const int n = h - y < kBandRows ? h - y : kBandRows;
        for (int i = 0; i < n; ++i) {
            const uint8_t* line = src + static_cast<size_t>(y + i) * w * bytesPerPixel;
            if (direct != JCS_UNKNOWN) {
                rows[i] = const_cast<JSAMPROW>(line);
                continue;
            }
            uint8_t* rgb = m_row.data() + static_cast<size_t>(i) * w * 3;
            rows[i] = rgb;
            const PixelFormat& pf = colour.pf();
            for (int x = 0; x < w; ++x) {
                uint32_t raw;
                if (bytesPerPixel == 2) {
                    uint16_t p;
                    std::memcpy(&p, line + x * 2, 2);
                    raw = p;
                } else {
                    std::memcpy(&raw, line + x * 4, 4);
                }
                const uint32_t v = colour.value(raw);
                // Scales a component to 0..255, rounding down: with a maximum of 31, 15 becomes 15
                // * 255 / 31 = 123 and 31 becomes 255. A maximum of 0 is replaced by 1 to avoid
                // dividing by zero.
                rgb[x * 3] = static_cast<uint8_t>(colour.red(v) * 255 / (pf.redMax ? pf.redMax : 1));
                rgb[x * 3 + 1] =
                    static_cast<uint8_t>(colour.green(v) * 255 / (pf.greenMax ? pf.greenMax : 1));
                rgb[x * 3 + 2] =
                    static_cast<uint8_t>(colour.blue(v) * 255 / (pf.blueMax ? pf.blueMax : 1));
            }
        }
        jpeg_write_scanlines(cinfo, rows, static_cast<JDIMENSION>(n));
    }
    if (s.dest.overflow) {
        jpeg_abort_compress(cinfo);
        return 0;
    }
    jpeg_finish_compress(cinfo);
    // Finishing writes out the remaining data and the end marker, which can fill the buffer after
    // the loop saw no overflow. The length below holds only if the buffer never wrapped.
    if (s.dest.overflow)
        return 0;
    return capacity - s.dest.pub.free_in_buffer;
}

struct TightJpegDecompressor::State
{
    jpeg_decompress_struct cinfo;
    ErrorManager errors;
    Source src;
};

TightJpegDecompressor::TightJpegDecompressor() : m_pState(std::make_unique<State>())
{
    State& s = *m_pState;
    std::memset(&s.cinfo, 0, sizeof(s.cinfo));
    initErrors(s.errors);
    s.cinfo.err = &s.errors.pub;
    jpeg_create_decompress(&s.cinfo);
    s.src.pub.init_source = initSource;
    s.src.pub.fill_input_buffer = fillInput;
    s.src.pub.skip_input_data = skipInput;
    s.src.pub.resync_to_restart = jpeg_resync_to_restart;
    s.src.pub.term_source = termSource;
    s.cinfo.src = &s.src.pub;
}

TightJpegDecompressor::~TightJpegDecompressor()
{
    jpeg_destroy_decompress(&m_pState->cinfo);
}

bool TightJpegDecompressor::decompress(const uint8_t* data, size_t length, int w, int h,
                                       const TightColour& colour, Sink* sink)
{
    State& s = *m_pState;
    jpeg_decompress_struct* cinfo = &s.cinfo;
    const PixelFormat& pf = colour.pf();
    if (!pf.trueColour || (pf.bpp != 8 && pf.bpp != 16 && pf.bpp != 32) || w <= 0 || h <= 0)
        return false;
    const J_COLOR_SPACE direct = directColourSpace(colour);
    const int bytesPerPixel = colour.bytesPerPixel();
    // Bands of whole rows in the viewer's format, sized to the rectangle's width.
    m_pixels.resize(static_cast<size_t>(w) * 4 * kBandRows);
    if (direct == JCS_UNKNOWN)
        m_rgb.resize(static_cast<size_t>(w) * 3 * kBandRows);
    // libjpeg-turbo fills the padding byte with 0xFF; pixels keep their unused bits clear.
    const uint32_t colourMask = colour.raw(colour.compose(255, 255, 255));
    // A previous call may have been left mid-image by a sink that threw.
    jpeg_abort_decompress(cinfo);
    s.src.pub.next_input_byte = data;
    s.src.pub.bytes_in_buffer = length;
    s.src.error = false;

    if (setjmp(s.errors.jump)) {
        jpeg_abort_decompress(cinfo);
        return false;
    }
    // The size must match before any row is decoded: the band buffers are sized from w, and
    // libjpeg writes rows of the JPEG's own width.
    if (jpeg_read_header(cinfo, TRUE) != JPEG_HEADER_OK || s.src.error ||
        cinfo->image_width != static_cast<JDIMENSION>(w) ||
        cinfo->image_height != static_cast<JDIMENSION>(h) || cinfo->num_components != 3) {
        jpeg_abort_decompress(cinfo);
        return false;
    }
    // jpeg_read_header sets a default output colour space, so this choice comes after it and
    // before jpeg_start_decompress.
    cinfo->out_color_space = direct == JCS_UNKNOWN ? JCS_RGB : direct;
    jpeg_start_decompress(cinfo);

    JSAMPROW rows[kBandRows];
    while (cinfo->output_scanline < cinfo->output_height) {
        const int y = static_cast<int>(cinfo->output_scanline);
        const int n = h - y < kBandRows ? h - y : kBandRows;
        for (int i = 0; i < n; ++i)
            rows[i] = direct == JCS_UNKNOWN ? m_rgb.data() + static_cast<size_t>(i) * w * 3
                                            : m_pixels.data() + static_cast<size_t>(i) * w * 4;
        int got = 0;
        // libjpeg may return fewer rows than asked for, hence the inner loop. After truncation it
        // could go on producing filler rows, so the flag is tested between reads and a band that
        // meets the error is dropped whole.
        while (got < n && !s.src.error)
            got += static_cast<int>(
                jpeg_read_scanlines(cinfo, rows + got, static_cast<JDIMENSION>(n - got)));
        if (s.src.error) {
            jpeg_abort_decompress(cinfo);
            return false;
        }
        if (direct != JCS_UNKNOWN) {
            // The mask is in the raw form pixels have in memory, so it applies to the words as
            // they lie: with 0x00FFFFFF, 0xFF102030 becomes 0x00102030.
            uint32_t* p = reinterpret_cast<uint32_t*>(m_pixels.data());
            for (int i = 0; i < n * w; ++i)
                p[i] &= colourMask;
        } else {
            for (int i = 0; i < n * w; ++i) {
                const uint8_t* rgb = m_rgb.data() + static_cast<size_t>(i) * 3;
                const uint32_t raw = colour.fromRGB8(rgb[0], rgb[1], rgb[2]);
                // Pixels are packed at their real size, though the buffer has room for 4 bytes
                // each; i runs on across row ends because both buffers are packed.
                uint8_t* dst = m_pixels.data() + static_cast<size_t>(i) * bytesPerPixel;
                if (bytesPerPixel == 1) {
                    *dst = static_cast<uint8_t>(raw);
                } else if (bytesPerPixel == 2) {
                    const uint16_t p = static_cast<uint16_t>(raw);
                    std::memcpy(dst, &p, 2);
                } else {
                    std::memcpy(dst, &raw, 4);
                }
            }
        }
        // The next band overwrites this buffer, so the sink has to use or copy the pixels before
        // it returns.
        sink->rows(y, n, m_pixels.data());
    }
    // Reads on to the end-of-image marker. If that is missing, the source error can be set here,
    // and the call answers false although the sink has received all rows.
    jpeg_finish_decompress(cinfo);
    return !s.src.error;
}

} // namespace rfb
