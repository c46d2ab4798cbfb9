#include "waudiofilter/codec/G7221Codec.h"

#include "waudiofilter/codec/G7221FrameDecoder.h"
#include "waudiofilter/codec/G7221Transform.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

using namespace audio_filter::g7221;

namespace {
constexpr int kOutputBytes = kFrameSamples * 2;
} // namespace

struct G7221DecState
{
    int32_t bitrate = 0;
    uint32_t frameBytes = 0;
    std::vector<uint16_t> words;
    // The last good frame's coefficients: a damaged frame repeats them once, then is silent.
    float previous[kFrameSamples] = {};
    InverseTransform transform;
};

G7221DecState* G7221Dec_Create(int32_t bitrate)
{
    if (bitrate <= 0)
        return nullptr;
    const uint32_t frameBytes = static_cast<uint32_t>(bitrate / 50) / 8;
    if (frameBytes == 0)
        return nullptr;
    auto* state = new G7221DecState;
    if (!state->transform.IsReady())
    {
        delete state;
        return nullptr;
    }
    state->bitrate = bitrate;
    state->frameBytes = frameBytes;
    state->words.resize((frameBytes + 1) / 2);
    return state;
}

int G7221Dec_Decode(G7221DecState* state, const uint8_t* input, uint32_t inputBytes, int16_t* samples)
{
    if (!state || !input || !samples || inputBytes != state->frameBytes)
        return 0;
    // Frames hold 16-bit words low byte first. A frame of an odd byte count reads its last byte
    // as the high half of a word; only whole bytes are read.
    for (uint32_t i = 0; i < inputBytes; ++i)
    {
        uint16_t& word = state->words[i / 2];
        if (i % 2 == 0)
            word = input[i];
        else
            word = static_cast<uint16_t>(word | (input[i] << 8));
    }
    if (inputBytes % 2)
        state->words.back() = static_cast<uint16_t>(state->words.back() << 8);

    float coefficients[kFrameSamples];
    if (DecodeFrame(state->words.data(), static_cast<int>(inputBytes * 8), BitBudget::Standard, coefficients))
    {
        std::copy(coefficients, coefficients + kFrameSamples, state->previous);
    }
    else
    {
        std::copy(state->previous, state->previous + kFrameSamples, coefficients);
        std::fill(state->previous, state->previous + kFrameSamples, 0.0f);
    }

    float pcm[kFrameSamples];
    state->transform.Run(coefficients, pcm);
    for (int i = 0; i < kFrameSamples; ++i)
    {
        const float value = std::clamp(std::nearbyint(pcm[i]), -32768.0f, 32767.0f);
        // The fixed-point decoder's samples carry no information in their two lowest bits; the
        // mixer is given the same kind of samples.
        samples[i] = static_cast<int16_t>(static_cast<int>(value) & ~3);
    }
    return kOutputBytes;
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
    if (!frame || !m_pState || !frame->input || !frame->output || frame->outputCapacity < kOutputBytes)
        return false;
    int16_t samples[kFrameSamples];
    if (G7221Dec_Decode(m_pState, frame->input, frame->inputLength, samples) != kOutputBytes)
        return false;
    std::memcpy(frame->output, samples, kOutputBytes);
    frame->inputUsed = frame->inputLength;
    frame->outputLength = kOutputBytes;
    return true;
}

void CG7221FixedDecoder::Uninit()
{
    G7221Dec_Destroy(m_pState);
    m_pState = nullptr;
}

} // namespace audio_filter
