/*
 * Encodes G.722.1 one frame at a time, with the previous frame's samples as carried state. A frame
 * goes through the forward transform together with that history, is coded into 16-bit words, and
 * is then written out as bytes. The class adapts this to the codec contract and owns the state, so
 * one object must serve one stream, with its frames in order.
 */
#include "waudiofilter/codec/G7221Encoder.h"

#include "waudiofilter/codec/G7221FrameEncoder.h"
#include "waudiofilter/codec/G7221Transform.h"

#include <cstring>
#include <vector>

using namespace audio_filter::g7221;

namespace {
constexpr uint32_t kInputBytes = kFrameSamples * 2;
} // namespace

struct G7221EncState
{
    int32_t bitrate = 0;
    int frameBits = 0;
    // Zero at the start, so the first frame is transformed as if silence came before it.
    int16_t history[kFrameSamples] = {};
    ForwardTransform transform;
    std::vector<uint16_t> words;
};

G7221EncState* G7221Enc_Create(int32_t bitrate)
{
    if (bitrate <= 0 || bitrate / 50 < kMinFrameBits)
        return nullptr;
    auto* state = new G7221EncState;
    if (!state->transform.IsReady())
    {
        delete state;
        return nullptr;
    }
    state->bitrate = bitrate;
    state->frameBits = bitrate / 50;
    // Rounded up to whole words: 24400 bit/s gives 488 bits, which need 31 words for 61 bytes.
    state->words.resize(static_cast<size_t>((state->frameBits + 15) / 16));
    return state;
}

int G7221Enc_Encode(G7221EncState* state, const int16_t* samples, uint32_t inputBytes, uint8_t* output,
                    uint32_t outputCapacity)
{
    if (!state || !samples || !output || inputBytes != kInputBytes)
        return 0;
    const uint32_t outputBytes = static_cast<uint32_t>(state->frameBits / 8);
    // Refusing before the transform leaves the history untouched, so the same frame can be offered
    // again.
    if (outputCapacity < outputBytes)
        return 0;
    float coefficients[kFrameSamples];
    state->transform.Run(state->history, samples, coefficients);
    // This must follow Run, which still needs the older samples; copying earlier would pair the
    // frame with itself.
    std::memcpy(state->history, samples, sizeof(state->history));
    EncodeFrame(coefficients, state->frameBits, BitBudget::Standard, state->words.data());
    // Each 16-bit word low byte first.
    for (uint32_t i = 0; i < outputBytes; ++i)
    {
        const uint16_t word = state->words[i / 2];
        output[i] = static_cast<uint8_t>(i % 2 == 0 ? word & 0xFF : word >> 8);
    }
    return static_cast<int>(outputBytes);
}

void G7221Enc_Destroy(G7221EncState* state) { delete state; }

namespace audio_filter {

bool CG7221FixedEncoder::Init(const AudioCodecParam& param)
{
    Uninit();
    m_pState = G7221Enc_Create(param.bitrate);
    return m_pState != nullptr;
}

bool CG7221FixedEncoder::Encode(AudioCodecFrame* frame)
{
    if (!frame || !m_pState || !frame->input)
        return false;
    // The samples may sit at any byte offset in the caller's buffer.
    int16_t samples[kFrameSamples];
    // The length is checked before the copy, which always reads 640 bytes. A null output is left
    // to G7221Enc_Encode, which answers 0.
    if (frame->inputLength != kInputBytes)
        return false;
    std::memcpy(samples, frame->input, kInputBytes);
    const int written = G7221Enc_Encode(m_pState, samples, frame->inputLength, frame->output, frame->outputCapacity);
    if (written == 0)
        return false;
    frame->inputUsed = frame->inputLength;
    frame->outputLength = written;
    return true;
}

void CG7221FixedEncoder::Uninit()
{
    // Destroy accepts null, so Uninit may run before the first Init and again from the destructor.
    G7221Enc_Destroy(m_pState);
    m_pState = nullptr;
}

} // namespace audio_filter
