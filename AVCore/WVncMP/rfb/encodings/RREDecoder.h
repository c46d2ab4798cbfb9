// RRE encoding, viewer side: fills the background, then each sub-rectangle. A sub-rectangle
// that reaches outside its rectangle is bad data and ends the connection.
#pragma once

#include "WVncMP/rfb/encodings/Decoder.h"

namespace rfb {

class RREDecoder : public Decoder
{
public:
    explicit RREDecoder(CMsgReader* reader) : Decoder(reader) {}
    // Throws rdr::BadDataException for a sub-rectangle outside r.
    void readRect(const Rect& r, CMsgHandler* handler) override;
};

} // namespace rfb
