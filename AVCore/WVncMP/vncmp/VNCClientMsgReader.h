// The desktop-share viewer's reader of the host's messages. It reads the host's framing of
// rectangles (a u32 data length after each rectangle header, written by CVNCHostMsgWriter):
// after a rectangle it continues exactly at the end of the declared data, whatever its decoder
// consumed, and it takes the host's pixel-format message (type 10). It counts the rectangle
// bytes for the viewer's bit rate.
#pragma once

#include "WVncMP/rfb/messages/CMsgReaderV3.h"

#include <cstddef>
#include <cstdint>
#include <functional>

namespace rfb {
class PixelFormat;
}

namespace vncview {

// Told about a new pixel format of the host.
class CMsgHandlerEx
{
public:
    virtual ~CMsgHandlerEx() = default;
    virtual void serverPixelFormatChanged(const rfb::PixelFormat& pf) = 0;
};

class CVNCClientMsgReader : public rfb::CMsgReaderV3
{
public:
    // Milliseconds of a monotonic clock, differences taken in 32 bits.
    using TickSource = std::function<uint32_t()>;

    // Without a tick source the system up-time clock is used.
    CVNCClientMsgReader(rfb::CMsgHandler* handler, CMsgHandlerEx* owner, rdr::InStream* is,
                        TickSource ticks = {});

    // Outside an update: one message of type 0, 1, 2, 3 or 10 (any other throws "unknown
    // message type"). Inside an update: one rectangle.
    void readMsg() override;

    // Bits per second of rectangle data since the last call, which restarts the measurement;
    // 0 when no time has passed.
    uint32_t GetBitRate();
    // Rectangle data bytes since the measurement started.
    uint32_t GetDataBytes() const { return m_dataBytes; }

protected:
    // A rectangle with its data length. Throws "Invalid encoding" for a pseudo-encoding that
    // reaches it, "Rect too big" past the frame buffer, and bad data when a decoder read past
    // the declared end; an empty rectangle's data is skipped.
    void readRect(const rfb::Rect& r, int encoding) override;
    // The cursor's length-prefixed data, read and checked by the base.
    void readSetCursor(int width, int height, const rfb::Point& hotspot) override;

private:
    void readServerPixelFormat();
    // Reads the u32 length; the stream position where the declared data ends.
    size_t readDataLength();
    void skipToEnd(size_t end);

    CMsgHandlerEx* m_owner;
    TickSource m_ticks;
    uint32_t m_dataBytes = 0;
    uint32_t m_measureStart = 0;
};

} // namespace vncview
