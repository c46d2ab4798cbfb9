// G.722.1 decoding: the wrapper against libavcodec fed in network order, the byte order of the
// system's frames, and the length rules.
#include "AudioTestUtil.h"

#include "waudiofilter/AudioCodec.h"
#include "waudiofilter/G7221Codec.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

constexpr int kSamples = 320;

// libavcodec's decoder fed frames in network order, its float output converted as the system
// converts it: saturated to 16 bits, the two lowest bits cleared.
class ReferenceDecoder
{
public:
    ReferenceDecoder()
    {
        const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_SIREN);
        m_context = avcodec_alloc_context3(codec);
        m_context->sample_rate = 16000;
        av_channel_layout_default(&m_context->ch_layout, 1);
        m_open = avcodec_open2(m_context, codec, nullptr) == 0;
        m_packet = av_packet_alloc();
        m_frame = av_frame_alloc();
    }
    ~ReferenceDecoder()
    {
        av_frame_free(&m_frame);
        av_packet_free(&m_packet);
        avcodec_free_context(&m_context);
    }
    bool IsOpen() const { return m_open; }

    bool Decode(const std::vector<uint8_t>& networkOrder, std::vector<int16_t>* out)
    {
        std::vector<uint8_t> padded(networkOrder);
        padded.resize(networkOrder.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
        m_packet->data = padded.data();
        m_packet->size = static_cast<int>(networkOrder.size());
        const bool sent = avcodec_send_packet(m_context, m_packet) == 0;
        m_packet->data = nullptr;
        m_packet->size = 0;
        if (!sent || avcodec_receive_frame(m_context, m_frame) != 0)
            return false;
        out->resize(kSamples);
        const auto* f = reinterpret_cast<const float*>(m_frame->data[0]);
        for (int i = 0; i < kSamples; ++i)
        {
            // Round to nearest, ties to even, as float-to-PCM conversions do.
            const double v = std::nearbyint(f[i] * 32768.0);
            const int s = static_cast<int>(std::max(-32768.0, std::min(32767.0, v)));
            (*out)[static_cast<size_t>(i)] = static_cast<int16_t>(s & ~3);
        }
        av_frame_unref(m_frame);
        return true;
    }

private:
    AVCodecContext* m_context = nullptr;
    AVPacket* m_packet = nullptr;
    AVFrame* m_frame = nullptr;
    bool m_open = false;
};

std::vector<uint8_t> SwapPairs(std::vector<uint8_t> bytes)
{
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        std::swap(bytes[i], bytes[i + 1]);
    return bytes;
}

// Frames in network order: random bits, then ones up to the end (a frame's unused tail), the
// region-0 power field at `power`. The seeds make every run see the same frames.
std::vector<uint8_t> NetworkFrame(std::mt19937& random, size_t bytes, int power)
{
    std::vector<uint8_t> frame(bytes, 0xFF);
    const size_t used = 2 + random() % (bytes - 2);
    for (size_t i = 0; i < used; ++i)
        frame[i] = static_cast<uint8_t>(random());
    frame[1] = static_cast<uint8_t>((frame[1] & 0x07) | (power << 3));
    return frame;
}

struct DecoderDeleter
{
    void operator()(audio_filter::IAudioDecoder* d) const { AudioDec_Destroy(d); }
};
using Decoder = std::unique_ptr<audio_filter::IAudioDecoder, DecoderDeleter>;

bool WrapperDecode(audio_filter::IAudioDecoder* decoder, const std::vector<uint8_t>& systemOrder,
                   std::vector<int16_t>* out)
{
    out->assign(kSamples, 0);
    audio_filter::AudioCodecFrame f{};
    f.input = systemOrder.data();
    f.inputLength = static_cast<uint32_t>(systemOrder.size());
    f.output = reinterpret_cast<uint8_t*>(out->data());
    f.outputCapacity = kSamples * 2;
    const bool ok = AudioDec_Decode(decoder, &f, 0);
    EXPECT_TRUE(!ok || f.outputLength == kSamples * 2);
    return ok;
}

// Each bitrate's frames, good and bad alike, decode exactly as libavcodec decodes them in
// network order.
TEST(G7221Test, WrapperMatchesLibavcodecInNetworkOrder)
{
    for (int bitrate : {8000, 16000, 24000, 32000})
    {
        const size_t bytes = static_cast<size_t>(bitrate / 50 / 8);
        Decoder decoder(AudioDec_Create(2, bitrate, 16000, 16, 1));
        ASSERT_NE(decoder, nullptr) << bitrate;
        ReferenceDecoder reference;
        ASSERT_TRUE(reference.IsOpen());
        std::mt19937 random(static_cast<unsigned>(bitrate));
        int decoded = 0, loud = 0;
        for (int i = 0; i < 200; ++i)
        {
            const std::vector<uint8_t> frame = NetworkFrame(random, bytes, 8 + static_cast<int>(random() % 16));
            std::vector<int16_t> expected, got;
            const bool referenceOk = reference.Decode(frame, &expected);
            ASSERT_EQ(WrapperDecode(decoder.get(), SwapPairs(frame), &got), referenceOk) << bitrate << " #" << i;
            if (!referenceOk)
                continue;
            ++decoded;
            for (size_t k = 0; k < got.size(); ++k)
                ASSERT_EQ(got[k], expected[k]) << bitrate << " #" << i << " sample " << k;
            for (int16_t s : got)
                ASSERT_EQ(s & 3, 0);
            if (audiotest::Rms(std::vector<double>(got.begin(), got.end())) > 16)
                ++loud;
        }
        // The comparison means something only when many frames carry sound.
        EXPECT_GT(decoded, 50) << bitrate;
        EXPECT_GT(loud, 10) << bitrate;
    }
}

double LowBandAmplitude(const std::vector<int16_t>& pcm)
{
    const std::vector<double> x(pcm.begin(), pcm.end());
    double sum = 0;
    for (int hz = 50; hz <= 500; hz += 50)
        sum += audiotest::ToneAmplitude(x, 16000, hz);
    return sum;
}

// The first five bits of a frame are region 0's power (0 to 500 Hz). In the system's frames
// they are the top bits of byte 1; raising them must make that band louder.
TEST(G7221Test, RegionZeroPowerSitsInTheFirstWordsHighByte)
{
    std::mt19937 random(7);
    int checked = 0;
    for (int attempt = 0; attempt < 400 && checked < 5; ++attempt)
    {
        std::vector<uint8_t> frame = SwapPairs(NetworkFrame(random, 60, 10));
        double amplitude[2] = {};
        bool ok = true;
        for (int step = 0; step < 2 && ok; ++step)
        {
            frame[1] = static_cast<uint8_t>((frame[1] & 0x07) | ((10 + 4 * step) << 3));
            Decoder decoder(AudioDec_Create(2, 24000, 16000, 16, 1));
            std::vector<int16_t> out;
            // The same frame twice, so the second output is the frame's own sound overlapped
            // with itself.
            ok = WrapperDecode(decoder.get(), frame, &out) && WrapperDecode(decoder.get(), frame, &out);
            amplitude[step] = LowBandAmplitude(out);
        }
        if (!ok || amplitude[0] < 20)
            continue;
        ++checked;
        // Four steps of the power index are four times the amplitude.
        EXPECT_GT(amplitude[1], 2.5 * amplitude[0]) << attempt;
    }
    EXPECT_EQ(checked, 5);
}

TEST(G7221Test, FrameLengthsAndCapacities)
{
    Decoder decoder(AudioDec_Create(2, 24000, 16000, 16, 1));
    ASSERT_NE(decoder, nullptr);
    std::mt19937 random(3);
    std::vector<uint8_t> frame;
    std::vector<int16_t> out;
    // A frame that decodes at its right length.
    for (int i = 0; i < 100; ++i)
    {
        frame = SwapPairs(NetworkFrame(random, 60, 12));
        if (WrapperDecode(decoder.get(), frame, &out))
            break;
    }
    ASSERT_TRUE(WrapperDecode(decoder.get(), frame, &out));
    for (size_t length : {0, 1, 59, 61, 80})
    {
        std::vector<uint8_t> wrong(frame);
        wrong.resize(length, 0xFF);
        EXPECT_FALSE(WrapperDecode(decoder.get(), wrong, &out)) << length;
    }
    audio_filter::AudioCodecFrame f{};
    f.input = frame.data();
    f.inputLength = 60;
    f.output = reinterpret_cast<uint8_t*>(out.data());
    f.outputCapacity = 639;
    EXPECT_FALSE(AudioDec_Decode(decoder.get(), &f, 0));
    f.outputCapacity = 640;
    f.input = nullptr;
    EXPECT_FALSE(AudioDec_Decode(decoder.get(), &f, 0));

    // The flat functions refuse the same things.
    G7221DecState* state = G7221Dec_Create(32000);
    ASSERT_NE(state, nullptr);
    int16_t samples[kSamples];
    EXPECT_EQ(G7221Dec_Decode(state, frame.data(), 60, samples), 0);
    EXPECT_EQ(G7221Dec_Decode(nullptr, frame.data(), 80, samples), 0);
    G7221Dec_Destroy(state);
    EXPECT_EQ(G7221Dec_Create(0), nullptr);
    EXPECT_EQ(G7221Dec_Create(-24000), nullptr);
}

} // namespace
