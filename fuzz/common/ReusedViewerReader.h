// A viewer's message reader kept for the whole fuzz run, so that its Video decoder (an open
// codec context and the decoded-picture scratch buffer, both large) is made once rather than
// per input. Each input restarts it on its own stream and handler, outside any update, with
// every other encoding's decoder dropped: only the Video decoder carries over, and only as
// the real viewer keeps it between rectangles (the codec is reopened whenever a rectangle's
// codec, size or pixel format differs from the last one's).
#pragma once

#include "WVncMP/rfb/encodings/encodings.h"
#include "WVncMP/rfb/messages/CMsgReaderV3.h"

class ReusedViewerReader : public rfb::CMsgReaderV3
{
public:
    ReusedViewerReader() : rfb::CMsgReaderV3(nullptr, nullptr) {}

    void Restart(rfb::CMsgHandler* newHandler, rdr::InStream* in)
    {
        handler = newHandler;
        is = in;
        nUpdateRectsLeft = 0;
        for (int encoding = 0; encoding < 256; ++encoding)
            if (encoding != rfb::encodingVideo)
                decoders[encoding].reset();
    }
};
