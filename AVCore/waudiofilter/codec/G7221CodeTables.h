// The constants and code tables of the G.722.1 bitstream at 16 kHz: 20 ms frames of 320 transform
// coefficients, of which the 14 regions of 20 below 7 kHz are coded. Shared by everything that
// writes or reads the bitstream, so that both sides use one copy.
#pragma once

#include <cstdint>

namespace audio_filter::g7221 {

constexpr int kFrameSamples = 320;
constexpr int kRegions = 14;
constexpr int kRegionSize = 20;
constexpr int kCodedCoefficients = kRegions * kRegionSize;

// Region 0's power index is sent in 5 bits as index + kRegion0PowerBias.
constexpr int kRegion0PowerBits = 5;
constexpr int kRegion0PowerBias = 7;
// The other regions send index - previous index + 12, which must lie in 0 to 23.
constexpr int kPowerDeltaMin = -12;
constexpr int kPowerDeltaMax = 11;
constexpr int kPowerDeltaSymbols = kPowerDeltaMax - kPowerDeltaMin + 1;
// The range the power indices are kept in (region 0 is narrower, from its 5-bit field).
constexpr int kMinPowerIndex = -15;
constexpr int kMaxPowerIndex = 24;
constexpr int kMinRegion0PowerIndex = 1 - kRegion0PowerBias;

// The categorisation control: 4 bits choose one of 16 category adjustments.
constexpr int kCategorizationControlBits = 4;
constexpr int kCategorizationControls = 16;

// Categories 0 to 6 code their coefficients in vectors; category 7 sends nothing (the decoder
// fills the region with noise).
constexpr int kCategories = 8;
constexpr int kCodedCategories = 7;
constexpr int kVectorDimension[kCategories] = {2, 2, 2, 4, 4, 5, 5, 1};
constexpr int kVectorsPerRegion[kCategories] = {10, 10, 10, 5, 5, 4, 4, 20};
constexpr int kMaxLevel[kCategories] = {13, 9, 6, 4, 3, 2, 1, 1};
// Quantiser step in units of the region's standard deviation, and the rounding offset.
constexpr float kStepSize[kCategories] = {0.3536f, 0.5f, 0.7071f, 1.0f, 1.4142f, 2.0f, 2.8284f, 2.8284f};
constexpr float kDeadZone[kCategories] = {0.3f, 0.33f, 0.36f, 0.39f, 0.42f, 0.45f, 0.5f, 0.5f};
// The bits a region of each category is expected to need, which drives the categorisation.
constexpr int kExpectedBits[kCategories] = {52, 47, 43, 37, 29, 22, 16, 0};

struct Code
{
    uint16_t bits;   // the code word in the low `length` bits, most significant first
    uint8_t length;  // 0: this symbol has no code word
};

extern const Code kPowerDeltaCodes[kRegions - 1][kPowerDeltaSymbols];

// Indexed by the vector's levels as a number in base kMaxLevel + 1, first coefficient most
// significant. Some combinations of large levels have no code word.
extern const Code* const kVectorCodes[kCodedCategories];

} // namespace audio_filter::g7221
