// A server's message writer and a viewer's message reader joined through memory: rectangles
// encoded by the real encoders go, as framebuffer updates, through the real reader and
// decoders into the viewer's framebuffer. Both ends live as long as the loop, so the
// encodings' zlib streams run on from update to update as on a connection.
#pragma once

#include "WVncMP/rdr/Exception.h"
#include "WVncMP/rdr/InStream.h"
#include "WVncMP/rdr/MemOutStream.h"
#include "WVncMP/rfb/messages/CMsgHandler.h"
#include "WVncMP/rfb/messages/CMsgReaderV3.h"
#include "WVncMP/rfb/messages/ConnParams.h"
#include "WVncMP/rfb/pixels/PixelBuffer.h"
#include "WVncMP/rfb/messages/SMsgWriterV3.h"

#include <algorithm>
#include <cstring>
#include <vector>

// Input that grows as bytes are appended; reading past what is there is the end of stream.
class QueueInStream : public rdr::InStream
{
public:
    QueueInStream() { m_pPtr = m_pEnd = m_buf.data(); }

    void append(const uint8_t* data, size_t n)
    {
        const size_t done = static_cast<size_t>(m_pPtr - m_buf.data());
        std::vector<uint8_t> next(m_pPtr, m_pEnd);
        next.insert(next.end(), data, data + n);
        m_offset += done;
        m_buf.swap(next);
        m_pPtr = m_buf.data();
        m_pEnd = m_buf.data() + m_buf.size();
    }
    size_t pos() const override { return m_offset + static_cast<size_t>(m_pPtr - m_buf.data()); }
    size_t left() const { return avail(); }

protected:
    size_t overrun(size_t, size_t, bool) override { return 0; }

private:
    std::vector<uint8_t> m_buf;
    size_t m_offset = 0;
};

// Draws what the decoders hand over into a framebuffer and notes every rectangle.
class FramebufferHandler : public rfb::CMsgHandler
{
public:
    FramebufferHandler(const rfb::PixelFormat& pf, int width, int height)
        : fb(pf, width, height)
    {
        cp.setPF(pf);
        cp.width = width;
        cp.height = height;
        std::memset(fb.data(), 0, fb.dataSize());
    }

    // A viewer follows the server's desktop size; one far beyond any screen is refused, as a
    // viewer refuses to allocate for it.
    void setDesktopSize(int width, int height) override
    {
        if (width > kMaxSide || height > kMaxSide)
            throw rdr::Exception("desktop size out of range");
        rfb::CMsgHandler::setDesktopSize(width, height);
        fb.setSize(width, height);
    }
    void framebufferUpdateStart() override { updateDone = false; }
    void framebufferUpdateEnd() override { updateDone = true; ++updates; }
    void beginRect(const rfb::Rect& r, int encoding) override
    {
        rects.push_back(r);
        encodings.push_back(encoding);
    }
    void fillRect(const rfb::Rect& r, uint32_t pixel) override
    {
        if (!r.enclosedBy(fb.getRect()))
            ++outside;
        fb.fillRect(r, pixel);
        ++fills;
    }
    void imageRect(const rfb::Rect& r, const void* pixels) override
    {
        if (!r.enclosedBy(fb.getRect()))
            ++outside;
        fb.imageRect(r, pixels);
        ++images;
    }

    static constexpr int kMaxSide = 4096;
    rfb::ManagedPixelBuffer fb;
    bool updateDone = false;
    int updates = 0;
    int fills = 0;
    int images = 0;
    // Drawing calls that reached outside the framebuffer (the reader must prevent them).
    int outside = 0;
    std::vector<rfb::Rect> rects;
    std::vector<int> encodings;
};

class CodecLoop
{
public:
    CodecLoop(const rfb::PixelFormat& pf, int width, int height)
        : writer(&serverCp, &wire), handler(pf, width, height), reader(&handler, &input)
    {
        serverCp.setPF(pf);
        serverCp.width = width;
        serverCp.height = height;
    }

    // Encodes r of source (in the loop's pixel format) as one staged update and answers the
    // update's bytes; *whole tells whether the encoder sent all of r.
    std::vector<uint8_t> encode(rfb::ImageGetter* source, const rfb::Rect& r, int encoding,
                                bool* whole = nullptr, rfb::Rect* actual = nullptr)
    {
        wire.clear();
        rfb::Rect sent = r;
        writer.writeFramebufferUpdateStart();
        const bool all = writer.writeRect(r, encoding, source, &sent);
        writer.writeFramebufferUpdateEnd();
        if (whole)
            *whole = all;
        if (actual)
            *actual = sent;
        return std::vector<uint8_t>(wire.data(), wire.data() + wire.length());
    }

    // Feeds bytes to the viewer and reads until an update is complete (or the bytes run out,
    // which throws rdr::EndOfStream).
    void decode(const std::vector<uint8_t>& bytes)
    {
        input.append(bytes.data(), bytes.size());
        handler.updateDone = false;
        do
            reader.readMsg();
        while (!handler.updateDone);
    }

    size_t roundTrip(rfb::ImageGetter* source, const rfb::Rect& r, int encoding)
    {
        const std::vector<uint8_t> bytes = encode(source, r, encoding);
        decode(bytes);
        return bytes.size();
    }

    rfb::ConnParams serverCp;
    rdr::MemOutStream wire;
    rfb::SMsgWriterV3 writer;
    FramebufferHandler handler;
    QueueInStream input;
    rfb::CMsgReaderV3 reader;
};

// The rectangles of one encoded update: header fields and where each one's data starts.
struct WireRect
{
    int x, y, w, h, encoding;
    size_t dataOffset;
};

// Reads the update header of bytes and the first rectangle header; the caller knows the
// rest. Offsets are into bytes.
inline WireRect firstRect(const std::vector<uint8_t>& bytes)
{
    const auto u16 = [&](size_t o) { return (bytes[o] << 8) | bytes[o + 1]; };
    const int32_t enc = static_cast<int32_t>(
        (uint32_t(bytes[12]) << 24) | (uint32_t(bytes[13]) << 16) | (uint32_t(bytes[14]) << 8) | bytes[15]);
    return {u16(4), u16(6), u16(8), u16(10), enc, 16};
}

// The compression-control bytes of the Tight rectangles of one encoded update (read from
// the wire, so tests can see which forms the encoder chose).
inline std::vector<uint8_t> tightControls(const std::vector<uint8_t>& bytes, const rfb::PixelFormat& pf)
{
    std::vector<uint8_t> controls;
    const bool is24 = pf.bpp == 32 && pf.depth == 24 && pf.redMax == 255 && pf.greenMax == 255 &&
                      pf.blueMax == 255;
    const size_t colourBytes = is24 ? 3 : pf.bpp / 8;
    size_t o = 4;
    const auto u16 = [&](size_t at) { return (bytes[at] << 8) | bytes[at + 1]; };
    const auto compact = [&]() {
        size_t len = bytes[o] & 0x7F;
        if (bytes[o++] & 0x80) {
            len |= (bytes[o] & 0x7F) << 7;
            if (bytes[o++] & 0x80)
                len |= static_cast<size_t>(bytes[o++]) << 14;
        }
        return len;
    };
    while (o + 12 <= bytes.size()) {
        const int w = u16(o + 4);
        const int h = u16(o + 6);
        const int32_t enc = static_cast<int32_t>((uint32_t(bytes[o + 8]) << 24) |
                                                 (uint32_t(bytes[o + 9]) << 16) |
                                                 (uint32_t(bytes[o + 10]) << 8) | bytes[o + 11]);
        o += 12;
        if (enc != 7)
            break;
        const uint8_t control = bytes[o++];
        controls.push_back(control);
        if ((control >> 4) == 8) {
            o += colourBytes;
            continue;
        }
        if ((control >> 4) == 9) {
            o += compact();
            continue;
        }
        int bits = is24 ? 24 : pf.bpp;
        if (control & 0x40) {
            const uint8_t filter = bytes[o++];
            if (filter == 1) {
                const int colours = bytes[o++] + 1;
                o += colours * colourBytes;
                bits = colours == 2 ? 1 : 8;
            }
        }
        const size_t size = (static_cast<size_t>(w) * bits + 7) / 8 * h;
        o += size < 12 ? size : compact();
    }
    return controls;
}

// A framebuffer update message holding one rectangle with the given data.
inline std::vector<uint8_t> updateWith(const rfb::Rect& r, int encoding, const std::vector<uint8_t>& data)
{
    std::vector<uint8_t> m = {0, 0, 0, 1};
    const auto u16 = [&](int v) {
        m.push_back(static_cast<uint8_t>(v >> 8));
        m.push_back(static_cast<uint8_t>(v));
    };
    u16(r.tl.x);
    u16(r.tl.y);
    u16(r.width());
    u16(r.height());
    const uint32_t e = static_cast<uint32_t>(encoding);
    for (int s = 24; s >= 0; s -= 8)
        m.push_back(static_cast<uint8_t>(e >> s));
    m.insert(m.end(), data.begin(), data.end());
    return m;
}

// The rectangle data of an encoded update with one rectangle (after its 12-byte header).
inline std::vector<uint8_t> rectData(const std::vector<uint8_t>& update)
{
    return std::vector<uint8_t>(update.begin() + 16, update.end());
}
