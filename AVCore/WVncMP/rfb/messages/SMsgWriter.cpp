/*
 * Sends framebuffer updates and keeps count of what they cost. writeFramebufferUpdate announces
 * the rectangle count, then writeRects sends copies first and changed areas after them, through
 * cached encoders. startRect and endRect bracket a rectangle and feed the statistics that the
 * destructor logs.
 */
#include "WVncMP/rfb/messages/SMsgWriter.h"

#include "WVncMP/rdr/Exception.h"
#include "WVncMP/rdr/OutStream.h"
#include "WVncMP/rfb/messages/ConnParams.h"
#include "WVncMP/rfb/LogWriter.h"
#include "WVncMP/rfb/pixels/PixelBuffer.h"
#include "WVncMP/rfb/server/UpdateTracker.h"
#include "WVncMP/rfb/encodings/encodings.h"

#include <vector>

namespace rfb {

namespace {
LogWriter swriterLog("SMsgWriter");
} // namespace

SMsgWriter::SMsgWriter(ConnParams* cp_, rdr::OutStream* os_) : cp(cp_), os(os_) {}

SMsgWriter::~SMsgWriter()
{
    swriterLog.info("framebuffer updates %d", updatesSent);
    long long bytes = 0;
    for (int i = 0; i <= encodingMax; i++) {
        // CopyRect is left out here because startRect also leaves it out of the raw total;
        // otherwise the ratio would compare different sets of rectangles.
        if (i != encodingCopyRect)
            bytes += bytesSent[i];
        if (rectsSent[i])
            swriterLog.info("  %s rects %d, bytes %d", encodingName(i), rectsSent[i], bytesSent[i]);
    }
    swriterLog.info("  raw bytes equivalent %lld, compression ratio %f", rawBytesEquivalent,
              bytes ? static_cast<double>(rawBytesEquivalent) / bytes : 0.0);
}

int SMsgWriter::bpp()
{
    return cp->pf().bpp;
}

uint8_t* SMsgWriter::getImageBuf(int required, int requested, int* nPixels)
{
    // The scratch buffer works in bytes per pixel, hence the division: 32 bits become 4 bytes.
    return m_imageBuf.get(required, requested, imageBufIdealSize, bpp() / 8, nPixels);
}

void SMsgWriter::writeFramebufferUpdate(const UpdateInfo& ui, ImageGetter* ig, Region* updated)
{
    // The count goes out before any rectangle, so it has to agree with what writeRects then sends.
    writeFramebufferUpdateStart(ui.copied.numRects() + ui.changed.numRects());
    writeRects(ui, ig, updated);
    writeFramebufferUpdateEnd();
}

void SMsgWriter::writeRects(const UpdateInfo& ui, ImageGetter* ig, Region* updated)
{
    *updated = ui.copied.unite(ui.changed);

    std::vector<Rect> rects;
    // A copy moving right (down) is sent right to left (bottom up), so no rectangle lands on
    // pixels a later one still has to copy from.
    ui.copied.getRects(&rects, ui.copy_delta.x <= 0, ui.copy_delta.y <= 0);
    // The delta points from source to destination: with a delta of (10, 0), a rectangle at x = 50
    // is copied from x = 40.
    for (const Rect& r : rects)
        writeCopyRect(r, r.tl.x - ui.copy_delta.x, r.tl.y - ui.copy_delta.y);

    rects.clear();
    ui.changed.getRects(&rects);
    for (const Rect& r : rects) {
        Rect actual;
        if (!writeRect(r, ig, &actual)) {
            // The encoder sent only part of r. Swapping r for actual keeps the unsent remainder
            // out of *updated, so the caller can tell it is still owed.
            updated->assignSubtract(Region(r));
            updated->assignUnion(Region(actual));
        }
    }
}

bool SMsgWriter::writeRect(const Rect& r, ImageGetter* ig, Rect* actual)
{
    return writeRect(r, cp->currentEncoding(), ig, actual);
}

bool SMsgWriter::writeRect(const Rect& r, int encoding, ImageGetter* ig, Rect* actual)
{
    // The range test must come first, as the number later indexes the encoders array.
    if (encoding < 0 || encoding > encodingMax || !Encoder::supported(encoding)) {
        swriterLog.debug("no encoder for %s (%d) - sending raw", encodingName(encoding), encoding);
        encoding = encodingRaw;
    }
    if (!encoders[encoding]) {
        // The encoder is kept for the writer's lifetime, so later rectangles of this encoding
        // reuse the same object.
        encoders[encoding] = Encoder::createEncoder(encoding, this);
        if (!encoders[encoding])
            throw rdr::Exception("SMsgWriter::writeRect: no encoder");
    }
    return encoders[encoding]->writeRect(r, ig, actual);
}

void SMsgWriter::writeCopyRect(const Rect& r, int srcX, int srcY)
{
    startRect(r, encodingCopyRect);
    os->writeU16(static_cast<uint16_t>(srcX));
    os->writeU16(static_cast<uint16_t>(srcY));
    endRect();
}

// Must be paired with endRect before another rectangle starts, since only one encoding and one
// start length are remembered.
void SMsgWriter::startRect(const Rect& r, int encoding)
{
    m_nCurrentEncoding = encoding;
    // Taken before the header is written, so the bytes counted in endRect include it.
    m_nLenBeforeRect = os->length();
    if (encoding != encodingCopyRect)
        rawBytesEquivalent += 12 + r.area() * (bpp() / 8);

    os->writeU16(static_cast<uint16_t>(r.tl.x));
    os->writeU16(static_cast<uint16_t>(r.tl.y));
    os->writeU16(static_cast<uint16_t>(r.width()));
    os->writeU16(static_cast<uint16_t>(r.height()));
    os->writeS32(encoding);
}

void SMsgWriter::endRect()
{
    // Pseudo-encodings are negative and have no statistics slot.
    if (m_nCurrentEncoding >= 0 && m_nCurrentEncoding <= encodingMax) {
        // The difference is valid only if os is still the stream that startRect measured. A
        // CopyRect counts 16 bytes, 12 of header and 4 of source position.
        bytesSent[m_nCurrentEncoding] += static_cast<int>(os->length() - m_nLenBeforeRect);
        rectsSent[m_nCurrentEncoding]++;
    }
}

} // namespace rfb
