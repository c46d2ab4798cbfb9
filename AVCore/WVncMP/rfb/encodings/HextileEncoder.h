// Hextile encoding, server side: 16 x 16 tiles sent raw, as one colour, or as a background
// with solid sub-rectangles, carrying background and foreground over from tile to tile.
#pragma once

#include "WVncMP/rfb/encodings/Encoder.h"

namespace rfb {

class HextileEncoder : public Encoder
{
public:
    explicit HextileEncoder(SMsgWriter* writer) : Encoder(writer) {}
    bool writeRect(const Rect& r, ImageGetter* ig, Rect* actual) override;
};

} // namespace rfb
