/*
 * Serialises the viewer's requests and input events. Each method opens with startMsg, writes its
 * fields in wire order and closes with endMsg; both hooks come from the protocol subclass. The
 * connection parameters are only read here, to choose which pseudo-encodings to offer and to bound
 * pointer positions.
 */
#include "WVncMP/rfb/messages/CMsgWriter.h"

#include "WVncMP/rdr/OutStream.h"
#include "WVncMP/rfb/messages/ConnParams.h"
#include "WVncMP/rfb/encodings/Decoder.h"
#include "WVncMP/rfb/encodings/encodings.h"
#include "WVncMP/rfb/messages/msgTypes.h"

#include <algorithm>
#include <vector>

namespace rfb {

void CMsgWriter::writeSetPixelFormat(const PixelFormat& pf)
{
    startMsg(msgTypeSetPixelFormat);
    os->pad(3);
    pf.write(*os);
    endMsg();
}

// The count travels as 16 bits, so nEncodings must lie in 0 to 65535 to match the entries that
// follow.
void CMsgWriter::writeSetEncodings(int nEncodings, const int32_t* encodings)
{
    startMsg(msgTypeSetEncodings);
    os->pad(1);
    os->writeU16(static_cast<uint16_t>(nEncodings));
    for (int i = 0; i < nEncodings; i++)
        os->writeS32(encodings[i]);
    endMsg();
}

// List order expresses preference: ConnParams::setEncodings on the receiving side keeps the
// earliest encoding it can use.
void CMsgWriter::writeSetEncodings(int preferredEncoding, bool useCopyRect)
{
    std::vector<int32_t> encodings;
    if (cp->supportsLocalCursor)
        encodings.push_back(pseudoEncodingCursor);
    if (cp->supportsDesktopResize)
        encodings.push_back(pseudoEncodingDesktopSize);
    if (Decoder::supported(preferredEncoding))
        encodings.push_back(preferredEncoding);
    if (useCopyRect)
        encodings.push_back(encodingCopyRect);
    // With decoders for 0, 2 and 5 alone and 5 preferred, this loop adds 2 and then 0. The
    // preferred number is left out because it is already listed.
    for (int i = encodingMax; i >= 0; i--) {
        if (i != preferredEncoding && Decoder::supported(i))
            encodings.push_back(i);
    }
    writeSetEncodings(static_cast<int>(encodings.size()), encodings.data());
}

void CMsgWriter::writeFramebufferUpdateRequest(const Rect& r, bool incremental)
{
    startMsg(msgTypeFramebufferUpdateRequest);
    os->writeU8(incremental ? 1 : 0);
    os->writeU16(static_cast<uint16_t>(r.tl.x));
    os->writeU16(static_cast<uint16_t>(r.tl.y));
    // Size is sent instead of the bottom right corner; the server's reader adds it back to x and
    // y.
    os->writeU16(static_cast<uint16_t>(r.width()));
    os->writeU16(static_cast<uint16_t>(r.height()));
    endMsg();
}

void CMsgWriter::keyEvent(uint32_t key, bool down)
{
    startMsg(msgTypeKeyEvent);
    os->writeU8(down ? 1 : 0);
    os->pad(2);
    os->writeU32(key);
    endMsg();
}

void CMsgWriter::pointerEvent(const Point& pos, int buttonMask)
{
    // On an 800 pixel wide desktop, x = 900 becomes 799 and x = -5 becomes 0. The inner max keeps
    // the upper bound at 0 while the width is still 0, since std::clamp needs its low bound not
    // above its high one.
    const int x = std::clamp(pos.x, 0, std::max(0, cp->width - 1));
    const int y = std::clamp(pos.y, 0, std::max(0, cp->height - 1));
    startMsg(msgTypePointerEvent);
    os->writeU8(static_cast<uint8_t>(buttonMask));
    os->writeU16(static_cast<uint16_t>(x));
    os->writeU16(static_cast<uint16_t>(y));
    endMsg();
}

void CMsgWriter::clientCutText(const char* text, int len)
{
    startMsg(msgTypeClientCutText);
    os->pad(3);
    os->writeU32(static_cast<uint32_t>(len));
    // Exactly len bytes go out, with no terminator, so len must not be negative.
    os->writeBytes(text, static_cast<size_t>(len));
    endMsg();
}

} // namespace rfb
