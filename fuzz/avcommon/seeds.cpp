// Seeds of the header conversion target: frames with full transport headers, as the encoders
// write them, turned into their compact wire forms by the sender's own conversion.
#include "SeedCorpus.h"

#include "avcommon/AVTransHeader.h"

using fuzzseed::Bytes;
using fuzzseed::SeedCorpus;
using namespace avcommon;

// Makes up to nine audio seeds, one for each pairing of codec and duration index, then up to two
// video seeds, a key frame and a non-key one. A frame that its compact view does not accept is
// skipped, and the corpus is written once at the end, its result becoming the exit code.
int main(int argc, char** argv)
{
    SeedCorpus corpus(argc, argv);
    for (uint8_t codec : {1, 2, 3})
    {
        for (uint8_t durationIndex : {0, 1, 3})
        {
            AudioFrameHeader header;
            header.codec = codec;
            // The shift binds before the or, so codecs 1, 2 and 3 give 5, 9 and 13.
            header.encoderFields = 0x1 | codec << 2;
            header.timestamp = 123456 * codec;
            header.durationIndex = durationIndex;
            Bytes frame(kFullAudioHeaderSize + 40 * codec, 0x5A);
            header.Write(frame.data());
            CompactAudioFrame compact(frame.data(), static_cast<uint32_t>(frame.size()));
            if (compact.Valid())
                corpus.Add("fuzz_trans_header", Bytes(compact.Data(), compact.Data() + compact.Length()));
        }
    }
    for (bool key : {true, false})
    {
        VideoFrameHeader header;
        header.codec = 1;
        header.keyFrame = key;
        header.width8 = 640 / 8;
        header.height8 = 360 / 8;
        // All 27 timestamp bits are set, the largest value the compact header can carry.
        header.timestamp = 0x7FFFFFF;
        header.extCount = key ? 2 : 0;
        // The extension count is added in, so a key frame has 66 bytes after the fixed header and
        // the other 64.
        Bytes frame(kFullVideoHeaderSize + header.extCount + 64, 0xA5);
        header.Write(frame.data());
        CompactVideoFrame compact(frame.data(), static_cast<uint32_t>(frame.size()));
        if (compact.Valid())
            corpus.Add("fuzz_trans_header", Bytes(compact.Data(), compact.Data() + compact.Length()));
    }
    return corpus.Write();
}
