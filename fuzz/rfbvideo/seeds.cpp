// Seeds of the Video decoder target: rectangles our encoder makes of the tests' pictures, in
// each pixel format the target offers, whole and in pieces, plus the payloads without a frame.
#include "CodecLoop.h"
#include "EncodingImages.h"
#include "SeedCorpus.h"
#include "VideoTestSupport.h"

#include "WVncMP/rfb/LogWriter.h"
#include "WVncMP/rfb/encodings/encodings.h"

using fuzzseed::Bytes;
using fuzzseed::SeedCorpus;

int main(int argc, char** argv)
{
    SeedCorpus corpus(argc, argv);
    rfbvideo_test::EnsureVideoReady();
    rfb::LogWriter::setLogParams("*::0");
    const rfb::PixelFormat formats[] = {encimg::rgb888(), encimg::rgb565(),
                                        rfb::PixelFormat(16, 15, false, true, 31, 31, 31, 10, 5, 0)};
    const encimg::Picture pictures[] = {encimg::Picture::kDesktop, encimg::Picture::kText,
                                        encimg::Picture::kPhoto};
    for (uint8_t f = 0; f < 3; ++f)
        for (encimg::Picture p : pictures) {
            CodecLoop loop(formats[f], 96, 80);
            rfb::ManagedPixelBuffer fb(formats[f], 96, 80);
            encimg::draw(fb, p);
            const Bytes data = rectData(loop.encode(&fb, fb.getRect(), rfb::encodingVideo));
            for (uint8_t pieces : {0, 4}) {
                Bytes input = {static_cast<uint8_t>(f | pieces), 0, 0, 95, 79};
                input.insert(input.end(), data.begin(), data.end());
                corpus.Add("fuzz_video_rects", input);
            }
        }
    corpus.Add("fuzz_video_rects", Bytes{0, 0, 0, 95, 79, 0, 0, 0, 1, 0x31});
    corpus.Add("fuzz_video_rects", Bytes{3, 0, 0, 95, 79, 0, 0, 0, 3, 0x31, 0, 0});
    // The size target: a screen, then a desktop-size change and Video rectangles, one with a
    // frame of our encoder and one of a size far beyond its frame.
    {
        const auto u16 = [](Bytes& b, int v) {
            b.push_back(static_cast<uint8_t>(v >> 8));
            b.push_back(static_cast<uint8_t>(v));
        };
        CodecLoop loop(formats[0], 96, 80);
        rfb::ManagedPixelBuffer fb(formats[0], 96, 80);
        encimg::draw(fb, encimg::Picture::kDesktop);
        const Bytes frame = rectData(loop.encode(&fb, fb.getRect(), rfb::encodingVideo));
        const Bytes junk = {0, 0, 0, 7, 0x31, 0, 0, 0, 1, 0x65, 0x88};
        Bytes input;
        u16(input, 1920);
        u16(input, 1080);
        const Bytes update = updateWith(rfb::Rect(0, 0, 96, 80), rfb::encodingVideo, frame);
        input.insert(input.end(), update.begin(), update.end());
        const Bytes resize = updateWith(rfb::Rect(0, 0, 4096, 4096), rfb::pseudoEncodingDesktopSize, {});
        input.insert(input.end(), resize.begin(), resize.end());
        const Bytes big = updateWith(rfb::Rect(0, 0, 4096, 4096), rfb::encodingVideo, junk);
        input.insert(input.end(), big.begin(), big.end());
        corpus.Add("fuzz_viewer_sizes", input);
        Bytes huge;
        u16(huge, 65535);
        u16(huge, 65535);
        corpus.Add("fuzz_viewer_sizes", huge);
    }
    return corpus.Write();
}
