// The modulated lapped transform of G.722.1 and its inverse: each 20 ms frame of 320 new samples,
// with the 320 samples before it, becomes 320 coefficients in the units the decoder reconstructs
// (a region's power index is log2 of its coefficients' mean square), and back. Sine window, 50 %
// overlap: the inverse adds each frame's windowed first half to the previous frame's second half.
#pragma once

#include "waudiofilter/codec/G7221CodeTables.h"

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

class InverseTransform
{
public:
    InverseTransform();
    ~InverseTransform();
    InverseTransform(const InverseTransform&) = delete;
    InverseTransform& operator=(const InverseTransform&) = delete;

    bool IsReady() const { return m_tx != nullptr; }

    // coefficients: 320 in ForwardTransform's units. Writes the 320 samples that end one frame
    // (320 samples) before the frame those coefficients were computed over ends.
    void Run(const float* coefficients, float* samples);

private:
    AVTXContext* m_tx = nullptr;
    void (*m_run)(AVTXContext*, void*, void*, std::ptrdiff_t) = nullptr;
    float* m_window = nullptr;  // 640 samples, one allocation with the buffers below
    float* m_input = nullptr;   // 320 coefficients in libavutil's signs
    float* m_output = nullptr;  // 640 samples of the inverse transform
    float* m_history = nullptr; // the previous frame's windowed second half, 320 samples
};

} // namespace audio_filter::g7221
