// The forward modulated lapped transform of G.722.1: each 20 ms frame of 320 new samples, with
// the 320 samples before it, becomes 320 coefficients in the units the decoder reconstructs
// (a region's power index is log2 of its coefficients' mean square). Sine window, 50 % overlap.
#pragma once

#include "waudiofilter/G7221CodeTables.h"

#include <cstddef>
#include <cstdint>

struct AVTXContext;

namespace audio_filter::g7221 {

class ForwardTransform
{
public:
    ForwardTransform();
    ~ForwardTransform();
    ForwardTransform(const ForwardTransform&) = delete;
    ForwardTransform& operator=(const ForwardTransform&) = delete;

    // False when libavutil could not set up the transform.
    bool IsReady() const { return m_tx != nullptr; }

    // history: the previous frame's 320 samples; samples: the new 320. Writes 320 coefficients.
    void Run(const int16_t* history, const int16_t* samples, float* coefficients);

private:
    AVTXContext* m_tx = nullptr;
    void (*m_run)(AVTXContext*, void*, void*, std::ptrdiff_t) = nullptr;
    float* m_window = nullptr; // 640 samples, one allocation with the work buffers below
    float* m_input = nullptr;  // 640 windowed samples
    float* m_output = nullptr; // 320 coefficients
};

} // namespace audio_filter::g7221
