// ZRLE encoding, server side: 64 x 64 tiles coded as raw, one colour, packed palette, plain or
// palette run lengths, whichever is estimated smallest, through one zlib stream that runs on
// across every ZRLE rectangle of the connection. One rectangle's data is limited; near the
// limit only its top part is sent and the writer keeps the rest for a later update.
#pragma once

#include "WVncMP/rdr/MemOutStream.h"
#include "WVncMP/rdr/ZlibOutStream.h"
#include "WVncMP/rfb/encodings/Encoder.h"

#include <memory>

namespace rfb {

class ZRLEEncoder : public Encoder
{
public:
    // Most compressed bytes one rectangle may carry.
    static constexpr size_t kMaxRectBytes = 0x400400;

    // The zlib level comes from the "ZlibLevel" parameter at creation.
    explicit ZRLEEncoder(SMsgWriter* writer);
    ~ZRLEEncoder() override;

    // False when only *actual (the rectangle's top bands) was sent; throws rdr::Exception
    // "ZRLE: not enough space for first line?" when not even one band fits.
    bool writeRect(const Rect& r, ImageGetter* ig, Rect* actual) override;

private:
    template <class P>
    bool encodeRect(const Rect& r, ImageGetter* ig, Rect* actual);

    rdr::ZlibOutStream m_zos;
    rdr::MemOutStream m_mos;
    // One tile and the end marker after its last pixel, as 32-bit words so any pixel size fits.
    std::unique_ptr<uint32_t[]> m_tile;
    std::unique_ptr<uint8_t[]> m_packed;
};

} // namespace rfb
