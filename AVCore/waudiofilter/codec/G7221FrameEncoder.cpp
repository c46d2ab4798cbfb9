#include "waudiofilter/codec/G7221FrameEncoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace audio_filter::g7221 {

namespace {

// Writes bits most significant first into 16-bit words; never past the frame's end.
class BitWriter
{
public:
    BitWriter(uint16_t* words, int capacityBits) : m_words(words), m_capacity(capacityBits) {}

    void Put(uint32_t bits, int length)
    {
        for (int i = length - 1; i >= 0; --i)
            PutBit((bits >> i) & 1);
    }
    void PutBit(uint32_t bit)
    {
        if (m_count >= m_capacity)
            return;
        const int word = m_count / 16;
        const int shift = 15 - m_count % 16;
        m_words[word] = static_cast<uint16_t>(m_words[word] | (bit << shift));
        ++m_count;
    }
    // The decoder checks that every unused bit at the frame's end is one.
    void PadWithOnes()
    {
        while (m_count < m_capacity)
            PutBit(1);
    }

private:
    uint16_t* m_words;
    int m_capacity;
    int m_count = 0;
};

// The index k covers mean squares from 2^(k - 1 + t) to 2^(k + t) with t = log2(1.25 sqrt 2):
// a region's deviation is rather underestimated than overestimated, which keeps the quantiser
// steps fine.
const double kPowerRounding = 1.0 - std::log2(1.25 * std::sqrt(2.0));

int RawPowerIndex(const float* region)
{
    double sum = 0;
    for (int i = 0; i < kRegionSize; ++i)
        sum += double{region[i]} * region[i];
    const double meanSquare = sum / kRegionSize;
    if (meanSquare <= 0)
        return kMinPowerIndex;
    return static_cast<int>(std::floor(std::log2(meanSquare) + kPowerRounding));
}

struct Envelope
{
    int index[kRegions];      // the power indices as the decoder reconstructs them
    int delta[kRegions] = {}; // regions 1 to 13: the difference to the region below
    int bits = 0;
};

int DeltaBits(int region, int delta) { return kPowerDeltaCodes[region - 1][delta - kPowerDeltaMin].length; }

// The region powers as sent: no region below `floor`, valleys raised so that every rise fits the
// largest step, the range limited, then each step down limited to the smallest step. A frame too
// small for so uneven an envelope gets it flattened from the top until it fits.
void BuildEnvelope(const int (&raw)[kRegions], int floor, int frameBits, Envelope* env)
{
    int* index = env->index;
    for (int region = 0; region < kRegions; ++region)
        index[region] = std::max(raw[region], floor);
    for (int region = kRegions - 2; region >= 0; --region)
        index[region] = std::max(index[region], index[region + 1] - kPowerDeltaMax);
    index[0] = std::clamp(index[0], kMinRegion0PowerIndex, kMaxPowerIndex);
    for (int region = 1; region < kRegions; ++region)
        index[region] = std::clamp(index[region], kMinPowerIndex, kMaxPowerIndex);
    env->bits = kRegion0PowerBits;
    for (int region = 1; region < kRegions; ++region)
    {
        env->delta[region] = std::max(index[region] - index[region - 1], kPowerDeltaMin);
        index[region] = index[region - 1] + env->delta[region];
        env->bits += DeltaBits(region, env->delta[region]);
    }
    for (int region = kRegions - 1; env->bits + kCategorizationControlBits > frameBits && region > 0; --region)
    {
        env->bits += DeltaBits(region, 0) - DeltaBits(region, env->delta[region]);
        env->delta[region] = 0;
        for (int r = region; r < kRegions; ++r)
            index[r] = index[r - 1] + env->delta[r];
    }
}

// The levels of one vector as a code-table index; levels without a code word are lowered,
// the largest first, until they have one (the all-zero vector always has).
const Code& VectorCode(int category, int* levels, int dimension)
{
    const int base = kMaxLevel[category] + 1;
    for (;;)
    {
        int index = 0;
        for (int j = 0; j < dimension; ++j)
            index = index * base + levels[j];
        const Code& code = kVectorCodes[category][index];
        if (code.length != 0)
            return code;
        int* largest = std::max_element(levels, levels + dimension);
        --*largest;
    }
}

// Quantises one region at its category and power; writes it when a writer is given. Returns
// its bit count. `silent` codes every level as zero.
int CodeRegion(const float* region, int category, int powerIndex, bool silent, BitWriter* writer)
{
    if (category >= kCodedCategories)
        return 0;
    const int dimension = kVectorDimension[category];
    const float scale = 1.0f / (std::exp2(0.5f * powerIndex) * kStepSize[category]);
    int bits = 0;
    for (int v = 0; v < kVectorsPerRegion[category]; ++v)
    {
        const float* x = region + v * dimension;
        int levels[5] = {};
        for (int j = 0; j < dimension && !silent; ++j)
            levels[j] = std::min(static_cast<int>(std::fabs(x[j]) * scale + kDeadZone[category]), kMaxLevel[category]);
        const Code& code = VectorCode(category, levels, dimension);
        uint32_t signs = 0;
        int nonZero = 0;
        for (int j = 0; j < dimension; ++j)
        {
            if (levels[j] == 0)
                continue;
            signs = (signs << 1) | (x[j] > 0 ? 1u : 0u);
            ++nonZero;
        }
        bits += code.length + nonZero;
        if (writer)
        {
            writer->Put(code.bits, code.length);
            writer->Put(signs, nonZero);
        }
    }
    return bits;
}

} // namespace

void EncodeFrame(const float* coefficients, int frameBits, BitBudget budget, uint16_t* words)
{
    std::memset(words, 0, sizeof(uint16_t) * static_cast<size_t>((frameBits + 15) / 16));
    BitWriter writer(words, frameBits);

    int raw[kRegions];
    int loudest = kMinPowerIndex;
    for (int region = 0; region < kRegions; ++region)
    {
        raw[region] = RawPowerIndex(coefficients + region * kRegionSize);
        loudest = std::max(loudest, raw[region]);
    }
    // A steep envelope in a small frame (quiet high regions beside a loud low one) can leave the
    // categorisation without a region to adjust, which the decoder rejects; quiet regions are
    // then lifted towards the loudest until it works.
    Envelope env{};
    Categorization categorization{};
    int availableBits = 0;
    bool categorized = false;
    for (int spread : {kMaxPowerIndex - kMinPowerIndex, 16, 12, 8, 4, 0})
    {
        BuildEnvelope(raw, loudest - spread, frameBits, &env);
        availableBits = frameBits - env.bits - kCategorizationControlBits;
        categorized = Categorize(availableBits, env.index, budget, &categorization);
        if (categorized)
            break;
    }
    if (!categorized)
        return; // not seen for any input; the all-zero frame is then sent
    const int* index = env.index;
    int* categories = categorization.categories;

    // Start in the middle of the controls, then move towards more bits while they fit and
    // towards fewer while they do not.
    int control = 0;
    for (; control < kCategorizationControls / 2 - 1; ++control)
        ++categories[categorization.balances[control]];
    bool silent[kRegions] = {};
    int regionBits[kRegions] = {};
    int total = 0;
    auto recode = [&](int region) {
        total -= regionBits[region];
        regionBits[region] = CodeRegion(coefficients + region * kRegionSize, categories[region], index[region],
                                        silent[region], nullptr);
        total += regionBits[region];
    };
    for (int region = 0; region < kRegions; ++region)
        recode(region);
    while (total < availableBits && control > 0)
    {
        --control;
        const int region = categorization.balances[control];
        --categories[region];
        recode(region);
    }
    while (total > availableBits && control < kCategorizationControls - 1)
    {
        const int region = categorization.balances[control];
        ++categories[region];
        recode(region);
        ++control;
    }
    // Still too many bits at the coarsest control: the highest regions go silent, so that the
    // frame never ends inside a vector.
    for (int region = kRegions - 1; total > availableBits && region >= 0; --region)
    {
        silent[region] = true;
        recode(region);
    }

    writer.Put(static_cast<uint32_t>(index[0] + kRegion0PowerBias), kRegion0PowerBits);
    for (int region = 1; region < kRegions; ++region)
    {
        const Code& code = kPowerDeltaCodes[region - 1][env.delta[region] - kPowerDeltaMin];
        writer.Put(code.bits, code.length);
    }
    writer.Put(static_cast<uint32_t>(control), kCategorizationControlBits);
    for (int region = 0; region < kRegions; ++region)
        CodeRegion(coefficients + region * kRegionSize, categories[region], index[region], silent[region], &writer);
    writer.PadWithOnes();
}

} // namespace audio_filter::g7221
