// Raw encoding, viewer side: bands of whole rows handed to the handler's imageRect.
#pragma once

#include "WVncMP/rfb/encodings/Decoder.h"

namespace rfb {

class RawDecoder : public Decoder
{
public:
    explicit RawDecoder(CMsgReader* reader) : Decoder(reader) {}
    void readRect(const Rect& r, CMsgHandler* handler) override;
};

} // namespace rfb
