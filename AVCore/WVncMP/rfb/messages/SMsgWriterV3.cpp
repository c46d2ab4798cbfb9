/*
 * Turns server events and framebuffer updates into RFB 3 messages on an output stream. A cursor or
 * desktop-size change is remembered and travels as a pseudo-rectangle, the cursor at the start of
 * the next update and the size at its end. An update runs from a writeFramebufferUpdateStart
 * through startRect and endRect pairs to writeFramebufferUpdateEnd. While it is staged, os points
 * at a memory stream, and its difference from realOS is what marks that state.
 */
#include "WVncMP/rfb/messages/SMsgWriterV3.h"

#include "WVncMP/rdr/Exception.h"
#include "WVncMP/rfb/pixels/ColourMap.h"
#include "WVncMP/rfb/messages/ConnParams.h"
#include "WVncMP/rfb/encodings/encodings.h"
#include "WVncMP/rfb/messages/msgTypes.h"

#include <cstring>

namespace rfb {

namespace {
constexpr int kUnknownCount = 0xFFFF;
// Size the staging stream starts with; it grows with the update.
constexpr size_t kStagingSize = 1024;
} // namespace

SMsgWriterV3::SMsgWriterV3(ConnParams* cp_, rdr::OutStream* os_) : SMsgWriter(cp_, os_), realOS(os_)
{
}

SMsgWriterV3::~SMsgWriterV3() = default;

// This message has no type byte, so it does not go through startMsg. The name follows its length
// and has no terminator.
void SMsgWriterV3::writeServerInit()
{
    os->writeU16(static_cast<uint16_t>(cp->width));
    os->writeU16(static_cast<uint16_t>(cp->height));
    cp->pf().write(*os);
    const uint32_t len = static_cast<uint32_t>(std::strlen(cp->name()));
    os->writeU32(len);
    os->writeBytes(cp->name(), len);
    endMsg();
}

void SMsgWriterV3::writeSetColourMapEntries(int firstColour, int nColours, ColourMap* cm)
{
    startMsg(msgTypeSetColourMapEntries);
    os->pad(1);
    os->writeU16(static_cast<uint16_t>(firstColour));
    os->writeU16(static_cast<uint16_t>(nColours));
    for (int i = firstColour; i < firstColour + nColours; i++) {
        // Starting from zero sends black for an index the map does not hold, since lookup then
        // leaves the outputs alone.
        int r = 0, g = 0, b = 0;
        cm->lookup(i, &r, &g, &b);
        os->writeU16(static_cast<uint16_t>(r));
        os->writeU16(static_cast<uint16_t>(g));
        os->writeU16(static_cast<uint16_t>(b));
    }
    endMsg();
}

void SMsgWriterV3::writeBell()
{
    startMsg(msgTypeBell);
    endMsg();
}

void SMsgWriterV3::writeServerCutText(const char* text, int len)
{
    startMsg(msgTypeServerCutText);
    os->pad(3);
    os->writeU32(static_cast<uint32_t>(len));
    os->writeBytes(text, static_cast<size_t>(len));
    endMsg();
}

bool SMsgWriterV3::writeSetDesktopSize()
{
    if (!cp->supportsDesktopResize)
        return false;
    needSetDesktopSize = true;
    return true;
}

// A later call replaces a callback still pending. The callback must stay valid until the next
// update starts.
void SMsgWriterV3::cursorChange(WriteSetCursorCallback* cb)
{
    wsccb = cb;
}

bool SMsgWriterV3::needFakeUpdate()
{
    return wsccb || needSetDesktopSize;
}

void SMsgWriterV3::writeSetCursor(int width, int height, const Point& hotspot, const void* data,
                                  const void* mask)
{
    // The rectangle's position carries the hotspot, not a place on the screen.
    startRect(Rect(hotspot.x, hotspot.y, hotspot.x + width, hotspot.y + height),
              pseudoEncodingCursor);
    os->writeBytes(data, static_cast<size_t>(width) * height * (bpp() / 8));
    os->writeBytes(mask, static_cast<size_t>((width + 7) / 8) * height);
    endRect();
}

void SMsgWriterV3::writePendingCursor()
{
    if (!wsccb)
        return;
    WriteSetCursorCallback* cb = wsccb;
    // Cleared before the call, so a new cursor registered from inside the callback is not lost.
    wsccb = nullptr;
    cb->writeSetCursorCallback();
}

void SMsgWriterV3::writeFramebufferUpdateStart(int nRects)
{
    startMsg(msgTypeFramebufferUpdate);
    os->pad(1);
    // 3 rectangles with a cursor and a size pending are announced as 5. The unknown count is left
    // alone, as one more would wrap to 0 in the 16-bit field.
    if (nRects != kUnknownCount) {
        if (wsccb)
            nRects++;
        if (needSetDesktopSize)
            nRects++;
    }
    os->writeU16(static_cast<uint16_t>(nRects));
    nRectsInUpdate = 0;
    // Must be set before the pending cursor is written, because that rectangle is already counted
    // against it.
    nRectsInHeader = nRects;
    writePendingCursor();
}

void SMsgWriterV3::writeFramebufferUpdateStart()
{
    nRectsInUpdate = 0;
    nRectsInHeader = 0;
    if (!updateOS)
        updateOS = std::make_unique<rdr::MemOutStream>(kStagingSize);
    updateOS->clear();
    os = updateOS.get();
    writePendingCursor();
}

// Counts even where nothing is checked, because a staged update takes its header count from here.
// Callers run it before writing, so a surplus rectangle throws before its bytes reach the stream.
void SMsgWriterV3::countRect(const char* outOfSyncText)
{
    ++nRectsInUpdate;
    if (nRectsInHeader != 0 && nRectsInHeader != kUnknownCount && nRectsInUpdate > nRectsInHeader)
        throw rdr::Exception(outOfSyncText);
}

void SMsgWriterV3::writeDesktopSizeRect(const char* unsupportedText, const char* outOfSyncText)
{
    if (!cp->supportsDesktopResize)
        throw rdr::Exception(unsupportedText);
    countRect(outOfSyncText);
    os->writeU16(0);
    os->writeU16(0);
    os->writeU16(static_cast<uint16_t>(cp->width));
    os->writeU16(static_cast<uint16_t>(cp->height));
    os->writeS32(pseudoEncodingDesktopSize);
    needSetDesktopSize = false;
}

void SMsgWriterV3::writeFramebufferUpdateEnd()
{
    // Comes before the marker and the count check, since it is one of the announced rectangles.
    if (needSetDesktopSize)
        writeDesktopSizeRect("SMsgWriterV3::writeFramebufferUpdateEnd Client does not support "
                             "desktop resize",
                             "SMsgWriterV3 setDesktopSize: nRects out of sync");

    if (nRectsInHeader == kUnknownCount) {
        os->writeU16(0);
        os->writeU16(0);
        os->writeU16(0);
        os->writeU16(0);
        os->writeS32(pseudoEncodingLastRect);
    } else if (nRectsInHeader != 0 && nRectsInUpdate != nRectsInHeader) {
        throw rdr::Exception("SMsgWriterV3::writeFramebufferUpdateEnd: nRects out of sync");
    }

    if (staging()) {
        // Switched back first: startMsg throws while staging, and the writer must also leave that
        // state when the count is too large.
        os = realOS;
        // The count field is 16 bits and 0xFFFF would mean "unknown".
        if (nRectsInUpdate >= kUnknownCount) {
            updateOS->clear();
            throw rdr::Exception("SMsgWriterV3::writeFramebufferUpdateEnd: too many rectangles");
        }
        startMsg(msgTypeFramebufferUpdate);
        os->pad(1);
        os->writeU16(static_cast<uint16_t>(nRectsInUpdate));
        os->writeBytes(updateOS->data(), updateOS->length());
        updateOS->clear();
    }
    updatesSent++;
    endMsg();
}

void SMsgWriterV3::startRect(const Rect& r, int encoding)
{
    countRect("SMsgWriterV3::startRect: nRects out of sync");
    SMsgWriter::startRect(r, encoding);
    if (encoding >= 0)
        areaSinceFlush += static_cast<size_t>(r.area());
}

void SMsgWriterV3::endRect()
{
    SMsgWriter::endRect();
    // A staged update must not leave before its header, and its stream's length is unrelated to
    // flushedAt. Otherwise one 256 x 128 rectangle, 32768 pixels, is enough to end the portion.
    if (!staging() &&
        (os->length() - flushedAt >= kStreamPortion || areaSinceFlush >= kStreamArea)) {
        os->flush();
        flushedAt = os->length();
        areaSinceFlush = 0;
    }
}

void SMsgWriterV3::startMsg(int type)
{
    if (staging())
        throw rdr::Exception("startMsg called while writing an update?");
    os->writeU8(static_cast<uint8_t>(type));
}

void SMsgWriterV3::endMsg()
{
    os->flush();
    flushedAt = os->length();
    areaSinceFlush = 0;
}

} // namespace rfb
