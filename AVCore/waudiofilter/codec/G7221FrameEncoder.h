// Codes one frame of G.722.1 transform coefficients into the bitstream: region powers,
// categorisation control and the vector-quantised coefficients, padded with ones.
#pragma once

#include "waudiofilter/codec/G7221Categorize.h"
#include "waudiofilter/codec/G7221CodeTables.h"

#include <cstdint>

namespace audio_filter::g7221 {

// Fewer bits cannot hold the region powers and the categorisation control.
constexpr int kMinFrameBits = 64;

// coefficients: 320, in the decoder's units (only the first 280 are coded). frameBits: at least
// kMinFrameBits. words: (frameBits + 15) / 16 words, filled most significant bit first.
void EncodeFrame(const float* coefficients, int frameBits, BitBudget budget, uint16_t* words);

} // namespace audio_filter::g7221
