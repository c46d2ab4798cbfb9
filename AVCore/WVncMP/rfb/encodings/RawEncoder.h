// Raw encoding: the rectangle's pixels row after row in the viewer's pixel format.
#pragma once

#include "WVncMP/rfb/encodings/Encoder.h"

namespace rfb {

class RawEncoder : public Encoder
{
public:
    explicit RawEncoder(SMsgWriter* writer) : Encoder(writer) {}
    bool writeRect(const Rect& r, ImageGetter* ig, Rect* actual) override;
};

} // namespace rfb
