// libFuzzer target for the Video decoder. The first byte picks the viewer's pixel format and
// whether the input stream holds the whole update or hands it out in pieces; the next four the
// rectangle inside a 96 x 80 framebuffer; the rest is the rectangle's data (payload length,
// header byte, frame), decoded twice on one viewer so that the second rectangle meets a codec
// opened by the first; the reader, and with it the codec, lasts the whole run. Whatever the
// bytes, the decoder draws only inside the rectangle and never reads past what the stream holds.

#include "CodecLoop.h"
#include "EncodingImages.h"
#include "FuzzCheck.h"
#include "ReusedViewerReader.h"
#include "TrickleInStream.h"
#include "VideoTestSupport.h"

#include "WVncMP/rdr/Exception.h"
#include "WVncMP/rfb/LogWriter.h"
#include "WVncMP/rfb/encodings/encodings.h"

#include <vector>

namespace {

const rfb::PixelFormat& FormatOf(uint8_t choice)
{
    static const rfb::PixelFormat kFormats[] = {encimg::rgb888(), encimg::rgb565(),
                                                rfb::PixelFormat(16, 15, false, true, 31, 31, 31, 10, 5, 0),
                                                encimg::bgr233()};
    return kFormats[choice & 3];
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 5)
        return 0;
    static const bool ready = [] {
        rfbvideo_test::EnsureVideoReady();
        return rfb::LogWriter::setLogParams("*::0");
    }();
    (void)ready;
    const rfb::PixelFormat& pf = FormatOf(data[0]);
    const bool inPieces = (data[0] & 4) != 0;
    const int x = data[1] % 96;
    const int y = data[2] % 80;
    const int w = 1 + data[3] % (96 - x);
    const int h = 1 + data[4] % (80 - y);
    const std::vector<uint8_t> payload(data + 5, data + size);
    const std::vector<uint8_t> update = updateWith(rfb::Rect(x, y, x + w, y + h), rfb::encodingVideo, payload);
    std::vector<uint8_t> twice = update;
    twice.insert(twice.end(), update.begin(), update.end());

    TrickleInStream pieces(twice, inPieces ? 97 : twice.size());
    FramebufferHandler handler(pf, 96, 80);
    // One reader for the run: a rectangle of the same codec, size and format as the last
    // input's meets the codec that input opened, as the viewer's next rectangle would, instead
    // of a codec context made and cleared afresh for each input.
    static ReusedViewerReader reader;
    reader.Restart(&handler, &pieces);
    try {
        for (int i = 0; i < 4; ++i)
            reader.readMsg();
    } catch (const rdr::Exception&) {
    }
    FUZZ_CHECK(handler.outside == 0);
    FUZZ_CHECK(pieces.pos() <= twice.size());
    return 0;
}
