// Reads one frame of the G.722.1 bitstream back into transform coefficients: region powers,
// categorisation control, the vector-quantised coefficients, and noise in the regions (or the
// parts of regions) the frame leaves uncoded.
#pragma once

#include "waudiofilter/codec/G7221Categorize.h"
#include "waudiofilter/codec/G7221CodeTables.h"

#include <cstdint>

namespace audio_filter::g7221 {

// words: (frameBits + 15) / 16 words, read most significant bit first, never further than
// frameBits. coefficients: 320, in the encoder's units; those above the coded regions are zero.
// False for a damaged frame (a power out of range, no categorisation, coefficients running out
// of bits below the coarsest control, or a tail that is not all ones): the caller conceals it
// and the coefficients are then unspecified.
bool DecodeFrame(const uint16_t* words, int frameBits, BitBudget budget, float* coefficients);

} // namespace audio_filter::g7221
