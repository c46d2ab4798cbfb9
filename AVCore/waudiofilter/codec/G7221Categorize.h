// The categorisation of G.722.1: from the regions' power indices and the bits left for the
// coefficients, each region's category (0 finest to 7 not coded) and the order in which the 15
// category adjustments of the categorisation control coarsen regions. Encoder and decoder must
// compute it identically, so it depends on nothing but what the frame sends.
#pragma once

#include "waudiofilter/codec/G7221CodeTables.h"

namespace audio_filter::g7221 {

struct Categorization
{
    // The categories with a control of 0, the finest choice.
    int categories[kRegions];
    // A control of c raises the category of regions balances[0] … balances[c - 1] by one each.
    int balances[kCategorizationControls - 1];
};

// How the bits left for the coefficients steer the categorisation. The bitstream pretends to
// have fewer bits above 320 (regions cost more bits at higher rates); libavcodec's decoder
// leaves this step out, so frames above 320 coefficient bits decode differently there.
enum class BitBudget
{
    Standard,
    Unscaled, // libavcodec's reading
};

int CategorizationBits(int availableBits, BitBudget budget);

// powerIndex: the power indices as the decoder reconstructs them. False when the indices leave
// no categorisation (cannot happen for indices in the bitstream's range).
bool Categorize(int availableBits, const int (&powerIndex)[kRegions], BitBudget budget, Categorization* out);

} // namespace audio_filter::g7221
