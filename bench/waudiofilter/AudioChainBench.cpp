// CPU per 20 ms frame of the encode chain (conversion, energy, header, encoder) against the
// bare encoder call on the same frames, and of an encoded play-out source (decode, conversion
// where the group's format differs, volume, energy) against the bare decoder, in one run; and
// the mixing group's mix of eight sources per 10 ms block. The goal is at most 1.2 times the
// bare codec's time. The bare G.722.1 encoder (codecs 3 and 4) is held against the bare Opus
// encoder at the same rate and bitrate (codecs 0 and 5): at most its time.
//
// Run: build/release/bench/waudiofilter/bench_waudiofilter_chain
#include "waudiofilter/codec/AudioCodec.h"
#include "waudiofilter/encoding/AudioProcesser.h"
#include "waudiofilter/mixing/EncodedAudioSource.h"
#include "waudiofilter/mixing/WAudioSourceGroup.h"

#include "avcommon/AVTransHeader.h"
#include "framework/ConfigCenter.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <iterator>
#include <memory>
#include <vector>

namespace {

struct Codec
{
    uint8_t id;
    uint32_t rate;
    uint16_t channels;
    uint32_t bitrate;
    uint32_t frameBytes; // encoded bytes of one 20 ms frame
};

const Codec kCodecs[] = {
    {audio_filter::AUDIO_CODEC_OPUS, 16000, 1, 24000, 60},
    {audio_filter::AUDIO_CODEC_OPUS, 48000, 2, 24000, 60},
    {audio_filter::AUDIO_CODEC_AMRWB, 16000, 1, 23850, 61},
    {audio_filter::AUDIO_CODEC_G7221, 16000, 1, 24000, 60},
    {audio_filter::AUDIO_CODEC_G7221, 16000, 1, 32000, 80},
    {audio_filter::AUDIO_CODEC_OPUS, 16000, 1, 32000, 80},
};

WaveFormatEx Pcm(uint32_t rate, uint16_t channels)
{
    WaveFormatEx f{};
    InitPcmWaveFormat(&f, rate, channels);
    return f;
}

// Two seconds of a voiced-like signal: harmonics of 150 Hz under a slow envelope.
std::vector<int16_t> Signal(uint32_t rate, uint16_t channels)
{
    std::vector<int16_t> out(static_cast<size_t>(rate) * 2 * channels);
    for (size_t i = 0; i < out.size() / channels; ++i)
    {
        const double t = static_cast<double>(i) / rate;
        double v = 0;
        for (int h = 1; h <= 12; ++h)
            v += std::sin(2 * M_PI * 150 * h * t) / h;
        v *= 4000 * (0.6 + 0.4 * std::sin(2 * M_PI * 3 * t));
        for (uint16_t c = 0; c < channels; ++c)
            out[i * channels + c] = static_cast<int16_t>(v);
    }
    return out;
}

// A processer with the codec fixed; for Opus the bitrate is snapped to the row's.
std::unique_ptr<audio_filter::CAudioProcesser> MakeChain(const Codec& c)
{
    auto chain = std::make_unique<audio_filter::CAudioProcesser>();
    const AudioProcesserParam param{c.id, Pcm(c.rate, c.channels), Pcm(c.rate, c.channels)};
    if (!chain->Init(false, &param))
        return nullptr;
    int32_t bitrate = static_cast<int32_t>(c.bitrate);
    chain->SetParam(audio_filter::AUDIO_PROC_PARAM_BITRATE, &bitrate, 4);
    return chain;
}

void ChainEncode(benchmark::State& state)
{
    const Codec& c = kCodecs[state.range(0)];
    auto chain = MakeChain(c);
    if (!chain)
    {
        state.SkipWithError("no chain");
        return;
    }
    const std::vector<int16_t> pcm = Signal(c.rate, c.channels);
    const uint32_t frame = c.rate / 50 * c.channels;
    std::vector<uint8_t> out(2000);
    size_t pos = 0;
    for (auto _ : state)
    {
        audio_filter::AudioCodecFrame f{};
        f.input = reinterpret_cast<const uint8_t*>(pcm.data() + pos);
        f.inputLength = frame * 2;
        f.output = out.data();
        f.outputCapacity = static_cast<uint32_t>(out.size());
        benchmark::DoNotOptimize(chain->Encode(&f));
        pos = pos + 2 * frame > pcm.size() ? 0 : pos + frame;
    }
    state.SetItemsProcessed(state.iterations()); // frames
}

void BareEncode(benchmark::State& state)
{
    const Codec& c = kCodecs[state.range(0)];
    audio_filter::IAudioEncoder* encoder = AudioEnc_Create(c.id, static_cast<int32_t>(c.bitrate),
                                                           static_cast<int32_t>(c.rate), 16, c.channels);
    const std::vector<int16_t> pcm = Signal(c.rate, c.channels);
    const uint32_t frame = c.rate / 50 * c.channels;
    std::vector<uint8_t> out(c.frameBytes);
    size_t pos = 0;
    for (auto _ : state)
    {
        audio_filter::AudioCodecFrame f{};
        f.input = reinterpret_cast<const uint8_t*>(pcm.data() + pos);
        f.inputLength = frame * 2;
        f.output = out.data();
        f.outputCapacity = c.frameBytes;
        benchmark::DoNotOptimize(AudioEnc_Encode(encoder, &f));
        pos = pos + 2 * frame > pcm.size() ? 0 : pos + frame;
    }
    AudioEnc_Destroy(encoder);
    state.SetItemsProcessed(state.iterations());
}

// The chain's packets of the signal: two frames each.
std::vector<std::vector<uint8_t>> Packets(const Codec& c)
{
    auto chain = MakeChain(c);
    const std::vector<int16_t> pcm = Signal(c.rate, c.channels);
    const uint32_t frame = c.rate / 50 * c.channels;
    std::vector<std::vector<uint8_t>> packets;
    for (size_t pos = 0; chain && pos + frame <= pcm.size(); pos += frame)
    {
        std::vector<uint8_t> out(2000);
        audio_filter::AudioCodecFrame f{};
        f.input = reinterpret_cast<const uint8_t*>(pcm.data() + pos);
        f.inputLength = frame * 2;
        f.output = out.data();
        f.outputCapacity = static_cast<uint32_t>(out.size());
        if (chain->Encode(&f))
            packets.emplace_back(out.begin(), out.begin() + f.outputLength);
    }
    return packets;
}

// range(0): codec; range(1): 1 when the group is 16 kHz mono (conversion for 48 kHz).
void SourceDecode(benchmark::State& state)
{
    const Codec& c = kCodecs[state.range(0)];
    const WaveFormatEx output = state.range(1) ? Pcm(16000, 1) : Pcm(c.rate, c.channels);
    std::vector<std::vector<uint8_t>> packets = Packets(c);
    audio_filter::AudioBufferAllocator allocator(5);
    audio_filter::EncodedAudioSource source(1);
    source.Init(&allocator, output);
    source.SetVolume(60);
    source.EnableCalEnergy(true);
    const uint32_t block = WaveFormatBytesForMs(output, 40);
    std::vector<uint8_t> pcm(block);
    uint32_t timestamp = 1000;
    size_t next = 0;
    auto write = [&] {
        auto& packet = packets[next];
        next = (next + 1) % packets.size();
        auto h = avcommon::AudioFrameHeader::Read(packet.data());
        h.timestamp = timestamp += 40; // a steady stream: no gaps
        h.Write(packet.data());
        source.Write(packet.data(), static_cast<uint32_t>(packet.size()));
    };
    write();
    write();
    for (auto _ : state)
    {
        write();
        benchmark::DoNotOptimize(source.Read(pcm.data(), block));
    }
    state.SetItemsProcessed(state.iterations() * 2); // frames
}

void BareDecode(benchmark::State& state)
{
    const Codec& c = kCodecs[state.range(0)];
    const std::vector<std::vector<uint8_t>> packets = Packets(c);
    audio_filter::IAudioDecoder* decoder = AudioDec_Create(c.id, static_cast<int32_t>(c.bitrate),
                                                           static_cast<int32_t>(c.rate), 16, c.channels);
    std::vector<uint8_t> pcm(c.rate / 50 * c.channels * 2);
    size_t next = 0;
    for (auto _ : state)
    {
        const auto& packet = packets[next];
        next = (next + 1) % packets.size();
        for (uint32_t f = 0; f < 2; ++f)
        {
            audio_filter::AudioCodecFrame frame{};
            frame.input = packet.data() + 6 + f * c.frameBytes;
            frame.inputLength = c.frameBytes;
            frame.output = pcm.data();
            frame.outputCapacity = static_cast<uint32_t>(pcm.size());
            benchmark::DoNotOptimize(AudioDec_Decode(decoder, &frame, 0));
        }
    }
    AudioDec_Destroy(decoder);
    state.SetItemsProcessed(state.iterations() * 2);
}

// Eight raw sources of 48 kHz stereo, each fed 10 ms per block, mixed through the limiter.
void GroupMixEight(benchmark::State& state)
{
    const WaveFormatEx format = Pcm(48000, 2);
    WAudioSourceGroup* group = WAudio_SourceGroup_Create(&format);
    std::vector<uint32_t> ids;
    const std::vector<int16_t> pcm = Signal(48000, 2);
    const uint32_t block = 960; // samples of 10 ms
    for (int i = 0; i < 8; ++i)
    {
        ids.push_back(WAudio_SourceGroup_AddSource(group, 2, &format));
        for (int k = 0; k < 8; ++k)
            WAudio_SourceGroup_WriteSource(group, ids.back(), pcm.data() + k * block, block * 2);
    }
    std::vector<int16_t> out(block);
    size_t pos = 0;
    for (auto _ : state)
    {
        for (uint32_t id : ids)
            WAudio_SourceGroup_WriteSource(group, id, pcm.data() + pos, block * 2);
        benchmark::DoNotOptimize(WAudio_SourceGroup_Read(group, out.data(), block * 2));
        pos = pos + 2 * block > pcm.size() ? 0 : pos + block;
    }
    WAudio_SourceGroup_Destroy(group);
    state.SetItemsProcessed(state.iterations()); // 10 ms blocks
}

void CodecArgs(benchmark::internal::Benchmark* b)
{
    b->ArgName("codec");
    for (int i = 0; i < static_cast<int>(std::size(kCodecs)); ++i)
        b->Arg(i);
}

} // namespace

BENCHMARK(ChainEncode)->Apply(CodecArgs);
BENCHMARK(BareEncode)->Apply(CodecArgs);
BENCHMARK(SourceDecode)->ArgNames({"codec", "to16kmono"})->Args({0, 0})->Args({1, 0})->Args({1, 1})->Args({2, 0})->Args({3, 0});
BENCHMARK(BareDecode)->Apply(CodecArgs);
BENCHMARK(GroupMixEight);
