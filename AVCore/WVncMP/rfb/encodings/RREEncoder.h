// RRE encoding, server side: a background colour plus solid sub-rectangles. A rectangle whose
// sub-rectangles would not pay off goes out as Raw instead.
#pragma once

#include "WVncMP/rdr/MemOutStream.h"
#include "WVncMP/rfb/encodings/Encoder.h"

namespace rfb {

class RREEncoder : public Encoder
{
public:
    explicit RREEncoder(SMsgWriter* writer);
    // Always sends the rectangle, as RRE or through the writer as Raw.
    bool writeRect(const Rect& r, ImageGetter* ig, Rect* actual) override;

private:
    // Background and sub-rectangles of the rectangle being encoded; kept grown.
    rdr::MemOutStream m_mos;
};

} // namespace rfb
