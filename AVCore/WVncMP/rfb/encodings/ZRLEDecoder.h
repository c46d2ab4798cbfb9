// ZRLE encoding, viewer side: inflates the rectangle's data through the connection's one zlib
// stream and rebuilds its 64 x 64 tiles. A run past the end of its tile, a palette index out
// of range, an unused tile form or a zlib failure ends the connection.
#pragma once

#include "WVncMP/rdr/ZlibInStream.h"
#include "WVncMP/rfb/encodings/Decoder.h"

#include <memory>

namespace rfb {

class ZRLEDecoder : public Decoder
{
public:
    explicit ZRLEDecoder(CMsgReader* reader);
    ~ZRLEDecoder() override;

    // Throws rdr::BadDataException for malformed tiles, rdr::Exception for zlib failures.
    void readRect(const Rect& r, CMsgHandler* handler) override;

private:
    template <class P>
    void decodeRect(const Rect& r, CMsgHandler* handler);

    rdr::ZlibInStream m_zis;
    std::unique_ptr<uint32_t[]> m_tile;
    std::unique_ptr<uint8_t[]> m_packed;
};

} // namespace rfb
