#include "waudiofilter/codec/G7221Transform.h"

extern "C" {
#include <libavutil/mem.h>
#include <libavutil/tx.h>
}

#include <cmath>
#include <cstddef>

namespace audio_filter::g7221 {

namespace {

constexpr int kWindow = 2 * kFrameSamples;
// Brings libavutil's unscaled transform to the decoder's units, so that decoding gives back the
// input's level.
constexpr float kScale = 2.0f / kFrameSamples;

// libavutil wants aligned buffers: one block of `floats`, the sine window in its first 640.
float* AllocateWithWindow(size_t floats)
{
    auto* block = static_cast<float*>(av_malloc(sizeof(float) * floats));
    if (block)
        for (int n = 0; n < kWindow; ++n)
            block[n] = static_cast<float>(std::sin((n + 0.5) * M_PI / kWindow));
    return block;
}

} // namespace

ForwardTransform::ForwardTransform()
{
    // One block: window, windowed input, coefficients.
    m_window = AllocateWithWindow(kWindow * 2 + kFrameSamples);
    if (!m_window)
        return;
    m_input = m_window + kWindow;
    m_output = m_input + kWindow;
    float scale = kScale;
    av_tx_fn run = nullptr;
    if (av_tx_init(&m_tx, &run, AV_TX_FLOAT_MDCT, 0, kFrameSamples, &scale, 0) < 0)
        m_tx = nullptr;
    m_run = run;
}

ForwardTransform::~ForwardTransform()
{
    av_tx_uninit(&m_tx);
    av_free(m_window);
}

void ForwardTransform::Run(const int16_t* history, const int16_t* samples, float* coefficients)
{
    for (int n = 0; n < kFrameSamples; ++n)
    {
        m_input[n] = m_window[n] * history[n];
        m_input[kFrameSamples + n] = m_window[kFrameSamples + n] * samples[n];
    }
    m_run(m_tx, m_output, m_input, sizeof(float));
    // The bitstream's transform differs from libavutil's in the sign of every odd coefficient.
    for (int k = 0; k < kFrameSamples; k += 2)
        coefficients[k] = m_output[k];
    for (int k = 1; k < kFrameSamples; k += 2)
        coefficients[k] = -m_output[k];
}

InverseTransform::InverseTransform()
{
    // One block: window, coefficients, full inverse output, history.
    m_window = AllocateWithWindow(kWindow + kFrameSamples + kWindow + kFrameSamples);
    if (!m_window)
        return;
    m_input = m_window + kWindow;
    m_output = m_input + kFrameSamples;
    m_history = m_output + kWindow;
    for (int n = 0; n < kFrameSamples; ++n)
        m_history[n] = 0.0f;
    // With the forward transform's scale of 2 / N, libavutil's full inverse at a scale of 1 gives
    // back the input after the windowed overlap-add, but with its sign turned: hence -1.
    float scale = -1.0f;
    av_tx_fn run = nullptr;
    if (av_tx_init(&m_tx, &run, AV_TX_FLOAT_MDCT, 1, kFrameSamples, &scale, AV_TX_FULL_IMDCT) < 0)
        m_tx = nullptr;
    m_run = run;
}

InverseTransform::~InverseTransform()
{
    av_tx_uninit(&m_tx);
    av_free(m_window);
}

void InverseTransform::Run(const float* coefficients, float* samples)
{
    for (int k = 0; k < kFrameSamples; k += 2)
        m_input[k] = coefficients[k];
    for (int k = 1; k < kFrameSamples; k += 2)
        m_input[k] = -coefficients[k];
    m_run(m_tx, m_output, m_input, sizeof(float));
    for (int n = 0; n < kFrameSamples; ++n)
    {
        samples[n] = m_history[n] + m_window[n] * m_output[n];
        m_history[n] = m_window[kFrameSamples + n] * m_output[kFrameSamples + n];
    }
}

} // namespace audio_filter::g7221
