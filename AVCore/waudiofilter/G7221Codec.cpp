#include "waudiofilter/G7221Codec.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}

#include <cmath>
#include <cstring>
#include <vector>

namespace {
constexpr int kFrameSamples = 320;
constexpr int kFrameBytes = kFrameSamples * 2;
} // namespace

struct G7221DecState
{
    int32_t bitrate = 0;
    uint32_t frameBytes = 0;
    AVCodecContext* context = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    // The swapped frame, with the zeroed padding libavcodec's bit reader may look into.
    std::vector<uint8_t> bits;

    ~G7221DecState()
    {
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&context);
    }
};

G7221DecState* G7221Dec_Create(int32_t bitrate)
{
    if (bitrate <= 0)
        return nullptr;
    const uint32_t frameBytes = static_cast<uint32_t>(bitrate / 50) / 8;
    if (frameBytes == 0)
        return nullptr;
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_SIREN);
    if (!codec)
        return nullptr;
    auto* state = new G7221DecState;
    state->bitrate = bitrate;
    state->frameBytes = frameBytes;
    state->bits.assign(frameBytes + AV_INPUT_BUFFER_PADDING_SIZE, 0);
    state->context = avcodec_alloc_context3(codec);
    state->packet = av_packet_alloc();
    state->frame = av_frame_alloc();
    if (state->context && state->packet && state->frame)
    {
        state->context->sample_rate = 16000;
        av_channel_layout_default(&state->context->ch_layout, 1);
        state->context->bit_rate = bitrate;
        // Frames come from peers: libavcodec's complaints about bad ones go to the debug level
        // instead of flooding the program's error output.
        state->context->log_level_offset = AV_LOG_DEBUG - AV_LOG_ERROR;
        if (avcodec_open2(state->context, codec, nullptr) == 0)
            return state;
    }
    delete state;
    return nullptr;
}

namespace {

// libavcodec hands out planar or packed float, or 16-bit samples.
bool ToPcm16(const AVFrame* frame, int16_t* samples)
{
    if (frame->nb_samples != kFrameSamples || !frame->data[0])
        return false;
    for (int i = 0; i < kFrameSamples; ++i)
    {
        int32_t value;
        switch (frame->format)
        {
        case AV_SAMPLE_FMT_FLT:
        case AV_SAMPLE_FMT_FLTP: {
            const float f = reinterpret_cast<const float*>(frame->data[0])[i] * 32768.0f;
            // Saturate before converting: a float outside the int range is undefined to convert.
            value = f >= 32767.0f ? 32767 : (f <= -32768.0f ? -32768 : static_cast<int32_t>(std::lrint(f)));
            break;
        }
        case AV_SAMPLE_FMT_S16:
        case AV_SAMPLE_FMT_S16P:
            value = reinterpret_cast<const int16_t*>(frame->data[0])[i];
            break;
        default:
            return false;
        }
        // The fixed-point decoder clears the two lowest bits of every sample; so does this one,
        // so that both hand the same kind of samples to the mixer.
        samples[i] = static_cast<int16_t>(value & ~3);
    }
    return true;
}

} // namespace

int G7221Dec_Decode(G7221DecState* state, const uint8_t* input, uint32_t inputBytes, int16_t* samples)
{
    if (!state || !input || !samples || inputBytes != state->frameBytes)
        return 0;
    // Frames hold 16-bit words low byte first; libavcodec reads bits in network order.
    uint8_t* bits = state->bits.data();
    for (uint32_t i = 0; i + 1 < inputBytes; i += 2)
    {
        bits[i] = input[i + 1];
        bits[i + 1] = input[i];
    }
    if (inputBytes % 2)
        bits[inputBytes - 1] = input[inputBytes - 1];

    av_packet_unref(state->packet);
    state->packet->data = bits;
    state->packet->size = static_cast<int>(inputBytes);
    const int sent = avcodec_send_packet(state->context, state->packet);
    state->packet->data = nullptr;
    state->packet->size = 0;
    if (sent < 0)
        return 0;
    // Every frame must be taken now: a decoded frame left behind would answer the next call.
    bool ok = false;
    int frames = 0;
    while (avcodec_receive_frame(state->context, state->frame) == 0)
    {
        if (frames++ == 0)
            ok = ToPcm16(state->frame, samples);
        av_frame_unref(state->frame);
    }
    return ok ? kFrameBytes : 0;
}

void G7221Dec_Destroy(G7221DecState* state) { delete state; }

namespace audio_filter {

bool CG7221FixedDecoder::Init(const AudioCodecParam& param)
{
    Uninit();
    m_pState = G7221Dec_Create(param.bitrate);
    return m_pState != nullptr;
}

bool CG7221FixedDecoder::Decode(AudioCodecFrame* frame, int)
{
    if (!frame || !m_pState || !frame->input || !frame->output || frame->outputCapacity < kFrameBytes)
        return false;
    int16_t samples[kFrameSamples];
    if (G7221Dec_Decode(m_pState, frame->input, frame->inputLength, samples) != kFrameBytes)
        return false;
    std::memcpy(frame->output, samples, kFrameBytes);
    frame->inputUsed = frame->inputLength;
    frame->outputLength = kFrameBytes;
    return true;
}

void CG7221FixedDecoder::Uninit()
{
    G7221Dec_Destroy(m_pState);
    m_pState = nullptr;
}

} // namespace audio_filter
