/*
 * Gathers a whole framebuffer update in memory, so that the rectangle count and each data length
 * can be filled in after the data are written. BeginUpdate points os at the update buffer and
 * writes an empty header, startRect and endRect bracket each rectangle, and
 * writeFramebufferUpdateEnd patches the count and copies everything to realOS. Until that end call
 * os is not the connection, so the calls must keep this order.
 */
#include "WVncMP/vncmp/VNCHostMsgWriter.h"

#include "WVncMP/rdr/Exception.h"
#include "WVncMP/rdr/MemOutStream.h"
#include "WVncMP/rfb/encodings/encodings.h"
#include "WVncMP/rfb/pixels/PixelFormat.h"
#include "WVncMP/vncmp/RfbMsgTypes.h"

#include <cstring>
#include <memory>

namespace vnchost {

namespace {

constexpr int kUnknownCount = 0xFFFF;
// Size the update buffer starts with; it grows with the update and is kept.
constexpr size_t kUpdateBufferSize = 1024;
constexpr const char* kNoDesktopResize =
    "CVNCHostMsgWriter::writeFramebufferUpdateEnd Client does not support desktop resize";
constexpr const char* kDesktopSizeOutOfSync = "SMsgWriterV3 setDesktopSize: nRects out of sync";

void PutBigEndian32(uint8_t* at, uint32_t value)
{
    at[0] = static_cast<uint8_t>(value >> 24);
    at[1] = static_cast<uint8_t>(value >> 16);
    at[2] = static_cast<uint8_t>(value >> 8);
    at[3] = static_cast<uint8_t>(value);
}

} // namespace

CVNCHostMsgWriter::CVNCHostMsgWriter(rfb::ConnParams* cp_, rdr::OutStream* os_) : rfb::SMsgWriterV3(cp_, os_)
{
}

void CVNCHostMsgWriter::writeFramebufferUpdateStart(int nRects)
{
    int expected = nRects;
    if (expected != kUnknownCount) {
        // The caller counts only its own rectangles. With 3 of them, wsccb set and a desktop size
        // pending, 5 are expected.
        expected += wsccb ? 1 : 0;
        expected += needSetDesktopSize ? 1 : 0;
    }
    BeginUpdate(expected);
}

void CVNCHostMsgWriter::writeRects(const rfb::UpdateInfo& ui, rfb::ImageGetter* ig, rfb::Region* updated)
{
    if (cp->currentEncoding() != rfb::encodingVideo) {
        rfb::SMsgWriterV3::writeRects(ui, ig, updated);
        return;
    }
    // An area under 8 pixels either way has no picture: the encoder writes nothing then.
    rfb::Rect actual;
    // The video encoding sends the whole frame buffer as one rectangle; ui is not consulted and
    // updated is left untouched.
    writeRect(rfb::Rect(0, 0, cp->width, cp->height), rfb::encodingVideo, ig, &actual);
}

void CVNCHostMsgWriter::writeFramebufferUpdateStart()
{
    // An expected count of 0 turns off the comparison at the end, and the number of rectangles
    // really written goes into the header.
    BeginUpdate(0);
}

void CVNCHostMsgWriter::BeginUpdate(int expectedCount)
{
    if (!updateOS)
        updateOS = std::make_unique<rdr::MemOutStream>(kUpdateBufferSize);
    updateOS->clear();
    os = updateOS.get();
    nRectsInUpdate = 0;
    nRectsInHeader = expectedCount;
    m_inUpdate = true;
    m_inRect = false;
    m_headerPos = os->length();
    // Holds the place of the type, padding and 16-bit count until the end of the update.
    os->writeU32(0);
    writePendingCursor();
    // First in the update: the viewer resizes before it draws the rectangles that follow.
    if (needSetDesktopSize)
        writeDesktopSizeRect(kNoDesktopResize, kDesktopSizeOutOfSync);
}

void CVNCHostMsgWriter::writeFramebufferUpdateEnd()
{
    if (!m_inUpdate) {
        rfb::SMsgWriterV3::writeFramebufferUpdateEnd();
        return;
    }
    // A size change flagged since the start goes in here, ahead of the count checks.
    if (needSetDesktopSize)
        writeDesktopSizeRect(kNoDesktopResize, kDesktopSizeOutOfSync);

    if (nRectsInHeader == kUnknownCount) {
        // Written without startRect, so no data length follows the marker; the viewer's readRect
        // returns on it before reading one.
        os->writeU16(0);
        os->writeU16(0);
        os->writeU16(0);
        os->writeU16(0);
        os->writeS32(rfb::pseudoEncodingLastRect);
    } else if (nRectsInHeader != 0 && nRectsInUpdate != nRectsInHeader) {
        throw rdr::Exception("SMsgWriterV3::writeFramebufferUpdateEnd: nRects out of sync");
    } else if (nRectsInUpdate >= kUnknownCount) {
        // The count field is 16 bits and 0xFFFF would mean "unknown".
        throw rdr::Exception("SMsgWriterV3::writeFramebufferUpdateEnd: too many rectangles");
    }

    const int count = nRectsInHeader == kUnknownCount ? kUnknownCount : nRectsInUpdate;
    // Type 0, a padding byte, then the count with its high byte first: 300 becomes 1 and 44.
    const uint8_t header[4] = {0, 0, static_cast<uint8_t>(count >> 8), static_cast<uint8_t>(count)};
    Patch(m_headerPos, header, sizeof(header));

    // Put back before endMsg, so later messages go to the connection again and not into the
    // buffer.
    os = realOS;
    m_inUpdate = false;
    realOS->writeBytes(updateOS->data(), updateOS->length());
    updateOS->clear();
    updatesSent++;
    endMsg();
}

void CVNCHostMsgWriter::startRect(const rfb::Rect& r, int encoding)
{
    // The length is filled in place, which only the update buffer allows.
    if (!m_inUpdate)
        throw rdr::Exception("CVNCHostMsgWriter::startRect outside an update");
    rfb::SMsgWriterV3::startRect(r, encoding);
    // Kept as an offset because the buffer may move in memory when it grows.
    m_lengthPos = os->length();
    os->writeU32(0);
    m_inRect = true;
}

void CVNCHostMsgWriter::endRect()
{
    if (m_inRect) {
        m_inRect = false;
        uint8_t length[4];
        // The field does not count itself: placed at 16 with the buffer ending at 120, it says
        // 100, which is what the viewer's readDataLength expects.
        PutBigEndian32(length, static_cast<uint32_t>(os->length() - m_lengthPos - sizeof(length)));
        Patch(m_lengthPos, length, sizeof(length));
    }
    rfb::SMsgWriterV3::endRect();
}

// Overwrites bytes that are already there, so pos + length must not pass the buffer's current
// length. With 120 bytes written and pos 16, it steps back 104 from the write pointer.
void CVNCHostMsgWriter::Patch(size_t pos, const uint8_t* bytes, size_t length)
{
    // The update buffer holds the whole update in one piece, ending at its write pointer.
    uint8_t* at = updateOS->getptr() - (updateOS->length() - pos);
    std::memcpy(at, bytes, length);
}

// Belongs between updates: inside one, os is the update buffer and the message would land among
// the rectangles.
void CVNCHostMsgWriter::writePixelFormat(const rfb::PixelFormat& pf)
{
    startMsg(vncmp::msgTypeServerPixelFormat);
    os->pad(3);
    pf.write(*os);
    endMsg();
}

} // namespace vnchost
