/*
 * Shares a frame's coefficient bits among the regions by expected cost. A halving search finds one
 * offset that gives every region a starting category, then 15 single-region steps widen that
 * choice into a finest and a coarsest extreme around the budget. The steps, read from the finest
 * end to the coarsest, become the balances. Only integer arithmetic is used, so both sides reach
 * the same result.
 */
#include "waudiofilter/codec/G7221Categorize.h"

#include <algorithm>

namespace audio_filter::g7221 {

namespace {

// A stronger region gets a lower, finer category: at offset 11, index 0 gives 11 >> 1 = 5 and
// index 6 gives 2.
int CategoryAt(int offset, int powerIndex)
{
    // An arithmetic shift: a negative difference rounds towards minus infinity, as the
    // bitstream's integer arithmetic does.
    return std::clamp((offset - powerIndex) >> 1, 0, kCategories - 1);
}

int ExpectedBits(int offset, const int (&powerIndex)[kRegions])
{
    int bits = 0;
    for (int region = 0; region < kRegions; ++region)
        bits += kExpectedBits[CategoryAt(offset, powerIndex[region])];
    return bits;
}

} // namespace

int CategorizationBits(int availableBits, BitBudget budget)
{
    // Only the part above 320 is scaled, by 5/8: 400 bits count as 320 + 50 = 370.
    if (budget == BitBudget::Standard && availableBits > kFrameSamples)
        return kFrameSamples + (((availableBits - kFrameSamples) * 5) >> 3);
    return availableBits;
}

bool Categorize(int availableBits, const int (&powerIndex)[kRegions], BitBudget budget, Categorization* out)
{
    const int bits = CategorizationBits(availableBits, budget);

    // The largest offset (in steps of one, found by halving) whose categories still expect at
    // least bits - 32 bits.
    int offset = -32;
    // A larger offset never costs more bits, which is what lets halving work. With all indices 0
    // and 320 bits, the threshold is 288: offset 11 expects 14 * 22 = 308 bits, offset 12 only
    // 224, so 11 stays.
    for (int delta = 32; delta > 0; delta /= 2)
        if (ExpectedBits(offset + delta, powerIndex) >= bits - 32)
            offset += delta;

    int finest[kRegions];
    int coarsest[kRegions];
    for (int region = 0; region < kRegions; ++region)
        finest[region] = coarsest[region] = CategoryAt(offset, powerIndex[region]);
    int finestBits = ExpectedBits(offset, powerIndex);
    int coarsestBits = finestBits;

    // From the middle outwards: refine one region towards more bits, or coarsen one towards
    // fewer, whichever keeps the two extremes around the budget.
    int order[2 * kCategorizationControls];
    int first = kCategorizationControls;
    int last = kCategorizationControls;
    for (int step = 0; step < kCategorizationControls - 1; ++step)
    {
        if (finestBits + coarsestBits > 2 * bits)
        {
            int best = -99;
            int pick = -1;
            for (int region = kRegions - 1; region >= 0; --region)
            {
                if (coarsest[region] >= kCategories - 1)
                    continue;
                const int value = offset - powerIndex[region] - 2 * coarsest[region];
                // On a tie the strict comparison keeps the first region seen, here the highest,
                // while the refining scan keeps the lowest. Changing either scan order would
                // change the bitstream.
                if (value > best)
                {
                    best = value;
                    pick = region;
                }
            }
            if (pick < 0)
                return false;
            order[last++] = pick;
            coarsestBits += kExpectedBits[coarsest[pick] + 1] - kExpectedBits[coarsest[pick]];
            ++coarsest[pick];
        }
        else
        {
            int best = 99;
            int pick = -1;
            for (int region = 0; region < kRegions; ++region)
            {
                if (finest[region] <= 0)
                    continue;
                const int value = offset - powerIndex[region] - 2 * finest[region];
                if (value < best)
                {
                    best = value;
                    pick = region;
                }
            }
            if (pick < 0)
                return false;
            // Refinements fill the array downwards from the middle and coarsenings upwards, so the
            // latest refinement is the first to be undone as the control rises.
            order[--first] = pick;
            finestBits += kExpectedBits[finest[pick] - 1] - kExpectedBits[finest[pick]];
            --finest[pick];
        }
    }
    std::copy(finest, finest + kRegions, out->categories);
    // Every step added one entry, so exactly 15 lie from first onwards. On an early false, out is
    // left unwritten.
    std::copy(order + first, order + first + kCategorizationControls - 1, out->balances);
    return true;
}

} // namespace audio_filter::g7221
