// Seeds of the audio decoder targets: packets of the library's own Opus, AMR-WB and G.722.1
// encoders over a two-tone signal.
#include "AudioTestUtil.h"
#include "FuzzFrames.h"
#include "ProcesserTestUtil.h"
#include "SeedCorpus.h"

#include "waudiofilter/codec/AudioCodec.h"

#include <memory>
#include <vector>

using fuzzseed::Bytes;
using fuzzseed::SeedCorpus;

namespace {

// Packets of 20 ms frames of the encoder over a short signal.
std::vector<Bytes> Encode(uint8_t codec, int32_t bitrate, int32_t rate, int32_t channels, int frames)
{
    std::unique_ptr<audio_filter::IAudioEncoder, void (*)(audio_filter::IAudioEncoder*)> encoder(
        AudioEnc_Create(codec, bitrate, rate, 16, channels), &AudioEnc_Destroy);
    std::vector<Bytes> packets;
    if (!encoder)
        return packets;
    const int samples = rate / 50;
    const std::vector<int16_t> pcm = audiotest::Sine(rate, channels, {440, 1250}, 8000, samples * frames);
    for (int i = 0; i < frames; ++i)
    {
        Bytes out(2000);
        audio_filter::AudioCodecFrame f{};
        f.input = reinterpret_cast<const uint8_t*>(pcm.data() + i * samples * channels);
        f.inputLength = static_cast<uint32_t>(samples * channels * 2);
        f.output = out.data();
        f.outputCapacity = static_cast<uint32_t>(out.size());
        if (AudioEnc_Encode(encoder.get(), &f) && f.outputLength > 0)
            packets.emplace_back(out.begin(), out.begin() + f.outputLength);
    }
    return packets;
}

} // namespace

int main(int argc, char** argv)
{
    SeedCorpus corpus(argc, argv);
    // Opus: byte 0 is the channel count less one, the rate's index (8, 16, 24, 48 kHz) and
    // the room of 20 ms.
    const int32_t kRates[] = {8000, 16000, 24000, 48000};
    for (int32_t channels : {1, 2})
        for (int rateIndex : {1, 3})
            for (int32_t bitrate : {12000, 64000})
            {
                Bytes input = {static_cast<uint8_t>((channels - 1) | rateIndex << 1 | 1 << 3)};
                for (const Bytes& packet : Encode(audio_filter::AUDIO_CODEC_OPUS, bitrate, kRates[rateIndex], channels, 6))
                    AppendFrame<2>(input, packet);
                AppendFrame<2>(input, {}); // a lost packet
                corpus.Add("fuzz_opus_decode", input);
            }
    for (int32_t bitrate : {6600, 12650, 23850})
    {
        for (int badFrame : {0, 1})
        {
            Bytes input = {static_cast<uint8_t>(badFrame)};
            for (const Bytes& packet : Encode(audio_filter::AUDIO_CODEC_AMRWB, bitrate, 16000, 1, 5))
                AppendFrame<1>(input, packet);
            corpus.Add("fuzz_amrwb_decode", input);
        }
    }
    // G.722.1 at 16, 24 and 32 kbit/s: frames of 40, 60 and 80 bytes.
    for (int32_t bitrate : {16000, 24000, 32000})
    {
        Bytes input = {static_cast<uint8_t>(bitrate / 400 - 1)};
        for (const Bytes& frame : Encode(audio_filter::AUDIO_CODEC_G7221, bitrate, 16000, 1, 4))
            AppendFrame<1>(input, frame);
        corpus.Add("fuzz_g7221_decode", input);
    }
    // Encoded source: packets of the encode chain (AMR-WB, Opus 16 kHz mono, Opus 48 kHz stereo)
    // behind their transport audio headers, with a gap and a repeat.
    struct Chain
    {
        uint8_t format; // byte 0 of the target's input
        uint32_t rate;
        uint16_t channels;
        bool opus;
    };
    for (const Chain& c : {Chain{0, 16000, 1, false}, Chain{4, 16000, 1, true}, Chain{3, 48000, 2, true}})
    {
        audiotest::Flags flags(c.opus, c.channels == 2, c.rate == 48000);
        const WaveFormatEx format = audiotest::Pcm(c.rate, c.channels);
        audiotest::Processer chain = audiotest::MakeProcesser(true, 0, format, format, flags.Get());
        if (!chain)
            continue;
        const auto packets = audiotest::EncodePcm(
            chain.get(), audiotest::Sine(static_cast<int>(c.rate), c.channels, {440, 1250}, 8000, c.rate / 2),
            WaveFormatBytesForMs(format, 10));
        Bytes input = {c.format};
        for (size_t i = 0; i < packets.size(); ++i)
            if (i != 4)
                AppendFrame<2>(input, i == 7 ? packets[2] : packets[i]);
        corpus.Add("fuzz_encoded_source", input);
    }
    return corpus.Write();
}
