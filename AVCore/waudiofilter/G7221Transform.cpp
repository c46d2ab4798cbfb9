#include "waudiofilter/G7221Transform.h"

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

} // namespace

ForwardTransform::ForwardTransform()
{
    // One aligned block: window, windowed input, coefficients (libavutil wants aligned buffers).
    m_window = static_cast<float*>(av_malloc(sizeof(float) * (kWindow * 2 + kFrameSamples)));
    if (!m_window)
        return;
    m_input = m_window + kWindow;
    m_output = m_input + kWindow;
    for (int n = 0; n < kWindow; ++n)
        m_window[n] = static_cast<float>(std::sin((n + 0.5) * M_PI / kWindow));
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

} // namespace audio_filter::g7221
