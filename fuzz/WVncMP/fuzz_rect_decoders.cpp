// libFuzzer target for the rectangle decoders. The first byte picks the encoding and the
// viewer's pixel format, the next four the rectangle inside a 96 x 80 framebuffer; the rest
// is the rectangle's data, decoded twice on one viewer so that the zlib streams carry state
// from one rectangle to the next.

#include "CodecLoop.h"
#include "EncodingImages.h"

#include "WVncMP/rdr/Exception.h"
#include "WVncMP/rfb/LogWriter.h"
#include "WVncMP/rfb/encodings/encodings.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 5)
        return 0;
    static const int kEncodings[] = {rfb::encodingRRE, rfb::encodingHextile, rfb::encodingZRLE,
                                     rfb::encodingTight};
    static const bool quiet = rfb::LogWriter::setLogParams("*::0");
    (void)quiet;
    const int encoding = kEncodings[data[0] & 3];
    const rfb::PixelFormat pf = encimg::kFormats[(data[0] >> 2) % 8].pf;
    const int x = data[1] % 96;
    const int y = data[2] % 80;
    const int w = 1 + data[3] % (96 - x);
    const int h = 1 + data[4] % (80 - y);
    const std::vector<uint8_t> payload(data + 5, data + size);

    CodecLoop loop(pf, 96, 80);
    for (int i = 0; i < 2; ++i) {
        try {
            loop.decode(updateWith(rfb::Rect(x, y, x + w, y + h), encoding, payload));
        } catch (const rdr::Exception&) {
            break;
        }
    }
    if (loop.handler.outside != 0)
        std::abort();
    return 0;
}
