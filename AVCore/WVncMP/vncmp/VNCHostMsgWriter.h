// The desktop-share host's server writer. Its updates differ from plain RFB in three ways that
// the viewer's reader (CVNCClientMsgReader) and the relay rely on: every rectangle written
// through startRect carries a u32 length of its data after its 12-byte header, so a reader can
// step over a rectangle without decoding it; the update header's rectangle count is written
// after the rectangles; and a pending desktop size comes first in the update. Each update is
// built in memory and leaves as one flush, so it travels as one framing block. The server can
// also announce a new pixel format with a message of type 10. With Video, an update is one
// rectangle of the whole frame buffer.
#pragma once

#include "WVncMP/rfb/messages/SMsgWriterV3.h"

#include <cstddef>

namespace rfb {
class PixelFormat;
}

namespace vnchost {

class CVNCHostMsgWriter : public rfb::SMsgWriterV3
{
public:
    CVNCHostMsgWriter(rfb::ConnParams* cp, rdr::OutStream* os);

    // Both forms build the update in memory behind a 4-byte header placeholder; a known count
    // (not 0, not 0xFFFF) is still checked against what is written.
    void writeFramebufferUpdateStart(int nRects) override;
    void writeFramebufferUpdateStart() override;
    // Writes a desktop size still pending and checks the count (as the base does), patches the
    // header with the count written and sends the update with one flush.
    void writeFramebufferUpdateEnd() override;

    // With Video the encoding: the whole frame buffer as one rectangle, whatever changed (the
    // codec predicts from its last picture); the area stays marked changed for the next
    // update. Any other encoding: the base's rectangles.
    void writeRects(const rfb::UpdateInfo& ui, rfb::ImageGetter* ig, rfb::Region* updated) override;

    // The base header, then a u32 length placeholder that endRect fills.
    void startRect(const rfb::Rect& r, int encoding) override;
    void endRect() override;

    // u8 10, three zero bytes, the 16-byte pixel format; flushed.
    void writePixelFormat(const rfb::PixelFormat& pf);

private:
    void BeginUpdate(int expectedCount);
    // Overwrites bytes already written to the update at stream position pos.
    void Patch(size_t pos, const uint8_t* bytes, size_t length);

    bool m_inUpdate = false;
    size_t m_headerPos = 0;
    size_t m_lengthPos = 0;
    bool m_inRect = false;
};

} // namespace vnchost
