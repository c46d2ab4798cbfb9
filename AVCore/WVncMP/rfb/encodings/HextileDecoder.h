// Hextile encoding, viewer side: rebuilds each 16 x 16 tile and draws it. A sub-rectangle
// that reaches outside its tile is bad data and ends the connection.
#pragma once

#include "WVncMP/rfb/encodings/Decoder.h"

namespace rfb {

class HextileDecoder : public Decoder
{
public:
    explicit HextileDecoder(CMsgReader* reader) : Decoder(reader) {}
    // Throws rdr::BadDataException for a sub-rectangle outside its tile.
    void readRect(const Rect& r, CMsgHandler* handler) override;
};

} // namespace rfb
